#pragma once
#include <QByteArrayList>
#include <QString>
#include <QStringList>

// The files named on Sorvane's command line (after Qt took its own options): every argument is a file,
// except an option ("-x", "--x") before "--"; after "--" every argument is a file, so that a file whose
// name begins with "-" can be opened. Relative names are made absolute against currentFolder.
QStringList filesFromArguments(const QByteArrayList& arguments, const QString& currentFolder);
