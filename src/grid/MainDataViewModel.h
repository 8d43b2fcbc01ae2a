// The list model of the operations grid: one list row per listed row of the
// shown topic, held as its RowId. Every cell is computed from the row
// record, found again by id each time it is asked for; where the row sat in
// the topic object when it was listed is kept as a hint that is checked
// against the id before use, so a list walk need not hash every id.
#pragma once

#include "data/Json.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>

#include <string>
#include <vector>

class MainDataViewContainer;

class MainDataViewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Extra roles: the row id, and the text colour of a selected row.
    enum Roles { RowIdRole = Qt::UserRole + 1, SelectedForegroundRole };

    explicit MainDataViewModel(MainDataViewContainer* grid);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The line of an item key (CellEditDelegate::ItemKeyRole) is found by
    // its row id, without a text made for every line.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                          Qt::MatchFlags flags) const override;
    void sort(int column, Qt::SortOrder order) override;
    // The user drags rows to another place (RowDrag).
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    // Moves list rows to stand before list row `before`: the order shown
    // changes, nothing else.
    void MoveRows(const std::vector<int>& rows, int before);

    // The header line ("#", Y, M, D, stage caption, ...).
    void SetHeader(int column, const QString& text);
    QString Header(int column) const;

    // The list rows (row tags).
    const std::vector<std::string>& Ids() const { return m_ids; }
    const std::string& RowTag(int row) const { return m_ids.at(size_t(row)); }
    // Replaces every list row at once (the list starts over); at[i], when
    // given, is the place of ids[i] in the topic object.
    void ResetIds(std::vector<std::string> ids, std::vector<uint32_t> at = {});
    // The refill: the list rows become ids (at[i] the place of ids[i] in
    // the topic object), put in the order of column. A list of the same
    // topic is not started over: the rows are matched by id and the views
    // are told what changed (rows gone, come, changed, in another order),
    // so that the selection, the current cell and an open editor stay on
    // their rows. O(n): a row is found again by where it sat in the topic
    // object, or by the topic object's own hashed lookup.
    void Refill(std::vector<std::string> ids, std::vector<uint32_t> at, int column, Qt::SortOrder order);
    // Appends one list row at the end.
    void AppendId(std::string id);
    // Removes list rows (indexes in any order).
    void RemoveRows(std::vector<int> rows);
    // The cells of one list row changed.
    void RowChanged(int row);
    int IndexOfId(std::string_view id) const;
    // The record of a list row in topic (the shown topic object), nullptr
    // when it is gone; Records gives every list row's. Valid for the
    // current call only.
    const Json::object* Record(const Json::object& topic, int row) const;
    std::vector<const Json::object*> Records(const Json::object& topic) const;

    // Text colours of the grid.
    enum class RowState { Plain, Expired, Expiring, Converted };
    static RowState StateOf(const Json::object& row, double now);

private:
    const Json::object* Row(int row) const;
    // The order of the list rows by column: order[i] is the position of
    // the row that stands at i. The sort is stable from start (the rows'
    // positions in the order they are taken in, a permutation), or from
    // the list's own order.
    std::vector<size_t> SortOrder(int column, Qt::SortOrder order, std::vector<size_t> start = {}) const;
    // Puts the list rows in a new order: order[i] is the old position of
    // the row that stands at i. Selection and current row follow.
    void ApplyOrder(const std::vector<size_t>& order);
    // The same, without telling the views (inside a reset or a layout change).
    void Permute(const std::vector<size_t>& order);

    MainDataViewContainer* m_grid;
    std::vector<std::string> m_ids;
    std::vector<uint32_t> m_at; // hints: where each id sat in the topic object
    QString m_listedTopic;      // the topic the ids belong to
    QStringList m_headers;
};
