# Warnings for our own targets: vellomark_warnings(<target>)
function(vellomark_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wpedantic)
endfunction()
