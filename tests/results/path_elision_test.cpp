// A path too long for its cell loses folders from its front, keeping the item's folder and name, and
// where it parts from its copies.
#include "results/QVSVPathElision.h"

#include <gtest/gtest.h>

namespace {

// One unit a character: the room is a number of characters.
int characters(const QString& text) { return int(text.size()); }

TEST(PathElision, LeavesOutFrontFoldersFirstAndKeepsTheItemsFolderAndName)
{
    const QString photo = QStringLiteral("/home/ann/Pictures/2019/Holidays/Beach/beach.jpg");
    const QString backup = QStringLiteral("/home/ann/Backup/2019/Holidays/Beach/beach.jpg");
    const QString again = QStringLiteral("/media/disk/Pictures/2019/Holidays/again.jpg");
    struct Case {
        const char* what;
        QString path;
        QStringList others;
        int room;
        QString expected;
    } cases[] = {
        {"a path that fits stays whole", photo, {backup}, 100, photo},
        {"the copies part at Pictures: the folders before and after it go from the front", photo, {backup}, 40,
         QStringLiteral("/…/Pictures/…/Holidays/Beach/beach.jpg")},
        {"narrower still: Pictures goes last, the item's folder and name stay", photo, {backup}, 20,
         QStringLiteral("/…/Beach/beach.jpg")},
        {"alone in its cell, the front folders go one by one", photo, {}, 34,
         QStringLiteral("/…/2019/Holidays/Beach/beach.jpg")},
        {"the last folder and the name while they fit", again, {}, 22, QStringLiteral("/…/Holidays/again.jpg")},
        {"the last folder shortened at its end, the name whole", again, {}, 18, QStringLiteral("/…/Holi…/again.jpg")},
        {"no room for a letter of the folder: the name after the gap", again, {}, 12, QStringLiteral("…/again.jpg")},
        {"no room for the name: the name alone, for the cell to shorten", again, {}, 6, QStringLiteral("again.jpg")},
        {"a folder and a name only: the folder shortened", QStringLiteral("/Holidays/again.jpg"), {}, 16,
         QStringLiteral("/Holi…/again.jpg")},
        {"a relative path (a parent folder) keeps its last two parts", QStringLiteral("Pictures/2019/Holidays/Beach"), {},
         16, QStringLiteral("…/Holidays/Beach")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(path_elision::elidedPath(c.path, c.others, c.room, characters).toStdString(), c.expected.toStdString())
            << c.what;
}

}  // namespace
