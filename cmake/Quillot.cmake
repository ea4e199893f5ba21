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
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Sanitizer and coverage instrumentation can keep clang from vectorising a
  # loop marked `omp simd`; that is a missed optimisation, not a fault.
  list(APPEND QUILLOT_WARNINGS -Wno-pass-failed)
endif()

# Clang warnings turned off for single files, each with its reason (the
# sanitizer trees are built with clang; gcc does not have these warnings).
set(QUILLOT_CLANG_FILE_EXCEPTIONS
  # Resolves every entry point on purpose before deciding (no short circuit),
  # so that all missing names are known at once.
  "settingslink/VexModule.cpp|-Wno-bitwise-instead-of-logical"
)
function(_quillot_apply_clang_file_exceptions)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  foreach(_entry ${QUILLOT_CLANG_FILE_EXCEPTIONS})
    string(REPLACE "|" ";" _parts "${_entry}")
    list(GET _parts 0 _file)
    list(GET _parts 1 _flag)
    get_filename_component(_dir "${PROJECT_SOURCE_DIR}/${_file}" DIRECTORY)
    if(EXISTS "${PROJECT_SOURCE_DIR}/${_file}")
      set_property(SOURCE "${PROJECT_SOURCE_DIR}/${_file}" DIRECTORY "${_dir}"
                   APPEND PROPERTY COMPILE_OPTIONS "${_flag}")
    endif()
  endforeach()
endfunction()

if(QUILLOT_SANITIZE)
  set(QUILLOT_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
  add_compile_options(${QUILLOT_SANITIZER_FLAGS})
  add_link_options(${QUILLOT_SANITIZER_FLAGS})
endif()

# ThreadSanitizer tree (clang or gcc): CI builds only the tests of the
# command loop, the job thread and the client in it (tools/dev.sh).
option(QUILLOT_TSAN "Build with ThreadSanitizer" OFF)
if(QUILLOT_TSAN)
  if(QUILLOT_SANITIZE OR QUILLOT_FUZZ)
    message(FATAL_ERROR "QUILLOT_TSAN cannot be combined with QUILLOT_SANITIZE or QUILLOT_FUZZ")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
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

# Fuzz targets. With QUILLOT_FUZZ (clang only) libraries get coverage
# instrumentation and each target links libFuzzer, for the fuzzing runs of
# tools/ci/fuzz-smoke.sh.
if(QUILLOT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUILLOT_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# quillot_fuzzer(<name> <source> DEPS <libs>): a fuzz target whose seeds are
# the files in fuzz/seeds/<name>/ beside the calling CMakeLists.txt. Without
# QUILLOT_FUZZ the target links the standalone driver
# (tests/support/fuzz/StandaloneFuzzDriver.cpp), which runs it once over each
# file it is given. In every tree CTest replays the seeds (fuzz_seeds.<name>).
function(quillot_fuzzer name source)
  cmake_parse_arguments(Q "" "" "DEPS" ${ARGN})
  # A tree whose fuzz source has not landed yet still configures; the target
  # is left out with a warning.
  if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${source}" AND NOT EXISTS "${source}")
    message(WARNING "fuzz target ${name}: ${source} not found, not built")
    return()
  endif()
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${Q_DEPS})
  quillot_warnings(${name})
  if(QUILLOT_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/fuzz/StandaloneFuzzDriver.cpp)
  endif()
  if(QUILLOT_BUILD_TESTS)
    # -runs=0: libFuzzer runs the seeds once and stops; the driver ignores it.
    add_test(NAME fuzz_seeds.${name}
             COMMAND ${name} -runs=0 ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/seeds/${name})
    set_tests_properties(fuzz_seeds.${name} PROPERTIES TIMEOUT 120 LABELS fuzz)
  endif()
endfunction()

# Link map for tools/ci/check-includes.py: one line per target with its type,
# its source files and the libraries it links, written when configuring ends.
function(_quillot_collect_targets dir out)
  get_property(_targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_t ${_targets})
    get_target_property(_type ${_t} TYPE)
    get_target_property(_srcs ${_t} SOURCES)
    get_target_property(_src_dir ${_t} SOURCE_DIR)
    get_target_property(_links ${_t} LINK_LIBRARIES)
    if(NOT _srcs)
      set(_srcs "")
    endif()
    if(NOT _links)
      set(_links "")
    endif()
    set(_abs "")
    foreach(_s ${_srcs})
      if(NOT IS_ABSOLUTE "${_s}")
        set(_s "${_src_dir}/${_s}")
      endif()
      list(APPEND _abs "${_s}")
    endforeach()
    string(REPLACE ";" "|" _abs "${_abs}")
    string(REPLACE ";" "|" _links "${_links}")
    string(APPEND ${out} "${_t}\t${_type}\t${_abs}\t${_links}\n")
  endforeach()
  get_property(_subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(_d ${_subdirs})
    _quillot_collect_targets("${_d}" ${out})
  endforeach()
  set(${out} "${${out}}" PARENT_SCOPE)
endfunction()

function(_quillot_write_link_map)
  set(_map "")
  _quillot_collect_targets("${PROJECT_SOURCE_DIR}" _map)
  file(WRITE "${PROJECT_BINARY_DIR}/quillot-link-map.tsv" "${_map}")
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _quillot_write_link_map)
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _quillot_apply_clang_file_exceptions)
