#include "app/ui/QVSVTrashSound.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QStandardPaths>
#include <QUrl>

namespace trash_sound {

QString soundFile()
{
    for (const char* name : {"sounds/freedesktop/stereo/trash-empty.oga", "sounds/freedesktop/stereo/trash-empty.ogg",
                             "sounds/freedesktop/stereo/trash-empty.wav"}) {
        const QString path = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QString::fromLatin1(name));
        if (!path.isEmpty() && QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

void play()
{
    static const QString& file = *new QString(soundFile());
    if (file.isEmpty())
        return;
    // Made once and kept: a sound still playing must not lose its player.
    static QAudioOutput* output = new QAudioOutput;
    static QMediaPlayer* player = [] {
        auto* made = new QMediaPlayer;
        made->setAudioOutput(output);
        made->setSource(QUrl::fromLocalFile(file));
        return made;
    }();
    player->stop();
    player->play();
}

}  // namespace trash_sound
