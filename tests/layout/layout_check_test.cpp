// Every window, sheet and pane of the screenshot program, laid out at its default size, at the smallest
// size it allows and at 1024x700 where it can take it: every text shown whole, in a colour that stands out
// from what is behind it, and no control over another or outside its parent. A second run does the same at
// scale 2.
#include "tests/layout/layout_checker.h"
#include "core/ui/views/PopupListWidth.h"
#include "core/ui/views/ShortenedText.h"
#include "tests/screenshots/shots.h"

#include <gtest/gtest.h>

#include <cctype>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QRect>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QHeaderView>

namespace {

// Where every widget of the open windows is, to tell when the layouts have come to rest.
QList<QRect> placesOfEveryWidget()
{
    QList<QRect> places;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            for (QWidget* widget : window->findChildren<QWidget*>())
                places.append(widget->isVisible() ? QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()) : QRect());
    return places;
}

// Turns the event loop until the layouts rest: a resize may take several queued passes, and a loaded machine
// spreads them out, so a fixed time would look at a layout half done.
void settle()
{
    // Under AddressSanitizer on a loaded machine a large window's layout takes many times longer to rest.
#ifdef __SANITIZE_ADDRESS__
    constexpr qint64 kLongestMs = 12000;
#else
    constexpr qint64 kLongestMs = 3000;
#endif
    QElapsedTimer clock;
    clock.start();
    QList<QRect> before;
    int restingRounds = 0;
    while (clock.elapsed() < kLongestMs && restingRounds < 3) {
        QElapsedTimer round;
        round.start();
        while (round.elapsed() < 25)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        const QList<QRect> now = placesOfEveryWidget();
        restingRounds = now == before ? restingRounds + 1 : 0;
        before = now;
    }
}

struct Exception {
    const char* place;
    const char* size;  // the size it holds at; every size when empty
    const char* why;
    const char* scale = "";  // the scale factor it holds at; every scale when empty
};

// What the check leaves alone, and why.
const Exception kByDesign[] = {
    {"visibilityBar/panePopup", "",
     "the toolbar's pane pop-ups are each a little wider than their icon and reach under the next one's left "
     "edge, so that a click between two icons opens one; the icons themselves stand side by side"},
    {"QVSVPathControl/", "",
     "the path control shortens the buttons of its folders to fit the pane, as a path bar does; the path pane "
     "above it and each button's tool tip give the whole names"},
    {"exportPanel/lookInCombo", "smallest size", "Qt's own file dialog lays out its folder pop-up"},
};

// Faults the check finds that are not mended yet, each named so that it is not forgotten (none today).
const std::vector<Exception> kNotYetMended = {
};

layout_check::Options optionsAt(const QString& size)
{
    layout_check::Options options;
    auto add = [&](const auto& list) {
        for (const Exception& e : list)
            if ((!*e.size || size == QLatin1String(e.size))
                && (!*e.scale || qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String(e.scale)))
                options.exceptions.push_back({QString::fromUtf8(e.place), QString::fromUtf8(e.why)});
    };
    add(kByDesign);
    add(kNotYetMended);
    return options;
}

// The sizes a window is checked at: its own, the smallest it allows, and 1024x700 when it can take it.
std::vector<std::pair<QString, QSize>> sizesOf(QWidget* window)
{
    std::vector<std::pair<QString, QSize>> sizes{{QStringLiteral("default size"), window->size()}};
    // A part shown alone has no size of its own to take: only windows are resized.
    const bool resizable = qobject_cast<QMainWindow*>(window) || qobject_cast<QDialog*>(window)
        || window->property(shots::kResizableProperty).toBool();
    if (!resizable || window->minimumSize() == window->maximumSize())
        return sizes;
    const QSize smallest = window->minimumSize().expandedTo(window->minimumSizeHint()).boundedTo(window->maximumSize());
    if (smallest.isValid() && smallest != window->size())
        sizes.emplace_back(QStringLiteral("smallest size"), smallest);
    const QSize laptop(1024, 700);
    const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint());
    if (least.width() <= laptop.width() && least.height() <= laptop.height()
        && window->maximumWidth() >= laptop.width() && window->maximumHeight() >= laptop.height()
        && window->size() != laptop)
        sizes.emplace_back(QStringLiteral("1024x700"), laptop);
    return sizes;
}

class Layout : public ::testing::TestWithParam<std::string> {};

TEST_P(Layout, EveryTextWholeReadableAndNoControlOverAnotherOrOutsideItsParent)
{
    const auto& factory = shots::registeredShots().at(QString::fromStdString(GetParam()));
    std::unique_ptr<QWidget> shot = factory();
    ASSERT_TRUE(shot);
    shot->show();
    settle();
    QWidget* window = shots::sourceOf(shot.get());
    const bool wasHidden = !window->isVisible();
    if (wasHidden) {
        if (auto* menu = qobject_cast<QMenu*>(window))
            menu->popup(QPoint(0, 0));
        else
            window->show();
        settle();
    }
    const QSize original = window->size();
    QStringList faults;
    // A window or dialog opens whole on a small laptop's screen: its least size fits 1024x700.
    if (qobject_cast<QMainWindow*>(window) || qobject_cast<QDialog*>(window)) {
        const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint());
        if (least.width() > 1024 || least.height() > 700)
            faults << QStringLiteral("its least size %1x%2 does not fit a 1024x700 screen").arg(least.width()).arg(least.height());
    }
    // A sheet or dialog opens whole on its screen.
    if (const QScreen* screen = window->screen(); screen && qobject_cast<QDialog*>(window)
                                                   && !screen->availableGeometry().contains(window->frameGeometry())) {
        const QRect frame = window->frameGeometry();
        const QRect room = screen->availableGeometry();
        faults << QStringLiteral("as it opens: its frame %1,%2 %3x%4 stands outside its screen's %5x%6")
                      .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()).arg(room.width()).arg(room.height());
    }
    for (const auto& [name, size] : sizesOf(window)) {
        window->resize(size);
        settle();
        for (const QString& fault : layout_check::faultsIn(window, optionsAt(name)))
            faults << QStringLiteral("at %1 (%2x%3): %4").arg(name).arg(window->width()).arg(window->height()).arg(fault);
    }
    window->resize(original);
    if (wasHidden)
        window->hide();
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n  " << qPrintable(faults.join(QStringLiteral("\n  ")));
}

std::vector<std::string> shotNames()
{
    std::vector<std::string> names;
    for (const auto& [name, factory] : shots::registeredShots())
        names.push_back(name.toStdString());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Shots, Layout, ::testing::ValuesIn(shotNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;  // a test name takes letters, digits and "_"
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// A panel that paints its own background, as the row boxes do.
class Shaded : public QWidget {
public:
    Shaded(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
    QColor colour_;
};

struct Fixture {
    const char* fault;
    std::function<QWidget*(QWidget* window)> build;
    const char* expected;  // a piece of the fault line the check must write
};

// Each kind of fault on its own small window: the check names it, and a clean window gets no fault.
TEST(LayoutChecker, NamesEachKindOfFaultAndNothingInACleanWindow)
{
    const QString longText = QStringLiteral("make and model are the same");
    const std::vector<Fixture> fixtures = {
        {"a label narrower than its text",
         [&](QWidget* w) { auto* l = new QLabel(longText, w); l->setGeometry(10, 10, 60, 20); return l; }, "needs"},
        {"a pop-up that elides its item",
         [&](QWidget* w) { auto* c = new QComboBox(w); c->addItem(longText); c->setGeometry(10, 10, 70, 26); return c; },
         "needs"},
        {"a check box cut at its end",
         [&](QWidget* w) { auto* c = new QCheckBox(longText, w); c->setGeometry(10, 10, 80, 22); return c; }, "needs"},
        {"a placeholder cut",
         [&](QWidget* w) {
             auto* f = new QLineEdit(w);
             f->setPlaceholderText(longText);
             f->setGeometry(10, 10, 80, 24);
             return f;
         },
         "needs"},
        {"a control reaching past its parent",
         [&](QWidget* w) {
             auto* row = new QWidget(w);
             row->setGeometry(0, 0, 150, 40);
             auto* l = new QLabel(QStringLiteral("874.18 MB"), row);
             l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
             l->setGeometry(90, 10, 100, 20);
             return l;
         },
         "its parents show only"},
        {"a button over a label",
         [&](QWidget* w) {
             auto* l = new QLabel(QStringLiteral("not found"), w);
             l->setGeometry(10, 10, 100, 20);
             auto* b = new QPushButton(QStringLiteral("?"), w);
             b->setGeometry(60, 5, 40, 30);
             return b;
         },
         "overlap"},
        {"a text in its background's colour",
         [&](QWidget* w) {
             auto* l = new QLabel(QStringLiteral("longitude"), w);
             QPalette p = l->palette();
             p.setColor(QPalette::WindowText, w->palette().color(QPalette::Window));
             l->setPalette(p);
             l->setGeometry(10, 10, 120, 20);
             return l;
         },
         "contrast"},
        {"a greyed text on a shading of its grey",
         [&](QWidget* w) {
             auto* box = new Shaded(w->palette().color(QPalette::Disabled, QPalette::WindowText).darker(105), w);
             box->setGeometry(0, 0, 200, 60);
             auto* l = new QLabel(QStringLiteral("height"), box);
             l->setEnabled(false);
             l->setGeometry(10, 10, 120, 20);
             return static_cast<QWidget*>(l);
         },
         "greyed"},
        {"a text on a dark strip of a view shown in a list's cell",
         [&](QWidget* w) {
             auto* list = new QListWidget(w);
             list->setGeometry(0, 0, 220, 80);
             auto* item = new QListWidgetItem(list);
             item->setSizeHint(QSize(200, 40));
             auto* cell = new Shaded(Qt::black, nullptr);
             auto* l = new QLabel(QStringLiteral("Found"), cell);
             l->setGeometry(10, 10, 120, 20);
             list->setItemWidget(item, cell);
             return static_cast<QWidget*>(l);
         },
         "contrast"},
        {"a name shown with a replacement character in a list's cell",
         [&](QWidget* w) {
             auto* list = new QListWidget(w);
             list->setGeometry(0, 0, 220, 80);
             list->addItem(QStringLiteral("caf\uFFFD-menu.txt"));
             return static_cast<QWidget*>(list);
         },
         "cannot draw"},
        {"a name field with a byte that is not UTF-8 as a lone surrogate",
         [&](QWidget* w) {
             auto* f = new QLineEdit(QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral("-menu.txt"), w);
             f->setGeometry(10, 10, 180, 24);
             return static_cast<QWidget*>(f);
         },
         "cannot draw"},
        {"a list's column cut beside a column whose cells leave room",
         [&](QWidget* w) {
             auto* list = new QTreeWidget(w);
             list->setGeometry(0, 0, 220, 80);
             list->setHeaderLabels({QStringLiteral("Path"), QStringLiteral("Genre")});
             list->addTopLevelItem(new QTreeWidgetItem(QStringList{longText, QString()}));
             list->header()->setStretchLastSection(false);
             list->header()->resizeSection(0, 60);
             list->header()->resizeSection(1, 140);
             return list;
         },
         "cuts the cells of"},
    };
    for (const Fixture& fixture : fixtures) {
        QWidget window;
        window.resize(220, 80);
        fixture.build(&window);
        window.show();
        settle();
        const QStringList faults = layout_check::faultsIn(&window);
        EXPECT_TRUE(faults.join(u'\n').contains(QLatin1String(fixture.expected)))
            << fixture.fault << ": " << qPrintable(faults.join(u'\n'));
    }

    QWidget clean;
    auto* layout = new QVBoxLayout(&clean);
    layout->addWidget(new QLabel(longText));
    layout->addWidget(new QCheckBox(longText));
    auto* disabled = new QCheckBox(longText);
    disabled->setEnabled(false);
    layout->addWidget(disabled);
    auto* popup = new QComboBox;
    popup->addItem(longText);
    layout->addWidget(popup);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(new QPushButton(QStringLiteral("Cancel")));
    buttons->addWidget(new QPushButton(QStringLiteral("Continue")));
    layout->addLayout(buttons);
    clean.show();
    settle();
    EXPECT_EQ(layout_check::faultsIn(&clean), QStringList());
}

// What the code does to a text, a pop-up's list and a scroll area that the window alone does not show: a
// text the code shortened, an item its list shortens, a control where no scrolling reaches. Each on its own
// small window, beside the same control where nothing is wrong.
TEST(LayoutChecker, SeesTextsTheCodeShortenedItemsTheirListsShortenAndControlsNoScrollingReaches)
{
    const QString longText = QStringLiteral("make and model are the same");
    const auto scrollArea = [](QWidget* w, Qt::ScrollBarPolicy across, QSize content) {
        auto* area = new QScrollArea(w);
        area->setGeometry(0, 0, 200, 60);
        area->setHorizontalScrollBarPolicy(across);
        auto* inside = new QWidget;
        inside->resize(content);
        area->setWidget(inside);
        return inside;
    };
    // As a label pop-up: a first item without an image, the others with theirs.
    const auto popupWithLongItem = [&](QWidget* w) {
        auto* popup = new QComboBox(w);
        QPixmap swatch(16, 16);
        swatch.fill(Qt::darkYellow);
        popup->addItem(QStringLiteral("No label"));
        for (const char* name : {"Grey", "Orange"})
            popup->addItem(QIcon(swatch), QString::fromLatin1(name));
        popup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        popup->setGeometry(QRect(QPoint(10, 10), popup->sizeHint()));
        return popup;
    };
    struct Case {
        const char* what;
        std::function<void(QWidget* window)> build;
        const char* expected;  // a piece of the fault line the check must write; none for a control that is right
    };
    const std::vector<Case> cases = {
        {"a label the code shortened",
         [&](QWidget* w) {
             auto* l = new QLabel(w);
             l->setGeometry(10, 10, 300, 20);
             SetShortenedText(l, longText, 60);
         },
         "of its whole text"},
        {"a label the code gave the room it needs",
         [&](QWidget* w) {
             auto* l = new QLabel(w);
             l->setGeometry(10, 10, 300, 20);
             SetShortenedText(l, longText, 300);
         },
         nullptr},
        {"a control past a scroll area's view where it does not scroll",
         [&](QWidget* w) {
             auto* l = new QLabel(QStringLiteral("N"), scrollArea(w, Qt::ScrollBarAlwaysOff, QSize(400, 40)));
             l->setGeometry(250, 10, 30, 20);
         },
         "its parents show only"},
        {"a control past a scroll area's view where it scrolls",
         [&](QWidget* w) {
             auto* l = new QLabel(QStringLiteral("N"), scrollArea(w, Qt::ScrollBarAlwaysOn, QSize(400, 30)));
             l->setGeometry(250, 5, 30, 20);
         },
         nullptr},
        {"a pop-up whose list shortens its chosen item", [&](QWidget* w) { popupWithLongItem(w); },
         "is shortened in its list"},
        {"a pop-up whose list is as wide as its items need",
         [&](QWidget* w) { WidenListToItsItems(popupWithLongItem(w)); }, nullptr},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.resize(420, 120);
        c.build(&window);
        window.show();
        settle();
        const QString faults = layout_check::faultsIn(&window).join(u'\n');
        if (c.expected)
            EXPECT_TRUE(faults.contains(QLatin1String(c.expected))) << c.what << ": " << qPrintable(faults);
        else
            EXPECT_EQ(faults, QString()) << c.what;
    }
}

// The drawer dragged to its narrowest beside a selected song, at each scale the check runs at: the song's
// lines and the player's row (play/pause, position, time played) read whole and stay inside the drawer,
// playing or not.
TEST(LayoutOfTheDrawer, ASongsPlayerReadsWholeAtTheDrawersLeastWidth)
{
    std::unique_ptr<QWidget> shot = shots::registeredShots().at(QStringLiteral("result-drawer-song"))();
    ASSERT_TRUE(shot);
    shot->show();
    settle();
    auto* splitter = shot->findChild<QSplitter*>(QStringLiteral("mainSplitter"));
    auto* drawer = shot->findChild<QWidget*>(QStringLiteral("resultDrawer"));
    auto* play = shot->findChild<QPushButton*>(QStringLiteral("playButton"));
    ASSERT_TRUE(splitter && drawer && play);
    ASSERT_TRUE(QTest::qWaitFor([&] { return play->isVisibleTo(shot.get()); }, 10000)) << "the song's player is shown";
    QList<int> sizes = splitter->sizes();
    const int index = splitter->indexOf(drawer);
    ASSERT_GT(index, 0);
    sizes[index - 1] += sizes[index];
    sizes[index] = 0;
    splitter->setSizes(sizes);
    settle();
    EXPECT_EQ(drawer->width(), drawer->minimumWidth()) << "the splitter holds the drawer at its least width";
    EXPECT_EQ(drawer->minimumWidth(), 200) << "a song's player and its options fit the drawer's own least width";
    // The text checks cannot see a slider squeezed to its handle, which reads as a box beside the button.
    auto* position = shot->findChild<QSlider*>(QStringLiteral("positionSlider"));
    ASSERT_TRUE(position);
    EXPECT_GE(position->width(), 40) << "the position can be seen and dragged";
    for (const bool playing : {false, true}) {
        if (playing) {
            QTest::mouseClick(play, Qt::LeftButton);
            settle();
        }
        const QStringList faults = layout_check::faultsIn(shot.get(), optionsAt(QStringLiteral("smallest size")));
        EXPECT_EQ(faults, QStringList()) << (playing ? "playing" : "before playing") << " at " << drawer->width()
                                          << " px:\n  " << qPrintable(faults.join(QStringLiteral("\n  ")));
    }
}

// A wrapped text with margins above and below it, as an alert's informative text has: given the height it
// asks for at its width it is whole; a line less and it is cut.
TEST(LayoutChecker, AWrappedTextWithMarginsIsWholeAtItsHeightForWidthAndCutALineBelow)
{
    struct Case {
        const char* what;
        int linesShort;
        bool cut;
    };
    for (const Case& c : {Case{"its height for width", 0, false}, Case{"a line less", 1, true}}) {
        QWidget window;
        window.resize(300, 200);
        auto* label = new QLabel(QStringLiteral("iTunes lists items whose files cannot be found. Do you want them "
                                                "reported among the results as missing items?"),
                                 &window);
        label->setWordWrap(true);
        label->setContentsMargins(0, 7, 0, 7);
        const int width = 160;
        const int height = label->heightForWidth(width) - c.linesShort * label->fontMetrics().lineSpacing();
        label->setGeometry(10, 10, width, height);
        window.show();
        settle();
        const QStringList faults = layout_check::faultsIn(&window);
        EXPECT_EQ(faults.join(u'\n').contains(QLatin1String("needs")), c.cut) << c.what << ": " << qPrintable(faults.join(u'\n'));
    }
}

}  // namespace
