#pragma once
#include <QString>
#include <QStringList>

// The strings table of the alerts' titles, messages and buttons.
inline const QString kErrorsStringsTable = QStringLiteral("Errors");

// The questions that logic (the engine's threads included) asks the user. The application's alerts
// (QVSVErrorDelegate, in core/ui) answer them once they exist; a program without windows gets every
// question's default answer (1) and no chosen file, with a line in the system log.
class UserQuestions {
public:
    virtual ~UserQuestions() = default;

    // The installed answerer, or the one without windows.
    static UserQuestions& shared();
    // Not owned; nullptr puts the one without windows back.
    static void install(UserQuestions* questions);

    // As QVSVErrorDelegate's: 1 default button, 0 alternate, -1 other.
    virtual int askToTheUser(const QString& title, const QString& message, const QStringList& additionalNames,
                             const QString& defaultButton, const QString& alternateButton,
                             const QString& otherButton) = 0;
    virtual int askToTheUserWithView(const QString& title, const QString& message, const QStringList& additionalNames,
                                     const QString& defaultButton, const QString& alternateButton,
                                     const QString& otherButton, const QString& preferenceName) = 0;
    // An existing file the user picks in an open panel (nameFilter as "*.xml"); empty when none.
    virtual QString chooseExistingFile(const QString& title, const QString& nameFilter) = 0;
};

// Replaces the program's name in a text of the strings tables (the name is the same everywhere).
QString ReplaceSorvaneName(const QString& string);
