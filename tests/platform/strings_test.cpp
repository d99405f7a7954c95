/*
 * Tests the parser of quoted key and value tables and the lookup built on it. The parsing tests
 * feed raw bytes to pl::parseStringsTable, which gives a table, or gives nothing and fills an
 * error text. The lookup tests ask pl::localizedString, which falls back to the key itself. The
 * two meet over the compiled tables, where the parser's result is the measure of the lookup's
 * answers.
 */
#include "platform/strings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// One table in every feature of the format.
const QString kSampleTable = QStringLiteral(
    "/* Sample table\n"
    "   spanning lines */\n"
    "\"No_Location\" = \"No location\";\r\n"
    "// a line comment \"Not\" = \"read\";\n"
    "\"Quoted\" = \"He said \\\"hi\\\"\";\n"
    "\"Escapes\"=\"a\\\\b\\nc\\td\\re\\'f\";\n"
    "\"Caf\\U00e9\" = \"\\U00C9t\\u00e9 \\UD83D\\UDE00\";\n"
    "\"Bare_Key\";\n"
    "  \"Spread\"  /* here */ =\n    \"over lines\"  ;\n"
    "\"Multi\" = \"line one\nline two\";\n"
    "\"Ümlaut\" = \"ü 日本\";\n"
    "\"Empty\" = \"\";\n"
    "\"Twice\" = \"first\"; \"Twice\" = \"second\";\n");

QHash<QString, QString> expectedSample()
{
    return {
        {"No_Location", "No location"},
        {"Quoted", "He said \"hi\""},
        {"Escapes", "a\\b\nc\td\re'f"},
        {"Café", QStringLiteral("Été \U0001F600")},
        {"Bare_Key", "Bare_Key"},
        {"Spread", "over lines"},
        {"Multi", "line one\nline two"},
        {"Ümlaut", "ü 日本"},
        {"Empty", ""},
        {"Twice", "second"},
    };
}

// An encoder made without flags writes no byte order mark, so the one passed in is the only one.
QByteArray encoded(const QString& text, QStringConverter::Encoding encoding, const QByteArray& bom)
{
    QStringEncoder encoder(encoding);
    return bom + QByteArray(encoder.encode(text));
}

TEST(StringsTable, ReadsEveryEncodingAlike)
{
    struct Case {
        const char* name;
        QByteArray data;
    };
    const Case cases[] = {
        {"utf-8", kSampleTable.toUtf8()},
        {"utf-8 with mark", encoded(kSampleTable, QStringConverter::Utf8, "\xEF\xBB\xBF")},
        {"utf-16 le", encoded(kSampleTable, QStringConverter::Utf16LE, "\xFF\xFE")},
        {"utf-16 be", encoded(kSampleTable, QStringConverter::Utf16BE, "\xFE\xFF")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const auto table = pl::parseStringsTable(c.data, &error);
        ASSERT_TRUE(table) << error.toStdString();
        EXPECT_EQ(*table, expectedSample());
    }
}

TEST(StringsTable, EmptyOrCommentOnlyTablesAreEmpty)
{
    // No bytes, a mark alone, or just blanks and comments must succeed with no entries, not fail.
    for (const QByteArray& data : {QByteArray(), QByteArray("\xEF\xBB\xBF"), QByteArray("  \n/* only */\n// this\n")}) {
        QString error;
        const auto table = pl::parseStringsTable(data, &error);
        ASSERT_TRUE(table) << error.toStdString();
        EXPECT_TRUE(table->isEmpty());
    }
}

TEST(StringsTable, MalformedTextNamesTheLine)
{
    struct Case {
        const char* name;
        QByteArray data;
        const char* message;
    };
    const Case cases[] = {
        {"missing semicolon", "\"a\" = \"b\";\n\"c\" = \"d\"\n\"e\" = \"f\";\n", "line 2"},
        {"missing value", "\"a\" = \"b\";\n\n\"c\" = ;\n", "line 3"},
        {"missing equals", "\n\"a\" \"b\";\n", "line 2"},
        {"unquoted key", "\"a\" = \"b\";\nkey = \"v\";\n", "line 2"},
        {"unterminated text", "\"a\" = \"b\";\n\"c\" = \"never\nends;\n", "line 2"},
        {"unterminated comment", "\"a\" = \"b\";\n/* open\n\n", "line 2"},
        {"unknown escape", "\"a\" = \"b\\q\";\n", "line 1"},
        {"short \\U", "\n\n\"a\" = \"\\U12\";\n", "line 3"},
        {"bad hex in \\U", "\"a\" = \"\\U12G4\";\n", "line 1"},
        {"escape at the end", "\"a\" = \"b\\", "line 1"},
        {"value without entry end", "\"a\" = \"b\"", "line 1"},
        {"stray text", "\"a\" = \"b\"; ;", "line 1"},
        {"bad utf-8", "\"a\" = \"\xC3\x28\";", "UTF-8"},
        {"odd utf-16", "\xFF\xFE\x22\x00\x61", "UTF-16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(pl::parseStringsTable(c.data, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << error.toStdString();
    }
}

TEST(LocalizedString, AnswersTheKeyWhenTableOrKeyIsMissing)
{
    EXPECT_EQ(pl::localizedString("No_Such_Key_Anywhere"), "No_Such_Key_Anywhere");
    EXPECT_EQ(pl::localizedString("Some_Key", "NoSuchTable"), "Some_Key");
    EXPECT_EQ(pl::localizedString(QString(), "NoSuchTable"), QString());
}

TEST(LocalizedString, EveryCompiledTableParsesAndIsServed)
{
    const QDir folder(":/strings");
    const QStringList files = folder.entryList({"*.strings"}, QDir::Files);
    // Without this an empty resource folder would pass, as the loop below would have nothing to
    // check.
    ASSERT_TRUE(files.contains("Localizable.strings")) << "the default table is compiled in";
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        QFile resource(folder.filePath(file));
        ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
        QString error;
        const auto table = pl::parseStringsTable(resource.readAll(), &error);
        ASSERT_TRUE(table) << error.toStdString();
        // The lookup takes the table's name without its suffix: "Localizable.strings" loses 8
        // characters and becomes "Localizable".
        const QString name = file.chopped(QStringLiteral(".strings").size());
        for (auto it = table->cbegin(); it != table->cend(); ++it)
            EXPECT_EQ(pl::localizedString(it.key(), name), it.value()) << it.key().toStdString();
    }
}

TEST(LocalizedString, ConcurrentFirstUseGivesOneAnswer)
{
    const QString key = "Concurrent_Key";
    std::atomic<int> wrong{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 8; ++t) {
        // t is copied because the loop changes it while threads start; the rest is shared by
        // reference and must outlive the threads.
        threads.emplace_back(QThread::create([&, t] {
            // Eight threads over three names: Missing0 is asked for by threads 0, 3 and 6, so the
            // same absent table is looked up from several threads at once.
            const QString table = QStringLiteral("Missing%1").arg(t % 3);
            for (int i = 0; i < 500; ++i) {
                if (pl::localizedString(key, table) != key || pl::localizedString(key) != key)
                    ++wrong;
            }
        }));
        threads.back()->start();
    }
    // Every thread must end before the count is read and before the QThread objects are destroyed,
    // which is fatal while one still runs.
    for (auto& thread : threads)
        thread->wait();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
