# Warnings for the project's own code only.
function(tarsel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# tarsel_library(NAME <name> DIR <dir> [DEPS <targets...>])
# A static library from <dir>/src/**/*.cpp with public headers in <dir>/include.
# Sources are globbed so that new files need no edit here.
function(tarsel_library)
  cmake_parse_arguments(ARG "" "NAME;DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${ARG_DIR}/src/*.cpp)
  if(srcs)
    add_library(${ARG_NAME} STATIC ${srcs})
    target_include_directories(${ARG_NAME} PUBLIC ${ARG_DIR}/include PRIVATE ${ARG_DIR}/src)
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS})
    tarsel_warnings(${ARG_NAME})
  else()
    add_library(${ARG_NAME} INTERFACE)
    target_include_directories(${ARG_NAME} INTERFACE ${ARG_DIR}/include)
    target_link_libraries(${ARG_NAME} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# tarsel_tests(NAME <exe> DIR <testsdir> [FOLDERS <folders...>] DEPS <targets...>)
# One GoogleTest executable from the *.cpp of <testsdir> and of each of its
# FOLDERS; every test becomes a ctest case. With FOLDERS, <testsdir> is on the
# include path, so tests reach shared helpers as "<folder>/<file>.h". Shell
# tests *.sh of the same folders run with PROBE, TEST_SRC (the script's
# folder), TEST_DATA (<testsdir>/data), BGZF_DAMAGE (the tool that spoils a
# block of a BAM file) and PYTHON set, each in a fresh
# temporary directory.
function(tarsel_tests)
  cmake_parse_arguments(ARG "" "NAME;DIR" "FOLDERS;DEPS" ${ARGN})
  set(dirs ${ARG_DIR})
  foreach(folder ${ARG_FOLDERS})
    list(APPEND dirs ${ARG_DIR}/${folder})
  endforeach()
  list(TRANSFORM dirs APPEND /*.cpp OUTPUT_VARIABLE src_globs)
  file(GLOB srcs CONFIGURE_DEPENDS ${src_globs})
  if(srcs)
    add_executable(${ARG_NAME} ${srcs})
    set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gtest_main GTest::gmock)
    if(ARG_FOLDERS)
      target_include_directories(${ARG_NAME} PRIVATE ${ARG_DIR})
    endif()
    target_compile_definitions(${ARG_NAME} PRIVATE TEST_DATA_DIR="${ARG_DIR}/data")
    tarsel_warnings(${ARG_NAME})
    gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 120
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      PROPERTIES ENVIRONMENT "TEST_DATA=${ARG_DIR}/data;PYTHON=/usr/bin/python3")
  endif()
  list(TRANSFORM dirs APPEND /*.sh OUTPUT_VARIABLE script_globs)
  file(GLOB scripts CONFIGURE_DEPENDS ${script_globs})
  foreach(script ${scripts})
    get_filename_component(stem ${script} NAME_WE)
    if(TARSEL_SANITIZE AND NOT stem IN_LIST TARSEL_SANITIZE_SHELL_TESTS)
      continue()
    endif()
    get_filename_component(folder ${script} DIRECTORY)
    add_test(NAME ${ARG_NAME}.${stem}
      COMMAND ${CMAKE_SOURCE_DIR}/tests/run-shell-test ${script})
    set_tests_properties(${ARG_NAME}.${stem} PROPERTIES
      ENVIRONMENT "PROBE=$<TARGET_FILE:tarsel-probe>;BGZF_DAMAGE=$<TARGET_FILE:bgzf-damage>;BIN_DIR=${CMAKE_BINARY_DIR}/bin;TEST_SRC=${folder};TEST_DATA=${ARG_DIR}/data;PYTHON=/usr/bin/python3"
      TIMEOUT 600)
  endforeach()
endfunction()
