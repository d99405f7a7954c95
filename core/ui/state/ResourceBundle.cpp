/*
 * Turns an image name into a path in the bundle's folder, "Flag" into ":/images/Flag.svg" for the
 * main bundle, and loads icons from there.
 */
#include "core/ui/state/ResourceBundle.h"

#include <QFileInfo>

namespace {
const QString kImageExtension = QStringLiteral(".svg");
}

const ResourceBundle& ResourceBundle::mainBundle()
{
    static const ResourceBundle bundle(QStringLiteral(":/images"));
    return bundle;
}

QString ResourceBundle::imagePath(const QString& name) const
{
    return imagesFolder_ + QLatin1Char('/') + name + kImageExtension;
}

QIcon ResourceBundle::image(const QString& name) const
{
    const QString path = imagePath(name);
    // The null icon tells keptImage that the load failed, so its slot is tried again.
    if (!QFileInfo::exists(path))
        return {};
    return QIcon(path);
}

QIcon ResourceBundle::themeIconOrImage(const QString& themeName, const QString& name) const
{
    return QIcon::fromTheme(themeName, image(name));
}
