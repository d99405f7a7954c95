# Built from the readers' own sources, so that all of them is instrumented; Poppler, Qt's image and text
# readers, libavcodec and the engine's cover reader are linked in.
pkg_check_modules(PREVIEW_POPPLER REQUIRED IMPORTED_TARGET poppler-qt6)
sorvane_fuzzer(preview_readers_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/preview_readers_fuzzer.cpp ${CMAKE_SOURCE_DIR}/results/QVSVPreviewReaders.cpp
          ${CMAKE_SOURCE_DIR}/results/QVSVPreviewDecoder.cpp
          ${CMAKE_SOURCE_DIR}/results/ClassicSound.cpp ${CMAKE_SOURCE_DIR}/results/ClassicSoundDecoder.cpp
  LIBS platform engine_ui Qt6::Gui PkgConfig::PREVIEW_POPPLER PkgConfig::TAGLIB PkgConfig::AVCODEC)
