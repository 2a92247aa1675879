# The expression fuzzer of the DataWindow engine: expressions, property texts, display formats
# and edit masks (expression_fuzz.cpp), run by CTest for a bounded time through quorin_fuzzer
# (fuzzer.cmake). Include from platform/dw/CMakeLists.txt after fuzzer.cmake:
#   include(${CMAKE_CURRENT_SOURCE_DIR}/fuzz_expr.cmake)
quorin_fuzzer(dw_expression_fuzz
  SOURCES expression_fuzz.cpp expression.cpp format.cpp item.cpp sort_order.cpp syntax.cpp ../runtime/value.cpp
          ../runtime/decimal.cpp ../runtime/datetime.cpp ../runtime/strings.cpp
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds_expr
  EXPRESSIONS_FROM ${QUORIN_DW_CORPORA} ${PROJECT_SOURCE_DIR}/objects/quorin.pbd
  SECONDS 60
  MAX_LEN 4096)
