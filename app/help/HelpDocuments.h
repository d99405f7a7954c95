#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>

// The program's help documents: HTML pages installed under share/sorvane/help of the program's prefix.
namespace help_documents {

inline const QString kQuickStartGuide = QStringLiteral("Quick Start Guide");
inline const QString kUserManual = QStringLiteral("Sorvane! User Manual");
inline const QString kDocumentType = QStringLiteral("html");
// Below a data folder (share/ of a prefix, or one of the desktop's data folders).
inline const QString kDataSubfolder = QStringLiteral("sorvane/help");

// The absolute path of a help document; empty when it is not installed. Looked for, first match wins, in
// the share/ of the running program's prefix, in the desktop's data folders, then in the build tree's
// copy (for the programs and tests of the build tree).
QString helpDocumentPath(const QString& name);

// The document as an address for the browser, opened at the section `anchor` when one is given; empty
// when the document is not installed.
QUrl helpDocumentUrl(const QString& name, const QString& anchor = {});

// Puts other folders in place of the usual ones (an empty list brings those back); for tests of a
// program whose documents are missing.
void overrideHelpFolders(const QStringList& folders);

}  // namespace help_documents
