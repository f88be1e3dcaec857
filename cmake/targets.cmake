# The kinds of target that the tree is made of.

# kestrix_sources(OUT FOLDER...): every C++ source below the folders.
function(kestrix_sources out)
  list(TRANSFORM ARGN APPEND "/*.cpp" OUTPUT_VARIABLE patterns)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# kestrix_precompile(TARGET GROUP [HEADER...]): the common standard headers and any others, compiled once for a group
# of targets with the same flags. The release preset does without, and so shows that each file includes what it needs.
function(kestrix_precompile target group)
  if(NOT KESTRIX_PRECOMPILE)
    return()
  endif()
  get_property(first GLOBAL PROPERTY kestrix_first_of_${group})
  if(first)
    target_precompile_headers(${target} REUSE_FROM ${first})
  else()
    target_precompile_headers(${target} PRIVATE <algorithm> <array> <atomic> <cmath> <condition_variable> <functional>
      <memory> <mutex> <numeric> <optional> <span> <string> <thread> <vector> <emmintrin.h> ${ARGN})
    set_property(GLOBAL PROPERTY kestrix_first_of_${group} ${target})
  endif()
endfunction()

# kestrix_layer(NAME FOLDERS ... USES ...): one layer of the library, linking only what lies below it.
function(kestrix_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FOLDERS;USES")
  kestrix_sources(sources ${arg_FOLDERS})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${arg_USES})
  kestrix_precompile(${name} layers)
endfunction()

# The public headers as the library itself sees them.
add_library(kestrix_headers INTERFACE)
target_include_directories(kestrix_headers INTERFACE ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(kestrix_headers INTERFACE KX_BUILDING_LIBRARY)
