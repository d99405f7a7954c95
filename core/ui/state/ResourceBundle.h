#pragma once
#include <QIcon>
#include <QString>

// Where a program's images are: the application's own are compiled in below ":/images".
// Functions that take a bundle pointer treat nullptr as "no bundle".
class ResourceBundle {
public:
    explicit ResourceBundle(const QString& imagesFolder) : imagesFolder_(imagesFolder) {}

    // The application's bundle.
    static const ResourceBundle& mainBundle();

    QString imagePath(const QString& name) const;
    // A null icon when the image does not exist.
    QIcon image(const QString& name) const;
    // The desktop theme's icon of that name or, on a desktop without one, our own image.
    QIcon themeIconOrImage(const QString& themeName, const QString& name) const;

private:
    QString imagesFolder_;
};
