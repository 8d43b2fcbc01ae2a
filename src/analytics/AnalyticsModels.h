// The models behind the analytics window's lists: the category and
// sub-category lists (a name and an amount per category, each row pointing
// at an entry of the window's category map) and the saved-query list.
#pragma once

#include <QAbstractListModel>
#include <QAbstractTableModel>

#include <functional>
#include <vector>

class CategoryListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Line {
        QString name;
        double amount = 0;
        int entry = -1; // index into the window's category map
    };

    explicit CategoryListModel(const QString& firstHeader, QObject* parent = nullptr);

    // Replaces every line, then sorts by the current sort column and order.
    void SetLines(std::vector<Line> lines);
    const Line& LineAt(int row) const { return m_lines[size_t(row)]; }
    int Count() const { return int(m_lines.size()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Column 1 by amount; column 0 by the names' text.
    void sort(int column, Qt::SortOrder order) override;

private:
    void SortLines();

    QString m_firstHeader;
    std::vector<Line> m_lines;
    int m_sortColumn = 1;
    Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
};

// One line per saved query; the names are read from the settings on each
// paint, so a line never holds a reference into the settings document.
class SmartQueryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using NameReader = std::function<QString(int row)>;
    using Renamer = std::function<void(int row, const QString& text)>;

    SmartQueryListModel(NameReader reader, Renamer renamer, QObject* parent = nullptr);

    // Resets the list to count lines.
    void Refill(int count);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    NameReader m_reader;
    Renamer m_renamer;
    int m_count = 0;
};
