# cmake -DPROGRAM=... -DTITLE=... -DSUMMARY=... -DVERSION=... -DEXTRA=... -DOUTPUT=...
#       [-DCOMMANDS=a;b] -P ManPage.cmake
# A manual page in Spanish from the program's own --help (and that of each
# of its COMMANDS), shown as the program prints it, followed by the sections
# of EXTRA (written in roff).

# The help of `PROGRAM args --help` as roff text in a no-fill block.
function(help_block out)
  execute_process(COMMAND ${PROGRAM} ${ARGN} --help
    OUTPUT_VARIABLE help RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR help STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} ${ARGN} --help failed (${status}): ${errors}")
  endif()
  # The program as a user calls it, not the build folder's path.
  string(REPLACE "${PROGRAM}" "${TITLE}" help "${help}")
  # Text, not requests: backslashes, hyphens, and a line that would start
  # with a control character.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REPLACE "-" "\\-" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  set(${out} ".nf\n${help}.fi\n" PARENT_SCOPE)
endfunction()

help_block(help)
foreach(command IN LISTS COMMANDS)
  help_block(more ${command})
  string(APPEND help ".SS ${TITLE} ${command}\n${more}")
endforeach()
string(TOUPPER "${TITLE}" upper)
string(REPLACE "-" "\\-" upper "${upper}")
string(REPLACE "-" "\\-" name "${TITLE}")
file(READ ${EXTRA} extra)
file(WRITE ${OUTPUT}
  ".TH \"${upper}\" \"1\" \"\" \"${TITLE} ${VERSION}\" \"Órdenes de usuario\"\n"
  ".SH NOMBRE\n${name} \\- ${SUMMARY}\n"
  ".SH DESCRIPCIÓN\n${help}"
  "${extra}")
execute_process(COMMAND gzip -9nf ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${OUTPUT} failed")
endif()
