// Renames an item as Sorvane does, in a process of its own that kills itself at a step of the claim road
// (pl::claim_faults), as a kill, a crash or a pulled volume would stop it there:
//   <step> rename <from> <to>: renames without replacing;
//   <step> trash <item>: moves the item to its volume's Trash;
// step is noted, claimed, placed, renamed or setaside, optionally followed by the claim it kills at (noted#2: the
// second claim of the job).
#include "platform/claimnotes.h"
#include "platform/renames.h"
#include "platform/trash.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <fcntl.h>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    using Step = pl::claim_faults::Step;
    const QHash<QString, Step> steps{{QStringLiteral("noted"), Step::Noted},
                                     {QStringLiteral("claimed"), Step::Claimed},
                                     {QStringLiteral("placed"), Step::Placed},
                                     {QStringLiteral("renamed"), Step::Renamed},
                                     {QStringLiteral("setaside"), Step::SetAside}};
    const QString step = arguments.value(0).section(QLatin1Char('#'), 0, 0);
    const int nth = qMax(1, arguments.value(0).section(QLatin1Char('#'), 1).toInt());
    if (arguments.size() < 3 || !steps.contains(step))
        return 2;
    pl::claim_faults::killAt(steps.value(step), nth);
    int status = 0;
    if (arguments.at(1) == QStringLiteral("rename") && arguments.size() == 4)
        status = pl::renameWithoutReplacing(AT_FDCWD, QFile::encodeName(arguments.at(2)).constData(), AT_FDCWD,
                                            QFile::encodeName(arguments.at(3)).constData());
    else if (arguments.at(1) == QStringLiteral("trash") && arguments.size() == 3)
        status = pl::moveToTrash(arguments.at(2));
    else
        return 2;
    std::printf("NOT KILLED %d\n", status);
    return 3;
}
