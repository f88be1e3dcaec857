# The kinds of target that the tree is made of.

# kestrix_sources(OUT FOLDER...): every C++ source below the folders.
function(kestrix_sources out)
  list(TRANSFORM ARGN APPEND "/*.cpp" OUTPUT_VARIABLE patterns)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# kestrix_layer(NAME FOLDERS ... USES ...): one layer of the library, linking only what lies below it.
function(kestrix_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FOLDERS;USES")
  kestrix_sources(sources ${arg_FOLDERS})
  if(NOT sources)
    set(sources ${PROJECT_BINARY_DIR}/empty.cpp)
    file(CONFIGURE OUTPUT ${sources} CONTENT "")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${arg_USES})
endfunction()

# The public headers as the library itself sees them.
add_library(kestrix_headers INTERFACE)
target_include_directories(kestrix_headers INTERFACE ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(kestrix_headers INTERFACE KX_BUILDING_LIBRARY)
