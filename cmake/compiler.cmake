# Language levels, warnings and code generation, the same for every target.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 99)
set(CMAKE_C_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

find_package(Threads REQUIRED)

add_compile_options(-Wall -Wextra -Werror -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID MATCHES Clang)
  # The macroblock layer joins unpredictable conditions with & and | so that they do not become branches.
  add_compile_options(-Wno-bitwise-instead-of-logical)
endif()

# Rate control must give the same bytes on every target, so no fused or extended-precision arithmetic.
add_compile_options(-ffp-contract=off)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_options(-msse2 -mfpmath=sse)
endif()

if(WIN32)
  # Callers promise only 4-byte stack alignment.
  add_compile_options(-mstackrealign)
  # The heap gives 8-byte alignment where the compiler assumes 16, so SSE2 data must take the aligned operator new.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-faligned-new=8>)
  add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN)
  add_link_options(-static)
endif()

if(KESTRIX_SANITIZERS)
  add_compile_options(-fsanitize=${KESTRIX_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${KESTRIX_SANITIZERS})
endif()
if(KESTRIX_LIBFUZZER)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

find_program(CCACHE ccache)
if(CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE})
endif()
