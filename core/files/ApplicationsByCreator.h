#pragma once
#include <QString>

// The applications of creator codes, as a look on a thread of its own last found them in the application
// folders. The window's thread asks here instead of walking those folders and reading their bundles,
// which may lie on a volume that does not answer.
namespace applications_by_creator {

// Posted (without an object) when a look's answer changed what the record names, for the sentences that
// name applications to be made again.
inline const QString kChangedNotification = QStringLiteral("applicationsByCreatorChanged");

// The name of the application that declares a quoted creator ("'fstp'"), "" until a look has answered
// or when none declares it. Every ask starts a new look unless one is running, so an application
// installed since is named once that look answers; a look stuck on its volume is let go, never joined,
// and no other starts meanwhile.
QString applicationName(const QString& quotedCreator);

// Starts a look unless one is running: at start-up, so that the first question finds an answer.
void lookAgain();

}  // namespace applications_by_creator
