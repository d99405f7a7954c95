// A path too long for its cell loses folders from its middle, keeping where it parts from its copies.
#include "results/QVSVPathElision.h"

#include <gtest/gtest.h>

namespace {

// One unit a character: the room is a number of characters.
int characters(const QString& text) { return int(text.size()); }

TEST(PathElision, LeavesOutMiddleFoldersButNeverThoseThatTellCopiesApart)
{
    const QString photo = QStringLiteral("/home/ann/Pictures/2019/Holidays/Beach/beach.jpg");
    const QString backup = QStringLiteral("/home/ann/Backup/2019/Holidays/Beach/beach.jpg");
    struct Case {
        const char* what;
        QString path;
        QStringList others;
        int room;
        QString expected;
    } cases[] = {
        {"a path that fits stays whole", photo, {backup}, 100, photo},
        {"the copies part at Pictures: it stays while the folders around the middle go", photo, {backup}, 40,
         QStringLiteral("/home/ann/Pictures/…/Beach/beach.jpg")},
        {"alone in its cell, the middle folders go", photo, {}, 34, QStringLiteral("/home/ann/…/Beach/beach.jpg")},
        {"kept folders wider than the room: they are all that is shown", backup, {photo}, 10,
         QStringLiteral("/home/…/Backup/…/Beach/beach.jpg")},
        {"too few folders to leave any out", QStringLiteral("/tmp/beach.jpg"), {}, 5, QStringLiteral("/tmp/beach.jpg")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(path_elision::elidedPath(c.path, c.others, c.room, characters).toStdString(), c.expected.toStdString())
            << c.what;
}

}  // namespace
