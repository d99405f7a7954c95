#pragma once
#include <QAbstractTableModel>
#include <QImage>
#include <QVariantList>
#include <optional>

// The list of newer items: a flat list of found feed dictionaries, in the order the check found them.
class QVUFoundItemsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { CheckColumn = 0, NameColumn, VersionColumn, FileSizeColumn, ColumnCount };
    static const QStringList& columnIdentifiers();  // "check_column", "QVUName", "QVUVersion", "QVUFileSize"
    static constexpr int kIconSide = 32;

    explicit QVUFoundItemsModel(QObject* parent = nullptr);

    void setLanguage(const std::optional<QString>& language) { language_ = language; }
    const std::optional<QString>& language() const { return language_; }

    void appendItem(const QVariantMap& feed);
    void clear();
    const QVariantList& foundItemsArray() const { return items_; }
    QVariantMap itemAt(int row) const { return items_.value(row).toMap(); }

    // The image of a feed's "QVUIcon" data, scaled to 32 by 32; null when the data is no image.
    static QImage getIconFromData(const QByteArray& data);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QImage iconForRow(int row) const;

    QVariantList items_;
    std::optional<QString> language_;
};
