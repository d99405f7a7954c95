#pragma once
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// A per-user preference domain: property-list values under string keys, kept in one XML property
// list per domain, preferencesFolder()/<domain>.plist. Changes stay in memory until synchronize(),
// which writes them atomically and rereads the file. Suites are further domains that are read,
// never written, when a key is missing in the domain's own values.
namespace pl {

class PreferenceDomain {
public:
    explicit PreferenceDomain(const QString& identifier);

    QString identifier() const { return identifier_; }

    // The file that holds a domain's values.
    static QString filePath(const QString& identifier);
    static bool fileExists(const QString& identifier);

    // Reads of keys missing in this domain fall back to the suite's file (read once, never written).
    void addSuite(const QString& identifier);

    // The value in this domain (pending changes included), else in the suites; a null QVariant.
    QVariant value(const QString& key) const;
    // A null value removes the key.
    void setValue(const QString& key, const QVariant& value);
    void removeValue(const QString& key);

    // Writes pending changes to the file (only when there are any) and rereads it; false when the
    // file could not be written (the pending changes are kept for the next attempt).
    bool synchronize();

    // Where the domain's file was kept when it could not be read whole at creation (what could be read of
    // it is in force and written back in its place); empty when the file was sound.
    QString damagedFileKeptAs() const;

private:
    struct Suite {
        QString identifier;
        QVariantMap values;
    };

    // The values of a domain's file; an unreadable or corrupt own file is moved aside, never lost, and
    // what can be read of it takes its place (*keptAs: where the old file went).
    static QVariantMap loadFile(const QString& identifier, bool moveCorruptFileAside, QString* keptAs = nullptr);

    QString identifier_;
    mutable QMutex mutex_;
    QVariantMap values_;             // the file's values with the pending changes applied
    QVariantMap pendingSets_;
    QStringList pendingRemovals_;
    QList<Suite> suites_;
    QString damagedFileKeptAs_;
};

}  // namespace pl
