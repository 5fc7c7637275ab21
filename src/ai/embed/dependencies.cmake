# What the local embedding model links: ONNX Runtime, Oniguruma for the
# tokenizer's patterns, OpenSSL's digests for the download checks.
include(OnnxRuntime)
pkg_check_modules(ONIGURUMA REQUIRED IMPORTED_TARGET oniguruma)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
target_link_libraries(velmarin-ai PUBLIC onnxruntime::onnxruntime PkgConfig::ONIGURUMA OpenSSL::Crypto)
