// Renders every registered window to <out>/<name>.png and <out>/<name>@2x.png.
#include "tests/screenshots/shots.h"
#include "core/ui/ui_text/QVSVErrorDelegate.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <map>

namespace {

// Nobody is there to answer a modal alert: one that comes while the shots render (a late look of an earlier
// shot's window at files its shot has removed) is written out and answered with its default button. Sheets
// stay real, since shots show them.
class WrittenOutAlerts final : public AlertPresenter {
public:
    int runModal(AlertRequest& request) override
    {
        std::fprintf(stderr, "alert while rendering: %s\n", qPrintable(request.title));
        return 1;
    }
    void beginSheet(AlertRequest request, QWidget* window) override { sheets_.beginSheet(std::move(request), window); }

private:
    MessageBoxPresenter sheets_;
};

int renderAll(const QString& outFolder, const QString& suffix)
{
    int failures = 0;
    // SORVANE_SHOT_ONLY=part renders only the shots whose name holds it.
    const QString only = qEnvironmentVariable("SORVANE_SHOT_ONLY");
    for (const auto& [name, factory] : shots::registeredShots()) {
        if (!only.isEmpty() && !name.contains(only))
            continue;
        std::unique_ptr<QWidget> widget = factory();
        if (!widget) {
            ++failures;
            continue;
        }
        widget->show();
        // A layout may take several passes to rest (a pane's least width that grows as its content shows).
        for (int pass = 0; pass < 10; ++pass)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        const QString path = outFolder + QLatin1Char('/') + name + suffix + QStringLiteral(".png");
        if (!widget->grab().save(path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            ++failures;
        }
    }
    return failures;
}

}  // namespace

int main(int argc, char* argv[])
{
    // One run per scale: the device pixel ratio is fixed when the application starts.
    const QString scale = qEnvironmentVariable("SORVANE_SHOT_SCALE");
    if (scale.isEmpty() && argc > 1) {
        int failures = 0;
        QTemporaryDir screens;
        for (const int factor : {1, 2}) {
            // A desk's screen of 1600x1000 points at each scale, as the layout checks have: the offscreen
            // platform's own 800x600 pixels would keep a window of scale 2 on a screen of 400x300 points.
            const QString screenFile = screens.filePath(QStringLiteral("screens@%1.json").arg(factor));
            QFile screen(screenFile);
            if (!screen.open(QIODevice::WriteOnly))
                return 2;
            screen.write(QStringLiteral(R"({"screens": [{"name": "Desk", "x": 0, "y": 0, "width": %1, "height": %2,)"
                                        R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                             .arg(1600 * factor)
                             .arg(1000 * factor)
                             .toUtf8());
            screen.close();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("SORVANE_SHOT_SCALE", QString::number(factor));
            environment.insert("QT_SCALE_FACTOR", QString::number(factor));
            environment.insert("QT_QPA_PLATFORM", QStringLiteral("offscreen:configfile=") + screenFile);
            QProcess child;
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QString::fromLocal8Bit(argv[0]), {QString::fromLocal8Bit(argv[1])});
            child.waitForFinished(-1);
            failures += child.exitCode();
        }
        return failures == 0 ? 0 : 1;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/.local/share"));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.path() + "/.local/state"));
    QApplication application(argc, argv);
    QVSVErrorDelegate::sharedControl().setPresenter(std::make_unique<WrittenOutAlerts>());
    const QString outFolder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outFolder);
    const QString suffix = scale == QLatin1String("2") ? QStringLiteral("@2x") : QString();
    return renderAll(outFolder, suffix) == 0 ? 0 : 1;
}
