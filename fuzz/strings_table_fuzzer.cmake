# Built from the parser's own source so that the whole of it is instrumented and the target does not
# depend on the rest of the platform library building with clang.
sorvane_fuzzer(strings_table_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/strings_table_fuzzer.cpp ${CMAKE_SOURCE_DIR}/platform/strings.cpp
  LIBS Qt6::Core)
