# Warnings everywhere; the test build turns them into errors (DORVANE_WERROR), while a
# user's build is not broken by the warnings of a newer compiler.
function(dorvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
  if(DORVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
