// The attribute filter's conditions, each as a table of records built here.
#include "core/ui_text/QVDateUtilities.h"
#include "engine/tests/QVSVAttributeFilter.h"
#include "platform/launchservices.h"
#include "tests/common/finder_info.h"
#include "tests/common/test_support.h"
#include "tests/engine_filter/fake_item_host.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <functional>
#include <string>
#include <vector>

namespace {

using pl::fourCharCode;
using Setup = std::function<void(QVSVSearchCriteria&)>;
using Item = std::function<void(SearchItemInfo&)>;

// One row of a table: a change to the criteria, a change to the record, and the verdict expected
// from the filter. The label is printed on failure, as the rows share one loop.
struct FilterCase {
    std::string label;
    Setup criteria;
    Item item;
    bool passes;
};

// The starting point for records: an ordinary file with 100 bytes of data that its owner may read
// and write. A row then states just what differs from this.
SearchItemInfo fileNamed(const QString& name)
{
    SearchItemInfo item;
    item.originalName = name;
    item.dataSize = 100;
    item.permissions.mode = 0644;
    return item;
}

// Every row gets its own host and record, so no flag can leak from one row into the next. The
// criteria are filled in before the filter is built, and the row's change to the record comes
// after the default name, so it may replace that name.
void runCases(const std::vector<FilterCase>& cases)
{
    for (const FilterCase& c : cases) {
        FakeItemHost host;
        c.criteria(host.criteria);
        SearchItemInfo item = fileNamed(QStringLiteral("notes.txt"));
        c.item(item);
        EXPECT_EQ(QVSVAttributeFilter(host).checkForNoSameUniqueCriteria(&item), c.passes) << c.label;
        // The record holds its photo properties through a plain pointer and the test has to
        // release them. Deleting a null pointer does nothing, so rows without photo data need no
        // special case.
        delete item.exifInfo();
    }
}

// The QDateTime is in local time, so the tables speak of local days and hours.
MacTime macTimeAt(int year, int month, int day, int hour, int minute)
{
    return QVDateUtilities::macTimeFromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute)));
}

MacTime dayStart(int year, int month, int day)
{
    return macTimeAt(year, month, day, 0, 0);
}

}  // namespace

// Each operator is tested with a match and a miss. Case is ignored: ".DOC" matches the end of
// "Report.doc". A criterion longer than the name, such as "Report.docx", must simply fail to
// match.
TEST(AttributeFilter, NameOperatorsIgnoreCaseButCountAccents)
{
    // Takes the operator as a pointer to member, so one helper serves all the name flags. The
    // returned lambda holds copies, because it runs in runCases long after this call has ended.
    auto name = [](const QString& criterion, bool QVSVSearchCriteria::*op) {
        return [criterion, op](QVSVSearchCriteria& c) {
            c.name = criterion;
            c.*op = true;
        };
    };
    auto named = [](const QString& n) { return [n](SearchItemInfo& i) { i.originalName = n; }; };
    using C = QVSVSearchCriteria;
    runCases({
        {"contains, other case", name("PORT", &C::isNameContains), named("Report.doc"), true},
        {"contains, absent", name("xyz", &C::isNameContains), named("Report.doc"), false},
        {"starts", name("rep", &C::isNameStart), named("Report.doc"), true},
        {"starts, criterion longer than name", name("Report.docx", &C::isNameStart), named("Report.doc"), false},
        {"ends", name(".DOC", &C::isNameEnd), named("Report.doc"), true},
        {"ends, not at the end", name("Report", &C::isNameEnd), named("Report.doc"), false},
        {"is", name("report.DOC", &C::isNameIs), named("Report.doc"), true},
        {"is, differs", name("Report", &C::isNameIs), named("Report.doc"), false},
        {"is not", name("Report", &C::nameIsNot), named("Report.doc"), true},
        {"is not, equal", name("REPORT.DOC", &C::nameIsNot), named("Report.doc"), false},
        {"doesn't contain", name("xyz", &C::nameDoesntContains), named("Report.doc"), true},
        {"doesn't contain, present", name("epo", &C::nameDoesntContains), named("Report.doc"), false},
        // Accents count: e and é are different letters.
        {"accent counts", name(QStringLiteral("cafe"), &C::isNameIs), named(QStringLiteral("caf\u00e9")), false},
        // The criteria keep their name in NFKD; a composed file name must still match it.
        {"composed name matches decomposed criterion",
         name(QStringLiteral("caf\u00e9").normalized(QString::NormalizationForm_KD), &C::isNameIs),
         named(QStringLiteral("caf\u00e9")), true},
        {"decomposed name matches decomposed criterion",
         name(QStringLiteral("Cafe\u0301").normalized(QString::NormalizationForm_KD), &C::isNameStart),
         named(QStringLiteral("cafe\u0301 menu.txt")), true},
        {"name without extension",
         [](C& c) {
             // With noExtensionCompare "Report.doc" is compared as "Report", so the "is" operator
             // succeeds here, while the same criterion without the flag fails in the row "is,
             // differs".
             c.name = QStringLiteral("Report");
             c.isNameIs = true;
             c.noExtensionCompare = true;
         },
         named("Report.doc"), true},
    });
}

// An item counts as invisible when its name starts with a dot or when its Finder flag 0x4000 is
// set; either one is enough. If both kinds are wanted there is nothing to test, and even the dot
// file passes.
TEST(AttributeFilter, VisibilityByDotNameAndInvisibleFlag)
{
    auto visible = [](QVSVSearchCriteria& c) { c.isVisible = true; };
    auto invisible = [](QVSVSearchCriteria& c) { c.isInvisible = true; };
    auto both = [](QVSVSearchCriteria& c) { c.isVisible = c.isInvisible = true; };
    auto dotFile = [](SearchItemInfo& i) { i.originalName = QStringLiteral(".profile"); };
    // The flags are the third argument of finderInfo, after type and creator, which stay 0 here.
    auto flagged = [](SearchItemInfo& i) { i.setFInfo(testing_support::finderInfo(0, 0, 0x4000)); };
    auto plain = [](SearchItemInfo&) {};
    auto emptyName = [](SearchItemInfo& i) { i.originalName = QStringLiteral(""); };
    runCases({
        {"visible only, dot file", visible, dotFile, false},
        {"visible only, invisible flag", visible, flagged, false},
        {"visible only, plain", visible, plain, true},
        {"visible only, empty name", visible, emptyName, true},
        {"invisible only, dot file", invisible, dotFile, true},
        {"invisible only, invisible flag", invisible, flagged, true},
        {"invisible only, plain", invisible, plain, false},
        {"both, no test", both, dotFile, true},
    });
}

// Modes are octal. "Read/write" passes with the owner's write bit alone (0200), and "read only"
// fails as soon as the owner may write (0644). isPWrite looks at the last digit: 3 is write and
// execute and passes, while 7 adds read and fails. "No access" looks at the owner's digit, so 0077
// passes.
TEST(AttributeFilter, PermissionsFirstFlagDecides)
{
    auto mode = [](uint16_t m) { return [m](SearchItemInfo& i) { i.permissions.mode = m; }; };
    auto owner = [](uint32_t uid) { return [uid](SearchItemInfo& i) { i.permissions.userID = uid; }; };
    // Sets the searching user together with the flag. The ownership tests compare this number with
    // the record's userID, and the other permission tests have no use for it.
    auto flag = [](bool QVSVSearchCriteria::*f, int32_t uid = 0) {
        return [f, uid](QVSVSearchCriteria& c) {
            c.*f = true;
            c.userID = uid;
        };
    };
    using C = QVSVSearchCriteria;
    // In the last row both flags are set and mode 0600 passes. "No access" would refuse that mode,
    // so "read/write" must be the one that is asked, whatever order the flags were assigned in.
    runCases({
        {"read/write, owner may write", flag(&C::isPReadWrite), mode(0200), true},
        {"read/write, owner may only execute", flag(&C::isPReadWrite), mode(0177), false},
        {"read only", flag(&C::isPRead), mode(0444), true},
        {"read only, also writable", flag(&C::isPRead), mode(0644), false},
        {"others write and execute", flag(&C::isPWrite), mode(0603), true},
        {"others write, execute and read", flag(&C::isPWrite), mode(0607), false},
        {"no access", flag(&C::isPNoAccess), mode(0077), true},
        {"no access, readable", flag(&C::isPNoAccess), mode(0400), false},
        // Tests run as root: the criteria's user is the one the model was made for, not the process.
        {"ownership, root owns, root searches", flag(&C::isPOwnership, 0), owner(0), true},
        {"ownership, root owns, user 1000 searches", flag(&C::isPOwnership, 1000), owner(0), false},
        {"ownership, user owns, user searches", flag(&C::isPOwnership, 1000), owner(1000), true},
        {"not ownership, root owns, user searches", flag(&C::isPNotOwnership, 1000), owner(0), true},
        {"not ownership, owner searches", flag(&C::isPNotOwnership, 1000), owner(1000), false},
        {"first flag wins", [](C& c) { c.isPNoAccess = c.isPReadWrite = true; }, mode(0600), true},
    });
}

// The Finder flags hold several properties in one number, so each test must look at its own bits.
// Label 12 is 0x000C: a record with 0x440C still matches, because 0x4400 lies outside the label
// bits. 0x0004 shares a bit with 12 but is a different label, so a mere overlap isn't enough.
TEST(AttributeFilter, FinderFlagsLockAndLabel)
{
    auto flags = [](uint16_t f) { return [f](SearchItemInfo& i) { i.setFInfo(testing_support::finderInfo(0, 0, f)); }; };
    auto locked = [](SearchItemInfo& i) { i.isLocked = 1; };
    auto plain = [](SearchItemInfo&) {};
    // The conditional expression in the returned lambda yields a reference to one of the two
    // flags, so a single assignment sets either "is" or "is not".
    auto label = [](bool is, int32_t which) {
        return [is, which](QVSVSearchCriteria& c) {
            (is ? c.isLabelIs : c.isLabelNot) = true;
            c.whichLabel = which;
        };
    };
    runCases({
        {"custom icon, set", [](auto& c) { c.isHasCustomIcon = true; }, flags(0x0400), true},
        {"custom icon, clear", [](auto& c) { c.isHasCustomIcon = true; }, plain, false},
        {"no custom icon, set", [](auto& c) { c.isHasCustomIconNot = true; }, flags(0x0400), false},
        {"no custom icon, clear", [](auto& c) { c.isHasCustomIconNot = true; }, plain, true},
        {"locked, locked", [](auto& c) { c.isLockedIs = true; }, locked, true},
        {"locked, not locked", [](auto& c) { c.isLockedIs = true; }, plain, false},
        {"not locked, locked", [](auto& c) { c.isLockedNot = true; }, locked, false},
        {"label is 12, bits 0x000C", label(true, 12), flags(0x000C), true},
        {"label is 12, other bits ignored", label(true, 12), flags(0x440C), true},
        {"label is 12, bits 0x0004", label(true, 12), flags(0x0004), false},
        {"label not 12, bits 0x000C", label(false, 12), flags(0x000C), false},
        {"label not 12, no label", label(false, 12), plain, true},
    });
}

// Criteria hold the start of a day, and the record's time is reduced to its own day before the
// comparison. 23:59 on 14 March therefore equals the criterion, while 01:00 on that day is neither
// before nor after it. Both ends of "between" belong to the range: 23:00 on the 20th passes and
// 00:00 on the 21st doesn't.
TEST(AttributeFilter, DatesCompareStartsOfDays)
{
    const MacTime day = dayStart(2009, 3, 14);
    const MacTime later = dayStart(2009, 3, 20);
    auto modified = [](MacTime t) { return [t](SearchItemInfo& i) { i.dateMod = t; }; };
    auto created = [](MacTime t) { return [t](SearchItemInfo& i) { i.dateCreated = t; }; };
    // Sets both bounds for every operator. Those that need one date use modSecs and must not be
    // influenced by the later one.
    auto mod = [day, later](bool QVSVSearchCriteria::*flag) {
        return [=](QVSVSearchCriteria& c) {
            c.*flag = true;
            c.modSecs = day;
            c.modBetweenSecs = later;
        };
    };
    using C = QVSVSearchCriteria;
    runCases({
        {"is, 23:59 of the day", mod(&C::isModifiedIs), modified(macTimeAt(2009, 3, 14, 23, 59)), true},
        {"is, 00:00 of the next day", mod(&C::isModifiedIs), modified(dayStart(2009, 3, 15)), false},
        {"today compares like is", mod(&C::isModifiedToday), modified(macTimeAt(2009, 3, 14, 8, 0)), true},
        {"yesterday compares like is", mod(&C::isModifiedYesterday), modified(dayStart(2009, 3, 13)), false},
        {"before", mod(&C::isModifiedBefore), modified(macTimeAt(2009, 3, 13, 23, 0)), true},
        {"before, same day", mod(&C::isModifiedBefore), modified(macTimeAt(2009, 3, 14, 1, 0)), false},
        {"after", mod(&C::isModifiedAfter), modified(dayStart(2009, 3, 15)), true},
        {"after, same day", mod(&C::isModifiedAfter), modified(macTimeAt(2009, 3, 14, 23, 0)), false},
        {"between, first bound", mod(&C::isModifiedBetween), modified(macTimeAt(2009, 3, 14, 12, 0)), true},
        {"between, last bound", mod(&C::isModifiedBetween), modified(macTimeAt(2009, 3, 20, 23, 0)), true},
        {"between, outside", mod(&C::isModifiedBetween), modified(dayStart(2009, 3, 21)), false},
        {"not between, bound", mod(&C::isModifiedNotBetween), modified(later), false},
        {"not between, outside", mod(&C::isModifiedNotBetween), modified(dayStart(2009, 3, 1)), true},
        {"is not", mod(&C::isModifiedNot), modified(dayStart(2009, 3, 1)), true},
        {"is not, same day", mod(&C::isModifiedNot), modified(macTimeAt(2009, 3, 14, 5, 0)), false},
        {"created is, uses the creation date",
         [day](C& c) {
             c.isCreatedIs = true;
             c.createdSecs = day;
         },
         [day](SearchItemInfo& i) {
             // One hour into the wanted day, with the modification date at 0. The row can pass
             // only if the creation date is the one compared.
             i.dateCreated = day + 3600;
             i.dateMod = 0;
         },
         true},
        {"created before", [day](C& c) { c.isCreatedBefore = true; c.createdSecs = day; },
         created(dayStart(2009, 3, 20)), false},
    });
}

// Sizes are tested for the sum of both forks, for each fork alone, as skip limits and as the
// "empty" test.
TEST(AttributeFilter, SizesWithInclusiveRanges)
{
    auto sizes = [](uint64_t data, uint64_t res) {
        return [=](SearchItemInfo& i) {
            i.dataSize = data;
            i.setResSize(res);
        };
    };
    // The second bound has a default because just the two range operators use it. The flag for the
    // total must accompany the operator flag: one says what is measured, the other how it is
    // compared.
    auto total = [](bool QVSVSearchCriteria::*op, uint64_t value, uint64_t between = 0) {
        return [=](QVSVSearchCriteria& c) {
            // The rows set model fields directly instead of going through a dictionary, so the
            // exclusion of folders that comes with a size criterion has to be set by hand.
            c.excludeFolder = true;
            c.isTotalSize = true;
            c.*op = true;
            c.sizeValue = value;
            c.sizeBetweenValue = between;
        };
    };
    using C = QVSVSearchCriteria;
    // Forks of 600 and 500 bytes give a total of 1100, which is above 1000. Ranges include their
    // bounds: 100 and 200 are inside 100 to 200, 201 isn't, and "not between" refuses 100 but
    // accepts 99. The size 0x100000000 would become 0 in 32 bits and then fail the "greater" test.
    // A skip limit refuses a fork of exactly that size, so 100 bytes fail against 100 and 1 byte
    // passes against 0.
    runCases({
        {"total is the sum of both forks", total(&C::isSizeGreater, 1000), sizes(600, 500), true},
        {"data size alone",
         [](C& c) {
             // The same forks as in the row before, but 600 bytes of data alone don't exceed 1000.
             // This shows that the resource fork isn't counted.
             c.excludeFolder = c.isDataSize = c.isSizeGreater = true;
             c.sizeValue = 1000;
         },
         sizes(600, 500), false},
        {"resource size less",
         [](C& c) {
             // The resource fork has its own operator flag and value. 501 is just above the 500
             // bytes of the record, so the strict "less" still holds.
             c.excludeFolder = c.isResourceSize = c.isResSizeLess = true;
             c.sizeResValue = 501;
         },
         sizes(600, 500), true},
        {"is", total(&C::isSizeIs, 1100), sizes(600, 500), true},
        {"less, equal", total(&C::isSizeLess, 1100), sizes(600, 500), false},
        {"between, lower bound", total(&C::isSizeBetween, 100, 200), sizes(100, 0), true},
        {"between, upper bound", total(&C::isSizeBetween, 100, 200), sizes(200, 0), true},
        {"between, above", total(&C::isSizeBetween, 100, 200), sizes(201, 0), false},
        {"not between, bound", total(&C::isSizeNotBetween, 100, 200), sizes(100, 0), false},
        {"not between, below", total(&C::isSizeNotBetween, 100, 200), sizes(99, 0), true},
        {"large sizes do not wrap", total(&C::isSizeGreater, 0xFFFFFFFFull), sizes(0x100000000ull, 0), true},
        {"skip data, equal", [](C& c) { c.excludeFolder = c.isSkipData = true; c.skipDataValue = 100; },
         sizes(100, 0), false},
        {"skip resource, greater", [](C& c) { c.excludeFolder = c.isSkipResource = true; c.skipResourceValue = 0; },
         sizes(0, 1), true},
        {"empty file, empty package", [](C& c) { c.excludeFolder = c.isEmptyFile = true; },
         [](SearchItemInfo& i) { i.dataSize = 0; i.isPackage = i.isDirectory = 1; }, true},
        {"empty file, package with an item", [](C& c) { c.excludeFolder = c.isEmptyFile = true; },
         [](SearchItemInfo& i) { i.dataSize = 0; i.isPackage = i.isDirectory = 1; i.setPackagesitemsCount(1); }, false},
        {"empty file, resource only", [](C& c) { c.excludeFolder = c.isEmptyFile = true; }, sizes(0, 1), false},
    });
}

// Kinds are decided from the type code, the extension, the record's flags or the file's content,
// depending on the kind. The rows separate these sources by making one speak for the kind and the
// others not.
TEST(AttributeFilter, KindsCreatorAndCompressedFiles)
{
    // The array reference of length 5 accepts exactly four characters plus the terminating zero,
    // so a type code of the wrong length doesn't compile. The code is computed here and captured
    // by value, which leaves the returned lambda with no reference to the literal.
    auto typed = [](const char (&type)[5], const QString& name) {
        const pl::OSType code = fourCharCode(type);
        return [code, name](SearchItemInfo& i) {
            i.setFInfo(testing_support::finderInfo(code));
            i.originalName = name;
        };
    };
    // For applications this helper sets neither isBothApp nor isClassicApp. The rows about those
    // two set their flags themselves.
    auto kind = [](bool QVSVSearchCriteria::*which, bool is) {
        return [=](QVSVSearchCriteria& c) {
            c.excludeFolder = true;
            c.*which = true;
            (is ? c.isKindIs : c.isKindNot) = true;
        };
    };
    using C = QVSVSearchCriteria;
    // Type FFIL makes a font even of "Font.txt". Without that type the extension decides, and it
    // is compared exactly: "ttf" passes and "TTF" doesn't. For applications the item's reference
    // matters as well: isApplication without a valid reference fails the plain search but passes
    // when both generations are wanted, and with a valid reference it fails the classic search.
    // The folder kind treats a package as no folder, although its directory flag is set.
    runCases({
        {"font by type", kind(&C::isKindFont, true), typed("FFIL", "Font.txt"), true},
        {"font by type, kind not", kind(&C::isKindFont, false), typed("FFIL", "Font.txt"), false},
        {"font by extension", kind(&C::isKindFont, true), typed("????", "Example.ttf"), true},
        {"no font without extension", kind(&C::isKindFont, false), typed("????", "Example"), true},
        {"font extension is exact", kind(&C::isKindFont, true), typed("????", "Example.TTF"), false},
        {"alias", kind(&C::isKindAlias, true), [](SearchItemInfo& i) { i.setFInfo(testing_support::finderInfo(0, 0, 0x8000)); }, true},
        {"alias, plain file", kind(&C::isKindAlias, true), typed("TEXT", "a.txt"), false},
        {"application by type", kind(&C::isKindApplication, true),
         [](SearchItemInfo& i) { i.setFInfo(testing_support::finderInfo(fourCharCode("APPL"))); i.ref.valid = true; }, true},
        {"application, not classic wanted but unknown item", kind(&C::isKindApplication, true),
         [](SearchItemInfo& i) { i.isApplication = 1; }, false},
        {"application, both generations", [](C& c) { c.excludeFolder = c.isKindApplication = c.isKindIs = c.isBothApp = true; },
         [](SearchItemInfo& i) { i.isApplication = 1; }, true},
        {"classic applications only", [](C& c) { c.excludeFolder = c.isKindApplication = c.isKindIs = c.isClassicApp = true; },
         [](SearchItemInfo& i) { i.isApplication = 1; i.ref.valid = true; }, false},
        {"document", kind(&C::isKindDocument, true), typed("TEXT", "a.txt"), true},
        {"document, preference type", kind(&C::isKindDocument, true), typed("pref", "a.plist"), false},
        {"document not, application package", kind(&C::isKindDocument, false),
         [](SearchItemInfo& i) { i.isApplication = 1; }, true},
        {"sound asks the music filter", kind(&C::isKindSound, true), typed("MPG3", "a.mp3"), false},
        {"folder kind", [](C& c) { c.isKindFolder = c.isKindIs = true; },
         [](SearchItemInfo& i) { i.isDirectory = 1; }, true},
        {"folder kind, package is no folder", [](C& c) { c.isKindFolder = c.isKindIs = true; },
         [](SearchItemInfo& i) { i.isDirectory = i.isPackage = 1; }, false},
        {"folder kind not, file", [](C& c) { c.isKindFolder = c.isKindNot = true; }, typed("TEXT", "a.txt"), true},
        {"creator is", [](C& c) { c.excludeFolder = c.isCreatorIs = true; c.creator = fourCharCode("ttxt"); },
         [](SearchItemInfo& i) { i.setFInfo(testing_support::finderInfo(0, fourCharCode("ttxt"))); }, true},
        {"creator not", [](C& c) { c.excludeFolder = c.isCreatorNot = true; c.creator = fourCharCode("ttxt"); },
         [](SearchItemInfo& i) { i.setFInfo(testing_support::finderInfo(0, fourCharCode("ttxt"))); }, false},
        {"compressed by type", [](C& c) { c.excludeFolder = c.isCompressedFile = true; }, typed("ZIP ", "archive"), true},
        {"compressed by creator", [](C& c) { c.excludeFolder = c.isCompressedFile = true; },
         [](SearchItemInfo& i) { i.setFInfo(testing_support::finderInfo(0, fourCharCode("aust"))); }, true},
        {"compressed by extension and content", [](C& c) { c.excludeFolder = c.isCompressedFile = true; },
         [typed](SearchItemInfo& i) {
             // This row needs a real file, because an extension such as tar-gz isn't proof enough
             // and the filter goes on to the content. The next row has the same name without a
             // file behind it and must fail.
             const QString path = testing_support::makeScratchFolder("compressed") + "/backup.tar-gz";
             // The length is passed explicitly because the bytes end in a zero, which would
             // otherwise be taken for the end of the string. A failing assertion leaves only this
             // lambda, not the test.
             ASSERT_TRUE(testing_support::writeFile(path, QByteArray("\x1f\x8b\x08\0", 4)));
             // Calls the returned setter at once, to reuse it for type and name before the
             // reference is added.
             typed("\0\0\0\0", "backup.tar-gz")(i);
             i.ref = pl::makeFSRef(path);
         },
         true},
        {"compressed extension, content not read", [](C& c) { c.excludeFolder = c.isCompressedFile = true; },
         typed("\0\0\0\0", "backup.tar-gz"), false},
        {"compressed extension is exact", [](C& c) { c.excludeFolder = c.isCompressedFile = true; },
         typed("\0\0\0\0", "backup.ZIP"), false},
        {"compressed, no extension", [](C& c) { c.excludeFolder = c.isCompressedFile = true; },
         typed("\0\0\0\0", "backup"), false},
    });
}

// When the criteria contain both a type list and an extension list with "is", one match is enough:
// a TEXT file named notes.rtf passes, and so does an RTF file named notes.txt. With a type list
// alone the extension can't rescue a record.
TEST(AttributeFilter, TypeAndExtensionAreAlternatives)
{
    auto both = [](QVSVSearchCriteria& c) {
        c.excludeFolder = c.isTypeIs = c.isExtensionIs = true;
        c.types = {fourCharCode("TEXT")};
        // types and typesCount are separate fields. Assigning the list directly doesn't update the
        // count, so the two have to be kept in step by hand.
        c.typesCount = 1;
        c.extensions = {QStringLiteral("txt")};
    };
    auto typed = [](const char (&type)[5], const QString& name) {
        const pl::OSType code = fourCharCode(type);
        return [code, name](SearchItemInfo& i) {
            i.setFInfo(testing_support::finderInfo(code));
            i.originalName = name;
        };
    };
    // Fills one list for either direction. A file without an extension matches no entry, so it
    // fails "is" and passes "is not". Case counts here too: PHOTO.JPG isn't covered by "jpg".
    auto extensionOnly = [](bool is) {
        return [is](QVSVSearchCriteria& c) {
            c.excludeFolder = true;
            (is ? c.isExtensionIs : c.isExtensionNot) = true;
            c.extensions = {QStringLiteral("jpg"), QStringLiteral("png")};
        };
    };
    runCases({
        {"type passes", both, typed("TEXT", "notes.rtf"), true},
        {"extension passes", both, typed("RTF ", "notes.txt"), true},
        {"neither passes", both, typed("RTF ", "notes.rtf"), false},
        {"type passes, no extension", both, typed("TEXT", "notes"), true},
        {"type alone fails",
         [](QVSVSearchCriteria& c) {
             c.excludeFolder = c.isTypeIs = true;
             c.types = {fourCharCode("TEXT")};
             c.typesCount = 1;
         },
         typed("RTF ", "notes.txt"), false},
        {"type not, listed type", [](QVSVSearchCriteria& c) {
             c.excludeFolder = c.isTypeNot = true;
             // Two entries with the matching one last, so the filter has to look through the whole
             // list before it may accept a record for "is not".
             c.types = {fourCharCode("TEXT"), fourCharCode("RTF ")};
             c.typesCount = 2;
         },
         typed("RTF ", "notes.txt"), false},
        {"extension is", extensionOnly(true), typed("\0\0\0\0", "photo.png"), true},
        {"extension is exact", extensionOnly(true), typed("\0\0\0\0", "PHOTO.JPG"), false},
        {"extension is, no extension", extensionOnly(true), typed("\0\0\0\0", "photo"), false},
        {"extension not, no extension", extensionOnly(false), typed("\0\0\0\0", "photo"), true},
        {"extension not, listed", extensionOnly(false), typed("\0\0\0\0", "photo.jpg"), false},
        {"extension not, other", extensionOnly(false), typed("\0\0\0\0", "photo.gif"), true},
    });
}

// Some decisions belong to the host: unused preference files, photo properties, songs and empty
// folders. The fake host supplies a callback for each, and the test checks when the filter asks it
// and what it does with the answer.
TEST(AttributeFilter, SpecialPhotoAndMusicStepsAskTheirOwners)
{
    using C = QVSVSearchCriteria;
    FakeItemHost host;
    host.criteria.excludeFolder = host.criteria.isUnusedPrefsFile = true;
    SearchItemInfo app = fileNamed(QStringLiteral("Tool"));
    app.setFInfo(testing_support::finderInfo(fourCharCode("APPL")));
    SearchItemInfo prefs = fileNamed(QStringLiteral("org.example.tool.plist"));
    // One filter is kept while the host changes below. It must therefore consult the host at each
    // call and not remember the state it was built with.
    QVSVAttributeFilter filter(host);
    // While the applications are collected only they pass.
    EXPECT_TRUE(filter.checkForNoSameUniqueCriteria(&app));
    // Until the collecting of applications has ended, a preference file is refused without regard
    // to whether it is unused: that can't be known before all applications have been seen.
    EXPECT_FALSE(filter.checkForNoSameUniqueCriteria(&prefs));
    host.collectAppTerminated = true;
    // Accepts by extension alone, standing in for the host's real decision. Once collecting has
    // ended, its answer is the filter's result for this record.
    host.unusedPrefs = [](SearchItemInfo* i) { return i->originalName.get().endsWith(QStringLiteral(".plist")); };
    EXPECT_TRUE(filter.checkForNoSameUniqueCriteria(&prefs));

    FakeItemHost photo;
    photo.criteria.isPhotoTag = true;
    photo.criteria.cameraTag = 7;
    int reads = 0;
    int32_t options = 0;
    // Counts the calls and keeps the options argument. The filter is expected to pass cameraTag on
    // in it, hence the 7 checked below.
    photo.readExif = [&](const pl::FSRef&, int32_t o) {
        ++reads;
        options = o;
        return new ExifInfo;
    };
    // Accepts a record that has properties attached, so the verdict depends on whether reading
    // them has worked.
    photo.exif = [](SearchItemInfo* i) { return i->exifInfo() != nullptr; };
    SearchItemInfo image = fileNamed(QStringLiteral("a.jpg"));
    EXPECT_TRUE(QVSVAttributeFilter(photo).checkForNoSameUniqueCriteria(&image));
    // A second filter object, yet no second read: the properties are kept in the record and not in
    // the filter.
    EXPECT_TRUE(QVSVAttributeFilter(photo).checkForNoSameUniqueCriteria(&image));
    EXPECT_EQ(reads, 1) << "the properties read once stay with the record";
    EXPECT_EQ(options, 7);
    // The callback allocated this object and the record only points to it. It is released once,
    // after the last use of the image.
    delete image.exifInfo();
    // With no reader installed the next record can't get any properties, and the photo test has to
    // refuse it instead of passing it on.
    photo.readExif = nullptr;
    SearchItemInfo unreadable = fileNamed(QStringLiteral("b.jpg"));
    EXPECT_FALSE(QVSVAttributeFilter(photo).checkForNoSameUniqueCriteria(&unreadable));

    // The duration pass looks at nothing but the song.
    FakeItemHost duration;
    // In this pass the other criteria must be ignored. The name criterion "other" is set on
    // purpose: it doesn't match song.mp3, so the record would fail if the name were compared.
    duration.onlyDuration = true;
    duration.criteria.isSongTags = true;
    duration.criteria.isNameIs = true;
    duration.criteria.name = QStringLiteral("other");
    duration.song = [](SearchItemInfo*) { return true; };
    SearchItemInfo song = fileNamed(QStringLiteral("song.mp3"));
    EXPECT_TRUE(QVSVAttributeFilter(duration).checkForNoSameUniqueCriteria(&song));
    // name() is still null after the call, which shows that the filter didn't even prepare the
    // name for a comparison.
    EXPECT_TRUE(song.name().isNull()) << "the name is not looked at again";
    // A package is refused although the song callback would accept it, so the package check can't
    // be left to the callback.
    song.isPackage = 1;
    EXPECT_FALSE(QVSVAttributeFilter(duration).checkForNoSameUniqueCriteria(&song));
    // Without isSongTags this pass has nothing to test, and the same package now goes through.
    duration.criteria.isSongTags = false;
    EXPECT_TRUE(QVSVAttributeFilter(duration).checkForNoSameUniqueCriteria(&song));

    // Empty folders: only folders get there, and the special search decides.
    FakeItemHost folders;
    folders.criteria.isFolderEmpty = true;
    // Reports every folder as empty, for both directions of the test below. The filter has to turn
    // that answer round for isFolderNotEmpty.
    folders.emptyFolder = [](SearchItemInfo*) { return true; };
    SearchItemInfo folder = fileNamed(QStringLiteral("Empty"));
    folder.isDirectory = 1;
    EXPECT_TRUE(QVSVAttributeFilter(folders).checkForNoSameUniqueCriteria(&folder));
    // A package is a directory on disk but isn't treated as a folder, so it is refused even though
    // the callback calls it empty.
    folder.isPackage = 1;
    EXPECT_FALSE(QVSVAttributeFilter(folders).checkForNoSameUniqueCriteria(&folder));
    // Starts again from default criteria. Otherwise isFolderEmpty would stay set beside
    // isFolderNotEmpty and the result would depend on which is tested first.
    folders.criteria = C();
    folders.criteria.isFolderNotEmpty = true;
    // Cleared again, so that the refusal below comes from the callback's answer and not from the
    // package check.
    folder.isPackage = 0;
    EXPECT_FALSE(QVSVAttributeFilter(folders).checkForNoSameUniqueCriteria(&folder));
}
