# Warnings for our own targets: vellomark_warnings(<target>)
# Designated initializers leave members at their defaults on purpose; g++ 12 would warn about each.
function(vellomark_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wpedantic
    -Wno-missing-field-initializers)
endfunction()
