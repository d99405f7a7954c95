// The sound of items gone to the Trash as the program plays it: its own player, asked to play the sound
// theme's "trash-empty" where the theme has one, and silent where it has none.
#include "app/ui/QVSVTrashSound.h"
#include "platform/system.h"
#include "tests/common/test_support.h"

#include <QApplication>
#include <QDir>
#include <QMediaPlayer>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// A tenth of a second of silence, 8 kHz mono 16-bit PCM.
QByteArray silentWave()
{
    const QByteArray samples(1600, '\0');
    QByteArray wave("RIFF");
    auto append32 = [&wave](quint32 value) { wave.append(reinterpret_cast<const char*>(&value), 4); };
    auto append16 = [&wave](quint16 value) { wave.append(reinterpret_cast<const char*>(&value), 2); };
    append32(quint32(36 + samples.size()));
    wave.append("WAVEfmt ");
    append32(16);
    append16(1);     // PCM
    append16(1);     // mono
    append32(8000);  // samples a second
    append32(16000); // bytes a second
    append16(2);     // bytes a frame
    append16(16);    // bits a sample
    wave.append("data");
    append32(quint32(samples.size()));
    return wave + samples;
}

// As a Trash job does at its end; the sound is handed to the window's thread, which plays it here.
void playAsATrashJobDoes()
{
    pl::playTrashSound();
    QCoreApplication::processEvents();
}

QMediaPlayer* thePlayer()
{
    return QCoreApplication::instance()->findChild<QMediaPlayer*>(trash_sound::kPlayerName);
}

}  // namespace

TEST(TrashSound, TheProgramsPlayerPlaysTheThemesSoundWhereThereIsOneAndIsSilentWithout)
{
    // No sound theme of the machine's: only the home's data folder, which the test fills.
    const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", testing_support::makeScratchFolder(QStringLiteral("no-sound-theme")).toUtf8());
    const QString themed = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                           + QStringLiteral("/sounds/freedesktop/stereo/trash-empty.wav");
    QFile::remove(themed);
    pl::setTrashSound(&trash_sound::play);  // as the program sets it at its start

    playAsATrashJobDoes();
    EXPECT_FALSE(thePlayer()) << "without the theme's sound no player is even made";

    ASSERT_TRUE(QDir().mkpath(QFileInfo(themed).absolutePath()));
    ASSERT_TRUE(testing_support::writeFile(themed, silentWave()));
    playAsATrashJobDoes();
    QMediaPlayer* player = thePlayer();
    ASSERT_TRUE(player) << "the theme's sound is played by the program's own player";
    EXPECT_EQ(player->source(), QUrl::fromLocalFile(themed));
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PlayingState) << "asked to play";

    // The theme's sound gone again: the player is not asked to play.
    QFile::remove(themed);
    player->stop();
    playAsATrashJobDoes();
    EXPECT_EQ(player->playbackState(), QMediaPlayer::StoppedState);

    pl::setTrashSound(nullptr);
    qputenv("XDG_DATA_DIRS", savedDirs);
}
