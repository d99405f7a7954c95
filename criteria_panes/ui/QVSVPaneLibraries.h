#pragma once
#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QVariantMap>

// What the location list says when its application-library row changes ("appsSupportWasTouched").
struct LibraryChoice {
    static inline const QString kTypeKey = QStringLiteral("type");
    static inline const QString kIsCheckedKey = QStringLiteral("isChecked");
    static inline const QString kNeedsUpdateKey = QStringLiteral("needsUpdate");
    static inline const QString kCheckBtnKey = QStringLiteral("checkBtn");
    static inline const QString kIsImageKey = QStringLiteral("isImage");
    static inline const QString kIsMusicKey = QStringLiteral("isMusic");
    static inline const QString kIsMailKey = QStringLiteral("isMail");

    QString type;
    bool isChecked = false;
    bool needsUpdate = false;
    // The location list's check box of that library; the list owns it and may discard it at any time.
    QPointer<QAbstractButton> checkBtn;
    bool isImage = false, isMusic = false, isMail = false;

    bool anyLibrary() const { return isImage || isMusic || isMail; }
    static LibraryChoice fromUserInfo(const QVariantMap& info)
    {
        LibraryChoice c;
        c.type = info.value(kTypeKey).toString();
        c.isChecked = info.value(kIsCheckedKey).toBool();
        c.needsUpdate = info.value(kNeedsUpdateKey).toBool();
        c.checkBtn = qobject_cast<QAbstractButton*>(info.value(kCheckBtnKey).value<QObject*>());
        c.isImage = info.value(kIsImageKey).toBool();
        c.isMusic = info.value(kIsMusicKey).toBool();
        c.isMail = info.value(kIsMailKey).toBool();
        return c;
    }
};
