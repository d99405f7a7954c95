#pragma once
#include <QByteArray>
#include <QString>

// Classic Mac OS sound files (file type 'sfil'): the sound is the first 'snd ' resource of the file's
// resource fork. Sampled sounds that are not compressed become a WAV stream a player can open; anything
// else (compressed sounds, synthesised notes, a damaged fork) gives nothing.
namespace classic_sound {

// A resource fork larger than this is not read.
constexpr qint64 kMaxForkBytes = 32LL * 1024 * 1024;

// The WAV bytes of the first 'snd ' resource of a resource fork; empty when there is none it can play.
QByteArray wavFromResourceFork(const QByteArray& fork);
// The same for a file, its resource fork read from its extended attribute; empty when it has none.
QByteArray wavFromFile(const QString& nativePath);

}  // namespace classic_sound
