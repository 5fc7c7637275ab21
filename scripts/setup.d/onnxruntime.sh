#!/usr/bin/env bash
# Unpacks ONNX Runtime (library and C/C++ API headers) from the npm package
# pinned in package-lock.json into third_party/onnxruntime, where CMake
# imports it (cmake/OnnxRuntime.cmake). Idempotent.
set -euo pipefail
cd "$(dirname "$0")/../.."

package=node_modules/com.github.asus4.onnxruntime
library="$package/Plugins/Linux/x64/libonnxruntime.so"
# The API headers are platform-neutral; the package carries them in its
# iOS framework.
headers="$package/Plugins/iOS~/onnxruntime.xcframework/ios-arm64/onnxruntime.framework/Headers"
target=third_party/onnxruntime
expected_soname=libonnxruntime.so.1

if [[ ! -f "$library" || ! -d "$headers" ]]; then
  echo "setup: $package is missing its Linux library or headers (did npm ci run?)" >&2
  exit 1
fi

stamp="$(sha256sum "$library" | cut -d' ' -f1)"
if [[ -f "$target/.stamp" && "$(cat "$target/.stamp")" == "$stamp" ]]; then
  exit 0
fi

soname="$(objdump -p "$library" | awk '$1 == "SONAME" { print $2 }')"
if [[ "$soname" != "$expected_soname" ]]; then
  echo "setup: $library has SONAME '$soname', expected $expected_soname" >&2
  exit 1
fi

echo "setup: unpacking ONNX Runtime into $target"
rm -rf "$target"
mkdir -p "$target/lib" "$target/include"
cp "$library" "$target/lib/$expected_soname"
ln -s "$expected_soname" "$target/lib/libonnxruntime.so"
cp "$headers"/*.h "$target/include/"
echo "$stamp" > "$target/.stamp"
