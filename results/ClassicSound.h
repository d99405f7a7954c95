#pragma once
#include <QByteArray>
#include <QString>

// Classic Mac OS sound files (file type 'sfil'): the sound is the first 'snd ' resource of the file's
// resource fork. Sampled sounds, plain or compressed with MACE 3:1, MACE 6:1 or IMA 4:1, become a WAV
// stream a player can open; anything else (other compressions, synthesised notes, a damaged fork) gives
// nothing.
namespace classic_sound {

// A resource fork larger than this is not read.
constexpr qint64 kMaxForkBytes = 32LL * 1024 * 1024;
// A sound whose samples would pass this is not converted: it bounds the memory and the temporary file of
// one preview (over six minutes of 44.1 kHz 16-bit stereo, far longer than any classic sound file), and
// MACE 6:1 packets that fill a whole fork would otherwise expand twelvefold.
constexpr qint64 kMaxSoundBytes = 64LL * 1024 * 1024;

// The WAV bytes of the first 'snd ' resource of a resource fork; empty when there is none it can play.
QByteArray wavFromResourceFork(const QByteArray& fork);
// The same for a file, its resource fork read from its extended attribute; empty when it has none.
QByteArray wavFromFile(const QString& nativePath);

}  // namespace classic_sound
