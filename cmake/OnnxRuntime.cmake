# Imports ONNX Runtime as the target onnxruntime::onnxruntime from the
# folder scripts/setup.d/onnxruntime.sh unpacks it into, and installs the
# library beside the programs (which find it through an $ORIGIN rpath).
include_guard(GLOBAL)
include(GNUInstallDirs)

set(VELMARIN_ONNXRUNTIME_DIR "${PROJECT_SOURCE_DIR}/third_party/onnxruntime"
    CACHE PATH "Folder holding ONNX Runtime's lib/ and include/")
set(_ort_library "${VELMARIN_ONNXRUNTIME_DIR}/lib/libonnxruntime.so.1")
set(_ort_headers "${VELMARIN_ONNXRUNTIME_DIR}/include")

if(NOT EXISTS "${_ort_library}" OR NOT EXISTS "${_ort_headers}/onnxruntime_cxx_api.h")
  message(FATAL_ERROR "ONNX Runtime not found in ${VELMARIN_ONNXRUNTIME_DIR}: run scripts/setup")
endif()

add_library(onnxruntime::onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(onnxruntime::onnxruntime PROPERTIES
  IMPORTED_LOCATION "${_ort_library}"
  IMPORTED_SONAME "libonnxruntime.so.1"
  INTERFACE_INCLUDE_DIRECTORIES "${_ort_headers}")

# Installed programs look for the library in their own folder. A cache
# entry, so that the programs of every later folder (the desktop, the
# helper) get it too; in the build tree they find the library here.
set(CMAKE_INSTALL_RPATH "\$ORIGIN" CACHE STRING "Run-time search path of installed programs")
install(FILES "${_ort_library}" DESTINATION ${CMAKE_INSTALL_BINDIR})
