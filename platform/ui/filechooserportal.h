#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

// The desktop's file chooser (org.freedesktop.portal.FileChooser on the session bus): its panel runs in
// a process of its own, so no folder it shows is ever looked at by ours. One object asks once.
namespace pl {

class FileChooserPortal : public QObject {
    Q_OBJECT
public:
    // How long the portal may take to take a request (not to answer it: the user chooses at leisure).
    static constexpr int kAnswerBudgetMs = 1500;
    static inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
    static inline const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

    struct Request {
        bool save = false;
        bool directory = false;  // choose folders (the portal's version 3 and later)
        bool multiple = false;
        QString parentWindow;    // "x11:<id>", or empty
        QString title;
        QString acceptLabel;
        QString currentName;     // save: the proposed name
        QString currentFolder;   // where the panel starts, when it exists
        QString filterName;
        QStringList patterns;    // "*.svli"
    };

    explicit FileChooserPortal(QObject* parent = nullptr);
    ~FileChooserPortal() override;

    // A portal that did not take a request in time is not asked again in this session.
    void ask(const Request& request);
    // Ends the request unanswered, closing the portal's panel if it ever comes (a portal can take a
    // request and never show one); nothing is signalled after.
    void close();

signals:
    // The user's choice, as native paths; empty when they cancelled.
    void chosen(const QStringList& paths);
    // No portal on the bus, or it did not take the request within the budget: ask another way.
    void unanswered();

private slots:
    void response(uint code, const QVariantMap& results);

private:
    void send(const Request& request);
    void listenAt(const QString& handle);
    void stopListening();
    void endUnanswered();
    void endWith(const QStringList& paths);

    QString handle_;
    QTimer budget_;
    bool taken_ = false;  // the portal took the request: it answers at the user's pace
    bool ended_ = false;
};

}  // namespace pl
