// The two list models of the actions overview: its lines (one per action)
// and its owners with their sums. Both sort their own rows, so the exported
// CSV follows the order shown.
#pragma once

#include "actions/ActionsOverviewQuery.h"

#include <QAbstractTableModel>

#include <functional>

class OverviewLinesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void sort(int column, Qt::SortOrder order) override;

    void SetLines(std::vector<ActionsOverview::Line> lines);
    const std::vector<ActionsOverview::Line>& Lines() const { return m_lines; }
    const ActionsOverview::Line* LineAt(int row) const;

    // The user toggled the check box of a line (line, new state).
    std::function<void(int, bool)> checkToggled;

private:
    std::vector<ActionsOverview::Line> m_lines;
};

class OwnersModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

    void SetOwners(std::vector<ActionsOverview::OwnerLine> owners);
    const std::vector<ActionsOverview::OwnerLine>& Owners() const { return m_owners; }

private:
    std::vector<ActionsOverview::OwnerLine> m_owners;
};
