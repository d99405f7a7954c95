// A path too long for its cell loses folders from its front, keeping the folder that holds the item, and
// where it parts from its copies; a path's name gives way before that folder.
#include "results/QVSVPathElision.h"

#include <gtest/gtest.h>

namespace {

// One unit a character: the room is a number of characters.
int characters(const QString& text) { return int(text.size()); }

TEST(PathElision, LeavesOutFrontFoldersFirstAndKeepsTheFolderThatHoldsTheItem)
{
    using path_elision::LastPart;
    const QString photo = QStringLiteral("/home/ann/Pictures/2019/Holidays/Beach/beach.jpg");
    const QString backup = QStringLiteral("/home/ann/Backup/2019/Holidays/Beach/beach.jpg");
    const QString again = QStringLiteral("/media/disk/Pictures/2019/Holidays/again.jpg");
    struct Case {
        const char* what;
        QString path;
        QStringList others;
        int room;
        QString expected;
        LastPart last = LastPart::ItemName;
    } cases[] = {
        {"a path that fits stays whole", photo, {backup}, 100, photo},
        {"the copies part at Pictures: the folders before and after it go from the front", photo, {backup}, 40,
         QStringLiteral("/…/Pictures/…/Holidays/Beach/beach.jpg")},
        {"narrower: the name gives way before Pictures, where the copies part", photo, {backup}, 27,
         QStringLiteral("/…/Pictures/…/Beach/bea…jpg")},
        {"narrower: the name goes before Pictures", photo, {backup}, 21, QStringLiteral("/…/Pictures/…/Beach/…")},
        {"narrower still: Pictures goes last, the item's folder and name stay", photo, {backup}, 20,
         QStringLiteral("/…/Beach/beach.jpg")},
        {"alone in its cell, the front folders go one by one", photo, {}, 34,
         QStringLiteral("/…/2019/Holidays/Beach/beach.jpg")},
        {"the last folder and the name while they fit", again, {}, 22, QStringLiteral("/…/Holidays/again.jpg")},
        {"then the name gives way in its middle, the folder whole", again, {}, 18, QStringLiteral("/…/Holidays/aga…pg")},
        {"the name at its shortest", again, {}, 15, QStringLiteral("/…/Holidays/a…g")},
        {"no room for the name: the folder that holds the item, and the gap of the name", again, {}, 14,
         QStringLiteral("/…/Holidays/…")},
        {"no room for the whole folder: it is shortened at its end", again, {}, 10, QStringLiteral("/…/Holi…/…")},
        {"no room for a letter of it: the folder for the cell to shorten", again, {}, 4, QStringLiteral("…/Holidays/")},
        {"a folder and a name only: the name gives way", QStringLiteral("/Holidays/again.jpg"), {}, 16,
         QStringLiteral("/Holidays/aga…pg")},
        // A parent folder's path ends with the folder that holds the item: that last part stays whole.
        {"a parent folder: the folder before it shortened at its end", again.section(QLatin1Char('/'), 0, -2), {}, 15,
         QStringLiteral("/…/20…/Holidays"), LastPart::Folder},
        {"a parent folder: no room for a letter of the folder before it", again.section(QLatin1Char('/'), 0, -2), {}, 12,
         QStringLiteral("…/Holidays"), LastPart::Folder},
        {"a relative path (a parent folder) keeps its last two parts", QStringLiteral("Pictures/2019/Holidays/Beach"), {},
         16, QStringLiteral("…/Holidays/Beach"), LastPart::Folder},
    };
    for (const Case& c : cases)
        EXPECT_EQ(path_elision::elidedPath(c.path, c.others, c.room, characters, c.last).toStdString(), c.expected.toStdString())
            << c.what;
}

}  // namespace
