# Warnings apply to our own targets only; third-party headers come in as SYSTEM.
function(tolvex_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wno-sign-conversion -Wnon-virtual-dtor -Woverloaded-virtual)
  if(TOLVEX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(TOLVEX_SANITIZE)
  # GCC 12's flow analysis under sanitizers reports uninitialised values that are not.
  add_compile_options(-fsanitize=${TOLVEX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all
    $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  add_link_options(-fsanitize=${TOLVEX_SANITIZE})
endif()

if(TOLVEX_BUILD_FUZZ)
  # The fuzzers need coverage of the SDK itself, not only of their own files.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
