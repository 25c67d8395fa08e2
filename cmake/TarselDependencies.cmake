find_package(PkgConfig REQUIRED)
pkg_check_modules(HTSLIB REQUIRED IMPORTED_TARGET htslib>=1.16)
find_package(ZLIB REQUIRED)
set(BOOST_BIND_GLOBAL_PLACEHOLDERS ON)
find_package(Boost 1.74 REQUIRED CONFIG)
find_package(pugixml REQUIRED CONFIG)
find_package(nlohmann_json 3.11 REQUIRED CONFIG)
find_package(Eigen3 3.4 REQUIRED NO_MODULE)
find_package(OpenMP REQUIRED)
find_package(GTest REQUIRED CONFIG)
find_package(benchmark CONFIG)
find_package(Threads REQUIRED)

find_path(SSW_INCLUDE_DIR ssw_cpp.h REQUIRED)
find_library(SSW_LIBRARY ssw REQUIRED)
if(NOT TARGET ssw::ssw)
  add_library(ssw::ssw UNKNOWN IMPORTED)
  set_target_properties(ssw::ssw PROPERTIES
    IMPORTED_LOCATION ${SSW_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${SSW_INCLUDE_DIR})
endif()

# The commit the build comes from, as seven lower-case hex digits.
execute_process(
  COMMAND git rev-parse --short=7 HEAD
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  OUTPUT_VARIABLE TARSEL_GIT_COMMIT
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET
  RESULT_VARIABLE _git_rc)
if(NOT _git_rc EQUAL 0 OR NOT TARSEL_GIT_COMMIT MATCHES "^[0-9a-f]+$")
  set(TARSEL_GIT_COMMIT "0000000")
endif()
string(SUBSTRING "${TARSEL_GIT_COMMIT}0000000" 0 7 TARSEL_GIT_COMMIT)

# Only this one small file changes from commit to commit.
configure_file(${CMAKE_SOURCE_DIR}/cmake/buildinfo/BuildInfo.cpp.in
               ${CMAKE_BINARY_DIR}/generated/BuildInfo.cpp @ONLY)
add_library(buildinfo STATIC ${CMAKE_BINARY_DIR}/generated/BuildInfo.cpp)
target_include_directories(buildinfo PUBLIC ${CMAKE_SOURCE_DIR}/cmake/buildinfo)
