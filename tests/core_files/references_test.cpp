/*
 * Exercises QVFilesUtilities together with the pl functions for Finder info and catalog data: item
 * questions, references, alias records, and the stored path forms below /Volumes. The fixture
 * gives each test a new scratch folder and sets a known default volume name, from which the stored
 * forms are built. Items are made on the real file system, so a test that needs user attributes or
 * the immutable flag skips where these cannot be set.
 */
#include "core/files/QVFilesUtilities.h"
#include "core/state/ApplicationState.h"
#include "files_fixtures.h"
#include "platform/volumes.h"

#include <QVariantMap>

using namespace files_fixtures;

namespace {

// Takes exactly five chars, four letters and the closing zero, so a code of another length does
// not compile: code("TEXT") fits, code("TXT") does not.
constexpr quint32 code(const char (&c)[5])
{
    return pl::fourCharCode(c);
}

class References : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = makeScratchFolder(QStringLiteral("refs"));
        SetDefaultVolumeName(QStringLiteral("Work"));
    }
    // The volume name outlives the fixture object, so it is reset here. GoogleTest runs this after
    // a failed ASSERT in the test body too, and a test may therefore change the name without
    // restoring it.
    void TearDown() override { SetDefaultVolumeName(QString()); }

    QVFilesUtilities& files = QVFilesUtilities::sharedControl();
    QString folder;
};

}  // namespace

// Reads the raw attribute between writing and reading back, since a writer and a reader that
// shared the same wrong byte order would still agree with each other.
TEST_F(References, FinderInfoRoundTripUsesTheMacByteLayout)
{
    SKIP_WITHOUT_USER_XATTRS(folder);
    const QString file = child(folder, QStringLiteral("notes.txt"));
    ASSERT_TRUE(writeFile(file, "hello"));

    pl::FinderInfo none;
    ASSERT_EQ(pl::readFinderInfo(file, &none), 0);
    EXPECT_TRUE(none.isZero());  // no attribute: zero type, creator and flags

    pl::FinderInfo info;
    info.fileType = code("TEXT");
    info.fileCreator = code("ttxt");
    info.finderFlags = pl::kIsInvisible;
    info.locationV = -3;
    info.locationH = 260;
    ASSERT_EQ(pl::writeFinderInfo(file, info), 0);

    char raw[64] = {};
    // The buffer is larger than the record, so a value that is too long shows up as a wrong count
    // and not as a failed call.
    ASSERT_EQ(::lgetxattr(QFile::encodeName(file).constData(), pl::kFinderInfoAttribute, raw, sizeof raw), 32);
    EXPECT_EQ(QByteArray(raw, 8), QByteArray("TEXTttxt"));
    EXPECT_EQ(quint8(raw[8]), 0x40);  // flags big-endian
    EXPECT_EQ(quint8(raw[9]), 0x00);
    // The vertical position comes before the horizontal one, each with its high byte first: -3 is
    // 0xFFFD in two's complement, and 260 is 0x0104.
    EXPECT_EQ(quint8(raw[10]), 0xFF);  // -3
    EXPECT_EQ(quint8(raw[11]), 0xFD);
    EXPECT_EQ(quint8(raw[12]), 0x01);  // 260
    EXPECT_EQ(quint8(raw[13]), 0x04);

    // Writing a label keeps everything else.
    ASSERT_EQ(pl::setFinderLabel(file, 6), 0);
    pl::FinderInfo back;
    ASSERT_EQ(pl::readFinderInfo(file, &back), 0);
    EXPECT_EQ(back.fileType, code("TEXT"));
    EXPECT_EQ(back.fileCreator, code("ttxt"));
    EXPECT_EQ(back.label(), 6);
    // The label sits in bits 1 to 3 of the flags: 6 shifted left by one is 0x000C, next to the
    // invisible bit 0x4000, which gives 0x400C.
    EXPECT_EQ(back.finderFlags, quint16(pl::kIsInvisible | 0x000C));
    EXPECT_EQ(back.locationH, 260);

    // Nothing left: the attribute goes away.
    ASSERT_EQ(pl::writeFinderInfo(file, pl::FinderInfo()), 0);
    // A negative result means that the attribute itself is gone; a record of 32 zero bytes would
    // return 32.
    EXPECT_LT(::lgetxattr(QFile::encodeName(file).constData(), pl::kFinderInfoAttribute, raw, sizeof raw), 0);
}

TEST_F(References, CatalogInfoReadsForksAndDates)
{
    SKIP_WITHOUT_USER_XATTRS(folder);
    const QString file = child(folder, QStringLiteral("forks"));
    ASSERT_TRUE(writeFile(file, QByteArray(10, 'd')));
    // The two forks get different sizes, 10 and 5, so that mixing them up would show.
    ASSERT_TRUE(setResourceFork(file, 5));
    pl::CatalogInfo info;
    ASSERT_EQ(pl::getCatalogInfo(file, pl::kFSCatInfoDataSizes | pl::kFSCatInfoRsrcSizes | pl::kFSCatInfoCreateDate
                                           | pl::kFSCatInfoContentMod, &info), 0);
    EXPECT_EQ(info.dataLogicalSize, 10u);
    EXPECT_EQ(info.rsrcLogicalSize, 5u);
    // The bound catches a creation date left at zero. The next check allows the modification date
    // to lie up to one second before it.
    EXPECT_GT(info.createDate.seconds, 1600000000);
    EXPECT_GE(info.contentModDate.seconds, info.createDate.seconds - 1);
    // Even with no field asked for, a missing item is reported as such.
    EXPECT_EQ(pl::getCatalogInfo(child(folder, QStringLiteral("missing")), 0, &info), pl::kFileNotFoundErr);
}

TEST_F(References, ItemQuestions)
{
    SKIP_WITHOUT_USER_XATTRS(folder);
    const QString plain = child(folder, QStringLiteral("plain"));
    const QString app = child(folder, QStringLiteral("Viewer.app"));
    const QString bundled = child(folder, QStringLiteral("Bundled"));
    const QString flaggedInvisible = child(folder, QStringLiteral("shown name"));
    const QString flaggedAlias = child(folder, QStringLiteral("alias file"));
    const QString link = child(folder, QStringLiteral("link"));
    QDir().mkpath(plain);
    QDir().mkpath(app + QStringLiteral("/Contents"));
    QDir().mkpath(bundled);
    // The bundle flag alone turns this folder, which has no extension, into something itemIsFolder
    // denies.
    ASSERT_EQ(pl::changeFinderFlags(bundled, pl::kHasBundle, 0), 0);
    ASSERT_TRUE(writeFile(flaggedInvisible, "x"));
    ASSERT_EQ(pl::changeFinderFlags(flaggedInvisible, pl::kIsInvisible, 0), 0);
    ASSERT_TRUE(writeFile(flaggedAlias, "x"));
    ASSERT_EQ(pl::changeFinderFlags(flaggedAlias, pl::kIsAlias, 0), 0);
    ASSERT_TRUE(makeLink(plain, link));

    struct Case {
        QString path;
        bool folder, alias, invisible;
    };
    // Each row gives the expected answers for folder, alias and invisible. The last two rows have
    // no item behind them: both are neither folder nor alias, but ".missing" still counts as
    // invisible because of its leading dot.
    const QList<Case> cases{
        {plain, true, false, false},
        {app, true, false, false},  // by extension a package, but without the bundle flag still a folder here
        {bundled, false, false, false},
        {flaggedInvisible, false, false, true},
        {flaggedAlias, false, true, false},
        {link, false, true, false},  // the link itself, never its target
        {child(folder, QStringLiteral("missing")), false, false, false},
        {child(folder, QStringLiteral(".missing")), false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(files.itemIsFolder(c.path), c.folder);
        EXPECT_EQ(files.itemIsAlias(c.path), c.alias);
        EXPECT_EQ(files.itemIsInvisible(c.path), c.invisible);
        // No row is locked, and the missing items must answer false as well.
        EXPECT_FALSE(files.itemIsLocked(c.path));
    }
}

TEST_F(References, LockedIsTheImmutableFlag)
{
    const QString file = child(folder, QStringLiteral("locked"));
    ASSERT_TRUE(writeFile(file, "x"));
    if (!setImmutable(file, true))
        GTEST_SKIP() << "the immutable flag cannot be set (needs CAP_LINUX_IMMUTABLE): " << std::strerror(errno);
    // Both answers are collected before anything is checked, and the flag comes off at once: an
    // immutable file cannot be deleted, so it would stay behind when the scratch folder is
    // removed.
    const bool locked = files.itemIsLocked(file);
    pl::CatalogInfo info;
    const int status = pl::getCatalogInfo(file, pl::kFSCatInfoNodeFlags, &info);
    setImmutable(file, false);
    EXPECT_TRUE(locked);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(info.nodeFlags & pl::kFSNodeLockedMask);
    EXPECT_FALSE(files.itemIsLocked(file));
}

TEST_F(References, PackagesAndApplications)
{
    SKIP_WITHOUT_USER_XATTRS(folder);
    const QString app = child(folder, QStringLiteral("Viewer.app"));
    const QString upperApp = child(folder, QStringLiteral("Tool.APP"));
    const QString bundle = child(folder, QStringLiteral("Filter.bundle"));
    const QString flagged = child(folder, QStringLiteral("Flagged"));
    const QString plain = child(folder, QStringLiteral("plain.d"));
    const QString fileNamedApp = child(folder, QStringLiteral("file.app"));
    for (const QString& f : {app, upperApp, bundle, flagged, plain})
        QDir().mkpath(f);
    ASSERT_TRUE(writeFile(fileNamedApp, "x"));
    ASSERT_EQ(pl::changeFinderFlags(flagged, pl::kHasBundle, 0), 0);

    struct Case {
        QString path;
        bool package, application;
    };
    // A package has to be a folder, by extension or by bundle flag. "Tool.APP" counts in spite of
    // its capitals, "Flagged" has only the flag, and "file.app" has the extension but is an
    // ordinary file. Only the two .app folders are applications too.
    for (const Case& c : QList<Case>{{app, true, true}, {upperApp, true, true}, {bundle, true, false},
                                     {flagged, true, false}, {plain, false, false}, {fileNamedApp, false, false}}) {
        SCOPED_TRACE(c.path.toStdString());
        qint32 status = 1;
        const pl::FSRef ref = files.fsRefFromPath(c.path, &status);
        ASSERT_EQ(status, 0);
        // Starts as the opposite of the expected answer, so a call that leaves it unwritten fails.
        bool isApplication = !c.application;
        EXPECT_EQ(files.itemRefIsPackage(ref, &isApplication), c.package);
        EXPECT_EQ(isApplication, c.application);
    }
    bool untouched = true;
    EXPECT_FALSE(files.itemRefIsPackage(pl::FSRef(), &untouched));
    EXPECT_TRUE(untouched);  // a failed request leaves the answer alone
}

TEST_F(References, ReferencesOfPaths)
{
    qint32 status = 0;
    // Only the status matters here: an empty path counts as not found, not as a parameter error.
    files.fsRefFromPath(QString(), &status);
    EXPECT_EQ(status, pl::kFileNotFoundErr);

    // A name with ":" deep below the root is found as it stands.
    const QString deep = child(folder, QStringLiteral("a/b/12:30 notes.txt"));
    ASSERT_TRUE(writeFile(deep, "x"));
    pl::FSRef ref = files.fsRefFromPath(deep, &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(ref.isValid());

    // Without a leading "/" the path is taken from the root.
    pl::FSRef relative = files.fsRefFromPath(deep.mid(1), &status);
    // mid(1) cut off the leading "/", and the reference must still equal the one from the full
    // path.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(relative, ref);

    // The stored form of the startup volume names the same item.
    const QString startup = pl::currentMountTable().startupVolume()->name;
    pl::FSRef stored = files.fsRefFromPath(QStringLiteral("/Volumes/") + startup + deep, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(stored, ref);

    EXPECT_EQ(files.pathFromFSRef(&ref), deep);
    EXPECT_TRUE(files.pathFromFSRef(nullptr).isNull());
    files.fsRefFromPath(child(folder, QStringLiteral("missing")), &status);
    EXPECT_EQ(status, pl::kFileNotFoundErr);

    // A reference whose item went away has no path.
    QFile::remove(deep);
    // The reference was valid when it was made; asking for its path checks the item again.
    EXPECT_TRUE(files.pathFromFSRef(&ref).isNull());

    QString path = child(folder, QStringLiteral("missing"));
    // The path goes in by pointer and is also an answer: it becomes null when the item is missing
    // and stays as it was when the item exists.
    files.itemInfo(pl::kFSCatInfoNodeFlags, &path);
    EXPECT_TRUE(path.isNull());
    path = folder;
    EXPECT_TRUE(files.itemInfo(pl::kFSCatInfoNodeFlags, &path).isDirectory());
    EXPECT_EQ(path, folder);
    // An empty FSSpec names no item, and is answered as not locked.
    EXPECT_FALSE(files.isHardSoftLocked(pl::FSSpec()));
}

TEST_F(References, AliasRecordsResolveByPathThenByInode)
{
    const QString file = child(folder, QStringLiteral("sub/original.txt"));
    ASSERT_TRUE(writeFile(file, "alias me"));
    qint32 status = 0;
    const pl::FSRef ref = files.fsRefFromPath(file, &status);
    ASSERT_EQ(status, 0);
    // A null reference gives an empty record.
    EXPECT_TRUE(files.aliasWithFSRef(nullptr).isEmpty());
    const QByteArray alias = files.aliasWithFSRef(&ref);
    ASSERT_FALSE(alias.isEmpty());

    pl::FSRef resolved = files.fsRefFromCFDataRef(alias, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(resolved, ref);

    // Renamed in its folder, then moved to another folder: found by its inode.
    const QString renamed = child(folder, QStringLiteral("sub/renamed.txt"));
    ASSERT_TRUE(QFile::rename(file, renamed));
    resolved = files.fsRefFromCFDataRef(alias, &status);
    EXPECT_EQ(status, 0);
    // The reference made before the rename still compares equal, so equality follows the item and
    // not the name it had.
    EXPECT_EQ(resolved, ref);
    EXPECT_EQ(resolved.path(), renamed);

    QDir().mkpath(child(folder, QStringLiteral("other/deeper")));
    const QString moved = child(folder, QStringLiteral("other/deeper/moved.txt"));
    ASSERT_TRUE(QFile::rename(renamed, moved));
    resolved = files.fsRefFromCFDataRef(alias, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(resolved.path(), moved);

    // Gone: not found. Not a record: a parameter error.
    QFile::remove(moved);
    files.fsRefFromCFDataRef(alias, &status);
    EXPECT_EQ(status, pl::kFileNotFoundErr);
    files.fsRefFromCFDataRef(QByteArray("not an alias"), &status);
    EXPECT_EQ(status, pl::kParamErr);
    // Half a record still begins with the right magic number, so the fields that are cut off must
    // be noticed too. It is a parameter error, unlike a whole record whose item is gone.
    files.fsRefFromCFDataRef(alias.left(alias.size() / 2), &status);
    EXPECT_EQ(status, pl::kParamErr);
}

TEST_F(References, StoredPathForms)
{
    struct Case {
        QString in, absolute, withoutVolumes;
    };
    // The startup volume's prefix is added to "/Users/ann", while a path already below /Volumes
    // keeps its form. "/x/Volumes" gets no prefix either, although the name stands at its end. The
    // other direction removes "/Volumes" only at the front, so "/Volumes/Data/x" becomes
    // "/Data/x".
    const QList<Case> cases{
        {QStringLiteral("/"), QStringLiteral("/Volumes/Work"), QStringLiteral("/")},
        {QStringLiteral("/Users/ann"), QStringLiteral("/Volumes/Work/Users/ann"), QStringLiteral("/Users/ann")},
        {QStringLiteral("/Volumes/Data/x"), QStringLiteral("/Volumes/Data/x"), QStringLiteral("/Data/x")},
        {QStringLiteral("/home/ann/12:30 notes"), QStringLiteral("/Volumes/Work/home/ann/12:30 notes"),
         QStringLiteral("/home/ann/12:30 notes")},
        {QStringLiteral("/x/Volumes"), QStringLiteral("/x/Volumes"), QStringLiteral("/x/Volumes")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(files.setAbsolutePath(c.in), c.absolute);
        EXPECT_EQ(files.removeFirstPathComponent(c.in), c.withoutVolumes);
    }
    // A "/" inside a volume name would read as a separator, so the stored form writes it as ":".
    SetDefaultVolumeName(QStringLiteral("Backup/2024"));
    EXPECT_EQ(files.setAbsolutePath(QStringLiteral("/a")), QStringLiteral("/Volumes/Backup:2024/a"));

    // Starts at -1 so that an unwritten count shows. The second call finds the 2 of the first one
    // and must set it to 0.
    qint32 count = -1;
    EXPECT_EQ(files.removeSlashesFromFileSystemName(QStringLiteral("a/b/c"), &count), QStringLiteral("a:b:c"));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(files.removeSlashesFromFileSystemName(QStringLiteral("12:30"), &count), QStringLiteral("12:30"));
    EXPECT_EQ(count, 0);
    // Names of these file systems keep their ":".
    EXPECT_EQ(files.cleanItemName(QStringLiteral("12:30 notes.txt")), QStringLiteral("12:30 notes.txt"));
    EXPECT_EQ(files.cleanItemName(QString()), QStringLiteral(""));
    // An empty and a null QString compare equal, so the line above cannot tell them apart; this
    // one does.
    EXPECT_FALSE(files.cleanItemName(QString()).isNull());
}

TEST_F(References, NormalizeAndContainment)
{
    // The same name in two spellings: one character for the accented letter, or a plain "e"
    // followed by a combining accent. They differ as strings until both are normalized.
    const QString composed = QStringLiteral("/Volumes/D/caf\u00e9");
    const QString decomposed = QStringLiteral("/Volumes/D/cafe\u0301");
    EXPECT_EQ(files.normalizeString(composed), decomposed);
    EXPECT_EQ(files.normalizeString(QStringLiteral("\ufb01")), QStringLiteral("fi"));  // compatibility form

    auto paths = [](std::initializer_list<const char*> list) {
        QVariantList v;
        for (const char* p : list)
            v << QString::fromUtf8(p);
        return v;
    };
    struct Case {
        QString location;
        QVariantList array;
        bool contained;
    };
    // Containment holds in both directions: a location below an entry counts, and so does one
    // above it. Names are compared as whole components, so "/Volumes/D/ab" is not below
    // "/Volumes/D/a". One matching entry is enough, and an empty array contains nothing. Entries
    // may be path strings or dictionaries with a "path" key.
    const QList<Case> cases{
        {QStringLiteral("/Volumes/D/a/b"), paths({"/Volumes/D/a"}), true},
        {QStringLiteral("/Volumes/D/ab"), paths({"/Volumes/D/a"}), false},
        {QStringLiteral("/Volumes/D/a"), paths({"/Volumes/D/a/b"}), true},
        {QStringLiteral("/Volumes/D/a"), paths({"/Volumes/D/a"}), true},
        {QStringLiteral("/Volumes/D/A"), paths({"/Volumes/D/a"}), false},  // case counts
        {QStringLiteral("/Volumes/D/a"), paths({"/Volumes/E", "/Volumes/D/a/b/c"}), true},
        {QStringLiteral("/Volumes/D/a"), QVariantList(), false},
        {composed + QStringLiteral("/x"), QVariantList{decomposed}, true},  // both sides in NFKD
        {QStringLiteral("/Volumes/D/a/b"), QVariantList{QVariantMap{{QStringLiteral("path"), QStringLiteral("/Volumes/D/a")}}}, true},
        {QStringLiteral("/Volumes/D/q"), QVariantList{QVariantMap{{QStringLiteral("path"), QStringLiteral("/Volumes/D/a")}}}, false},
        // Neither paths nor dictionaries with "path": logged, and answered as contained.
        {QStringLiteral("/Volumes/D/q"), QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("x")}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        EXPECT_EQ(files.location(c.location, c.array), c.contained);
    }
}

TEST_F(References, WalkerInstancesAreIndependent)
{
    QVFilesUtilities walker;
    EXPECT_NE(&walker, &QVFilesUtilities::sharedControl());
    EXPECT_EQ(&QVFilesUtilities::sharedControl(), &QVFilesUtilities::sharedControl());
    // Both give "/Volumes/Work/a": the default volume name is set outside the instances, so a new
    // one sees it without any setup.
    EXPECT_EQ(walker.setAbsolutePath(QStringLiteral("/a")), files.setAbsolutePath(QStringLiteral("/a")));
}
