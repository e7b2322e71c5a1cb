# Runs the sumchart program itself: cmake -DSUMCHART=... -DARGUMENT=...
# -DSTATUS=... [-DEXPECTED=file] -DOUTPUT=file -P run_sumchart.cmake
# Checks the exit status, and that standard output holds exactly the bytes of
# EXPECTED, or nothing when EXPECTED is not given.
execute_process(COMMAND ${SUMCHART} ${ARGUMENT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL STATUS)
  message(FATAL_ERROR "sumchart ${ARGUMENT}: exit status ${status}, expected ${STATUS}")
endif()
if(DEFINED EXPECTED)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${EXPECTED} RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "sumchart ${ARGUMENT}: standard output differs from ${EXPECTED}")
  endif()
else()
  file(SIZE ${OUTPUT} size)
  if(NOT size EQUAL 0)
    message(FATAL_ERROR "sumchart ${ARGUMENT}: ${size} bytes on standard output, expected none")
  endif()
endif()
