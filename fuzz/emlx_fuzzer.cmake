# Built from the reader's own source, so that all of it is instrumented and nothing else is needed.
sorvane_fuzzer(emlx_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/emlx_fuzzer.cpp ${CMAKE_SOURCE_DIR}/engine/readers/EmlxMessage.cpp
  LIBS Qt6::Core)
