// Drives the readers of the drawer's previews with arbitrary bytes: the web-page nesting check and text,
// and the whole worker road over a file holding the bytes, read as a web page, a Markdown text and a file
// of no known kind (which tries pictures and PDFs), and the picture and PDF decoders of the child process. A worker's answer must be one kind or none.
#include "results/QVSVPreviewReaders.h"

#include <QFile>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QTextDocument>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

QGuiApplication& application()
{
    static int argc = 1;
    static char name[] = "preview_readers_fuzzer";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    // The font system and the type database fill their caches on first use, once for the process: done
    // here, before the first input, that is not taken for a leak of the readers.
    static const bool warm = [] {
        QTextDocument document;
        document.setHtml(QStringLiteral("<b>x</b>"));
        (void)document.size();
        (void)QMimeDatabase().mimeTypeForFile(QStringLiteral("/"));
        return true;
    }();
    (void)warm;
    return app;
}

}  // namespace

// Qt's font matching keeps fontconfig's patterns until the process ends: not the readers' memory.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)application();
    static QTemporaryDir folder;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString html = QString::fromUtf8(bytes);
    const bool shallow = preview_readers::htmlNestingIsShallow(html);
    const QString text = preview_readers::htmlText(html);
    if (text.size() > html.size())
        std::abort();  // markup only ever goes
    (void)shallow;
    // What the decoder's child process runs, here in the fuzzer's own process.
    (void)preview_readers::svgIsBounded(bytes);
    (void)preview_readers::decodePicture(bytes, QSize(128, 128));
    (void)preview_readers::decodePdfFirstPage(bytes, QSize(128, 128));
    const std::atomic<bool> abandoned{false};
    for (const char* name : {"page.html", "notes.md", "data.bin"}) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            std::abort();
        file.close();
        preview_readers::PreviewRequest request;
        request.nativePath = path;
        request.fit = QSize(128, 128);
        request.isText = QLatin1String(name) != QLatin1String("data.bin");
        const preview_readers::PreviewContent content = preview_readers::readPreview(request, abandoned, nullptr);
        using Kind = preview_readers::PreviewContent::Kind;
        if ((content.kind == Kind::text) != bool(content.document) || (content.kind == Kind::image && content.image.isNull()))
            std::abort();
    }
    return 0;
}
