#pragma once
// Walks a shown window and names every control whose text a person cannot read whole: a text wider or
// taller than the room its control gives it, a control outside the part of its parents that is shown,
// two visible controls over each other, a text in (nearly) the colour drawn behind it, and a text, tool
// tip or list cell with a character it cannot draw (U+FFFD, a lone surrogate) where a name's bytes were.
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace layout_check {

// A control the walk leaves alone, and why; matched against the control's place (object names up to
// the window, a class name where a widget has no name).
struct Exception {
    QString placeContains;
    QString why;
};

struct Options {
    QList<Exception> exceptions;
    // Controls whose text the code shortens by design, the caller naming why; every other check still holds
    // for them.
    std::function<bool(const QWidget*)> shortenedByDesign;
};

// The faults found in the window as it is now laid out and painted, one line each.
QStringList faultsIn(QWidget* window, const Options& options = {});

// WCAG's contrast ratio of two colours (1 to 21).
double contrast(unsigned rgbA, unsigned rgbB);

}  // namespace layout_check
