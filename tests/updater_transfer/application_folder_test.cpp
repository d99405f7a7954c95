/*
 * Checks when a folder counts as belonging to one application alone: the named program must be in
 * it, and no other executable except the updater. The cases build small folders from script files
 * whose permissions make them programs or plain data.
 */
#include "updater/install/ApplicationFolder.h"

#include "tests/common/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

void writeProgram(const QString& path, bool executable)
{
    testing_support::writeFile(path, "#!/bin/sh\n");
    // Both branches set the full permissions, since the execute bit is all that tells "helper",
    // which rules a folder out, from "README", which does not.
    QFile::setPermissions(path, executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                           : QFile::ReadOwner | QFile::WriteOwner);
}

}  // namespace

TEST(ApplicationFolder, OnlyAFolderOfTheApplicationAloneIsReplaced)
{
    struct Case {
        const char* name;
        QList<QPair<QString, bool>> files;  // name, executable
        bool ofItsOwn;
    };
    const Case cases[] = {
        {"the program alone", {{"Sorvane", true}}, true},
        {"with the updater and resources", {{"Sorvane", true}, {"QVUpdate", true}, {"Resources/version.txt", false}}, true},
        {"with data files", {{"Sorvane", true}, {"README", false}}, true},
        {"a shared folder of programs", {{"Sorvane", true}, {"QVUpdate", true}, {"cp", true}, {"ls", true}}, false},
        {"one other program", {{"Sorvane", true}, {"helper", true}}, false},
        {"without the program", {{"QVUpdate", true}}, false},
    };
    for (const Case& c : cases) {
        const QString folder = testing_support::makeScratchFolder() + QStringLiteral("/app");
        // Made in every case, so the accepted ones also show that a subfolder does no harm.
        QDir().mkpath(folder + QStringLiteral("/Resources"));
        for (const auto& [name, executable] : c.files)
            writeProgram(folder + QLatin1Char('/') + name, executable);
        EXPECT_EQ(application_folder::isApplicationFolderOfItsOwn(folder, QStringLiteral("Sorvane")), c.ofItsOwn)
            << c.name;
    }
    // A real system folder: it holds the named program, but beside many others, so finding the
    // program is not enough.
    EXPECT_FALSE(application_folder::isApplicationFolderOfItsOwn(QStringLiteral("/usr/bin"), QStringLiteral("ls")));
}
