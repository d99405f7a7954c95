// The result drawer beside its list, with each kind of preview.
#include "engine/search/QVSVSearchController.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVPreviewViews.h"
#include "results/ui/QVSVLookAlikeComparison.h"
#include "results/ui/QVSVQuickLookWindow.h"
#include <QFileInfo>
#include <QLabel>
#include "results/ui/QVSVResultDrawer.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultPanel.h"
#include "tests/screenshots/found_items_fixture.h"
#include "tests/screenshots/shots.h"
#include "platform/paths.h"

#include "ui_ResultPanel.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QItemSelectionModel>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>
#include <QThread>
#include <QVBoxLayout>
#include <QtEndian>

namespace {

QByteArray picture(QSize size = QSize(640, 420), const char* format = "PNG")
{
    QImage image(640, 420, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 420);
    sky.setColorAt(0, QColor(90, 160, 230));
    sky.setColorAt(1, QColor(250, 220, 160));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(250, 200, 60));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(480, 140), 60, 60);
    painter.setBrush(QColor(40, 110, 160));
    painter.drawRect(0, 300, 640, 120);
    painter.end();
    if (size != image.size())
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray document()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter painter(&writer);
    QFont title = painter.font();
    title.setPointSize(28);
    painter.setFont(title);
    painter.drawText(QRect(0, 200, writer.width(), 600), Qt::AlignHCenter, QStringLiteral("Quarterly report"));
    QFont body = title;
    body.setPointSize(11);
    painter.setFont(body);
    painter.drawText(QRect(200, 1000, writer.width() - 400, 3000), Qt::TextWordWrap,
                     QStringLiteral("Sales grew in every region. The new warehouse opened in March and the "
                                    "second one follows in the autumn."));
    painter.end();
    return bytes;
}

QByteArray sound()
{
    const int rate = 8000;
    QByteArray bytes("RIFF");
    auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); bytes.append(b, 4); };
    auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); bytes.append(b, 2); };
    const QByteArray samples(rate, char(0x80));
    u32(36 + quint32(samples.size()));
    bytes.append("WAVEfmt ");
    u32(16); u16(1); u16(1); u32(rate); u32(rate); u16(1); u16(8);
    bytes.append("data");
    u32(quint32(samples.size()));
    return bytes + samples;
}

// A song of ten seconds of silent MPEG frames under an ID3v2.3 tag with its title, artist, album and genre.
QByteArray song()
{
    auto textFrame = [](const char* id, const QByteArray& text) -> QByteArray {
        const QByteArray data = QByteArray(1, '\0') + text;  // ISO-8859-1
        char size[4];
        qToBigEndian(quint32(data.size()), size);
        return QByteArray(id, 4) + QByteArray(size, 4) + QByteArray(2, '\0') + data;
    };
    const QByteArray frames = textFrame("TIT2", "Harbour Lights at Dawn") + textFrame("TPE1", "The Testers")
                              + textFrame("TALB", "Songs of the Sea") + textFrame("TCON", "Folk");
    QByteArray bytes("ID3\x03\0\0", 6);
    for (const int shift : {21, 14, 7, 0})
        bytes.append(char((frames.size() >> shift) & 0x7F));
    bytes += frames;
    QByteArray frame(417, '\0');  // MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 26 ms each
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0x64);
    for (int i = 0; i < 380; ++i)
        bytes += frame;
    return bytes;
}

// A result window over real files of the given contents (every one in group 1), one or more rows
// selected, so that the drawer shows what they are.
class DrawerShot : public QWidget {
public:
    // `result` adds to what the search says of its result (a search of look-alikes).
    DrawerShot(const std::vector<std::pair<QString, QByteArray>>& files, const QList<int>& selectedRows,
               const QVariantMap& result = {})
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        engine_ = std::make_shared<QVSVSearchController>();
        for (const auto& [relativePath, contents] : files)
            found_.add(relativePath, contents, 1).info.dateMod = 3'786'000'000u;
        QVariantMap said = {{search_result_keys::isSameSearch, true}, {search_result_keys::isUniqueSearch, false}};
        said.insert(result);
        const QVariantMap info = found_.takeResultInfo(*engine_, said);
        panel_.showResult(info, engine_);
        auto wait = [](const std::function<bool()>& done) {
            QElapsedTimer waited;
            waited.start();
            while (!done() && waited.elapsed() < 10000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                QThread::msleep(2);
            }
        };
        wait([this] { return panel_.resultList()->jobDidTerminate(); });
        panel_.setShowWindowTerminated(true);
        wait([this] { return panel_.basketCntrl()->basketsCurrJobs() && panel_.basketCntrl()->jobDidTerminate(); });
        wait([this] { return panel_.drawer()->drawerState() == QVSVResultDrawer::DrawerState::Open; });
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QWidget* window = panel_.panel();
        window->hide();
        window->setParent(this, Qt::Widget);
        layout->addWidget(window);
        setProperty(shots::kResizableProperty, true);
        window->show();
        resize(1240, 680);
        QCoreApplication::processEvents();
        QVSVFoundListView* list = panel_.outlets().list;
        list->clearSelection();
        // The list sorts its rows its own way: the chosen files are found by name.
        QStringList names;
        for (const int index : selectedRows)
            names << pl::displayPath(QFileInfo(files.at(size_t(index)).first).fileName());
        const QAbstractItemModel* model = list->model();
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                if (names.contains(model->index(row, column).data().toString())) {
                    list->selectionModel()->select(model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
                    break;
                }
        // The preview is read on a worker: the shot shows it once it is in.
        wait([this] { return !panel_.drawer()->previewCntrl->isLoading() && panel_.drawer()->lookAlike_->isReady(); });
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

private:
    shots::FoundItemsFixture found_;
    std::shared_ptr<QVSVSearchController> engine_;
public:
    QVSVResultPanel& panel() { return panel_; }

private:
    QVSVResultPanel panel_;
};

std::vector<std::pair<QString, QByteArray>> files()
{
    const QByteArray text = "Shopping list\n\n- bread\n- olive oil\n- two lemons\n- coffee beans\n\nCall the plumber "
                            "about the kitchen tap before Friday.\n";
    const QByteArray png = picture();
    return {{"Photos/harbour.png", png},
            {"Backup/harbour.png", png},
            {"Documents/report.pdf", document()},
            {"Notes/shopping.txt", text},
            {"Sounds/chime.wav", sound()},
            {"Photos/damaged.png", png.left(png.size() / 3)}};
}

}  // namespace

SORVANE_SCREENSHOT("result-drawer-image") { return std::make_unique<DrawerShot>(files(), QList<int>{0}); }
SORVANE_SCREENSHOT("result-drawer-pdf") { return std::make_unique<DrawerShot>(files(), QList<int>{2}); }
SORVANE_SCREENSHOT("result-drawer-text") { return std::make_unique<DrawerShot>(files(), QList<int>{3}); }
SORVANE_SCREENSHOT("result-drawer-sound") { return std::make_unique<DrawerShot>(files(), QList<int>{4}); }
SORVANE_SCREENSHOT("result-drawer-song")
{
    return std::make_unique<DrawerShot>(std::vector<std::pair<QString, QByteArray>>{{"Music/harbour.mp3", song()},
                                                                                   {"Backup/harbour copy.mp3", song()}},
                                        QList<int>{0});
}
SORVANE_SCREENSHOT("result-drawer-look-alike")
{
    // A smaller copy in JPEG of a picture, found to look like it: the drawer shows the two side by side.
    return std::make_unique<DrawerShot>(
        std::vector<std::pair<QString, QByteArray>>{{"Photos/harbour.png", picture()},
                                                    {"Phone/harbour small.jpg", picture(QSize(320, 210), "JPEG")}},
        QList<int>{1}, QVariantMap{{search_result_keys::isLookAlike, true}, {search_result_keys::isSearchExif, true}});
}
SORVANE_SCREENSHOT("result-drawer-damaged") { return std::make_unique<DrawerShot>(files(), QList<int>{5}); }
SORVANE_SCREENSHOT("result-drawer-several") { return std::make_unique<DrawerShot>(files(), QList<int>{0, 1}); }

// The Quick Look window as the Quick Look command opens it for the selected picture.
SORVANE_SCREENSHOT("quick-look-window")
{
    auto source = std::make_unique<DrawerShot>(files(), QList<int>{0});
    source->show();
    source->panel().drawer()->quickLookAction();
    QVSVQuickLookWindow& window = QVSVQuickLookWindow::shared();
    // The shot's window is no top-level window, so the panel is fed here as a key result window feeds it.
    window.showItems(source->panel().drawer()->currItems(), 0, source->panel().drawer());
    // Its picture is read on a worker: the shot shows it once it is in.
    QElapsedTimer waited;
    waited.start();
    while (window.previewCntrl()->isLoading() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    auto shot = std::make_unique<QLabel>();
    shot->setPixmap(window.grab());
    shot->resize(window.size());
    source->panel().drawer()->quickLookAction();
    return shot;
}

SORVANE_SCREENSHOT("result-drawer-name-not-utf8")
{
    // The name field shows the byte that is not UTF-8 as the list does.
    const QByteArray text = "Soup of the day\n\nLentils with cumin, bread from the oven.\n";
    return std::make_unique<DrawerShot>(
        std::vector<std::pair<QString, QByteArray>>{{pl::decodeNativePath(QByteArray("Menus/caf\xe9-menu.txt")), text},
                                                    {pl::decodeNativePath(QByteArray("Backup/caf\xe8-menu.txt")), text}},
        QList<int>{0});
}
