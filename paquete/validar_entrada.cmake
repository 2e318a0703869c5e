# desktop-file-validate on the desktop entry: cmake -DENTRADA=file -P validar_entrada.cmake
# Any report, error or hint, fails: the entry uses only keys that Debian 12's validator knows.
execute_process(COMMAND desktop-file-validate ${ENTRADA}
    OUTPUT_VARIABLE salida ERROR_VARIABLE salida RESULT_VARIABLE resultado)
string(STRIP "${salida}" salida)
if(NOT resultado STREQUAL "0" OR NOT salida STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate (${resultado}):\n${salida}")
endif()
