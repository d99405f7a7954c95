# The saved-result reader and the basket records it carries, built from their own sources (with the
# property-list reader) so that the whole of them is instrumented.
sorvane_fuzzer(saved_result_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/saved_result_fuzzer.cpp ${CMAKE_SOURCE_DIR}/app/documents/SavedResultFile.cpp
          ${CMAKE_SOURCE_DIR}/baskets/QVSVBasketContentRecord.cpp ${CMAKE_SOURCE_DIR}/baskets/QVSVBasketTotals.cpp
          ${CMAKE_SOURCE_DIR}/platform/plist.cpp ${CMAKE_SOURCE_DIR}/platform/plist_binary_reader.cpp ${CMAKE_SOURCE_DIR}/platform/checkedfilewriter.cpp ${CMAKE_SOURCE_DIR}/platform/outsidefile.cpp ${CMAKE_SOURCE_DIR}/platform/paths.cpp ${CMAKE_SOURCE_DIR}/platform/fileaccess.cpp ${CMAKE_SOURCE_DIR}/platform/plist_xml_reader.cpp
  LIBS Qt6::Core PkgConfig::PLIST)
