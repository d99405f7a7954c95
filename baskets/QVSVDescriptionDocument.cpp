#include "baskets/QVSVDescriptionDocument.h"

#include <QImage>
#include <QImageReader>
#include <QUrl>

namespace {

// The resource path of an image of the application, or empty for any other reference.
QString resourcePath(const QUrl& name)
{
    if (name.scheme() == QLatin1String("qrc"))
        return QLatin1Char(':') + name.path();
    if (name.scheme().isEmpty() && name.path().startsWith(QLatin1String(":/")))
        return name.path();
    return {};
}

}  // namespace

bool QVSVDescriptionDocument::isRichText(const QString& description)
{
    return !description.isEmpty() && Qt::mightBeRichText(description);
}

void QVSVDescriptionDocument::setDescription(const QString& description)
{
    if (isRichText(description))
        setHtml(description);
    else
        setPlainText(description);
}

QVariant QVSVDescriptionDocument::loadResource(int type, const QUrl& name)
{
    if (type != QTextDocument::ImageResource)
        return QString();
    // A refused or unreadable image still answers an image: given none, the text layout would load
    // the name itself as a file.
    QImage blank(1, 1, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    const QString path = resourcePath(name);
    if (path.isEmpty())
        return blank;
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid())
        reader.setScaledSize(size * kImageScale);
    const QImage image = reader.read();
    return image.isNull() ? blank : image;
}
