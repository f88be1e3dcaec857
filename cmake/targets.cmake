# The kinds of target that the tree is made of.

# kestrix_sources(OUT FOLDER...): every C++ source below the folders.
function(kestrix_sources out)
  list(TRANSFORM ARGN APPEND "/*.cpp" OUTPUT_VARIABLE patterns)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# kestrix_join_folders(TARGET): with CMAKE_UNITY_BUILD the sources of each folder are compiled as one, in half the time.
# Kernels stay apart, since twins use the same names.
function(kestrix_join_folders target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${source})
    if(NOT path MATCHES "_sse2|/kernels/")
      cmake_path(GET path PARENT_PATH folder)
      string(MAKE_C_IDENTIFIER ${folder} group)
      set_property(SOURCE ${source} PROPERTY UNITY_GROUP ${group})
    endif()
  endforeach()
endfunction()

# kestrix_layer(NAME FOLDERS ... USES ...): one layer of the library, linking only what lies below it.
function(kestrix_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FOLDERS;USES")
  kestrix_sources(sources ${arg_FOLDERS})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${arg_USES})
  kestrix_join_folders(${name})
endfunction()

# The public headers as the library itself sees them.
add_library(kestrix_headers INTERFACE)
target_include_directories(kestrix_headers INTERFACE ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(kestrix_headers INTERFACE KX_BUILDING_LIBRARY)
