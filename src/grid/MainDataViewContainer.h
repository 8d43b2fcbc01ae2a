// The operations grid: the rows of one topic in an editable list, with the
// filter strip above it and the sums and the suggestion strip below it.
//
// The list holds row ids only (MainDataViewModel); every operation finds
// the record again in the shown topic of the data document by its id.
#pragma once

#include "data/Json.h"
#include "tools/MultiUpdateValues.h"

#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class MainDataViewModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class SegmentedButton;

// One column of a data grid.
struct ColumnConfigEntry {
    QString fieldname;
    bool writable = false;
};

// What the multiple update applies to the selected rows (collected by the
// multiple-update dialog).
using MultiUpdateValues = Tools::MultiUpdateValues;

class MainDataViewContainer : public QWidget {
    Q_OBJECT
public:
    explicit MainDataViewContainer(QWidget* parent = nullptr);
    ~MainDataViewContainer() override;

    // ---------------------------------------------------------------- controls
    QTableView* DataViewListBox() const { return m_list; }
    MainDataViewModel* Model() const { return m_model; }
    QLineEdit* FreeTextSearchField() const { return m_freeText; }
    QLineEdit* YearSearchTextField() const { return m_year; }
    QLineEdit* MonthSearchTextField() const { return m_month; }
    QLineEdit* DaySearchTextField() const { return m_day; }
    QLabel* AmountSum() const { return m_amountSum; }
    QLabel* TotalSum() const { return m_totalSum; }
    SegmentedButton* SuggestionsSegmentedButton() const { return m_suggestions; }
    SegmentedButton* PositiveNegativeAllSegmentedButton() const { return m_direction; }
    SegmentedButton* StagedFilterSegmentedButton() const { return m_staged; }
    QLabel* StagedFilterLabel() const { return m_stagedLabel; }
    SegmentedButton* ExpiredFilterSegmentedButton() const { return m_expired; }
    QLabel* ExpiredFilterLabel() const { return m_expiredLabel; }
    QPushButton* CurrentYearButton() const { return m_curYear; }
    QPushButton* CurrentMonthButton() const { return m_curMonth; }
    QPushButton* CurrentDayButton() const { return m_curDay; }
    QPushButton* DatePrevButton() const { return m_prev; }
    QPushButton* DateNextButton() const { return m_next; }
    QPushButton* ClearFilterButton() const { return m_clear; }

    // ---------------------------------------------------------------- properties
    QString Topic() const { return m_topic; }
    // Stores the name and, when it is not empty, loads that topic.
    void SetTopic(const QString& topic);
    bool InsertMode() const { return m_insertMode; }
    void SetInsertMode(bool on) { m_insertMode = on; }
    // The new row being entered (added with the toolbar's Add or with
    // Return on the last row), or empty. It is listed whatever the filters
    // through the refills a sync makes, with its open editor and what is
    // typed, for as long as it is the current row; the user's own refill
    // (a command, a topic, a filter) and any refill after the user has
    // moved to another row filter it like any other.
    const std::string& EnteredRowId() const { return m_enteredRowId; }
    // The current row that the user's own edit here (a value typed, a tick)
    // took out of the filters, or empty. Like the new row being entered it
    // stays listed, with its open editor, through the refills a sync makes
    // for as long as it is the current row; the user's own refill filters
    // it.
    const std::string& EditedOutRowId() const { return m_editedOutRowId; }
    // Whether the last refill took the row out of the list for a reason of
    // this computer's own: the filters drop the row as this computer last
    // held it too (the user's change, the user's filters). False when
    // another device's version of the row or its removal took it out.
    // Known for the rows the user is at: the current row and the one
    // selected row.
    bool LeftTheListHere(const std::string& rowId) const;
    bool PreventRowPresent() const { return m_preventRowPresent; }
    QString RowIDToShow() const { return m_rowIdToShow; }
    int64_t WorkingRowNumber() const { return m_workingRowNumber; }
    int SuggestedColumn() const { return m_suggestedColumn; }
    QStringList possibleValues() const { return m_possibleValues; }
    QString typedText() const { return m_typedText; }

    // ---------------------------------------------------------------- column model
    // Starts a new, empty column list.
    void ColumnConfigReset();
    void ColumnConfigAdd(const QString& fieldname, bool writable);
    // Empty / false for an index the list does not cover.
    QString ColumnFieldNameAt(int column) const;
    bool ColumnIsWritableAt(int column) const;
    int ColumnConfigCount() const;
    void CustomizeStageHeader(const QString& caption);

    // ---------------------------------------------------------------- rows
    // The record of a listed id in the shown topic, or nullptr. Valid for
    // the current call only.
    Json::object* FindRow(std::string_view id);
    // The shown topic object (an object of the grid's own when no topic is set).
    Json::object& DataModel();
    // The text of one cell of a record; RowCreateItems gives all twelve.
    static QString CellText(const Json::object& row, int column);
    static QStringList RowCreateItems(const Json::object& row);

    // Loads the shown topic into the list (a blank row for an empty topic).
    void DataLoad();
    void DataViewListBoxClear();
    // The refill: lists the topic's rows, filtered, by number. The list
    // reports what changed (MainDataViewModel::Refill): the rows that stay
    // keep the selection, the current cell and an open editor, and the
    // user's place stays on screen (KeepRowInView: the row being edited
    // where it stood, else the rows read); one row left selected is then
    // scrolled to the top.
    void DataViewListBoxRowsPresent();
    // The refill of a sync: the same, in the order shown (the user's sort
    // kept), the view where it was, and a row to show left for the refill
    // the filter strip asked for.
    void RowsPresentKeepingOrder();
    // Lists the row id; with an empty id creates a blank row first.
    // Returns the id listed or created.
    std::string RowAppend(const std::string& id);
    // Whether the row passes the filters (and is not converted).
    bool RowRender(const Json::object& row, double now) const;

    // Writes a typed value into the listed row; false when the value was
    // refused (after a message saying why).
    bool RowUpdate(int listRow, int column, const QVariant& value);
    void RowShow(const QString& rowId);
    void SearchTimerStart();
    void Calculate();
    void CalculateLater();
    void FilterClear();

    // ---------------------------------------------------------------- row operations
    void RowInsertNew();
    void RowConvert();
    void RowConvertUndo();
    void RowMultiUpdate(const MultiUpdateValues& values);
    // Why the multiple update cannot be applied to the selected rows (a
    // value that does not read, a cash date it would move outside the years
    // 1 to 9999), as RowMultiUpdate would tell it; empty when it can. The
    // multiple-update dialog asks before it closes.
    QString RowMultiUpdateProblem(const MultiUpdateValues& values);
    void RowSplit(int64_t count, int increment, bool splitAmount, bool copyActions);
    void RowReNumber();
    bool RowReOrder(int64_t number);
    void SeletectedRowsDelete();

    // The selected list rows, top to bottom, and their row ids.
    std::vector<int> SelectedListRows() const;
    std::vector<std::string> SelectedIds() const;
    int SelectedCount() const;
    // Selects exactly that list row.
    void SelectListRow(int row);

    // ---------------------------------------------------------------- handlers
    void DataViewListBox_CellPressed(int row, int column);
    // False when the value was refused (see RowUpdate).
    bool DataViewListBox_CellAction(int row, int column, const QVariant& value);
    // Tab (9) and Return (13) move the editor; true when consumed.
    bool DataViewListBox_CellKeyDown(int row, int column, int key);
    // The text of an account or reference cell under edit.
    void DataViewListBox_CellTextTyped(int row, int column, const QString& text);
    void DataViewListBox_SelectionChanged();
    void SuggestionsSegmentedButton_Pressed(int index);
    void CurrentYearButton_Pressed();
    void CurrentMonthButton_Pressed();
    void CurrentDayButton_Pressed();
    void DatePrevButton_Pressed();
    void DateNextButton_Pressed();
    void ClearFilterButton_Pressed() { FilterClear(); }

    // Opens a cell for editing.
    void EditCell(int row, int column);
    // The row whose cell is being edited is the one selected row: the
    // detail views show it and the toolbar commands act on it.
    void SelectEditedRow(int row);

Q_SIGNALS:
    // Exactly one row is selected (the detail views show it).
    void RowSelected(const QString& topic, const QString& rowId);
    // No row or several rows are selected.
    void RowUnselected();
    // A new row was added: the row detail shows it.
    void RowInserted(const QString& topic, const QString& rowId);

private:
    void BuildControls();
    void RowsPresent(bool keepOrder);
    // Selects the listed rows among ids (none: clears the selection) and
    // tells the detail views what is selected now. The current line is the
    // row current when it is among them, else the first of them.
    // A cell being edited stays current (on its row, when that is among
    // ids); scroll: the one row selected is scrolled to the top. Without
    // scroll (a sync's refill) a current cell still listed stays where the
    // user put it, on a selected row or not.
    void RestoreSelection(const std::vector<std::string>& ids, const std::string& current = {}, bool scroll = true);
    // Notes the rows the user is at as this computer holds them now (see
    // LeftTheListHere).
    void NoteHeldRows();
    // The same for those rows changed here since (a local edit).
    void NoteHeldRowsEdited();
    void HideSuggestions();
    void DateStep(int direction);
    bool ValidateAndConvert(const Json::object& row, const QString& field, const QVariant& value,
                            Json::value& out);

    MainDataViewModel* m_model = nullptr;
    QTableView* m_list = nullptr;
    QLineEdit *m_freeText = nullptr, *m_year = nullptr, *m_month = nullptr, *m_day = nullptr;
    QLabel *m_amountSum = nullptr, *m_totalSum = nullptr, *m_stagedLabel = nullptr, *m_expiredLabel = nullptr;
    SegmentedButton *m_suggestions = nullptr, *m_direction = nullptr, *m_staged = nullptr, *m_expired = nullptr;
    QPushButton *m_curYear = nullptr, *m_curMonth = nullptr, *m_curDay = nullptr, *m_prev = nullptr,
                *m_next = nullptr, *m_clear = nullptr;
    QTimer* m_searchTimer = nullptr;
    QTimer* m_calcTimer = nullptr;

    std::optional<std::vector<ColumnConfigEntry>> m_columns;
    QString m_topic;
    Json::object m_ownModel; // the topic of no document
    bool m_insertMode = false;
    bool m_preventRowPresent = false;
    bool m_inUpdate = false;
    bool m_restoringSelection = false;
    std::string m_enteredRowId;
    std::string m_editedOutRowId;
    // The rows the user is at, as this computer last held them, and those
    // of them the last refill took out of the list for its own reasons.
    std::vector<std::pair<std::string, Json::object>> m_heldRows;
    std::vector<std::string> m_leftHere;
    QString m_rowIdToShow;
    int64_t m_workingRowNumber = -1;
    int m_suggestedColumn = 0;
    QStringList m_possibleValues;
    QString m_typedText;
    std::string m_suggestedRowId; // the row whose cell the last search read
};
