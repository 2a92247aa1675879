# The expression fuzzer of the DataWindow engine (libFuzzer, from Debian's clang), and the CTest
# test that runs it for a bounded time. The project builds with g++, whose sanitizer runtime does
# not mix with clang's libFuzzer, so the fuzzer is one clang command over the sources it needs.
# Include from platform/dw/CMakeLists.txt: include(${CMAKE_CURRENT_LIST_DIR}/fuzz_expr.cmake)
# Options: QUORIN_FUZZ (default ON when clang++ is found), QUORIN_FUZZ_SECONDS (default 20).

find_program(QUORIN_CLANGXX NAMES clang++ clang++-14)
if(QUORIN_CLANGXX)
  option(QUORIN_FUZZ "Build the libFuzzer targets with clang and run them in CTest" ON)
else()
  option(QUORIN_FUZZ "Build the libFuzzer targets with clang and run them in CTest" OFF)
endif()
set(QUORIN_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzzer runs in CTest")

if(QUORIN_FUZZ AND QUORIN_CLANGXX)
  set(_dw ${PROJECT_SOURCE_DIR}/platform/dw)
  set(_rt ${PROJECT_SOURCE_DIR}/platform/runtime)
  set(_sources
      ${_dw}/expression_fuzz.cpp ${_dw}/expression.cpp ${_dw}/format.cpp ${_dw}/item.cpp
      ${_rt}/value.cpp ${_rt}/decimal.cpp ${_rt}/datetime.cpp ${_rt}/strings.cpp)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/dw_expression_fuzzer)
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${QUORIN_CLANGXX} -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -fno-omit-frame-pointer -I${PROJECT_SOURCE_DIR}
            ${_sources} -o ${_out}
    DEPENDS ${_sources}
    COMMENT "Building the expression fuzzer with clang"
    VERBATIM)
  add_custom_target(dw_expression_fuzz ALL DEPENDS ${_out})

  # Seeds: the expressions, filters, sorts, formats and masks the system sends.
  set(_seeds ${CMAKE_CURRENT_BINARY_DIR}/dw_expression_fuzz_seeds)
  file(MAKE_DIRECTORY ${_seeds})
  set(_i 0)
  foreach(_seed
      "0 IF ( IsRowNew (), 0, 1 )"
      "0IF ( lower ( describe ( \"datawindow.querymode\" ) ) = \"yes\", 0, 1)"
      "0 IF ( IsNull ( txt ), 0, 1 )"
      "0id in ( 1, 2 ) and txt like '%o' or not isnull(amount)"
      "0amount between -5 and 10.5 and day < 2024-02-01 and hour > 07:00:00"
      "0sum(amount for all) / count(id for group 1 distinct) + c_x"
      "0string(stamp, 'dd/mm/yyyy hh:mm:ss.fff am/pm') + mid(txt, 2, 1) + string(amount, '#,##0.00')"
      "0relativedate(day, 30) > today() or daysafter(day, date(stamp)) > 5 and flag"
      "1'0~t if(amount > 0, rgb(255, 255, 175), 12632256)'"
      "2#,##0.00;(#,##0.00);zero;null"
      "2[shortdate] [time] dddd mmmm yy"
      "3dd/mm/yyyy|05/03/2024"
      "3###,##0.00|1,234.56"
      "0case(id when 1, 2 then 'a' when 3 to 5 then 'b' when is > 7 then txt else 'c')")
    file(WRITE ${_seeds}/seed${_i} "${_seed}")
    math(EXPR _i "${_i} + 1")
  endforeach()

  add_test(NAME DwExpressionFuzz
           COMMAND ${_out} -max_total_time=${QUORIN_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
                   -max_len=4096 ${_seeds})
  set_tests_properties(DwExpressionFuzz PROPERTIES TIMEOUT 300)
endif()
