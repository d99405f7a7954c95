# Built from the reader's own sources (plus the platform files it calls) so that the whole of it is
# instrumented and the target does not depend on the rest of the tree building with clang.
sorvane_fuzzer(mp4_scan_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mp4_scan_fuzzer.cpp
          ${CMAKE_SOURCE_DIR}/engine/readers/QVSVSongTagController.cpp
          ${CMAKE_SOURCE_DIR}/engine/readers/QVSVSongTagControllerMp4.cpp
          ${CMAKE_SOURCE_DIR}/engine/readers/Mp4BoxNesting.cpp ${CMAKE_SOURCE_DIR}/engine/readers/RegularFile.cpp
          ${CMAKE_SOURCE_DIR}/platform/strings.cpp ${CMAKE_SOURCE_DIR}/platform/fileref.cpp
          ${CMAKE_SOURCE_DIR}/platform/paths.cpp
  LIBS Qt6::Core Qt6::Gui PkgConfig::TAGLIB)
