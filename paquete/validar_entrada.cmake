# desktop-file-validate on the desktop entry: cmake -DENTRADA=file -P validar_entrada.cmake
#
# Debian 12's validator (0.26) predates version 1.5 of the desktop entry format and reports its
# key SingleMainWindow as unknown. That one report is expected; any other fails.
execute_process(COMMAND desktop-file-validate ${ENTRADA}
    OUTPUT_VARIABLE salida ERROR_VARIABLE salida RESULT_VARIABLE resultado)
string(REGEX REPLACE "[^\n]*key \"SingleMainWindow\"[^\n]*\n?" "" resto "${salida}")
string(STRIP "${resto}" resto)
if(resultado STREQUAL "" OR resultado MATCHES "[^0-9]" OR NOT resto STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate (${resultado}):\n${salida}")
endif()
