# Built from the reader's own source so that the whole of it is instrumented.
sorvane_fuzzer(library_xml_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/library_xml_fuzzer.cpp ${CMAKE_SOURCE_DIR}/engine/readers/LibraryPlistXml.cpp
  LIBS platform)
