# quorin_fuzzer(NAME SOURCES file.cpp... [SEEDS file-or-folder...] [EXPRESSIONS_FROM folder...]
#               [SECONDS n] [MAX_LEN n])
#
# Builds a libFuzzer harness with clang++ (-fsanitize=fuzzer,address,undefined), compiling the
# listed sources directly (paths relative to the calling folder; the harness first), and adds a
# CTest test NAME that runs it for SECONDS (default 20) over a fresh working corpus seeded from
# SEEDS (files, or folders whose files are taken; missing ones are skipped, so seeds may lie
# outside the project); EXPRESSIONS_FROM folders of .srd sources give their expressions as seeds
# (see run_fuzzer.cmake). Without clang++ nothing is built and no test is added. The harness is no
# part of the folder's library: quorin_folder leaves *_fuzz.cpp out.
find_program(QUORIN_CLANGXX NAMES clang++ clang++-14 clang++-15 clang++-16)
set(QUORIN_FUZZ_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run_fuzzer.cmake)

function(quorin_fuzzer name)
  cmake_parse_arguments(A "" "SECONDS;MAX_LEN" "SOURCES;SEEDS;EXPRESSIONS_FROM" ${ARGN})
  if(NOT QUORIN_CLANGXX)
    message(STATUS "${name}: no clang++, fuzzer not built")
    return()
  endif()
  if(NOT A_SECONDS)
    set(A_SECONDS 20)
  endif()
  if(NOT A_MAX_LEN)
    set(A_MAX_LEN 65536)
  endif()
  set(srcs)
  foreach(s IN LISTS A_SOURCES)
    get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND srcs ${abs})
  endforeach()
  set(exe ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_custom_command(
    OUTPUT ${exe}
    COMMAND ${QUORIN_CLANGXX} -std=c++20 -g -O1 -fno-omit-frame-pointer
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
            -Wall -Wextra -I${PROJECT_SOURCE_DIR} -MD -MF ${exe}.d ${srcs} -o ${exe}
    DEPFILE ${exe}.d
    DEPENDS ${srcs}
    COMMENT "Building fuzzer ${name} with clang++"
    VERBATIM)
  add_custom_target(${name}_build ALL DEPENDS ${exe})
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DFUZZER=${exe} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus
                   "-DSEEDS=${A_SEEDS}" "-DEXPRESSIONS_FROM=${A_EXPRESSIONS_FROM}"
                   -DSECONDS=${A_SECONDS} -DMAX_LEN=${A_MAX_LEN}
                   -P ${QUORIN_FUZZ_RUNNER})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS fuzz)
endfunction()
