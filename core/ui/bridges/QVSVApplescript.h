#pragma once
#include "platform/scriptrunner.h"

#include <QString>
#include <QVariantMap>

// Tells the applications that own a library (iTunes, iPhoto, Aperture, Mail) what was done to their
// items, by script: one fixed template per job, filled with escaped names and a list of ids.
// Jobs may run on any thread; a script error is shown as an alert on the main thread, the caller waiting.
class QVSVApplescript {
public:
    // Mail request: account name -> mailbox name -> {"mails": id list}.
    static inline const QString kLocalAccount = QStringLiteral("LocalAccount");
    static inline const QString kMailsKey = QStringLiteral("mails");
    static inline const QString kLibraryDatabaseType = QStringLiteral("0");
    static inline const QString kiPodDatabaseType = QStringLiteral("1");

    QVSVApplescript() = default;

    // Id lists: ids separated by line feeds; a line feed after the last id is dropped (the caller's
    // text is not changed). The jobs answer true when the script ran without error.
    bool notifyDeletion(const QString& idList, bool isiTunes);
    bool notifyiPhotoDeletion(const QString& idList);
    // Stops at the first mailbox whose script fails.
    bool notifyMailDeletion(const QVariantMap& request);
    bool markApertureItems(const QString& idList, const QString& keywordToAdd);
    bool undoApertureItems(const QString& idList, const QString& keywordToAdd);
    void createiPhotoAlbum(const QString& idList, const QString& albumName);
    void createPlaylist(const QString& idList, bool isiTunes, const QString& playlistName);

    QString deletionScriptWithString(const QString& idList, bool isiTunes) const;
    QString deletioniPhotoScriptWithString(const QString& idList) const;
    QString deletionMailScriptWithAccount(const QString& account, const QString& mailbox, const QString& mailsId,
                                          bool localAccount) const;
    QString markApertureScriptWithString(const QString& idList, const QString& keywordToAdd) const;
    QString undoApertureScriptWithString(const QString& idList, const QString& keywordToAdd) const;
    QString albumScriptWithString(const QString& idList, const QString& albumName) const;
    QString playlistScriptWithString(const QString& idList, bool isiTunes, const QString& playlistName) const;

    // Shows the error message of a failed run (nothing for nullptr or an empty message).
    void showError(const pl::ScriptErrorInfo* errorInfo);

    // The text that stands for value between the double quotes of a string literal: backslash,
    // double quote and line breaks escaped, so that no value can end the literal.
    static QString escapedForStringLiteral(const QString& value);
    // The id list without the line feed after its last id (only a line feed is removed).
    static QString withoutTrailingLineFeed(const QString& idList);

private:
    bool runScript(const QString& scriptText);
};
