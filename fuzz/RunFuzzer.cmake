# One short fuzz run for CTest: copies the seed corpus to a work folder (the
# fuzzer adds what it finds there), runs FUZZER on it for SECONDS and fails
# when the fuzzer reports a crash, a leak or a broken invariant. The input
# that did it is kept in WORK as crash-*, leak-* or timeout-*.
#   cmake -DFUZZER=<exe> -DCORPUS=<seed dir> -DWORK=<dir> -DSECONDS=5 -DMAX_LEN=65536 -P RunFuzzer.cmake
foreach(var FUZZER CORPUS WORK SECONDS MAX_LEN)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunFuzzer.cmake needs -D${var}=…")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK}/corpus)
file(MAKE_DIRECTORY ${WORK}/corpus)
file(GLOB seeds ${CORPUS}/*)
if(NOT seeds)
  message(FATAL_ERROR "no seed inputs in ${CORPUS}")
endif()
file(COPY ${seeds} DESTINATION ${WORK}/corpus)

execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -max_len=${MAX_LEN} -timeout=30 -rss_limit_mb=4096
          -print_final_stats=1 -artifact_prefix=${WORK}/ ${WORK}/corpus
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${rc}); the input is kept in ${WORK}/")
endif()
