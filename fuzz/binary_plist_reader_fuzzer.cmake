# Built from the readers' own sources so that the whole of them is instrumented.
sorvane_fuzzer(binary_plist_reader_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/binary_plist_reader_fuzzer.cpp ${CMAKE_SOURCE_DIR}/platform/plist_binary_reader.cpp
          ${CMAKE_SOURCE_DIR}/platform/plist.cpp ${CMAKE_SOURCE_DIR}/platform/checkedfilewriter.cpp ${CMAKE_SOURCE_DIR}/platform/outsidefile.cpp
          ${CMAKE_SOURCE_DIR}/platform/paths.cpp ${CMAKE_SOURCE_DIR}/platform/fileaccess.cpp ${CMAKE_SOURCE_DIR}/platform/plist_xml_reader.cpp
  LIBS Qt6::Core PkgConfig::PLIST)
