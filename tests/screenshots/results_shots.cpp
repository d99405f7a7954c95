// Result windows: duplicates, unique items, a music library search and a list ordered by location.
#include "engine/records/TreeToCheck.h"
#include "engine/search/QVSVSearchController.h"
#include "core/prefs/QVSVPreferences.h"
#include "core/state/ApplicationState.h"
#include "platform/folders.h"
#include "results/QVSVFoundItemsController.h"
#include "baskets/ui/QVSVBasketSuperview.h"
#include "results/ui/QVSVResultList.h"
#include "results/ui/QVSVResultDrawer.h"
#include "results/ui/QVSVResultPanel.h"
#include "results/QVSVColumnSessions.h"
#include "results/ui/QVSVColumnsPanel.h"
#include "results/ui/QVSVFoundListView.h"
#include "results/ui/QVSVPathList.h"
#include "results/ui/QVSVOpenWithMenu.h"
#include "ui_ResultPanel.h"

#include <QAbstractAnimation>
#include <QBuffer>
#include <QImage>
#include <QDialog>
#include <QItemSelectionModel>
#include "tests/screenshots/found_items_fixture.h"
#include "tests/screenshots/shots.h"
#include "platform/paths.h"


#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QSplitter>
#include <QListWidget>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

struct ShotItem {
    QString relativePath;
    int bytes;
    uint32_t group;
    QString artist = {};
    QString album = {};
    uint64_t shownBytes = 0;  // the size the search reported, when it is not the file's own (large files)
    QString genre = QStringLiteral("Jazz");
    QSize pixels = {};  // a picture of that size instead of plain bytes
};

QByteArray pictureBytes(QSize size, int shade)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40 + shade, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Owns a result window whose list shows the items, and shows the window as its own content.
class ResultWindowShot : public QWidget {
public:
    ResultWindowShot(const std::vector<ShotItem>& items, bool sameSearch, bool uniqueSearch,
                     const QVSVSortDescriptors& sort = {}, const QVariantList& columns = {}, int selectedRow = -1)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        engine_ = std::make_shared<QVSVSearchController>();
        for (const ShotItem& item : items) {
            TreeToCheck& node = item.pixels.isEmpty()
                                    ? found_.addCopy(item.relativePath, item.bytes, item.group)
                                    : found_.add(item.relativePath, pictureBytes(item.pixels, int(item.group) * 40), item.group);
            if (item.shownBytes != 0)
                node.info.dataSize = item.shownBytes;
            if (!item.artist.isEmpty()) {
                node.info.setSongInfo(new SongInfo);
                node.info.songInfo()->songName = node.info.originalName.get().section(QLatin1Char('.'), 0, 0);
                node.info.songInfo()->artist = item.artist;
                node.info.songInfo()->album = item.album;
                node.info.songInfo()->genre = item.genre;
                node.info.songInfo()->year = QStringLiteral("1959");
                node.info.songInfo()->duration = 200 + item.bytes % 300;
                node.info.songInfo()->bitRate = 256;
            }
        }
        const QVariantMap info = found_.takeResultInfo(
            *engine_, {{search_result_keys::isSameSearch, sameSearch},
                       {search_result_keys::isUniqueSearch, uniqueSearch},
                       {search_result_keys::isSearchSong, !items.empty() && !items.front().artist.isEmpty()},
                       {search_result_keys::isSearchExif, !items.empty() && !items.front().pixels.isEmpty()}});
        panel_.showResult(info, engine_);
        QElapsedTimer waited;
        waited.start();
        // The drawer slides open; the shot shows it open.
        while ((!panel_.resultList()->jobDidTerminate()
                || panel_.drawer()->drawerState() == QVSVResultDrawer::DrawerState::Opening)
               && waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        if (!columns.isEmpty())
            panel_.resultList()->setListColumnsWithArray(columns);
        if (!sort.empty()) {
            // As a click on the column's header sorts: on the list's worker, the header showing the order.
            panel_.resultList()->startToSort(sort);
            waited.restart();
            while (!panel_.resultList()->jobDidTerminate() && waited.elapsed() < 10000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                QThread::msleep(2);
            }
        }
        panel_.setShowWindowTerminated(true);
        panel_.updateProgressStatus();
        if (selectedRow >= 0) {
            // One selected row: the path pane shows where it lives (once the baskets are filled, whose
            // end shows the list again).
            waited.restart();
            while (!(panel_.basketCntrl()->basketsCurrJobs() && panel_.basketCntrl()->jobDidTerminate())
                   && waited.elapsed() < 10000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                QThread::msleep(2);
            }
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QVSVFoundListView* list = panel_.outlets().list;
            list->selectionModel()->select(list->model()->index(selectedRow, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        QWidget* window = panel_.panel();
        window->hide();
        window->setParent(this, Qt::Widget);
        layout->addWidget(window);
        window->show();
        setProperty(shots::kResizableProperty, true);
        resize(1000, selectedRow >= 0 ? 560 : 420);
    }

    // The divider dragged down to the bottom: the path pane shows its one-line path control.
    void squeezePathPane()
    {
        QSplitter* split = panel_.outlets().splitView;
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QList<int> sizes = split->sizes();
        split->setSizes({sizes.value(0) + sizes.value(1), 0});
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        panel_.pathCntrl()->hideShowPathButtonWithAnimation(false);
    }

    // The divider just dragged down: the rows fade out while the path control fades in, held at the
    // given part of the way.
    void squeezePathPaneAnimated(double partOfTheWay)
    {
        QSplitter* split = panel_.outlets().splitView;
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QList<int> sizes = split->sizes();
        split->setSizes({sizes.value(0) + sizes.value(1), 0});
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QVSVPathList* pane = panel_.pathCntrl();
        pane->hideShowPathButtonWithAnimation(true);
        if (QAbstractAnimation* swap = pane->swapAnimation()) {
            swap->pause();
            swap->setCurrentTime(int(swap->totalDuration() * partOfTheWay));
        }
    }

    // The window at this size when it first shows its list: its columns fitted to the room they have then.
    void firstShownAt(QSize size)
    {
        resize(size);
        show();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        panel_.resultList()->fitColumnsInView(true);
    }

    // A click on a basket of the column, as the user's; the list shows its items.
    void clickBasket(int index)
    {
        auto* column = panel_.outlets().basketColumnView->findChild<QListWidget*>(QStringLiteral("basketList"));
        QWidget* row = column ? column->itemWidget(column->item(index)) : nullptr;
        if (!row)
            return;
        const auto idle = [&] {
            return panel_.resultList()->jobDidTerminate() && panel_.basketCntrl()->basketsCurrJobs()
                && panel_.basketCntrl()->jobDidTerminate();
        };
        QElapsedTimer waited;
        waited.start();
        while (!idle() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QRect title = static_cast<QVSVBasketSuperview*>(row)->hilightRect();
        const QPointF at = row->geometry().topLeft() + title.center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent click(type, at, column->viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(column->viewport(), &click);
        }
        waited.restart();
        while ((!idle() || waited.elapsed() < 200) && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

private:
    shots::FoundItemsFixture found_;
    std::shared_ptr<QVSVSearchController> engine_;
    QVSVResultPanel panel_;
};

const std::vector<ShotItem> kDuplicates = {
    {"Photos/2019/beach.jpg", 2'400'000, 1},       {"Backup/Photos/beach.jpg", 2'400'000, 1},
    {"Desktop/beach copy.jpg", 2'400'000, 1},      {"Documents/report.pdf", 830'000, 2},
    {"Backup/Documents/report.pdf", 830'000, 2},   {"Music/track01.mp3", 5'100'000, 3},
    {"Downloads/track01.mp3", 5'100'000, 3},       {"Projects/notes.txt", 1'200, 4},
    {"Backup/Projects/notes.txt", 1'200, 4},       {"Projects/old/notes.txt", 1'200, 4},
};

}  // namespace

SORVANE_SCREENSHOT("result_window_duplicates")
{
    return std::make_unique<ResultWindowShot>(kDuplicates, true, false);
}

SORVANE_SCREENSHOT("result_window_unique")
{
    return std::make_unique<ResultWindowShot>(
        std::vector<ShotItem>{{"Documents/letter.odt", 24'000, 0}, {"Documents/budget.ods", 61'000, 0},
                              {"Pictures/cat.png", 410'000, 0},     {"Pictures/dog.png", 388'000, 0},
                              {"Music/intro.ogg", 3'300'000, 0}},
        false, true);
}

SORVANE_SCREENSHOT("result_window_library")
{
    return std::make_unique<ResultWindowShot>(
        std::vector<ShotItem>{{"Music/So What.mp3", 9'100'000, 1, "Miles Davis", "Kind of Blue"},
                              {"Music/Library/So What.mp3", 9'100'000, 1, "Miles Davis", "Kind of Blue"},
                              {"Music/Blue in Green.mp3", 5'400'000, 2, "Miles Davis", "Kind of Blue"},
                              {"Music/copies/Blue in Green.mp3", 5'400'000, 2, "Miles Davis", "Kind of Blue"}},
        true, false);
}

SORVANE_SCREENSHOT("result_window_photos")
{
    // The photo columns: the pixel sizes as narrow as their numbers, the names and the baskets whole.
    return std::make_unique<ResultWindowShot>(
        std::vector<ShotItem>{{"Photos/2021/beach at low tide.png", 0, 1, {}, {}, 0, {}, QSize(800, 600)},
                              {"Backup/Photos/2021/beach at low tide.png", 0, 1, {}, {}, 0, {}, QSize(800, 600)},
                              {"Photos/2021/harbour.png", 0, 2, {}, {}, 0, {}, QSize(1024, 768)},
                              {"Archive/old laptop/harbour.png", 0, 2, {}, {}, 0, {}, QSize(1024, 768)}},
        true, false);
}

SORVANE_SCREENSHOT("result_window_path_fitted")
{
    // The default columns and the Path, the window at its first size: each path shows its item's folder.
    QVariantList columns = QVSVColumnSessions::defaultListViewSessions().value(QString::number(QVSVColumnSessions::kGeneralSession)).toList();
    columns.append(QVariantMap{{column_record_keys::identifier, QStringLiteral("Path")},
                               {column_record_keys::width, 200},
                               {column_record_keys::position, columns.size()}});
    auto shot = std::make_unique<ResultWindowShot>(kDuplicates, true, false, QVSVSortDescriptors{}, columns);
    shot->firstShownAt(QSize(1000, 420));
    return shot;
}

SORVANE_SCREENSHOT("result_window_by_location")
{
    // The folder of each item beside its name, the list sorted by it.
    QVariantList columns;
    const std::vector<std::pair<QString, int>> shown = {{"DuplicateGroup", 70}, {"Check", 20}, {"Name", 170},
                                                        {"Parent", 300},        {"Size", 80},  {"Kind", 150}};
    for (size_t i = 0; i < shown.size(); ++i)
        columns.append(QVariantMap{{column_record_keys::identifier, shown[i].first},
                                   {column_record_keys::width, shown[i].second},
                                   {column_record_keys::position, int(i)}});
    return std::make_unique<ResultWindowShot>(kDuplicates, true, false,
                                              QVSVSortDescriptors{{QStringLiteral("Parent"), true}}, columns);
}

SORVANE_SCREENSHOT("result_window_path_pane")
{
    // The Path column chosen, one row selected: the pane under the list shows its folders.
    QVariantList columns;
    const std::vector<std::pair<QString, int>> shown = {{"DuplicateGroup", 70}, {"Check", 20}, {"Name", 170},
                                                        {"Size", 80},           {"Path", 420}};
    for (size_t i = 0; i < shown.size(); ++i)
        columns.append(QVariantMap{{column_record_keys::identifier, shown[i].first},
                                   {column_record_keys::width, shown[i].second},
                                   {column_record_keys::position, int(i)}});
    return std::make_unique<ResultWindowShot>(kDuplicates, true, false, QVSVSortDescriptors{}, columns, 1);
}

SORVANE_SCREENSHOT("result_window_path_control")
{
    // One row selected and the path pane squeezed: its rows give way to the path on one line.
    auto shot = std::make_unique<ResultWindowShot>(kDuplicates, true, false, QVSVSortDescriptors{}, QVariantList{}, 1);
    shot->squeezePathPane();
    return shot;
}

namespace {
// The column chooser as the list opens it: the list's columns ticked.
class ColumnChooserShot : public QWidget {
public:
    ColumnChooserShot()
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        chooser_.showPanelWithDict({QVSVColumnSessions::defaultListViewSessions().value("1000").toList(), {}, this, {}});
        QDialog* dialog = chooser_.panel();
        dialog->hide();
        dialog->setParent(this, Qt::Widget);
        layout->addWidget(dialog);
        dialog->show();
        adjustSize();
    }

private:
    QVSVColumnsPanel chooser_;
};
}  // namespace

SORVANE_SCREENSHOT("column_chooser")
{
    return std::make_unique<ColumnChooserShot>();
}

SORVANE_SCREENSHOT("result_window_path_swap_halfway")
{
    // Halfway through the swap: the rows and the one-line path cross-fade.
    auto shot = std::make_unique<ResultWindowShot>(kDuplicates, true, false, QVSVSortDescriptors{}, QVariantList{}, 1);
    shot->squeezePathPaneAnimated(0.5);
    return shot;
}

namespace {

// A result window of large and small duplicates with one selected row (the drawer shows its size), the
// sizes in the unit the View menu chose.
class UnitsShot : public QWidget {
public:
    explicit UnitsShot(int sizeScale)
    {
        if (!GetGlobalPrefs()) {
            prefs_ = QVSVPreferences::initWithApplication({QStringLiteral("org.sorvane.shots.units")}, nullptr);
            SetGlobalPrefs(prefs_.get());
        }
        GetGlobalPrefs()->setObject(sizeScale, QStringLiteral("Size Scale"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        const std::vector<ShotItem> items = {
            {"Movies/holiday.mkv", 4000, 1, {}, {}, 4'700'000'000ull},  {"Backup/Movies/holiday.mkv", 4000, 1, {}, {}, 4'700'000'000ull},
            {"Photos/2019/beach.jpg", 2'400'000, 2},                    {"Backup/Photos/beach.jpg", 2'400'000, 2},
            {"Projects/notes.txt", 1'200, 3},                           {"Backup/Projects/notes.txt", 1'200, 3},
        };
        window_ = std::make_unique<ResultWindowShot>(items, true, false, QVSVSortDescriptors{}, QVariantList{}, 0);
        layout->addWidget(window_.get());
        resize(1100, 600);
    }
    ~UnitsShot() override
    {
        window_.reset();
        if (QVSVPreferences* prefs = GetGlobalPrefs())
            prefs->setObject(4, QStringLiteral("Size Scale"));
        if (prefs_)
            SetGlobalPrefs(nullptr);
    }

private:
    std::unique_ptr<QVSVPreferences> prefs_;
    std::unique_ptr<ResultWindowShot> window_;
};

}  // namespace

SORVANE_SCREENSHOT("result_window_units_bytes")
{
    return std::make_unique<UnitsShot>(1);
}

SORVANE_SCREENSHOT("result_window_units_kb")
{
    return std::make_unique<UnitsShot>(2);
}

SORVANE_SCREENSHOT("result_window_units_gb")
{
    return std::make_unique<UnitsShot>(4);
}

SORVANE_SCREENSHOT("open_with_application_chooser")
{
    QList<QVSVApplication> offered;
    for (const auto& [name, icon] : {std::pair{"Image Viewer", "image-x-generic"}, std::pair{"Text Editor", "text-x-generic"},
                                     std::pair{"Document Viewer", "x-office-document"}}) {
        QVSVApplication app;
        app.name = QString::fromUtf8(name);
        app.iconName = QString::fromUtf8(icon);
        app.id = app.name.toLower().replace(u' ', u'-') + QStringLiteral(".desktop");
        offered << app;
    }
    std::unique_ptr<QDialog> chooser = QVSVOpenWithMenu::newApplicationChooser(nullptr, offered);
    chooser->adjustSize();
    return chooser;
}

namespace {

QVariantList columnsOf(const std::vector<std::pair<QString, int>>& shown)
{
    QVariantList columns;
    for (size_t i = 0; i < shown.size(); ++i)
        columns.append(QVariantMap{{column_record_keys::identifier, shown[i].first},
                                   {column_record_keys::width, shown[i].second},
                                   {column_record_keys::position, int(i)}});
    return columns;
}

const std::vector<ShotItem> kDeepPhotos = {
    {"Pictures/2019/Summer/Holidays/again.jpg", 2'400'000, 1},
    {"Backup/Pictures/2019/Summer/Holidays/again.jpg", 2'400'000, 1},
    {"Desktop/Sorting/Old camera imports/Holidays/again.jpg", 2'400'000, 1},
    {"Documents/Letters/To the bank/2023/statement.pdf", 830'000, 2},
    {"Backup/Documents/Letters/To the bank/2023/statement.pdf", 830'000, 2},
};

}  // namespace

SORVANE_SCREENSHOT("result_window_names_not_utf8")
{
    // Names whose bytes are not UTF-8 beside the name typed as their escape and the one in UTF-8: each
    // reads apart from the others, in the list and in the path pane of the selected row.
    const std::vector<ShotItem> items = {
        {pl::decodeNativePath(QByteArray("Menus/caf\xe9-menu.txt")), 2'300, 1},
        {pl::decodeNativePath(QByteArray("Backup/Menus/caf\xe8-menu.txt")), 2'300, 1},
        {QStringLiteral("Menus/caf\u00e9-menu.txt"), 4'100, 2},
        {QStringLiteral("Backup/caf\\xE9-menu.txt"), 4'100, 2},
    };
    return std::make_unique<ResultWindowShot>(items, true, false, QVSVSortDescriptors{},
                                              columnsOf({{"DuplicateGroup", 70}, {"Check", 20}, {"Name", 190},
                                                         {"Parent", 160}, {"Size", 80}, {"Path", 380}}),
                                              0);
}

SORVANE_SCREENSHOT("result_window_maximised_parent_path")
{
    // A maximised window with Parent and Path added: the room goes by what the cells hold, and a path cut to
    // its cell keeps its folder and name.
    auto shot = std::make_unique<ResultWindowShot>(
        kDeepPhotos, true, false, QVSVSortDescriptors{},
        columnsOf({{"DuplicateGroup", 90}, {"Check", 20}, {"Name", 200}, {"Parent", 200}, {"Date_Modified", 150},
                   {"Size", 80}, {"Kind", 150}, {"Path", 150}}));
    shot->resize(1600, 960);
    return shot;
}

SORVANE_SCREENSHOT("result_window_songs_1400")
{
    // The song columns at 1400 px, the genre empty: the empty column gives its room to those whose texts
    // are cut.
    auto shot = std::make_unique<ResultWindowShot>(
        std::vector<ShotItem>{
            {"Music/So What.mp3", 9'100'000, 1, "Miles Davis and John Coltrane", "Kind of Blue (Legacy Edition)", 0, {}},
            {"Music/Library/So What.mp3", 9'100'000, 1, "Miles Davis and John Coltrane", "Kind of Blue (Legacy Edition)", 0, {}},
            {"Music/Blue in Green.mp3", 5'400'000, 2, "Miles Davis and Bill Evans", "Kind of Blue (Legacy Edition)", 0, {}},
            {"Music/copies/Blue in Green.mp3", 5'400'000, 2, "Miles Davis and Bill Evans", "Kind of Blue (Legacy Edition)", 0, {}}},
        true, false);
    shot->resize(1400, 900);
    return shot;
}

SORVANE_SCREENSHOT("result_window_after_basket_clicks")
{
    // The list after clicks on two baskets and back: its columns as the window first gave them.
    auto shot = std::make_unique<ResultWindowShot>(kDuplicates, true, false);
    shot->show();
    for (int index : {3, 4, 0})
        shot->clickBasket(index);
    shot->hide();
    return shot;
}


namespace {

// The deep photos in a window first shown at 1024 x 700 with these columns.
std::unique_ptr<ResultWindowShot> deepPhotosAt1024(const std::vector<std::pair<QString, int>>& columns)
{
    auto shot = std::make_unique<ResultWindowShot>(kDeepPhotos, true, false, QVSVSortDescriptors{}, columnsOf(columns));
    shot->firstShownAt(QSize(1024, 700));
    shot->hide();
    return shot;
}

}  // namespace

SORVANE_SCREENSHOT("result_window_parent_path_1024")
{
    // Parent and Path added in a window of 1024 x 700: the columns ask for what they hold, the last takes
    // what is left, and what does not fit scrolls sideways rather than cutting every column.
    return deepPhotosAt1024({{"DuplicateGroup", 90}, {"Check", 20}, {"Name", 200}, {"Parent", 200},
                             {"Date_Modified", 150}, {"Size", 80}, {"Kind", 150}, {"Path", 200}});
}

SORVANE_SCREENSHOT("result_window_kind_last_1024")
{
    // Parent and Path placed before a last Kind column in a window of 1024 x 700: the kind is no less whole
    // for coming last.
    return deepPhotosAt1024({{"DuplicateGroup", 90}, {"Check", 20}, {"Name", 200}, {"Parent", 200}, {"Path", 200},
                             {"Date_Modified", 150}, {"Size", 80}, {"Kind", 150}});
}

SORVANE_SCREENSHOT("result_window_basket_clicks_1024")
{
    // The same column widths in every basket of a window of 1024 x 700.
    auto shot = std::make_unique<ResultWindowShot>(kDuplicates, true, false);
    shot->firstShownAt(QSize(1024, 700));
    for (int index : {1, 2, 0, 2})
        shot->clickBasket(index);
    shot->hide();
    return shot;
}

SORVANE_SCREENSHOT("result_window_path_default_size")
{
    // The Path column added to the general columns, in a window of its first size with its drawer: the names
    // give way to their least, the kind stays whole, and each path keeps the folder that holds its item, its
    // name giving way first.
    auto shot = std::make_unique<ResultWindowShot>(
        std::vector<ShotItem>{{"Work/Clients/Northwind/Reports/2024/Q3/summary of the third quarter.txt", 1'800, 1},
                              {"Work/Backup/Clients/Northwind/Reports/2024/Q3/summary of the third quarter.txt", 1'800, 1},
                              {"Work/Archive/old laptop/Clients/Northwind/Reports/2024/Q3/summary of the third quarter.txt", 1'800, 1},
                              {"Work/Clients/Northwind/Reports/2024/Q3/minutes.txt", 800, 2},
                              {"Work/Backup/Clients/Northwind/Reports/2024/Q3/minutes.txt", 800, 2}},
        true, false, QVSVSortDescriptors{},
        columnsOf({{"DuplicateGroup", 90}, {"Check", 20}, {"SystemLabel", 20}, {"SorvaneLabel", 20}, {"Name", 200},
                   {"Date_Modified", 150}, {"Size", 80}, {"Kind", 150}, {"Path", 200}}));
    shot->firstShownAt(QSize(1240, 600));
    shot->hide();
    return shot;
}
