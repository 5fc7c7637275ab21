# What the local embedding model links: ONNX Runtime, Oniguruma for the
# tokenizer's patterns, OpenSSL's digests for the download checks.
include(OnnxRuntime)
pkg_check_modules(ONIGURUMA REQUIRED IMPORTED_TARGET oniguruma)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
target_link_libraries(velmarin-ai PUBLIC onnxruntime::onnxruntime PkgConfig::ONIGURUMA OpenSSL::Crypto)
# Oniguruma also exports the POSIX names regcomp, regexec and regfree. A
# program lists the C library last among what it needs, so Oniguruma's would
# answer those calls for every library in the process (Mesa's driver
# configuration, for one), with a regex_t of its own; under a sanitizer,
# whose interceptor hands a pattern compiled by one to the other's regexec,
# the call never returns. Naming the C library first (needed or not at that
# point of the link) keeps its versions.
target_link_options(velmarin-ai INTERFACE "LINKER:--push-state,--no-as-needed,-lc,--pop-state")
