# Built from the reader's own source and the date code it calls, so that all of it is instrumented; the
# platform services it calls come from their library (Qt Core only).
sorvane_fuzzer(exif_reader_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/exif_reader_fuzzer.cpp
          ${CMAKE_SOURCE_DIR}/engine/readers/QVExifImage.cpp
          ${CMAKE_SOURCE_DIR}/core/ui_text/QVDateUtilities.cpp
          ${CMAKE_SOURCE_DIR}/core/ui_text/NaturalLanguageDateParser.cpp
          ${CMAKE_SOURCE_DIR}/core/ui_text/LocaleDateFormats.cpp
          ${CMAKE_SOURCE_DIR}/engine/readers/RegularFile.cpp
  LIBS platform Qt6::Gui PkgConfig::EXIV2)
