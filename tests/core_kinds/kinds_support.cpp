/*
 * Builds a private desktop for the kind tests. A gtest environment registered at start-up creates
 * the system-side folders and points the XDG search variables at them before the first test runs.
 * The path functions share one private home, and clearDesktop() empties it of entries and lists
 * when a test asks.
 */
#include "tests/core_kinds/kinds_support.h"

#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace kinds_support {
namespace {

const char kSystemMimeFolder[] = "/usr/share/mime";

class PrivateDesktop : public ::testing::Environment {
public:
    void SetUp() override
    {
        QDir().mkpath(dataDir());
        QDir().mkpath(configDir());
        // The MIME database is found through the data folders: let ours point at the system's.
        QFile::link(QString::fromLatin1(kSystemMimeFolder), dataDir() + QStringLiteral("/mime"));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(dataDir()));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(configDir()));
        // With a desktop named here, lists such as gnome-mimeapps.list would count too, and
        // clearDesktop() does not remove those.
        qunsetenv("XDG_CURRENT_DESKTOP");
    }
};

// Static initialisation registers it before RUN_ALL_TESTS; gtest owns and deletes the object.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new PrivateDesktop);

}  // namespace

QString dataHome()
{
    return testing_support::privateHome() + QStringLiteral("/.local/share");
}

QString configHome()
{
    return testing_support::privateHome() + QStringLiteral("/.config");
}

QString dataDir()
{
    return testing_support::privateHome() + QStringLiteral("/system/share");
}

QString configDir()
{
    return testing_support::privateHome() + QStringLiteral("/system/xdg");
}

bool writeText(const QString& path, const QString& text)
{
    return testing_support::writeFile(path, text.toUtf8());
}

}  // namespace kinds_support

namespace kinds_support {

void clearDesktop()
{
    // Just the applications folder goes, so the mime link beside it survives.
    for (const QString& folder : {dataHome(), dataDir()})
        QDir(folder + QStringLiteral("/applications")).removeRecursively();
    for (const QString& folder : {configHome(), configDir()})
        QFile::remove(folder + QStringLiteral("/mimeapps.list"));
}

}  // namespace kinds_support
