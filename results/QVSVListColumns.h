#pragma once
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The fixed table of every column a result list can show.
struct QVSVListColumn {
    enum class Cell { Text, CenteredText, RightText, Date, ImageAndText, BulletAndText, Image, Check };
    QString identifier;
    QString headerKey;      // key of the default strings table; empty for an image header
    QString headerImage;    // image of the header, empty for a titled one
    double width = 0;
    double minWidth = 0;    // 0: the view's default
    double maxWidth = 0;
    bool userResizable = true;
    Cell cell = Cell::Text;
    Qt::Alignment cellAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::Alignment headerAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool ascending = true;  // direction of the column's first sort
    bool caseInsensitive = false;
};

class QVSVListColumns {
public:
    static const std::vector<QVSVListColumn>& table();
    static std::optional<QVSVListColumn> column(const QString& identifier);
    static QStringList identifiers();
    // The column shows what only the file's content tells (kind, tags, audio header, image properties).
    static bool showsContent(const QString& identifier);
};
