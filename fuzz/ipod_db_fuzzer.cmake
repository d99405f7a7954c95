# Built from the reader's own source so that the whole of it is instrumented.
sorvane_fuzzer(ipod_db_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ipod_db_fuzzer.cpp ${CMAKE_SOURCE_DIR}/engine/readers/IPodDatabase.cpp
  LIBS platform)
