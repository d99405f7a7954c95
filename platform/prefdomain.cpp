/*
 * Keeps settings in memory in front of a property-list file and merges changes back into it.
 * Construction loads the file, setting a damaged one aside and salvaging what it can; lookups are
 * then answered from memory, falling through to the suites. A change goes into the current values
 * and also into a record of pending sets or removals, which synchronizing replays over a fresh
 * read of the file, so that keys changed there by another program meanwhile survive. One mutex
 * guards the in-memory state.
 */
#include "platform/prefdomain.h"

#include "platform/folders.h"
#include "platform/outsidefile.h"
#include "platform/plist.h"
#include "platform/plistfile.h"
#include "platform/system.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace pl {
namespace {

const QString kPreferenceFileExtension = QStringLiteral(".plist");
const QString kCorruptFileSuffix = QStringLiteral(".corrupt");

// A free name beside the corrupt file, so that an earlier corrupt copy is never overwritten.
QString asideName(const QString& path)
{
    QString candidate = path + kCorruptFileSuffix;
    // With "x.plist.corrupt" taken, the next names tried are "x.plist.corrupt-2", then
    // "x.plist.corrupt-3".
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = path + kCorruptFileSuffix + QLatin1Char('-') + QString::number(n);
    return candidate;
}

// nullopt when the file exists but holds no dictionary; an empty map when there is no file.
std::optional<QVariantMap> readDomainFile(const QString& path, QString* error)
{
    // A missing file must not count as damage, or a first start would go through the salvage path
    // and log a failure.
    if (!QFileInfo::exists(path))
        return QVariantMap();
    const std::optional<QVariant> root = readPlistFileWithin(path, kOutsidePreferenceLimit, error);
    if (!root)
        return std::nullopt;
    if (root->typeId() != QMetaType::QVariantMap) {
        if (error)
            *error = QStringLiteral("the top level is not a dictionary");
        return std::nullopt;
    }
    return root->toMap();
}

}  // namespace

PreferenceDomain::PreferenceDomain(const QString& identifier) : identifier_(identifier)
{
    // No lock is needed here: no other thread can know the object yet.
    values_ = loadFile(identifier, true, &damagedFileKeptAs_);
}

QString PreferenceDomain::damagedFileKeptAs() const
{
    QMutexLocker lock(&mutex_);
    return damagedFileKeptAs_;
}

QString PreferenceDomain::filePath(const QString& identifier)
{
    return preferencesFolder() + QLatin1Char('/') + identifier + kPreferenceFileExtension;
}

bool PreferenceDomain::fileExists(const QString& identifier)
{
    return QFileInfo(filePath(identifier)).isFile();
}

// Tries the strict read first and falls back to salvaging single entries from the raw bytes.
// Touches no member, so it runs without the mutex.
QVariantMap PreferenceDomain::loadFile(const QString& identifier, bool moveCorruptFileAside, QString* keptAs)
{
    const QString path = filePath(identifier);
    QString error;
    if (std::optional<QVariantMap> values = readDomainFile(path, &error))
        return *values;
    // A FIFO, a device or an oversized file holds nothing to salvage: it is set aside as it is.
    const std::optional<QByteArray> data = readOutsideFile(path, kOutsidePreferenceLimit);
    // When even the raw bytes cannot be had, the result is an empty map and the caller starts
    // without settings.
    const QVariantMap readable = data ? readableEntriesOfDamagedDictionary(*data) : QVariantMap();
    if (!moveCorruptFileAside) {
        systemLog(QStringLiteral("Preferences: ignoring unreadable file %1 (%2); %3 settings of it read")
                      .arg(path, error)
                      .arg(readable.size()));
        return readable;
    }
    // The move comes before the write below: the damaged original has to be out of the way under
    // its own name before the salvaged entries take its path.
    const QString aside = asideName(path);
    if (!QFile::rename(path, aside)) {
        // The file stays where it is, untouched; nothing is written over it.
        systemLog(QStringLiteral("Preferences: unreadable file %1 (%2) could not be moved aside; %3 settings of it read")
                      .arg(path, error)
                      .arg(readable.size()));
        return readable;
    }
    if (keptAs)
        *keptAs = aside;
    QString writeError;
    // With nothing salvaged no file is written, and the next read finds none and gives an empty
    // map. A failed write is only logged; the salvaged entries are still returned.
    if (!readable.isEmpty() && !writePlistFile(path, readable, &writeError))
        systemLog(QStringLiteral("Preferences: could not write %1 (%2)").arg(path, writeError));
    systemLog(QStringLiteral("Preferences: unreadable file %1 (%2) kept as %3; %4 settings of it read")
                  .arg(path, error, aside)
                  .arg(readable.size()));
    return readable;
}

void PreferenceDomain::addSuite(const QString& identifier)
{
    if (identifier.isEmpty() || identifier == identifier_)
        return;
    // Loaded before the lock is taken, so that lookups on other threads do not wait for the disk.
    // The duplicate check must therefore come afterwards, under the lock; a repeated suite costs
    // one read that is thrown away.
    QVariantMap values = loadFile(identifier, false);  // another program's file: never touched
    QMutexLocker lock(&mutex_);
    for (const Suite& suite : suites_)
        if (suite.identifier == identifier)
            return;
    suites_.append({identifier, std::move(values)});
}

QVariant PreferenceDomain::value(const QString& key) const
{
    QMutexLocker lock(&mutex_);
    const auto own = values_.constFind(key);
    if (own != values_.constEnd())
        return *own;
    // Suites are asked in the order they were added, and the first that holds the key wins. A key
    // removed from the own values can thus still answer with a suite's value.
    for (const Suite& suite : suites_) {
        const auto found = suite.values.constFind(key);
        if (found != suite.values.constEnd())
            return *found;
    }
    return {};
}

void PreferenceDomain::setValue(const QString& key, const QVariant& value)
{
    if (!value.isValid()) {
        // Called before the lock is taken: removeValue locks the same mutex, which is not
        // recursive.
        removeValue(key);
        return;
    }
    QMutexLocker lock(&mutex_);
    values_.insert(key, value);
    pendingSets_.insert(key, value);
    // A key is never pending as both set and removed; removeValue keeps the other half of this
    // rule.
    pendingRemovals_.removeAll(key);
}

void PreferenceDomain::removeValue(const QString& key)
{
    QMutexLocker lock(&mutex_);
    values_.remove(key);
    pendingSets_.remove(key);
    if (!pendingRemovals_.contains(key))
        pendingRemovals_.append(key);
}

// Example: the file holds a=1 and b=2, b=3 is pending, a is pending removal, and another program
// has added c=4; the file and the values become b=3, c=4. If the file has vanished, only the
// pending sets remain.
bool PreferenceDomain::synchronize()
{
    QMutexLocker lock(&mutex_);
    const QString path = filePath(identifier_);
    QString error;
    std::optional<QVariantMap> fresh = readDomainFile(path, &error);
    if (!fresh) {
        // Someone left a damaged file: keep it aside and carry on from what we knew.
        lock.unlock();
        // Called with the mutex released, and its result is not used: the values in memory are
        // carried on instead. They are copied after relocking, so changes made in between are
        // included.
        loadFile(identifier_, true);
        lock.relock();
        fresh = values_;
        for (const QString& key : std::as_const(pendingRemovals_))
            fresh->remove(key);
    }
    for (const QString& key : std::as_const(pendingRemovals_))
        fresh->remove(key);
    for (auto it = pendingSets_.constBegin(); it != pendingSets_.constEnd(); ++it)
        fresh->insert(it.key(), it.value());

    const bool hasPending = !pendingSets_.isEmpty() || !pendingRemovals_.isEmpty();
    if (hasPending) {
        QDir().mkpath(preferencesFolder());
        if (!writePlistFile(path, *fresh, &error)) {
            // A background save: nobody waits on it, so the log says why the file stayed as it was.
            qWarning().noquote() << QStringLiteral("Preferences: could not write %1 (%2); the file is unchanged").arg(path, error);
            // The merged values take effect in memory even though the write failed; the pending
            // records stay for the next call.
            values_ = *fresh;
            return false;
        }
        pendingSets_.clear();
        pendingRemovals_.clear();
    }
    values_ = *fresh;
    return true;
}

}  // namespace pl
