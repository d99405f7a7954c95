#pragma once
#include "tests/common/test_support.h"

#include <QIcon>
#include <QImage>
#include <QStringList>

// A desktop without an icon theme, as a bare X session is, for as long as it lives: the theme is looked
// for in an empty folder only.
class NoIconTheme {
public:
    NoIconTheme() : paths_(QIcon::themeSearchPaths()), theme_(QIcon::themeName()), fallback_(QIcon::fallbackThemeName())
    {
        QIcon::setThemeSearchPaths({testing_support::makeScratchFolder(QStringLiteral("no-icon-theme"))});
        QIcon::setThemeName(QStringLiteral("hicolor"));
        QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    }
    ~NoIconTheme()
    {
        QIcon::setThemeSearchPaths(paths_);
        QIcon::setThemeName(theme_);
        QIcon::setFallbackThemeName(fallback_);
    }
    NoIconTheme(const NoIconTheme&) = delete;
    NoIconTheme& operator=(const NoIconTheme&) = delete;

    // The icon paints some opaque pixels at that size.
    static bool draws(const QIcon& icon, int size)
    {
        const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 128)
                    return true;
        return false;
    }

private:
    QStringList paths_;
    QString theme_;
    QString fallback_;
};
