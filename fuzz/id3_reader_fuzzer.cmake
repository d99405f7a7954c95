# Built from the reader's own sources, so that the whole of it is instrumented; the platform services it
# calls come from their library (Qt Core only).
sorvane_fuzzer(id3_reader_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/id3_reader_fuzzer.cpp
          ${CMAKE_SOURCE_DIR}/engine/readers/QVSVSongTagController.cpp
          ${CMAKE_SOURCE_DIR}/engine/readers/QVSVSongTagControllerMp4.cpp
          ${CMAKE_SOURCE_DIR}/engine/readers/Mp4BoxNesting.cpp ${CMAKE_SOURCE_DIR}/engine/readers/RegularFile.cpp
          ${CMAKE_SOURCE_DIR}/engine/readers/MpegFrames.cpp
          ${CMAKE_SOURCE_DIR}/engine/readers/TagWindowStream.cpp
  LIBS platform Qt6::Gui PkgConfig::TAGLIB)
