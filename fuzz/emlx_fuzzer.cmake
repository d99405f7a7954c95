# Built from the reader's own source, so that all of it is instrumented; the platform services it calls
# come from their library.
sorvane_fuzzer(emlx_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/emlx_fuzzer.cpp ${CMAKE_SOURCE_DIR}/engine/readers/EmlxMessage.cpp
  LIBS platform)
