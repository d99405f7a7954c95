# Built from the converter's own sources, so that the whole of it is instrumented; libavcodec's decoders
# are the system's.
sorvane_fuzzer(classic_sound_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/classic_sound_fuzzer.cpp
          ${CMAKE_SOURCE_DIR}/results/ClassicSound.cpp ${CMAKE_SOURCE_DIR}/results/ClassicSoundDecoder.cpp
  LIBS platform PkgConfig::AVCODEC)
