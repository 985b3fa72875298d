# SPDX-License-Identifier: GPL-2.0-or-later
# dorvane_runtime(TARGET): links the C++ runtime (libstdc++, libgcc) into a program instead of
# loading it at every start. Most runs find no NodeDiff and end within milliseconds; resolving
# the shared C++ runtime was about 0.9 ms of each (a run that does nothing took 2.8 ms against
# 1.9 ms, /bin/true 1.2 ms). The C library stays shared. Off under the sanitizers, whose
# runtimes expect the shared C++ runtime.
function(dorvane_runtime target)
  if(DORVANE_STATIC_RUNTIME AND NOT SANITIZE AND NOT DORVANE_FUZZ
     AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
