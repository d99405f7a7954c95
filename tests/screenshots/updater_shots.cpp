// The update window with two found items while the first downloads.
#include "tests/screenshots/shots.h"
#include "updater/check/UpdateFeed.h"
#include "updater/window/QVUFoundItemsModel.h"
#include "updater/window/QVUNumberFormats.h"
#include "updater/window/QVUpdateStrings.h"
#include "updater/window/QVUpdateWindow.h"

#include "core/ui_text/FillPlaceholders.h"

#include <QBuffer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

namespace {

// Poses the update window partway through a download, without fetching anything. Two items go into
// a model, the window is built on that model, and its labels, buttons and progress bar are then
// set by hand. The icons are drawn in memory and stored as PNG bytes in the items. The progress
// figures all derive from one pair of byte counts, so the texts and the bar agree.
QByteArray iconData(const QColor& color)
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(4, 4, 56, 56), 12, 12);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(20, 20, 24, 24));
    // Painting ends before the image is read for saving.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Keeps the list's model alive as long as the window.
class UpdateWindowShot : public QVUpdateWindow {
public:
    // The base class is initialised before the member, so model.get() is read while the argument
    // still owns the model, and only then does ownership move to model_.
    explicit UpdateWindowShot(std::unique_ptr<QVUFoundItemsModel> model)
        : QVUpdateWindow(model.get()), model_(std::move(model))
    {
    }

private:
    std::unique_ptr<QVUFoundItemsModel> model_;
};

}  // namespace

SORVANE_SCREENSHOT("updater_window_downloading")
{
    auto model = std::make_unique<QVUFoundItemsModel>();
    model->appendItem({{kQVUName, "Sorvane"}, {kQVUVersion, "2.1.0"}, {kQVUFileSize, "18.4 MB"},
                       {kQVUIcon, iconData(QColor(0x3b, 0x6e, 0xa8))}, {kIsCheckedKey, true},
                       {kQVUWhatNew, "<p><b>Sorvane 2.1</b></p><ul><li>Faster comparison of large folders.</li>"
                                     "<li>Smart baskets remember their columns.</li></ul>"}});
    model->appendItem({{kQVUName, "Sorvane Basic Jobs"}, {kQVUVersion, "1.4"}, {kQVUFileSize, "240 KB"},
                       {kQVUIcon, iconData(QColor(0x5a, 0x9a, 0x4a))}, {kIsCheckedKey, false}});
    auto window = std::make_unique<UpdateWindowShot>(std::move(model));
    window->resize(560, 436);
    window->foundUList()->selectionModel()->select(window->foundUList()->model()->index(0, 0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Leaves no item current, and so none with a focus mark, while NoUpdate keeps the first row
    // selected.
    window->foundUList()->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    const auto& numbers = qvupdate::QVNumberUtilities::sharedControl();
    window->changeDownladButtonTitle(kCancelKey);
    window->closeBtn()->setEnabled(false);
    // The label's own text is the template. Filling it replaces the placeholders, so this works
    // once for each label, here and for the two sizes below.
    window->infoQuantityUFld()->setText(FillPlaceholders(window->infoQuantityUFld()->text(), {"Sorvane", "1", "1"}));
    // The expected count is 18.4 times 1024 squared, in line with the 18.4 MB listed for the first
    // item. The received part is about 39.67 percent of it.
    constexpr quint64 received = 7654321, expected = 19293798;
    window->infoCurrSizeUFld()->setText(FillPlaceholders(window->infoCurrSizeUFld()->text(),
                                                         {numbers.sizeToFormatString(received, 4, true)}));
    window->totSizeFld()->setText(FillPlaceholders(window->totSizeFld()->text(), {numbers.sizeToFormatString(expected, 4, true)}));
    window->infoPercentageUFld()->setText(numbers.percentageToFormatString(100.0 * received / expected));
    // The bar takes int values, so bytes are divided by 100 on both lines, giving 76543 of 192937.
    // Undivided, a download above 2 GB would not fit.
    window->progressUBar()->setRange(0, int(expected / 100));
    window->progressUBar()->setValue(int(received / 100));
    return window;
}
