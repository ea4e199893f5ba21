# Build conventions shared by every folder.
#
# Each source folder builds one static library from the *.cpp files it holds
# (quillot_library); each test folder builds one GoogleTest executable from
# its *_test.cpp files (quillot_test_folder). New files are picked up without
# editing any CMakeLists.txt.

set(QUILLOT_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)
if(QUILLOT_WERROR)
  list(APPEND QUILLOT_WARNINGS -Werror)
endif()

if(QUILLOT_SANITIZE)
  set(QUILLOT_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
  add_compile_options(${QUILLOT_SANITIZER_FLAGS})
  add_link_options(${QUILLOT_SANITIZER_FLAGS})
endif()

# Adds every subfolder of the current folder that has a CMakeLists.txt.
macro(quillot_add_subfolders)
  file(GLOB _quillot_children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _quillot_children)
  foreach(_child ${_quillot_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

function(quillot_warnings target)
  target_compile_options(${target} PRIVATE ${QUILLOT_WARNINGS})
endfunction()

# quillot_library(<name> [DEPS <public deps>] [PRIVATE_DEPS <private deps>])
function(quillot_library name)
  cmake_parse_arguments(Q "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _srcs)
    set(_srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${Q_DEPS} PRIVATE ${Q_PRIVATE_DEPS})
  quillot_warnings(${name})
endfunction()

# quillot_test_folder(<name> [USES_RENDERHOST] DEPS <libs>): one test
# executable per folder. USES_RENDERHOST builds renderhost first, for tests
# that drive the real binary.
function(quillot_test_folder name)
  cmake_parse_arguments(Q "USES_RENDERHOST" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${Q_DEPS} quillot_testsupport GTest::gtest_main GTest::gmock)
  quillot_warnings(${name})
  if(Q_USES_RENDERHOST)
    add_dependencies(${name} renderhost)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QUILLOT_DATA_DIR=${QUILLOT_DATA_DIR}")
endfunction()

# Fuzz targets (libFuzzer, clang only). Libraries get coverage
# instrumentation; each target links the fuzzer driver.
if(QUILLOT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUILLOT_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# quillot_fuzzer(<name> <source> DEPS <libs>)
function(quillot_fuzzer name source)
  if(NOT QUILLOT_FUZZ)
    return()
  endif()
  cmake_parse_arguments(Q "" "" "DEPS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${Q_DEPS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
