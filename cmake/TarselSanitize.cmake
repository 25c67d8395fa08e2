# Two instrumented builds, each in its own build directory:
#   TARSEL_SANITIZE   everything under AddressSanitizer and UndefinedBehavior-
#                     Sanitizer, any report fatal; the fuzz corpora run as
#                     regression tests through a plain driver main.
#   TARSEL_LIBFUZZER  (clang) the libraries instrumented for libFuzzer, and
#                     the fuzz targets linked with it.
option(TARSEL_SANITIZE "Build everything under ASan and UBSan" OFF)
option(TARSEL_LIBFUZZER "Build the fuzz targets with clang's libFuzzer" OFF)

if(TARSEL_SANITIZE AND TARSEL_LIBFUZZER)
  message(FATAL_ERROR "TARSEL_SANITIZE and TARSEL_LIBFUZZER need separate build directories")
endif()

# -O1 (after the build type's -O2, so it wins): make test compiles this whole
# build a second time on CI's two cores, where compiling, not testing, is
# what takes the time.
# g++ 12 at -O1 with ASan takes the moves inside libstdc++'s <regex> and
# Boost's empty optional for reads of uninitialised memory; the release build,
# which has no such report, keeps both checks.
if(TARSEL_SANITIZE)
  add_compile_options(-O1 -fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -g1 -Wno-maybe-uninitialized
                      -Wno-uninitialized)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(TARSEL_LIBFUZZER)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TARSEL_LIBFUZZER needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -gline-tables-only)
  add_link_options(-fsanitize=address,undefined)
endif()

# Shell tests that also run in the sanitizer build: the hostile inputs.
set(TARSEL_SANITIZE_SHELL_TESTS bad_inputs)
