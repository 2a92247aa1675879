# Runs one libFuzzer harness for a bounded time (see fuzzer.cmake): a fresh working corpus made
# from the seeds (and, with EXPRESSIONS_FROM, from the expressions of DataWindow sources), then the
# fuzzer; a crash, a sanitizer report or an abort fails the test.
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
# Expression seeds taken from DataWindow sources: each computed field's expression="..." and each
# property expression ("default~texpression") of the .srd files of EXPRESSIONS_FROM folders,
# as mode-0 inputs of the expression fuzzer. Missing folders are skipped.
set(n 0)
foreach(dir IN LISTS EXPRESSIONS_FROM)
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  file(GLOB sources ${dir}/*.srd)
  foreach(src IN LISTS sources)
    file(READ ${src} text)
    string(REGEX MATCHALL "expression=\"[^\"]*\"|=\"[^\"~]*~t[^\"]*\"" found "${text}")
    foreach(item IN LISTS found)
      string(REGEX REPLACE "^(expression=|=)\"([^\"~]*~t)?" "" expr "${item}")
      string(REGEX REPLACE "\"$" "" expr "${expr}")
      string(REPLACE "~~" "~" expr "${expr}")
      if(expr STREQUAL "")
        continue()
      endif()
      file(WRITE ${WORK}/seeds/expr_${n} "0${expr}")
      math(EXPR n "${n} + 1")
      if(n GREATER 3000)
        break()
      endif()
    endforeach()
  endforeach()
endforeach()

execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -max_len=${MAX_LEN} -timeout=10 -rss_limit_mb=2048
          -print_final_stats=1 -artifact_prefix=${WORK}/ ${WORK}/found ${WORK}/seeds
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fuzzer ${FUZZER} failed (${rc}); reproducer in ${WORK}")
endif()
