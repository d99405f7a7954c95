#pragma once
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class QMimeData;

// The checks that stand between an outside criteria dictionary (a dropped or opened criteria-set file)
// and the panes.

// The dictionary with only the keys the panes know, each of the type the panes write (a flag a boolean, a
// struct a dictionary whose values are booleans, integers, non-negative byte counts, numbers or texts as
// its key asks; false stands for any unfilled value). nullopt and *error when a value has another type;
// keys no pane knows are left out and named in *dropped.
std::optional<QVariantMap> checkedCriteriaDictionary(const QVariant& criteria, QString* error = nullptr,
                                                     QStringList* dropped = nullptr);

// The one local criteria-set file of a drag: exactly one URL, a local file whose extension is exactly
// "svcri"; nullopt for anything else.
std::optional<QString> acceptedCriteriaFileDrop(const QMimeData* data);

inline const QString kCriteriaSetNoteKey = QStringLiteral("data");

// A criteria-set file read for the panes: its checked criteria and its note, or the reason it gave none.
struct CriteriaSetFileContents {
    std::optional<QVariantMap> criteria;
    QString note;
    QString error;
};
CriteriaSetFileContents readCriteriaSetFileForPanes(const QString& nativePath);
