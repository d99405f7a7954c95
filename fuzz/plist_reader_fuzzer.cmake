# Built from the reader's own source so that the whole of it is instrumented and the target does not
# depend on the rest of the platform library building with clang.
sorvane_fuzzer(plist_reader_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/plist_reader_fuzzer.cpp ${CMAKE_SOURCE_DIR}/platform/plist.cpp ${CMAKE_SOURCE_DIR}/platform/checkedfilewriter.cpp ${CMAKE_SOURCE_DIR}/platform/outsidefile.cpp ${CMAKE_SOURCE_DIR}/platform/paths.cpp ${CMAKE_SOURCE_DIR}/platform/fileaccess.cpp
          ${CMAKE_SOURCE_DIR}/platform/plist_xml_reader.cpp
  LIBS Qt6::Core PkgConfig::PLIST)
