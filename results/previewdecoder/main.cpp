// sorvane-preview-decoder MODE WIDTH HEIGHT: decodes the picture (MODE "picture") or the first PDF page
// (MODE "pdf") of the file open as its standard input, fitted to WIDTH × HEIGHT, and writes it on its
// standard output as the preview decoder's answer. It limits its own time and memory before it reads a
// byte, and ends with its parent.
#include "core/process/BoundedChild.h"
#include "results/QVSVPreviewDecoder.h"
#include "results/QVSVPreviewReaders.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>

#include <unistd.h>

int main(int argc, char** argv)
{
    bounded_child::limitSelf({.cpuSeconds = preview_decoder::kCpuSeconds, .addressSpaceBytes = preview_decoder::kAddressSpaceBytes});
    if (argc != 4)
        return 2;
    const bool pdf = std::strcmp(argv[1], "pdf") == 0;
    const QSize fit(std::atoi(argv[2]), std::atoi(argv[3]));
    // Pictures that draw text need the font system of a GUI application, without a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int appArgc = 1;
    QGuiApplication application(appArgc, argv);
    ::lseek(STDIN_FILENO, 0, SEEK_SET);
    QFile input;
    if (!input.open(STDIN_FILENO, QIODevice::ReadOnly))
        return 1;
    const qint64 limit = pdf ? preview_readers::kMaxPdfBytes : qint64(preview_readers::kImageAllocationLimitMb) * 1024 * 1024;
    const QByteArray bytes = input.read(limit + 1);
    if (bytes.isEmpty() || bytes.size() > limit)
        return 1;
    const QImage image = pdf ? preview_readers::decodePdfFirstPage(bytes, fit) : preview_readers::decodePicture(bytes, fit);
    if (image.isNull())
        return 1;
    return bounded_child::writeAll(preview_decoder::encodeAnswer(image)) ? 0 : 1;
}
