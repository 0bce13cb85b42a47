# Strict warnings, as errors, for Kinemo's own targets. Outside headers (Qt, GoogleTest) come
# in as system headers and are not held to them.
function(kinemo_strict target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wold-style-cast -Werror)
endfunction()
