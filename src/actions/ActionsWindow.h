// The actions overview window: the actions of all live rows of the four
// topics, filtered by topic, completion, due time, direction, text, next
// action and owner, with the owners' sums, a sum of the shown or selected
// rows, a jump to an action's row and a CSV export.
#pragma once

#include "actions/ActionsOverviewQuery.h"
#include "shell/DesktopExtendedWindow.h"

#include <QStringList>

#include <functional>

class OverviewLinesModel;
class OwnersModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class SegmentedButton;

class ActionsWindow : public DesktopExtendedWindow {
    Q_OBJECT
public:
    ActionsWindow();
    ~ActionsWindow() override;

    // The shared window, created when none is open.
    static ActionsWindow* Instance();
    // The open window, or nullptr (creates nothing).
    static ActionsWindow* Existing();

    bool HandleMenu(const QString& name) override;
    bool HandlesMenu(const QString& name) const override;
    // Exports the window's list as a CSV file.
    void CSVExport();

    // Controls.
    SegmentedButton* CompletedYesNoAllFilterSegmentedButton() const { return m_completed; }
    QLineEdit* FreeTextSearchField() const { return m_search; }
    SegmentedButton* DirectionInOutAllFilterSegmentedButton() const { return m_direction; }
    QTableView* OperationsListBox() const { return m_operations; }
    SegmentedButton* TopicFilterSegmentedButton() const { return m_topic; }
    SegmentedButton* DueOnYesNoAllFilterSegmentedButton() const { return m_due; }
    QLabel* AmountSum() const { return m_amountSum; }
    QPushButton* ShowConnectedRowButton() const { return m_showRow; }
    QTableView* OwnersListBox() const { return m_owners; }
    QPushButton* ShowAllOwnersRowsButton() const { return m_showAll; }
    QCheckBox* NextActionsOnlyCheckBox() const { return m_nextOnly; }
    OverviewLinesModel* LinesModel() const { return m_linesModel; }
    OwnersModel* OwnerLinesModel() const { return m_ownersModel; }

    bool PreventUpdates() const { return m_preventUpdates; }
    const QStringList& SelectedOwners() const { return m_selectedOwners; }
    // How many times the query has run (to see deferred runs in tests).
    int QueryRunCount() const { return m_queryRuns; }
    bool QueryPending() const;

    // The filters as the controls hold them now.
    ActionsOverview::Filters CurrentFilters() const;

    void OperationsQuery();
    void SearchTimerStart();
    void SummaryCalculate();
    void ShowConnectedRow();
    void CleanOwnerSelections();
    // The completed box of a line was toggled by the user.
    void OperationsListBox_CellAction(int line, int column);

    // How the jump reaches the main window: select the topic, bring the row
    // into view, show the window. Installed by the main window; without it
    // the jump only shows the main window.
    using ShowRowHandler = std::function<void(const QString& topic, const QString& rowId)>;
    static void SetShowRowHandler(ShowRowHandler handler);

protected:
    void Opening() override;
    void ForgetSharedInstance() override;

private:
    // Stops following the document (its edits and recounts).
    void StopListening();
    void OperationsListBox_SelectionChanged();
    void OwnersListBox_SelectionChanged();

    SegmentedButton* m_completed = nullptr;
    QLineEdit* m_search = nullptr;
    SegmentedButton* m_direction = nullptr;
    QTableView* m_operations = nullptr;
    SegmentedButton* m_topic = nullptr;
    SegmentedButton* m_due = nullptr;
    QLabel* m_amountSum = nullptr;
    QPushButton* m_showRow = nullptr;
    QTableView* m_owners = nullptr;
    QPushButton* m_showAll = nullptr;
    QCheckBox* m_nextOnly = nullptr;
    OverviewLinesModel* m_linesModel = nullptr;
    OwnersModel* m_ownersModel = nullptr;
    QTimer* m_searchTimer = nullptr;

    bool m_preventUpdates = false;
    QStringList m_selectedOwners;
    int m_queryRuns = 0;
    // Set while a check box of the list writes its action: the list already
    // shows that edit, and a refill would lose the selection.
    bool m_ownEdit = false;
};
