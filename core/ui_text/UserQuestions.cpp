/*
 * Routes each question to the installed answerer, or to a built-in one that logs the question and
 * answers at once. The installed pointer is atomic because one thread may ask while another
 * installs. Only the pointer is covered by that, so an installed object must outlive every caller
 * that may still hold the reference from shared().
 */
#include "core/ui_text/UserQuestions.h"

#include "platform/system.h"

#include <atomic>

namespace {

class QuestionsWithoutWindows final : public UserQuestions {
public:
    int askToTheUser(const QString& title, const QString& message, const QStringList&, const QString&,
                     const QString&, const QString&) override
    {
        pl::systemLog(QStringLiteral("No window to ask \"%1\" (%2): answered with the default button.").arg(title, message));
        return 1;
    }

    int askToTheUserWithView(const QString& title, const QString& message, const QStringList& additionalNames,
                             const QString& defaultButton, const QString& alternateButton, const QString& otherButton,
                             const QString&) override
    {
        return askToTheUser(title, message, additionalNames, defaultButton, alternateButton, otherButton);
    }

    QString chooseExistingFile(const QString& title, const QString&) override
    {
        pl::systemLog(QStringLiteral("No window to ask \"%1\": no file chosen.").arg(title));
        return {};
    }
};

std::atomic<UserQuestions*> installed{nullptr};

}  // namespace

UserQuestions& UserQuestions::shared()
{
    // Allocated once and never deleted, so a question asked while static objects are being
    // destroyed at exit still finds it.
    static QuestionsWithoutWindows& withoutWindows = *new QuestionsWithoutWindows;
    UserQuestions* questions = installed.load();
    return questions ? *questions : withoutWindows;
}

void UserQuestions::install(UserQuestions* questions) { installed.store(questions); }

QString ReplaceSorvaneName(const QString& string) { return string; }
