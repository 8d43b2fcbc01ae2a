// The actions grid: the actions of the one row selected in the operations
// grid, filtered by completion and text, edited in place, added, deleted
// and filled from an action template.
//
// The grid keeps the topic and RowId of its row and looks the row up each
// time it reads or writes it; its list rows hold the identity of their
// action (what it held when listed and its place among the actions alike),
// by which every read and write finds the action again.
#pragma once

#include "actions/ActionsOverviewQuery.h"
#include "data/Json.h"

#include <QPersistentModelIndex>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class ActionsListModel;
class SegmentedButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

class ActionsDataViewContainer : public QWidget {
    Q_OBJECT
public:
    explicit ActionsDataViewContainer(QWidget* parent = nullptr);
    ~ActionsDataViewContainer() override;

    // Controls.
    QTableView* DataViewListBox() const { return m_list; }
    QLineEdit* FreeTextSearchField() const { return m_search; }
    QLabel* Label1() const { return m_label1; }
    SegmentedButton* CompletedFilterSegmentedButton() const { return m_completed; }
    QLabel* StagedFilterLabel() const { return m_stagedLabel; }
    QPushButton* ActionAddButton() const { return m_add; }
    QPushButton* ActionDeleteButton() const { return m_delete; }
    QPushButton* TemplatesOpenButton() const { return m_templates; }
    ActionsListModel* ListModel() const { return m_model; }

    // Properties.
    const Json::array& ColumnConfig() const { return m_columnConfig; }
    bool InsertMode() const { return m_insertMode; }
    void SetInsertMode(bool on) { m_insertMode = on; }
    bool PreventRowPresent() const { return m_preventRowPresent; }
    void SetPreventRowPresent(bool on) { m_preventRowPresent = on; }
    const QString& Topic() const { return m_topic; }
    const QString& RowId() const { return m_rowId; }
    // Whether the refill that took the current action out of the list did
    // so for a reason of this computer's own: the filters drop the action
    // as this computer last held it too (the user's own tick, the user's
    // filters). False when another device changed or removed it.
    bool CurrentLeftTheListHere() const { return m_currentLeftHere; }
    // The shown row, looked up now; nullptr when no row is set.
    Json::object* Row() const;
    // The shown row's "actions", looked up now; nullptr when there is none.
    Json::array* DataModel() const;
    // The action behind a list row, found now by its identity (what it held
    // when listed and its place among the actions alike); nullptr when it is
    // gone or can no longer be told apart.
    Json::object* ActionAtListRow(int listRow) const;
    // Its index in the row's "actions", or -1.
    int ActionIndexAtListRow(int listRow) const;

    // Column model.
    void Event_Opening();
    void ColumnConfigAdd(const QString& fieldname, bool writable);
    QString ColumnFieldNameAt(int column) const;
    bool ColumnIsWritableAt(int column) const;

    static bool ActionIsExpired(const Json::object& action, double now);
    static bool ActionIsExpired(const Json::object& action);

    // The row whose actions are shown; RowUnset shows none.
    void RowSet(const QString& topic, const QString& rowId);
    void RowUnset();

    void DataViewListBoxRowsPresent();
    void DataViewListBoxClear();
    void SearchTimerStart();
    bool SearchPending() const;
    void RowAppend(int index);
    void RowInsertNew();
    // False when the value was refused (after a message saying why).
    bool RowUpdate(int listRow, int column, const QVariant& value);
    void SeletectedRowsDelete();

    // Event handlers.
    bool DataViewListBox_CellKeyDown(int row, int column, int key);
    void ActionAddButton_Pressed();
    void ActionDeleteButton_Pressed();
    void TemplatesOpenButton_Pressed();

    // Reads a typed due date: the locale's short and long forms, with or
    // without a time, and ISO dates. Two-digit years take the century
    // nearest to today. nullopt (and a message in error) when unreadable.
    static std::optional<double> ParseDueDate(const QString& text, QString* error = nullptr);

private:
    bool RowPassesFilters(const Json::object& action) const;
    // Where each list row's action stands in the row's actions now (-1 when
    // it is gone or can no longer be told apart).
    std::vector<int> ListedIndexes() const;
    // Each list row knows its action again by what it holds now, and by its
    // place among the actions alike: indexes[r] is where list row r's
    // action stands (from ListedIndexes, before the actions changed).
    void ListedIdentitiesRenew(const std::vector<int>& indexes);
    // The list starts over with items (another row shown, or none).
    void ListStartsOver(std::vector<ActionsOverview::ActionIdentity> items);
    // For a refill of the same row: where each list row's action stands in
    // the row's actions now (-1: gone). A new action being typed that a
    // sync took away is added again.
    std::vector<int> FollowListed();
    void StartEdit(int row, int column);
    void SetControlsEnabled(bool on);

    QLabel* m_stagedLabel = nullptr;
    SegmentedButton* m_completed = nullptr;
    QLabel* m_label1 = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_templates = nullptr;
    QTableView* m_list = nullptr;
    ActionsListModel* m_model = nullptr;
    QTimer* m_searchTimer = nullptr;

    Json::array m_columnConfig;
    bool m_insertMode = false;
    bool m_preventRowPresent = false;
    bool m_hasRow = false;
    QString m_topic;
    QString m_rowId;
    // The row the list rows belong to, and its actions as the list last
    // listed or wrote them: a refill follows each action from there when
    // the row changed under the list (another device's version).
    QString m_listedTopic, m_listedRowId;
    Json::array m_seen;
    bool m_currentLeftHere = false;
    // The line of the new action being entered ("+", Return on the last
    // action), while it is the current line: it is listed whatever the
    // filters say through the refills a sync makes; the user's own refill
    // (the filters, a command) and any refill after the user has moved to
    // another line filter it like any other.
    QPersistentModelIndex m_entered;
};

// The name under which the main window knows the grid.
using ActionsGridContainer = ActionsDataViewContainer;
