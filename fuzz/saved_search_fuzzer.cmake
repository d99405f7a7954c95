# Built from the query's own sources and the property-list reader, so that all of them are instrumented;
# the other platform services they call come from their library (Qt Core only).
sorvane_fuzzer(saved_search_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/saved_search_fuzzer.cpp
          ${CMAKE_SOURCE_DIR}/engine/walk/SavedSearch.cpp ${CMAKE_SOURCE_DIR}/engine/walk/QueryParser.cpp
          ${CMAKE_SOURCE_DIR}/engine/walk/QueryEvaluator.cpp
          ${CMAKE_SOURCE_DIR}/platform/plist.cpp ${CMAKE_SOURCE_DIR}/platform/checkedfilewriter.cpp
  LIBS platform Qt6::Widgets)
