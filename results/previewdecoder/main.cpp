// sorvane-preview-decoder MODE WIDTH HEIGHT: decodes the picture (MODE "picture") or the first PDF page
// (MODE "pdf") of the file open as its standard input, fitted to WIDTH × HEIGHT, and writes it on its
// standard output as the preview decoder's answer. It limits its own time and memory before it reads a
// byte, and ends with its parent.
#include "results/QVSVPreviewDecoder.h"
#include "results/QVSVPreviewReaders.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

void limitSelf()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const rlimit cpu{rlim_t(preview_decoder::kCpuSeconds), rlim_t(preview_decoder::kCpuSeconds + 1)};
    ::setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__)
    // (An address sanitizer reserves far more address space than this for its shadow memory.)
    const rlimit memory{rlim_t(preview_decoder::kAddressSpaceBytes), rlim_t(preview_decoder::kAddressSpaceBytes)};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
    const rlimit core{0, 0};
    ::setrlimit(RLIMIT_CORE, &core);
}

bool writeAll(const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(STDOUT_FILENO, bytes.constData() + written, size_t(bytes.size() - written));
        if (put <= 0)
            return false;
        written += put;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    limitSelf();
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
    return writeAll(preview_decoder::encodeAnswer(image)) ? 0 : 1;
}
