# Two instrumented builds, each in its own build directory:
#   TARSEL_SANITIZE   (clang) everything under AddressSanitizer and Undefined-
#                     BehaviorSanitizer, any report fatal; the fuzz corpora run
#                     as regression tests through a plain driver main.
#   TARSEL_LIBFUZZER  (clang) the libraries instrumented for libFuzzer, and
#                     the fuzz targets linked with it.
# The release build is g++'s; the sanitizer build is clang's, so that make
# test also fails on code that only one of the two compilers accepts, at no
# extra compile.
option(TARSEL_SANITIZE "Build everything under ASan and UBSan (clang)" OFF)
option(TARSEL_LIBFUZZER "Build the fuzz targets with clang's libFuzzer" OFF)

if(TARSEL_SANITIZE AND TARSEL_LIBFUZZER)
  message(FATAL_ERROR "TARSEL_SANITIZE and TARSEL_LIBFUZZER need separate build directories")
endif()

if((TARSEL_SANITIZE OR TARSEL_LIBFUZZER) AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TARSEL_SANITIZE and TARSEL_LIBFUZZER need clang "
                      "(-DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14)")
endif()

# -O1 (after the build type's -O2, so it wins): make test compiles this whole
# build a second time on CI's two cores, where compiling, not testing, is
# what takes the time.
if(TARSEL_SANITIZE)
  add_compile_options(-O1 -fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -g1)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(TARSEL_LIBFUZZER)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -gline-tables-only)
  add_link_options(-fsanitize=address,undefined)
endif()

# Shell tests that also run in the sanitizer build: the hostile inputs, and
# the example's results against their checksums.
set(TARSEL_SANITIZE_SHELL_TESTS bad_inputs golden)
