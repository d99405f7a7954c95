/*
 * Checks how filesFromArguments turns raw argument bytes and a working folder into absolute file
 * paths: options are dropped, relative names are joined to /work, and absolute names pass through.
 */
#include "app/QVSVCommandLine.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, FilesAreEveryArgumentButTheOptionsBeforeTheEndOfOptions)
{
    struct Case {
        QByteArrayList arguments;
        QStringList files;
    };
    const QList<Case> cases = {
        {{"a.svcri", "/abs/b.svli"}, {"/work/a.svcri", "/abs/b.svli"}},
        {{"--unknown", "-x", "a.svcri"}, {"/work/a.svcri"}},
        // After "--" a name beginning with "-" is a file, and a second "--" is one too.
        {{"--", "-dash.svcri", "--", "--weird"}, {"/work/-dash.svcri", "/work/--", "/work/--weird"}},
        {{"./-dash.svcri"}, {"/work/-dash.svcri"}},
        {{"-"}, {"/work/-"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(filesFromArguments(c.arguments, "/work"), c.files);
    }
}

TEST(CommandLine, ANameThatIsNotUtf8KeepsItsBytes)
{
    const QStringList files = filesFromArguments({"--", QByteArray("caf\xe9.svcri")}, "/work");
    ASSERT_EQ(files.size(), 1);
    // A lone E9 byte is not valid UTF-8, so a plain decode would lose it; encoding the returned
    // path again has to bring back the same byte.
    EXPECT_EQ(pl::encodeNativePath(files.first()), QByteArray("/work/caf\xe9.svcri")) << "the byte is kept, not replaced";
}

}  // namespace
