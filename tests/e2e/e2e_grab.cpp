// Saves what a window of the X display shows, or a rectangle of it, as a PPM file, so that scenarios can
// compare and scan pictures without an image toolkit.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 3 && argc != 7) {
        std::fprintf(stderr, "usage: %s WINDOW-ID OUT.ppm [X Y WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    QGuiApplication application(argc, argv);
    const WId window = QString::fromLocal8Bit(argv[1]).toULongLong(nullptr, 0);
    int rect[4] = {0, 0, -1, -1};
    for (int i = 0; argc == 7 && i < 4; ++i)
        rect[i] = QString::fromLocal8Bit(argv[3 + i]).toInt();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(window, rect[0], rect[1], rect[2], rect[3]);
    return !shot.isNull() && shot.save(QString::fromLocal8Bit(argv[2]), "PPM") ? 0 : 1;
}
