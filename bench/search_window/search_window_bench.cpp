// A new search window over a home whose Mail folder holds many messages. Prints, as one line of
// key=value pairs per run and a last line of medians: the main thread's CPU time from the request for a
// window until its location list is built and its event queue is empty, the wall time until then, and the
// wall time until the libraries row shows the Mail folder's size (measured on a thread meanwhile).
#include "app/prefs/QVSVPreferenceDefaults.h"
#include "app/ui/QVSVController.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "locations/ui/QVSVASLocation.h"
#include "locations/ui/QVSVASLocationCntrl.h"
#include "locations/ui/QVSVScanListCntrl.h"
#include "platform/folders.h"
#include "platform/prefdomain.h"
#include "platform/strings.h"
#include "search_window/ui/QVSVSearchPanel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The clock counts the processor time of the calling thread alone, so sleeping and work on other
// threads add nothing. One reading means little by itself: main subtracts two readings taken on
// the same thread.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// messages files of 200 bytes in mailboxes of 1,000, under home/Library/Mail; kept when they are there.
bool makeMailFolder(const QString& home, int messages)
{
    const QString mail = home + QStringLiteral("/Library/Mail/V2/Local");
    // The marker's name carries the message count, so a folder made for 1,000 messages is not
    // taken for one of 200,000: another count finds no marker and the folder is made again.
    const QString done = home + QStringLiteral("/Library/Mail/.made-") + QString::number(messages);
    if (QFileInfo::exists(done))
        return true;
    // Clears what an interrupted run or another count left behind. The markers lie in this folder
    // too, so the old ones go with the messages they stood for.
    QDir(home + QStringLiteral("/Library/Mail")).removeRecursively();
    const std::string body(200, 'm');
    for (int i = 0; i < messages; ++i) {
        // The box number is the message number divided by 1,000: message 1234 becomes
        // Box0001.mbox/Messages/1234.emlx.
        const QString box = mail + QStringLiteral("/Box%1.mbox/Messages").arg(i / 1000, 4, 10, QLatin1Char('0'));
        // The box's folder is made once, at its first message, before any file in it is opened.
        if (i % 1000 == 0 && !QDir().mkpath(box))
            return false;
        const QByteArray name = (box + QStringLiteral("/%1.emlx").arg(i)).toLocal8Bit();
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, body.data(), body.size()) != ssize_t(body.size())) {
            std::fprintf(stderr, "cannot write %s\n", name.constData());
            return false;
        }
        ::close(fd);
    }
    // The marker is written last, so a run stopped halfway leaves none and the next run starts
    // over instead of measuring a partial folder.
    QFile marker(done);
    return marker.open(QIODevice::WriteOnly);
}

// Sorts its own copy, so the caller's order stays. With an even count it takes the upper of the
// two middle values: of four, the third smallest. An empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    int messages = 200000;
    int runs = 5;
    QString work = QDir::tempPath() + QStringLiteral("/sorvane-bench-search-window");
    // An unknown option, or a known one without its value, ends in the usage text and exit code 2.
    // A run count below 1 is raised to 1.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--messages" && i + 1 < argc)
            messages = std::atoi(argv[++i]);
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--work" && i + 1 < argc)
            work = QString::fromLocal8Bit(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--messages N] [--runs N] [--work DIR]\n", argv[0]);
            return 2;
        }
    }
    const QString home = work + QStringLiteral("/home");
    QDir().mkpath(home);
    // The environment is set before QApplication is constructed, because Qt picks its platform
    // plugin there. A QT_QPA_PLATFORM given by the caller is kept.
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (work + QStringLiteral("/config")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!makeMailFolder(home, messages))
        return 1;

    QApplication app(argc, argv);
    pl::setMacHomeFolder(home);
    QVSVPreferenceDefaults defaults;
    const QString domain = QStringLiteral("org.sorvane.bench.search-window");
    {
        // Both values are written and synchronized, and this object is gone, before
        // initWithApplication opens the same domain below.
        pl::PreferenceDomain raw(domain);
        raw.setValue(QStringLiteral("Show Applications Support"), true);
        raw.setValue(QStringLiteral("Open Getting Started Panel"), false);
        raw.synchronize();
    }
    std::unique_ptr<QVSVPreferences> prefs = QVSVPreferences::initWithApplication({domain}, &defaults);
    // The global gets a plain pointer while prefs keeps the ownership, so it must be reset before
    // prefs is destroyed at the end of main.
    SetGlobalPrefs(prefs.get());
    QVSVDocumentController documents;
    const QString measuring = pl::localizedString(QStringLiteral("AS_Measuring"));

    std::vector<double> cpu, wall, sized;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        // Both clocks start before the document is requested, so creating the window is part of
        // both times.
        const double cpuBefore = threadCpuMs();
        QVSVSearchPanel* search = documents.newDocument()->searchPanel();
        while (!search->startUpTerminated())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        // One more pass handles what the start-up left in the queue, so that this work still
        // counts in the figures read next.
        QCoreApplication::processEvents();
        const double cpuMs = threadCpuMs() - cpuBefore;
        const double wallMs = double(clock.nsecsElapsed()) / 1e6;
        // Each step may give null. Without the label the wait below is skipped, the mail size
        // prints as "none", and the size time is about the built time.
        QVSVASLocationCntrl* libraries = search->scanListCntrl() ? search->scanListCntrl()->appsSupport() : nullptr;
        QLabel* mailSize = libraries ? libraries->locationView()->infoFldWithTag(5) : nullptr;
        // Read before the waiting loop changes it: 1 in the output means the size was still being
        // measured when the window was built, 0 that there was nothing left to wait for.
        const bool measuringShown = mailSize && mailSize->text() == measuring;
        // The label can change only while events are processed, so the loop keeps running them. It
        // ends when the text is no longer the localized measuring text, and has no time limit.
        while (mailSize && mailSize->text() == measuring)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        const double sizedMs = double(clock.nsecsElapsed()) / 1e6;
        std::printf("run=%d messages=%d main_thread_cpu_ms=%.1f window_built_wall_ms=%.1f size_shown_wall_ms=%.1f "
                    "measuring_shown_at_build=%d mail_size=\"%s\"\n",
                    run + 1, messages, cpuMs, wallMs, sizedMs, int(measuringShown),
                    mailSize ? mailSize->text().toUtf8().constData() : "none");
        // The first window also loads what every later one shares (fonts, pane files): the medians leave it out.
        if (run > 0 || runs == 1) {
            // With the default five runs, four values reach each list, so the median printed is
            // the third smallest.
            cpu.push_back(cpuMs);
            wall.push_back(wallMs);
            sized.push_back(sizedMs);
        }
        search->window()->close();
        // Events that follow the closing are handled here, outside the clocks, so they are not
        // charged to the next run.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    std::printf("median messages=%d main_thread_cpu_ms=%.1f window_built_wall_ms=%.1f size_shown_wall_ms=%.1f\n",
                messages, median(cpu), median(wall), median(sized));
    SetGlobalPrefs(nullptr);
    return 0;
}
