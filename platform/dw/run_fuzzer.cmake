# Runs one libFuzzer harness for a bounded time (see fuzzer.cmake): a fresh working corpus made
# from the seeds, then the fuzzer; a crash, a sanitizer report or an abort fails the test.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/seeds ${WORK}/found)
foreach(seed IN LISTS SEEDS)
  if(IS_DIRECTORY ${seed})
    file(GLOB files ${seed}/*)
    file(COPY ${files} DESTINATION ${WORK}/seeds)
  elseif(EXISTS ${seed})
    file(COPY ${seed} DESTINATION ${WORK}/seeds)
  endif()
endforeach()
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -max_len=${MAX_LEN} -timeout=10 -rss_limit_mb=2048
          -print_final_stats=1 -artifact_prefix=${WORK}/ ${WORK}/found ${WORK}/seeds
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fuzzer ${FUZZER} failed (${rc}); reproducer in ${WORK}")
endif()
