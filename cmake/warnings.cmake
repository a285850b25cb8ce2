# The build options and the compile options every target of the project gets, in one place.
option(ISKARN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ISKARN_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(ISKARN_PACKAGE "Build the Debian package (make package): hardened, Debian's file layout" OFF)
# Warnings stop the build only in the project's own checks (make test, CI): a user's or a
# packager's build, with whatever compiler and optimisation flags they bring, warns but builds.
option(ISKARN_WERROR "Treat compiler warnings as errors (the project's own checks)" OFF)

function(iskarn_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ISKARN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(ISKARN_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(ISKARN_FUZZ)
    # A sanitizer report stops the fuzzer like a crash, so a run that reports anything fails.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# GCC 12 at -O3 inlines std::string's assignment and concatenation of short strings into a
# memcpy it then misjudges as overlapping (-Wrestrict; GCC bugs 105329 and 105651, regressions of
# GCC 12). The code it names is sound, so the warning is turned off for GCC 12 only, and only in
# the files where it appears; each directory lists its own files.
function(iskarn_gcc12_restrict_false_positive)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -Wno-restrict)
  endif()
endfunction()
