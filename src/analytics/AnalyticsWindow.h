// The analytics window: the rows of the chosen topics filtered by
// direction, stage and a date range, totalled with or without VAT, grouped
// by a category and the selected categories by a sub-category; filter
// settings kept as named saved queries in the settings ("smartqueries").
//
// The window works on copies of rows and never changes the data document.
// Every filter change restarts a run deferred by 300 ms.
#pragma once

#include "analytics/AnalyticsRun.h"
#include "data/Json.h"
#include "data/QuillmontCategorize.h"
#include "shell/DesktopExtendedWindow.h"

#include <QSet>

#include <functional>
#include <vector>

class CategoryListModel;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTableView;
class QTimer;
class RadioGroup;
class SegmentedButton;
class SmartQueryListModel;

class AnalyticsWindow : public DesktopExtendedWindow {
    Q_OBJECT
public:
    AnalyticsWindow();
    ~AnalyticsWindow() override;

    // The shared window, created (and opened) when none is open.
    static AnalyticsWindow* Instance();
    // The open window, or nullptr (creates nothing).
    static AnalyticsWindow* Existing();

    // ---- controls
    QGroupBox* GroupBox3() const { return m_GroupBox3; }
    RadioGroup* StagedRadioGroup() const { return m_StagedRadioGroup; }
    SegmentedButton* CategorizeBySegmentedButton() const { return m_CategorizeBySegmentedButton; }
    QLabel* Label1() const { return m_Label1; }
    QTableView* CategoryListBox() const { return m_CategoryListBox; }
    QLabel* Label2() const { return m_Label2; }
    QGroupBox* GroupBox1() const { return m_GroupBox1; }
    QPushButton* YearFromButton() const { return m_YearFromButton; }
    QPushButton* MonthFromButton() const { return m_MonthFromButton; }
    QPushButton* DayFromButton() const { return m_DayFromButton; }
    QPushButton* DateNextFromButton() const { return m_DateNextFromButton; }
    QPushButton* DatePrevFromButton() const { return m_DatePrevFromButton; }
    QLineEdit* DayFromSearchTextField() const { return m_DayFromSearchTextField; }
    QLineEdit* MonthFromSearchTextField() const { return m_MonthFromSearchTextField; }
    QLineEdit* YearFromSearchTextField() const { return m_YearFromSearchTextField; }
    QGroupBox* GroupBox2() const { return m_GroupBox2; }
    QPushButton* YearToButton() const { return m_YearToButton; }
    QPushButton* MonthToButton() const { return m_MonthToButton; }
    QPushButton* DayToButton() const { return m_DayToButton; }
    QPushButton* DateNextToButton() const { return m_DateNextToButton; }
    QPushButton* DatePrevToButton() const { return m_DatePrevToButton; }
    QLineEdit* DayToSearchTextField() const { return m_DayToSearchTextField; }
    QLineEdit* MonthToSearchTextField() const { return m_MonthToSearchTextField; }
    QLineEdit* YearToSearchTextField() const { return m_YearToSearchTextField; }
    SegmentedButton* SubCategorizeBySegmentedButton() const { return m_SubCategorizeBySegmentedButton; }
    QGroupBox* GroupBox4() const { return m_GroupBox4; }
    RadioGroup* ReferenceDateRadioGroup() const { return m_ReferenceDateRadioGroup; }
    QTableView* SubCategoryListBox() const { return m_SubCategoryListBox; }
    QLabel* CategoryTotalLabel() const { return m_CategoryTotalLabel; }
    QLabel* SubCategoryTotalLabel() const { return m_SubCategoryTotalLabel; }
    QTimer* LaterTimer() const { return m_LaterTimer; }
    SegmentedButton* DirectionSegmentedButton() const { return m_DirectionSegmentedButton; }
    QLabel* Label3() const { return m_Label3; }
    QCheckBox* ActualCheckBox() const { return m_ActualCheckBox; }
    QCheckBox* OrderCheckBox() const { return m_OrderCheckBox; }
    QCheckBox* ProspectCheckBox() const { return m_ProspectCheckBox; }
    QCheckBox* BudgetCheckBox() const { return m_BudgetCheckBox; }
    QCheckBox* WithVATCheckBox() const { return m_WithVATCheckBox; }
    QListView* SmartQueryListBox() const { return m_SmartQueryListBox; }
    QLabel* Label4() const { return m_Label4; }
    QPushButton* SmartQueryRemoveButton() const { return m_SmartQueryRemoveButton; }
    QPushButton* SmartQueryAddButton() const { return m_SmartQueryAddButton; }
    QPushButton* SmartQueryUpdateButton() const { return m_SmartQueryUpdateButton; }

    CategoryListModel* CategoryModel() const { return m_categoryModel; }
    CategoryListModel* SubCategoryModel() const { return m_subCategoryModel; }
    SmartQueryListModel* SmartQueryModel() const { return m_smartQueryModel; }

    // ---- the run
    // The filter settings of the controls.
    Analytics::Filter CurrentFilter() const;
    void Run();
    // Cancels a pending deferred run and schedules one 300 ms from now.
    void SearchTimerStart();
    bool RunPending() const;
    // The rows kept by the last run (none after a failed one).
    const Json::array& RunRows() const { return m_rows; }
    // Whether the last run stopped on a row it could not read.
    const QString& LastRunError() const { return m_lastRunError; }
    // A run that stopped on a row it could not read: empties the lists and
    // totals and tells the user.
    void RunFailed(const QString& error);
    // A run that did not start, its From (or To) bound refused by the range
    // check: no figure is shown, and the first fault of the bound not told
    // yet is told, unless the run came from the user's typing in a range
    // field (the fault is told when the field is left).
    void RunRefused(bool from, bool typing);

    // ---- category lists
    void RunSub();
    void CategoryListBox_SelectionChanged();
    void SubCategoryListBox_SelectionChanged();

    // ---- date range buttons
    void YearFromButton_Pressed();
    void MonthFromButton_Pressed();
    void DayFromButton_Pressed();
    void DateNextFromButton_Pressed();
    void DatePrevFromButton_Pressed();
    void YearToButton_Pressed();
    void MonthToButton_Pressed();
    void DayToButton_Pressed();
    void DateNextToButton_Pressed();
    void DatePrevToButton_Pressed();
    // A range field left for another control of this window (now): the
    // fault of its own text is told, and, when the focus went out of the
    // three fields of its bound, a day that does not fit its month. Within a
    // bound the fields are corrected in any order, and no fault of another
    // field stops the typing.
    void DateRangeField_Left(QLineEdit* field, const QWidget* now);
    // Return in a range field: the bound is used as it stands, and its first
    // fault not told yet is told.
    void DateRangeField_ReturnPressed(QLineEdit* field);
    // The faults of the From or To bound as typed (Analytics::RangeBoundFaults);
    // texts, when given, receives the bound's texts as checked, a short year
    // written out (in the field too when writeYear).
    std::vector<Analytics::RangeFault> RangeBoundFaults(bool from, Analytics::DateTexts* texts = nullptr,
                                                        bool writeYear = false);

    // ---- saved queries
    // The saved queries of the settings (the settings' own array).
    static Json::array& SmartQueries();
    void SmartQueryListBoxPopulate();
    void SmartQueryAdd();
    void SmartQueryUpdateValues(Json::object& query) const;
    void SmartQueryUpdate();
    void SmartQueryRemove();
    void SmartQueryRun();
    // Renames the query of a row after an in-place edit.
    void SmartQueryListBox_CellAction(int row, int column, const QString& text);
    // The selected saved-query row, -1 when none.
    int SmartQuerySelectedRow() const;

protected:
    void Opening() override;
    void ForgetSharedInstance() override;
    // Watches the range fields being left.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Layout();
    void CreateControls();
    void _CreateControls0();
    void _CreateControls1();
    void ConnectHandlers();
    void ListBoxPopulate(CategoryListModel* list, const Quillmont::CategoryMap& map, int index);
    // Empties both lists, their totals and the rows of the last run.
    void ResultsClear();
    void DateCurrent(QLineEdit* day, QLineEdit* month, QLineEdit* year, int parts);
    // ">>" (forward) or "<<" on the fields of one bound; a bound that does
    // not read is refused as a run refuses it.
    void DateStepFields(QLineEdit* day, QLineEdit* month, QLineEdit* year, bool forward);
    // Whether a range field belongs to the From bound.
    bool IsFromField(const QObject* field) const;
    // A fault is the same fault while its bound, its part and the texts it
    // is about stay as they are.
    static QString RangeFaultKey(bool from, const Analytics::RangeFault& fault, const Analytics::DateTexts& texts);
    // Forgets the faults told of the bound that are gone (mended, or typed
    // over): one that comes back is told again.
    void RangeFaultsForgetGone(bool from);
    // Tells the first fault of the bound whose part admit takes and that was
    // not told yet.
    void RangeFaultTell(bool from, const std::function<bool(Analytics::RangePart)>& admit);
    // Shows the fault once the click in progress has been delivered, if it
    // still stands then.
    void RangeFaultShow(bool from, const QString& key);
    double SumOfEntries(const Quillmont::CategoryMap& map, CategoryListModel* model, QTableView* view,
                        int* count) const;

    QGroupBox* m_GroupBox3 = nullptr;
    RadioGroup* m_StagedRadioGroup = nullptr;
    SegmentedButton* m_CategorizeBySegmentedButton = nullptr;
    QLabel* m_Label1 = nullptr;
    QTableView* m_CategoryListBox = nullptr;
    QLabel* m_Label2 = nullptr;
    QGroupBox* m_GroupBox1 = nullptr;
    QPushButton* m_YearFromButton = nullptr;
    QPushButton* m_MonthFromButton = nullptr;
    QPushButton* m_DayFromButton = nullptr;
    QPushButton* m_DateNextFromButton = nullptr;
    QPushButton* m_DatePrevFromButton = nullptr;
    QLineEdit* m_DayFromSearchTextField = nullptr;
    QLineEdit* m_MonthFromSearchTextField = nullptr;
    QLineEdit* m_YearFromSearchTextField = nullptr;
    QGroupBox* m_GroupBox2 = nullptr;
    QPushButton* m_YearToButton = nullptr;
    QPushButton* m_MonthToButton = nullptr;
    QPushButton* m_DayToButton = nullptr;
    QPushButton* m_DateNextToButton = nullptr;
    QPushButton* m_DatePrevToButton = nullptr;
    QLineEdit* m_DayToSearchTextField = nullptr;
    QLineEdit* m_MonthToSearchTextField = nullptr;
    QLineEdit* m_YearToSearchTextField = nullptr;
    // The faults of the range told to the user (RangeFaultKey), each told
    // once while it stands.
    QSet<QString> m_toldFaults;
    // A fault's message is up.
    bool m_telling = false;
    // The range field the user is changing (textEdited), until its text has
    // changed.
    QLineEdit* m_editedField = nullptr;
    // The pending run was started by the user's typing in a range field: a
    // refused bound is then told when the field is left, not by the run.
    bool m_runFromTyping = false;
    // The bound that kept the last run from starting (1 From, 2 To), 0 when
    // it ran.
    int m_refusedBound = 0;
    SegmentedButton* m_SubCategorizeBySegmentedButton = nullptr;
    QGroupBox* m_GroupBox4 = nullptr;
    RadioGroup* m_ReferenceDateRadioGroup = nullptr;
    QTableView* m_SubCategoryListBox = nullptr;
    QLabel* m_CategoryTotalLabel = nullptr;
    QLabel* m_SubCategoryTotalLabel = nullptr;
    QTimer* m_LaterTimer = nullptr;
    SegmentedButton* m_DirectionSegmentedButton = nullptr;
    QLabel* m_Label3 = nullptr;
    QCheckBox* m_ActualCheckBox = nullptr;
    QCheckBox* m_OrderCheckBox = nullptr;
    QCheckBox* m_ProspectCheckBox = nullptr;
    QCheckBox* m_BudgetCheckBox = nullptr;
    QCheckBox* m_WithVATCheckBox = nullptr;
    QListView* m_SmartQueryListBox = nullptr;
    QLabel* m_Label4 = nullptr;
    QPushButton* m_SmartQueryRemoveButton = nullptr;
    QPushButton* m_SmartQueryAddButton = nullptr;
    QPushButton* m_SmartQueryUpdateButton = nullptr;

    CategoryListModel* m_categoryModel = nullptr;
    CategoryListModel* m_subCategoryModel = nullptr;
    SmartQueryListModel* m_smartQueryModel = nullptr;
    QTimer* m_searchTimer = nullptr; // the deferred run

    // The rows of the last run and the maps the two lists show; list lines
    // hold entry indexes, entries hold positions in m_rows.
    Json::array m_rows;
    Quillmont::CategoryMap m_categoryMap;
    Quillmont::CategoryMap m_subCategoryMap;
    QString m_lastRunError;
};
