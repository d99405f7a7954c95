# Built from the query's own sources and the few platform services they call, so that all of them are
# instrumented and the target does not depend on the rest of the libraries building with clang.
sorvane_fuzzer(saved_search_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/saved_search_fuzzer.cpp
          ${CMAKE_SOURCE_DIR}/engine/walk/SavedSearch.cpp ${CMAKE_SOURCE_DIR}/engine/walk/QueryParser.cpp
          ${CMAKE_SOURCE_DIR}/engine/walk/QueryEvaluator.cpp
          ${CMAKE_SOURCE_DIR}/platform/plist.cpp ${CMAKE_SOURCE_DIR}/platform/launchservices.cpp
          ${CMAKE_SOURCE_DIR}/platform/system.cpp ${CMAKE_SOURCE_DIR}/platform/mainthread.cpp
          ${CMAKE_SOURCE_DIR}/platform/folders.cpp ${CMAKE_SOURCE_DIR}/platform/volumes.cpp
          ${CMAKE_SOURCE_DIR}/platform/fileref.cpp
  LIBS Qt6::Core Qt6::Widgets PkgConfig::PLIST)
