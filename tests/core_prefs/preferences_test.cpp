/*
 * Runs the preference store against property list files in fresh domains, with a small delegate in
 * place of the application. Loading goes from the domain through the delegate into a table of
 * values, and setObject changes that table and what is displayed. saveDefaults hands the table to
 * the delegate, which sets or removes keys in the domain; the file is then written and a
 * distributed notification posted. The same notification from another program makes the store load
 * again, and the sender's bundle identifier in it tells the two cases apart.
 */
#include "core/prefs/QVSVPreferences.h"
#include "platform/folders.h"
#include "platform/notify.h"
#include "platform/plist.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <atomic>
#include <thread>

namespace {

QString freshDomain()
{
    // Ten random hex digits keep tests, and files left by earlier runs, out of each other's way.
    return QStringLiteral("org.sorvane.prefs.") + QUuid::createUuid().toString(QUuid::Id128).left(10);
}

// Gives the path of the file itself, so a test can look at the disk or write to it without going
// through the store.
QString domainFile(const QString& domain) { return pl::preferencesFolder() + "/" + domain + ".plist"; }

// Stands for the application object: a small key table, read and written key by key, with keys
// equal to their default left out of the domain.
class TestDelegate : public QVSVPreferencesDelegate {
public:
    void defaultValues(QVariantMap& defaults) override
    {
        ++defaultValuesCalls;
        // The type of each default matters, since loadPreferencesFromDefaults picks the bool,
        // integer or string reader by it.
        defaults.insert("Size Scale", 4);
        defaults.insert("Double Precision", false);
        defaults.insert("Name", QStringLiteral("untitled"));
    }

    void loadPreferencesFromDefaults(QVariantMap& values, QVSVPreferences& prefs) override
    {
        const QVariantMap defaults = prefs.defaultValues();
        QVSVCFPreferences& domain = prefs.cfPreferences();
        // The loop walks the defaults and not the domain, so a stored key that has no default is
        // not loaded.
        for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
            // An invalid object means the key is not stored. Asking the typed readers first could
            // not tell a missing key from a stored false or 0.
            if (!domain.objectForKey(it.key()).isValid())
                values.insert(it.key(), it.value());
            else if (it.value().typeId() == QMetaType::Bool)
                values.insert(it.key(), domain.boolForKey(it.key()));
            else if (it.value().typeId() == QMetaType::Int)
                values.insert(it.key(), domain.integerForKey(it.key()));
            else
                values.insert(it.key(), domain.stringForKey(it.key()));
        }
    }

    void savePreferencesToDefaults(const QVariantMap& values, QVSVPreferences& prefs) override
    {
        ++saveCalls;
        const QVariantMap defaults = prefs.defaultValues();
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            // Removing the key, rather than skipping it, matters when a value returns to its
            // default: with Size Scale stored as 2 and now 4 again, a skipped key would leave the
            // old 2 in the domain.
            if (defaults.value(it.key()) == it.value())
                prefs.cfPreferences().removeObjectForKey(it.key());
            else
                prefs.cfPreferences().setObject(it.value(), it.key());
        }
    }

    void updateUI(const QVariantMap& displayed) override { lastDisplayed = displayed; }
    void defaultsChanged() override { ++changedCalls; }

    int defaultValuesCalls = 0;
    int saveCalls = 0;
    int changedCalls = 0;
    QVariantMap lastDisplayed;
};

// Reads the file afresh. A missing or unreadable file gives an empty map, so a check that a key is
// absent means something only next to one that finds another key.
QVariantMap fileValues(const QString& domain)
{
    const auto root = pl::readPlistFile(domainFile(domain));
    return root ? root->toMap() : QVariantMap();
}

}  // namespace

TEST(Preferences, EmptyIdentifierListGivesNoObject)
{
    TestDelegate delegate;
    EXPECT_EQ(QVSVPreferences::initWithApplication({}, &delegate), nullptr);
}

TEST(Preferences, LoadsDefaultsAndAnswersNullForUnknownKeys)
{
    TestDelegate delegate;
    auto prefs = QVSVPreferences::initWithApplication({freshDomain()}, &delegate);
    ASSERT_NE(prefs, nullptr);
    EXPECT_EQ(prefs->objectForKey("Size Scale").toInt(), 4);
    EXPECT_FALSE(prefs->objectForKey("No Such Key").isValid());
    // The load above already needed the defaults, as the delegate asks the store for them. This
    // call must be answered from the kept map, or the counter would reach 2.
    prefs->defaultValues();
    EXPECT_EQ(delegate.defaultValuesCalls, 1);  // made once
    EXPECT_EQ(delegate.lastDisplayed.value("Name"), "untitled");
}

TEST(Preferences, DelegateWithoutValuesGivesAnEmptyTable)
{
    // updateUI and defaultsChanged are not overridden here, so the base class must have bodies of
    // its own for them.
    struct SilentDelegate : QVSVPreferencesDelegate {
        void defaultValues(QVariantMap&) override {}
        void loadPreferencesFromDefaults(QVariantMap&, QVSVPreferences&) override {}
        void savePreferencesToDefaults(const QVariantMap&, QVSVPreferences&) override {}
    } delegate;
    auto prefs = QVSVPreferences::initWithApplication({freshDomain()}, &delegate);
    EXPECT_TRUE(prefs->loadPreferencesFromDefaults().isEmpty());
    EXPECT_TRUE(prefs->defaultValues().isEmpty());
}

TEST(Preferences, SetObjectIsSeenAtOnceButReachesTheFileOnlyOnSave)
{
    const QString domain = freshDomain();
    TestDelegate delegate;
    auto prefs = QVSVPreferences::initWithApplication({domain}, &delegate);
    prefs->setObject(2, "Size Scale");
    prefs->setObject(QStringLiteral("mine"), "Name");
    EXPECT_EQ(prefs->objectForKey("Size Scale").toInt(), 2);
    EXPECT_EQ(delegate.lastDisplayed.value("Size Scale").toInt(), 2);
    // The edits so far live in the table alone; not even an empty file may appear before the save.
    EXPECT_FALSE(QFileInfo::exists(domainFile(domain)));

    std::vector<pl::Notification> seen;
    QObject context;
    // The observer is added after the edits and before the save, and it is limited to this domain,
    // so what it collects comes from saveDefaults.
    pl::NotificationCenter::distributedCenter().addObserver(
        &context, kDefaultsChangedNotification, domain, [&](const pl::Notification& n) { seen.push_back(n); });

    prefs->saveDefaults();
    EXPECT_EQ(delegate.saveCalls, 1);
    const QVariantMap file = fileValues(domain);
    EXPECT_EQ(file.value("Size Scale").toInt(), 2);
    EXPECT_EQ(file.value("Name"), "mine");
    EXPECT_FALSE(file.contains("Double Precision"));  // equal to its default

    // One save posts one notification, however many keys changed. It is checked without running an
    // event loop, so it must be delivered before saveDefaults returns.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].object.toString(), domain);
    EXPECT_EQ(seen[0].userInfo.value(kSorvaneSenderKey).toString(), pl::bundleIdentifier());
    // Our own notification changed nothing.
    EXPECT_EQ(delegate.changedCalls, 0);

    // Another program of the same domain sees the values only now.
    TestDelegate other;
    // A second store on the same domain starts from the file, which shows that the saved text can
    // be read back and not just found there.
    auto reader = QVSVPreferences::initWithApplication({domain}, &other);
    EXPECT_EQ(reader->objectForKey("Name"), "mine");
}

TEST(Preferences, PreviousVersionIsReadOnlyUntilTheOwnFileExists)
{
    const QString domain = freshDomain();
    const QString previous = freshDomain();
    QDir().mkpath(pl::preferencesFolder());
    ASSERT_TRUE(pl::writePlistFile(domainFile(previous), QVariantMap{{"Name", "old name"}, {"Size Scale", qint64(1)}}));

    TestDelegate delegate;
    {
        // The first identifier is the domain that gets the writes, and the one after it is a
        // source for old values. The block ends this store so that the next one has the files
        // alone to start from.
        auto first = QVSVPreferences::initWithApplication({domain, previous}, &delegate);
        EXPECT_EQ(first->objectForKey("Name"), "old name");
        first->setObject(2, "Size Scale");
        first->saveDefaults();
    }
    EXPECT_TRUE(QFileInfo::exists(domainFile(domain)));
    // The carried-over values were written into the own file by the first save.
    EXPECT_EQ(fileValues(domain).value("Name"), "old name");

    // With the own file there, the previous domain is no longer consulted.
    ASSERT_TRUE(pl::writePlistFile(domainFile(previous), QVariantMap{{"Name", "changed since"}}));
    auto second = QVSVPreferences::initWithApplication({domain, previous}, &delegate);
    EXPECT_EQ(second->objectForKey("Name"), "old name");
    // The rewritten previous file has no Size Scale, so the 2 can come only from the own file.
    EXPECT_EQ(second->objectForKey("Size Scale").toInt(), 2);
}

TEST(Preferences, DefaultsChangedFromAnotherProgramReloadsAndDropsEdits)
{
    const QString domain = freshDomain();
    TestDelegate delegate;
    auto prefs = QVSVPreferences::initWithApplication({domain}, &delegate);
    prefs->setObject(QStringLiteral("unsaved edit"), "Name");

    // Another program wrote the file.
    QDir().mkpath(pl::preferencesFolder());
    // The file now holds Size Scale 1 and no Name. The store does not notice this by itself: it
    // still answers 4 until a notification makes it load again.
    ASSERT_TRUE(pl::writePlistFile(domainFile(domain), QVariantMap{{"Size Scale", qint64(1)}}));

    // From a program with our own bundle identifier: ignored.
    pl::NotificationCenter::distributedCenter().post(kDefaultsChangedNotification, domain,
                                                     {{kSorvaneSenderKey, pl::bundleIdentifier()}});
    // Without this rule a program's own save would reload its table and throw away edits made
    // since.
    EXPECT_EQ(prefs->objectForKey("Name"), "unsaved edit");
    EXPECT_EQ(prefs->objectForKey("Size Scale").toInt(), 4);
    EXPECT_EQ(delegate.changedCalls, 0);

    // For another domain: not ours to hear.
    pl::NotificationCenter::distributedCenter().post(kDefaultsChangedNotification, freshDomain(),
                                                     {{kSorvaneSenderKey, QStringLiteral("org.sorvane.QVUpdate")}});
    EXPECT_EQ(delegate.changedCalls, 0);

    pl::NotificationCenter::distributedCenter().post(kDefaultsChangedNotification, domain,
                                                     {{kSorvaneSenderKey, QStringLiteral("org.sorvane.QVUpdate")}});
    // The count is read straight after the post, so the reload must be finished by the time post
    // returns.
    EXPECT_EQ(delegate.changedCalls, 1);
    EXPECT_EQ(prefs->objectForKey("Size Scale").toInt(), 1);
    // The edit was not saved and the new file has no Name, so the reload falls back to the
    // default.
    EXPECT_EQ(prefs->objectForKey("Name"), "untitled");
    EXPECT_EQ(delegate.lastDisplayed.value("Name"), "untitled");
}

TEST(Preferences, DestroyedObjectStopsObserving)
{
    const QString domain = freshDomain();
    TestDelegate delegate;
    auto prefs = QVSVPreferences::initWithApplication({domain}, &delegate);
    // The delegate outlives the store, so its counter can still be read. An observer left behind
    // would call into a destroyed object at the post below.
    prefs.reset();
    pl::NotificationCenter::distributedCenter().post(kDefaultsChangedNotification, domain,
                                                     {{kSorvaneSenderKey, QStringLiteral("org.sorvane.QVUpdate")}});
    EXPECT_EQ(delegate.changedCalls, 0);
}

TEST(Preferences, ReadersOnOtherThreadsSeeWholeValues)
{
    TestDelegate delegate;
    auto prefs = QVSVPreferences::initWithApplication({freshDomain()}, &delegate);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop) {
            const int scale = prefs->objectForKey("Size Scale").toInt();
            // The first value is 4 and the writer stores 1 to 1000, so the reader may see any
            // number in that range. An empty QVariant would turn into 0 and be counted as bad.
            if (scale < 1 || scale > 1000)
                ++bad;
        }
    });
    for (int i = 1; i <= 1000; ++i)
        prefs->setObject(i, "Size Scale");
    stop = true;
    // The join comes before the count is read and before prefs is destroyed, since the thread uses
    // both.
    reader.join();
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(prefs->objectForKey("Size Scale").toInt(), 1000);
}
