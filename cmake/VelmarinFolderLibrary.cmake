# velmarin_folder_library(<target> <folder> [<source>...])
#
# The static library of src/<folder>: the sources given, or else every .cpp
# below the folder. Its headers are included as "<folder>/<name>.h" through
# a directory of the build tree that holds only a link to src/<folder>, so a
# library (and whatever links it) reaches the headers of its own folder and
# of the libraries it links, and no others.
function(velmarin_folder_library target folder)
  set(root ${PROJECT_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  set(sources ${ARGN})
  if(NOT sources)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${root})
endfunction()
