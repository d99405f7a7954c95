#pragma once
#include <QString>

// The sound played after items went to the Trash: the sound theme's "trash-empty" (freedesktop sound
// theme, looked up in the data folders), else nothing.
namespace trash_sound {

// The name of the one player of the sound, a child of the application.
inline const QString kPlayerName = QStringLiteral("trashSoundPlayer");

// The sound file, or empty when the theme has none.
QString soundFile();
void play();

}  // namespace trash_sound
