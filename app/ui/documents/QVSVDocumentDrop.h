#pragma once
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QMimeData;
class QWidget;

// A saved-result document dropped on a window from a file manager opens in that window. Drops that a
// part of the window takes for itself (locations, criteria-set files) never reach it.
class QVSVDocumentDrop : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QString& path)>;
    // The filter lives as long as the window.
    static QVSVDocumentDrop* install(QWidget* window, Handler handler);
    // The path of the one local saved-result document the data names, by its name alone; none for
    // anything else.
    static std::optional<QString> savedResultOf(const QMimeData* data);

private:
    QVSVDocumentDrop(QWidget* window, Handler handler);
    bool eventFilter(QObject* watched, QEvent* event) override;

    Handler handler_;
};
