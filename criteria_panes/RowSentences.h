#pragma once
#include "criteria_panes/PhraseDictionary.h"
#include "criteria_panes/RowControls.h"
#include "criteria_panes/RowConversion.h"

#include <QString>
#include <QStringList>

#include <functional>

// What the sentence builder needs beyond the row: the date and list checks, the language and the
// names of kinds and applications.
struct SentenceEnvironment {
    RowEnvironment row;
    bool japanese = false;  // the application language is "ja": values before operators
    // The kind names of a type list (isType) or an extension list, in the order met.
    std::function<QStringList(const QString& list, bool isType)> kindNames;
    // The name of the application with a creator code ("'ABCD'"); empty when none.
    std::function<QString(const QString& creator)> applicationNameWithCreator;

    static SentenceEnvironment standard();
};

struct RowSentence {
    QString text;
    bool invalid = false;  // the row is invalid: the summary shows its sentence in red
};

// The sentence of a row: what its controls ask for, in the words of the pane's phrase pieces. sender is
// the row's check box (or the label heading an options row, or its disclosure triangle); its tag picks
// the row's phrases. Text typed by the user only ever fills a placeholder; it is never a format. The
// rules may rewrite a type or extension list field in `row` into its accepted form.
RowSentence stringFromCntrlDict(RowControlsDictionary& row, const PhraseDictionary& phrases, const ControlState& sender,
                                int senderTag, const SentenceEnvironment& environment);
