#include "app/ui/QVSVTrashSound.h"

#include <QAudioOutput>
#include <QCoreApplication>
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
    // Looked up at each sound: a theme installed or removed while the program runs is heard or not.
    const QString file = soundFile();
    if (file.isEmpty())
        return;
    // Made once and kept by the application: a sound still playing must not lose its player.
    static QMediaPlayer* player = [] {
        auto* made = new QMediaPlayer(QCoreApplication::instance());
        made->setObjectName(kPlayerName);
        made->setAudioOutput(new QAudioOutput(made));
        return made;
    }();
    const QUrl source = QUrl::fromLocalFile(file);
    if (player->source() != source)
        player->setSource(source);
    player->stop();
    player->play();
}

}  // namespace trash_sound
