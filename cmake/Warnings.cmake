# SPDX-License-Identifier: GPL-2.0-or-later
# Warnings everywhere; the test build turns them into errors (DORVANE_WERROR), while a
# user's build is not broken by the warnings of a newer compiler.
function(dorvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
  # GCC 12 at -O3 (the Release build) reports std::string's own concatenation, inlined, as an
  # overlapping memcpy of 2^63 bytes; the warning is false and gone in GCC 13.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Wno-restrict>)
  endif()
  if(DORVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
