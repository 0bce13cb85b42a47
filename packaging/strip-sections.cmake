# Run by cpack on the staged files: removes the compiler's .comment and .note sections that a
# plain strip leaves in the programs, as Debian's own packages do.
find_program(STRIP_EXECUTABLE strip)
if(NOT STRIP_EXECUTABLE)
  return()
endif()
file(GLOB programs "${CPACK_TEMPORARY_DIRECTORY}/usr/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND file -b "${program}" OUTPUT_VARIABLE kind)
  if(kind MATCHES "^ELF")
    execute_process(COMMAND ${STRIP_EXECUTABLE} --remove-section=.comment --remove-section=.note
      "${program}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
