/*
 * Builds the analytics window and drives its runs. Every filter control writes into an
 * Analytics::Filter that CurrentFilter reads, and each change restarts one single-shot timer whose
 * timeout calls Run. Run hands the filter to Analytics::Run, groups the kept rows with Categorize,
 * and fills the category list; the selection in that list then drives the sub-category list
 * through RunSub. Range fields are checked by the header's RangeBoundFaults when a field is left,
 * on Return, before a step and when a run is refused. Each fault is told once for its bound and
 * text, and m_toldFaults records what was told. Saved queries are objects in the "smartqueries"
 * setting, and SmartQueryRun writes every control from one and then runs.
 */
#include "analytics/AnalyticsWindow.h"

#include "analytics/AnalyticsModels.h"
#include "data/DataLayer.h"
#include "data/Dialogs.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "shell/ColumnFit.h"
#include "shell/SegmentedButton.h"
#include "data/AppLocalization.h"
#include "tools/Controls.h"
#include "tools/NumberText.h"
#include "shell/FocusOrder.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QDate>
#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// The wait after the last change before a run starts. Each change restarts the timer, so typing
// four digits into a year field gives one run, 300 ms after the last key.
constexpr int kRunDelayMs = 300;
// How often a message waiting for the end of a click looks again.
constexpr int kClickWaitMs = 20;

// The eight captions of both categorize buttons. A caption's position is the segment index that is
// passed to Categorize and compared with kCategoryTopic in ListBoxPopulate.
QStringList CategoryCaptions()
{
    return {AppLocalization::kTopic(),     AppLocalization::kAccount(), AppLocalization::kReference(),
            AppLocalization::kDIRECTION(), AppLocalization::kType(),    AppLocalization::kYEAR(),
            AppLocalization::kMONTH(),     AppLocalization::kDAY()};
}

// A line of the analytics in the log, marked and timed as every line is.
void LogProblem(const QString& text) { Utils::Log("???? " + Utils::LogTimeText() + " : Analytics: " + text); }

// A read-only list of whole rows. ExtendedSelection lets several categories be picked at once, and
// RunSub and SumOfEntries add up all of them.
QTableView* MakeCategoryList(QWidget* parent, CategoryListModel* model)
{
    auto* view = new QTableView(parent);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setSectionsMovable(false);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->setDragEnabled(false);
    // 70 % the category, 30 % its amount, which is never cut.
    new ColumnFit(view, {{0, 70, false}, {0, 30, true}});
    return view;
}

QLineEdit* MakeField(QWidget* parent)
{
    auto* f = new QLineEdit(parent);
    f->setFixedWidth(52);
    return f;
}

QPushButton* MakeDateButton(const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setFixedWidth(34);
    b->setAutoDefault(false);
    return b;
}

QPushButton* MakeSmallButton(const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setFixedSize(24, 22);
    b->setAutoDefault(false);
    return b;
}

// A date group box: the five buttons above the year, month and day fields.
void LayOutDateBox(QGroupBox* box, QPushButton* prev, QPushButton* year, QPushButton* month, QPushButton* day,
                   QPushButton* next, QLineEdit* yearField, QLineEdit* monthField, QLineEdit* dayField)
{
    // Row 0 of the grid holds the buttons from left to right ("<<", Y, M, D, ">>"). Row 1 holds
    // the year, month and day fields, followed by a stretch so the fields keep their fixed width.
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(2);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(2);
    for (QPushButton* b : {prev, year, month, day, next})
        buttons->addWidget(b);
    grid->addLayout(buttons, 0, 0);
    auto* fields = new QHBoxLayout();
    fields->setSpacing(4);
    fields->addWidget(yearField);
    fields->addWidget(monthField);
    fields->addWidget(dayField);
    fields->addStretch(1);
    grid->addLayout(fields, 1, 0);
}

// A required key of a saved query as a Boolean, integer or text.
bool QueryBool(const Json::object& q, std::string_view key, bool& out)
{
    // Returns false only when the key is absent, and the caller then stops applying the query. A
    // key of another kind (text, null, object) counts as found but leaves out as it was.
    const Json::value* v = Json::Find(q, key);
    if (!v)
        return false;
    // A Boolean or a number is read through Json::ReadBool, with the control's current value as
    // the fallback.
    out = (v->is_bool() || v->is_number()) ? Json::ReadBool(q, key, out) : out;
    return true;
}

bool QueryInt(const Json::object& q, std::string_view key, int& out)
{
    // Same rule as QueryBool. A value that is no integer, or an integer outside -1000000 to
    // 1000000, leaves out unchanged; for example, "direction": 5000000 keeps the selected segment.
    const Json::value* v = Json::Find(q, key);
    if (!v)
        return false;
    if (const auto i = Json::ToInt(*v); i && *i >= -1000000 && *i <= 1000000)
        out = int(*i);
    return true;
}

bool QueryText(const Json::object& q, std::string_view key, QString& out)
{
    // A string, number or Boolean becomes its text through Json::ValueText. Null, an array or an
    // object empties the field, but the key still counts as found.
    const Json::value* v = Json::Find(q, key);
    if (!v)
        return false;
    out = v->is_string() || v->is_number() || v->is_bool() ? Json::ValueText(*v) : QString();
    return true;
}

} // namespace

AnalyticsWindow::AnalyticsWindow()
{
    // The order matters: CreateControls builds and places every widget; ConnectHandlers attaches
    // the handlers only after the controls hold their initial values; the focus order can only be
    // set after that, once all the widgets exist.
    Layout();
    CreateControls();
    ConnectHandlers();
    // Tab follows the window from the top left to the bottom right; in each
    // date box the year, month and day, then their buttons, as in the grid.
    FocusOrder::Set(this, {m_SmartQueryAddButton, m_SmartQueryUpdateButton, m_SmartQueryRemoveButton, m_SmartQueryListBox,
                     m_ActualCheckBox, m_OrderCheckBox, m_ProspectCheckBox, m_BudgetCheckBox, m_WithVATCheckBox,
                     m_DirectionSegmentedButton, m_YearFromSearchTextField, m_MonthFromSearchTextField,
                     m_DayFromSearchTextField, m_YearFromButton, m_MonthFromButton, m_DayFromButton,
                     m_DatePrevFromButton, m_DateNextFromButton, m_YearToSearchTextField, m_MonthToSearchTextField,
                     m_DayToSearchTextField, m_YearToButton, m_MonthToButton, m_DayToButton, m_DatePrevToButton,
                     m_DateNextToButton, m_ReferenceDateRadioGroup, m_StagedRadioGroup, m_CategorizeBySegmentedButton,
                     m_CategoryListBox, m_SubCategorizeBySegmentedButton, m_SubCategoryListBox});
}

// Removes this window from SharedWindow's record on destruction, in the same way
// ForgetSharedInstance does on close.
AnalyticsWindow::~AnalyticsWindow() { SharedWindow<AnalyticsWindow>::Forget(this); }

AnalyticsWindow* AnalyticsWindow::Instance() { return SharedWindow<AnalyticsWindow>::Get(); }
AnalyticsWindow* AnalyticsWindow::Existing() { return SharedWindow<AnalyticsWindow>::Existing(); }
void AnalyticsWindow::ForgetSharedInstance()
{
    // A pending run must not act after the window has closed.
    if (m_searchTimer)
        m_searchTimer->stop();
    SharedWindow<AnalyticsWindow>::Forget(this);
}

void AnalyticsWindow::Layout()
{
    setWindowTitle(AppLocalization::kAnalytics());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    // resize is bounded by the minimum size, so the window opens 522 high, not 472. CreateControls
    // may widen the fixed 1024 to whatever the captions need.
    setMinimumSize(1024, 522);
    setMaximumSize(1024, 32000);
    resize(1024, 472);
}

void AnalyticsWindow::CreateControls()
{
    // Both halves create every widget before any layout below refers to them. The layouts only
    // place widgets and create none.
    _CreateControls0();
    _CreateControls1();

    // Arrangement.
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("AnalyticsArea"));
    setCentralWidget(central);

    // The left column holds the saved-query caption, the +, U and - buttons, and the query list.
    // The right column holds the topic and VAT checks with the direction buttons, then the four
    // group boxes in the order From, To, reference date, staged.
    auto* left = new QVBoxLayout();
    auto* queryButtons = new QHBoxLayout();
    queryButtons->addWidget(m_Label4);
    queryButtons->addStretch(1);
    queryButtons->addWidget(m_SmartQueryAddButton);
    queryButtons->addWidget(m_SmartQueryUpdateButton);
    queryButtons->addWidget(m_SmartQueryRemoveButton);
    left->addLayout(queryButtons);
    left->addWidget(m_SmartQueryListBox);
    // A fixed size, so the left column never takes width from the filter boxes.
    m_SmartQueryListBox->setFixedSize(190, 120);

    auto* checks = new QHBoxLayout();
    for (QWidget* w : {static_cast<QWidget*>(m_ActualCheckBox), static_cast<QWidget*>(m_OrderCheckBox),
                       static_cast<QWidget*>(m_ProspectCheckBox), static_cast<QWidget*>(m_BudgetCheckBox),
                       static_cast<QWidget*>(m_WithVATCheckBox)})
        checks->addWidget(w);
    checks->addStretch(1);
    checks->addWidget(m_Label3);
    checks->addWidget(m_DirectionSegmentedButton);

    auto* boxes = new QHBoxLayout();
    boxes->addWidget(m_GroupBox1);
    boxes->addWidget(m_GroupBox2);
    boxes->addWidget(m_GroupBox4);
    boxes->addWidget(m_GroupBox3);
    boxes->addStretch(1);

    auto* right = new QVBoxLayout();
    right->addLayout(checks);
    right->addLayout(boxes);
    right->addStretch(1);

    auto* top = new QHBoxLayout();
    top->addLayout(left);
    top->addLayout(right, 1);

    // Below the filters, two equal columns: caption, categorize buttons, list and total. Only the
    // list row stretches when the window grows in height.
    auto* lists = new QGridLayout();
    // Each caption above its eight choices, which then have the whole
    // width of their list for their captions.
    lists->addWidget(m_Label1, 0, 0);
    lists->addWidget(m_Label2, 0, 1);
    lists->addWidget(m_CategorizeBySegmentedButton, 1, 0);
    lists->addWidget(m_SubCategorizeBySegmentedButton, 1, 1);
    lists->addWidget(m_CategoryListBox, 2, 0);
    lists->addWidget(m_SubCategoryListBox, 2, 1);
    lists->addWidget(m_CategoryTotalLabel, 3, 0);
    lists->addWidget(m_SubCategoryTotalLabel, 3, 1);
    lists->setRowStretch(2, 1);
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(1, 1);

    auto* all = new QVBoxLayout(central);
    all->addLayout(top);
    all->addLayout(lists, 1);

    // The width is fixed at 1024, or at what the captions of the user's
    // language need when that is more.
    const int width = std::max(1024, central->minimumSizeHint().width());
    setMinimumWidth(width);
    setMaximumWidth(width);
    resize(width, height());
}

void AnalyticsWindow::_CreateControls0()
{
    QWidget* host = this;

    // The staged group starts at All (index 0), the same as the Filter default, so the first run
    // matches a fresh Filter.
    m_GroupBox3 = new QGroupBox(AppLocalization::kSTAGED(), host);
    m_GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    m_StagedRadioGroup =
        new RadioGroup({AppLocalization::kAll(), AppLocalization::kYes(), AppLocalization::kNo()}, m_GroupBox3);
    m_StagedRadioGroup->setObjectName(QStringLiteral("StagedRadioGroup"));
    m_StagedRadioGroup->SetSelectedIndex(0);
    (new QVBoxLayout(m_GroupBox3))->addWidget(m_StagedRadioGroup);

    m_CategorizeBySegmentedButton = new SegmentedButton(CategoryCaptions(), host);
    m_CategorizeBySegmentedButton->setObjectName(QStringLiteral("CategorizeBySegmentedButton"));
    // Segment 0 is the topic caption, so the first category list is grouped by topic and labelled
    // through TopicLabel.
    m_CategorizeBySegmentedButton->SetSelectedSegmentIndex(0);

    m_Label1 = new QLabel(AppLocalization::kCategorizeBy(QString()), host);
    m_Label1->setObjectName(QStringLiteral("Label1"));

    // Both list models are owned by the window. The category model is filled by ListBoxPopulate
    // after each successful run.
    m_categoryModel = new CategoryListModel(AppLocalization::kCategory(QString()), this);
    m_CategoryListBox = MakeCategoryList(host, m_categoryModel);
    m_CategoryListBox->setObjectName(QStringLiteral("CategoryListBox"));

    m_Label2 = new QLabel(AppLocalization::kSubCategorizeBy(QString()), host);
    m_Label2->setObjectName(QStringLiteral("Label2"));

    m_GroupBox1 = new QGroupBox(AppLocalization::kFrom(QString()), host);
    m_GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    m_YearFromButton = MakeDateButton(AppLocalization::kY(), m_GroupBox1);
    m_MonthFromButton = MakeDateButton(AppLocalization::kM(), m_GroupBox1);
    m_DayFromButton = MakeDateButton(AppLocalization::kD(), m_GroupBox1);
    m_DateNextFromButton = MakeDateButton(QStringLiteral(">>"), m_GroupBox1);
    // Fields are created day first but laid out year, month, day by LayOutDateBox. Each box's
    // widgets are parented to their own group box.
    m_DatePrevFromButton = MakeDateButton(QStringLiteral("<<"), m_GroupBox1);
    m_DayFromSearchTextField = MakeField(m_GroupBox1);
    m_MonthFromSearchTextField = MakeField(m_GroupBox1);
    m_YearFromSearchTextField = MakeField(m_GroupBox1);
    LayOutDateBox(m_GroupBox1, m_DatePrevFromButton, m_YearFromButton, m_MonthFromButton, m_DayFromButton,
                  m_DateNextFromButton, m_YearFromSearchTextField, m_MonthFromSearchTextField,
                  m_DayFromSearchTextField);

    m_GroupBox2 = new QGroupBox(AppLocalization::kTo(QString()), host);
    m_GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    m_YearToButton = MakeDateButton(AppLocalization::kY(), m_GroupBox2);
    m_MonthToButton = MakeDateButton(AppLocalization::kM(), m_GroupBox2);
    m_DayToButton = MakeDateButton(AppLocalization::kD(), m_GroupBox2);
    m_DateNextToButton = MakeDateButton(QStringLiteral(">>"), m_GroupBox2);
    m_DatePrevToButton = MakeDateButton(QStringLiteral("<<"), m_GroupBox2);
    m_DayToSearchTextField = MakeField(m_GroupBox2);
    m_MonthToSearchTextField = MakeField(m_GroupBox2);
    m_YearToSearchTextField = MakeField(m_GroupBox2);
    LayOutDateBox(m_GroupBox2, m_DatePrevToButton, m_YearToButton, m_MonthToButton, m_DayToButton,
                  m_DateNextToButton, m_YearToSearchTextField, m_MonthToSearchTextField, m_DayToSearchTextField);

    m_SubCategorizeBySegmentedButton = new SegmentedButton(CategoryCaptions(), host);
    m_SubCategorizeBySegmentedButton->setObjectName(QStringLiteral("SubCategorizeBySegmentedButton"));
    // The sub-category list starts on the third caption, while the main list starts on the topic.
    m_SubCategorizeBySegmentedButton->SetSelectedSegmentIndex(2);

    m_GroupBox4 = new QGroupBox(AppLocalization::kReferenceDate(QString()), host);
    m_GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    m_ReferenceDateRadioGroup = new RadioGroup({AppLocalization::kYMD(), AppLocalization::kDate()}, m_GroupBox4);
    m_ReferenceDateRadioGroup->setObjectName(QStringLiteral("ReferenceDateRadioGroup"));
    // Index 0 is year/month/day. The Filter reads it as referenceDate 0 and Categorize receives it
    // as well.
    m_ReferenceDateRadioGroup->SetSelectedIndex(0);
    (new QVBoxLayout(m_GroupBox4))->addWidget(m_ReferenceDateRadioGroup);

    m_subCategoryModel = new CategoryListModel(AppLocalization::kSubCategory(QString()), this);
    m_SubCategoryListBox = MakeCategoryList(host, m_subCategoryModel);
    m_SubCategoryListBox->setObjectName(QStringLiteral("SubCategoryListBox"));

    // Both totals show a formatted zero until the first run. ResultsClear empties them to no text
    // at all, not to zero.
    m_CategoryTotalLabel = new QLabel(NumberText::FormatAmount(0), host);
    m_CategoryTotalLabel->setObjectName(QStringLiteral("CategoryTotalLabel"));
    m_CategoryTotalLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_SubCategoryTotalLabel = new QLabel(NumberText::FormatAmount(0), host);
    m_SubCategoryTotalLabel->setObjectName(QStringLiteral("SubCategoryTotalLabel"));
    m_SubCategoryTotalLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Sort set-up of both lists: by amount, largest first.
    for (QTableView* v : {m_CategoryListBox, m_SubCategoryListBox}) {
        v->setSortingEnabled(true);
        // Column 1 is the amount. Whatever order the lines end in, each line's entry keeps its
        // place in the category map.
        v->sortByColumn(1, Qt::DescendingOrder);
    }

    // Each date button and field gets its member's name without the m_ prefix. The other widgets
    // are named where they are created.
    const QList<QPair<QPushButton*, const char*>> names = {
        {m_YearFromButton, "YearFromButton"},         {m_MonthFromButton, "MonthFromButton"},
        {m_DayFromButton, "DayFromButton"},           {m_DateNextFromButton, "DateNextFromButton"},
        {m_DatePrevFromButton, "DatePrevFromButton"}, {m_YearToButton, "YearToButton"},
        {m_MonthToButton, "MonthToButton"},           {m_DayToButton, "DayToButton"},
        {m_DateNextToButton, "DateNextToButton"},     {m_DatePrevToButton, "DatePrevToButton"}};
    for (const auto& [b, n] : names)
        b->setObjectName(QLatin1String(n));
    const QList<QPair<QLineEdit*, const char*>> fields = {
        {m_DayFromSearchTextField, "DayFromSearchTextField"}, {m_MonthFromSearchTextField, "MonthFromSearchTextField"},
        {m_YearFromSearchTextField, "YearFromSearchTextField"}, {m_DayToSearchTextField, "DayToSearchTextField"},
        {m_MonthToSearchTextField, "MonthToSearchTextField"},   {m_YearToSearchTextField, "YearToSearchTextField"}};
    for (const auto& [f, n] : fields)
        f->setObjectName(QLatin1String(n));
}

void AnalyticsWindow::_CreateControls1()
{
    QWidget* host = this;

    // Kept for its place in the window; it runs nothing.
    m_LaterTimer = new QTimer(this);
    m_LaterTimer->setObjectName(QStringLiteral("LaterTimer"));
    m_LaterTimer->setInterval(kRunDelayMs);

    // Direction starts at All (index 2), matching the Filter default. CurrentFilter falls back to
    // 2 when no segment is selected.
    m_DirectionSegmentedButton =
        new SegmentedButton({AppLocalization::kIn(QString()), AppLocalization::kOut(QString()), AppLocalization::kAll(QString())}, host);
    m_DirectionSegmentedButton->setObjectName(QStringLiteral("DirectionSegmentedButton"));
    m_DirectionSegmentedButton->SetSelectedSegmentIndex(2);

    m_Label3 = new QLabel(AppLocalization::kDIRECTION(), host);
    m_Label3->setObjectName(QStringLiteral("Label3"));

    auto check = [host](const QString& caption, const char* name) {
        auto* c = new QCheckBox(caption, host);
        c->setObjectName(QLatin1String(name));
        // Every check starts checked, as Filter's topics and withVat do.
        c->setChecked(true);
        return c;
    };
    m_ActualCheckBox = check(AppLocalization::kActualLabel(), "ActualCheckBox");
    m_OrderCheckBox = check(AppLocalization::kOrderLabel(), "OrderCheckBox");
    m_ProspectCheckBox = check(AppLocalization::kProspectLabel(), "ProspectCheckBox");
    m_BudgetCheckBox = check(AppLocalization::kBudgetLabel(), "BudgetCheckBox");
    m_WithVATCheckBox = check(AppLocalization::kWithVat(), "WithVATCheckBox");

    // The first callback names a row from the "smartqueries" setting each time it is called, so
    // the list follows the stored array after every change. The second callback writes an edited
    // name back through SmartQueryListBox_CellAction.
    m_smartQueryModel = new SmartQueryListModel(
        [](int row) -> QString {
            const Json::array& queries = SmartQueries();
            // A row past the end, or an entry that is not an object, shows an empty name instead
            // of failing.
            if (row < 0 || size_t(row) >= queries.size() || !queries[size_t(row)].is_object())
                return QString();
            const Json::value* name = Json::Find(queries[size_t(row)].get_object(), "name");
            return name ? Json::ValueText(*name) : QString();
        },
        [this](int row, const QString& text) { SmartQueryListBox_CellAction(row, 0, text); }, this);
    m_SmartQueryListBox = new QListView(host);
    m_SmartQueryListBox->setObjectName(QStringLiteral("SmartQueryListBox"));
    m_SmartQueryListBox->setModel(m_smartQueryModel);
    m_SmartQueryListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    // Names are edited in place with a double click or the edit key. SmartQueryListBoxPopulate
    // only gives the model a row count.
    m_SmartQueryListBox->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_SmartQueryListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_Label4 = new QLabel(AppLocalization::kSmartquery(QString()), host);
    m_Label4->setObjectName(QStringLiteral("Label4"));
    m_SmartQueryRemoveButton = MakeSmallButton(QStringLiteral("-"), host);
    m_SmartQueryRemoveButton->setObjectName(QStringLiteral("SmartQueryRemoveButton"));
    m_SmartQueryAddButton = MakeSmallButton(QStringLiteral("+"), host);
    m_SmartQueryAddButton->setObjectName(QStringLiteral("SmartQueryAddButton"));
    m_SmartQueryUpdateButton = MakeSmallButton(QStringLiteral("U"), host);
    m_SmartQueryUpdateButton->setObjectName(QStringLiteral("SmartQueryUpdateButton"));

    m_searchTimer = new QTimer(this);
    // Single-shot: each start() restarts the wait, so a burst of changes ends in one Run, and
    // nothing repeats afterwards.
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kRunDelayMs);
}

void AnalyticsWindow::ConnectHandlers()
{
    // Attached after every control holds its initial value: building the
    // window schedules no run.
    connect(m_searchTimer, &QTimer::timeout, this, &AnalyticsWindow::Run);
    // Most controls only restart the timer through SearchTimerStart. That call also marks the
    // coming run as not typed, so it will tell a refused bound's fault.
    auto deferred = [this] { SearchTimerStart(); };
    connect(m_StagedRadioGroup, &RadioGroup::SelectionChanged, this, deferred);
    connect(m_ReferenceDateRadioGroup, &RadioGroup::SelectionChanged, this, deferred);
    connect(m_CategorizeBySegmentedButton, &SegmentedButton::Pressed, this, deferred);
    connect(m_DirectionSegmentedButton, &SegmentedButton::Pressed, this, deferred);
    // A text the user changed in the field (typed, pasted, undone; not
    // written by a button or a saved query) starts a run that tells no
    // fault: the user is not done. Whether the window is the active one
    // then does not matter: the keys may reach it while another window is.
    for (QLineEdit* f : {m_DayFromSearchTextField, m_MonthFromSearchTextField, m_YearFromSearchTextField,
                         m_DayToSearchTextField, m_MonthToSearchTextField, m_YearToSearchTextField}) {
        // textEdited fires only for the user's own edits, and it fires before textChanged. It
        // marks the field so the textChanged handler can tell typing apart from setText calls made
        // by a button, a saved query or a rewritten year.
        connect(f, &QLineEdit::textEdited, this, [this, f] { m_editedField = f; });
        connect(f, &QLineEdit::textChanged, this, [this, f] {
            SearchTimerStart();
            // This must come after SearchTimerStart, which clears the flag. std::exchange also
            // clears m_editedField, so a later setText on the same field is not taken for typing.
            // Example: the user types "1" in the month field, the flag becomes true, and the run
            // stays quiet.
            m_runFromTyping = std::exchange(m_editedField, nullptr) == f;
            // Faults of this bound that no longer stand are forgotten, so typing the same bad text
            // again tells its fault again.
            RangeFaultsForgetGone(IsFromField(f));
        });
    }
    for (QCheckBox* c : {m_ActualCheckBox, m_OrderCheckBox, m_ProspectCheckBox, m_BudgetCheckBox, m_WithVATCheckBox})
        connect(c, &QCheckBox::toggled, this, deferred);

    for (QLineEdit* f : {m_DayFromSearchTextField, m_MonthFromSearchTextField, m_YearFromSearchTextField,
                         m_DayToSearchTextField, m_MonthToSearchTextField, m_YearToSearchTextField}) {
        // Return tells the bound's first untold fault of any part. The event filter watches the
        // same fields for the loss of focus.
        connect(f, &QLineEdit::returnPressed, this, [this, f] { DateRangeField_ReturnPressed(f); });
        f->installEventFilter(this);
    }
    connect(m_SubCategorizeBySegmentedButton, &SegmentedButton::Pressed, this, [this] {
        // A click away from the typing: a bound that kept the run from
        // starting is told now (by the run pending, or here).
        m_runFromTyping = false;
        // m_refusedBound is 1 for From and 2 for To, as left by the last Run or step. A pending
        // run will tell the fault itself, so it is told here only when no run waits.
        if (m_refusedBound != 0 && !RunPending()) {
            RunRefused(m_refusedBound == 1, false);
            return; // no rows to group
        }
        RunSub();
    });
    // A change of the category selection rebuilds the whole sub list. A change of the sub
    // selection only updates its total.
    connect(m_CategoryListBox->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AnalyticsWindow::CategoryListBox_SelectionChanged);
    connect(m_SubCategoryListBox->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AnalyticsWindow::SubCategoryListBox_SelectionChanged);

    connect(m_YearFromButton, &QPushButton::clicked, this, &AnalyticsWindow::YearFromButton_Pressed);
    connect(m_MonthFromButton, &QPushButton::clicked, this, &AnalyticsWindow::MonthFromButton_Pressed);
    connect(m_DayFromButton, &QPushButton::clicked, this, &AnalyticsWindow::DayFromButton_Pressed);
    connect(m_DateNextFromButton, &QPushButton::clicked, this, &AnalyticsWindow::DateNextFromButton_Pressed);
    connect(m_DatePrevFromButton, &QPushButton::clicked, this, &AnalyticsWindow::DatePrevFromButton_Pressed);
    connect(m_YearToButton, &QPushButton::clicked, this, &AnalyticsWindow::YearToButton_Pressed);
    connect(m_MonthToButton, &QPushButton::clicked, this, &AnalyticsWindow::MonthToButton_Pressed);
    connect(m_DayToButton, &QPushButton::clicked, this, &AnalyticsWindow::DayToButton_Pressed);
    connect(m_DateNextToButton, &QPushButton::clicked, this, &AnalyticsWindow::DateNextToButton_Pressed);
    connect(m_DatePrevToButton, &QPushButton::clicked, this, &AnalyticsWindow::DatePrevToButton_Pressed);

    // Selecting a saved query applies it at once. The +, U and - buttons act on the selected row.
    connect(m_SmartQueryListBox->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AnalyticsWindow::SmartQueryRun);
    connect(m_SmartQueryAddButton, &QPushButton::clicked, this, &AnalyticsWindow::SmartQueryAdd);
    connect(m_SmartQueryUpdateButton, &QPushButton::clicked, this, &AnalyticsWindow::SmartQueryUpdate);
    connect(m_SmartQueryRemoveButton, &QPushButton::clicked, this, &AnalyticsWindow::SmartQueryRemove);
}

// ---------------------------------------------------------------- the run

Analytics::Filter AnalyticsWindow::CurrentFilter() const
{
    // Each control is read as it stands. The texts are passed untrimmed, and Analytics::Run reads
    // them through RangeFieldValue.
    Analytics::Filter f;
    f.topics[0] = m_ActualCheckBox->isChecked();
    f.topics[1] = m_OrderCheckBox->isChecked();
    f.topics[2] = m_ProspectCheckBox->isChecked();
    f.topics[3] = m_BudgetCheckBox->isChecked();
    f.withVat = m_WithVATCheckBox->isChecked();
    f.direction = m_DirectionSegmentedButton->SelectedSegmentIndex();
    // With no direction segment selected (-1), the run keeps rows of both directions.
    if (f.direction < 0)
        f.direction = 2;
    f.staged = m_StagedRadioGroup->SelectedIndex();
    f.referenceDate = m_ReferenceDateRadioGroup->SelectedIndex();
    f.yearFrom = m_YearFromSearchTextField->text();
    f.monthFrom = m_MonthFromSearchTextField->text();
    f.dayFrom = m_DayFromSearchTextField->text();
    f.yearTo = m_YearToSearchTextField->text();
    f.monthTo = m_MonthToSearchTextField->text();
    f.dayTo = m_DayToSearchTextField->text();
    return f;
}

void AnalyticsWindow::SearchTimerStart()
{
    // Every start from here tells faults. The textChanged handler sets the flag again after this
    // call when the change was typed.
    m_runFromTyping = false;
    m_searchTimer->start(kRunDelayMs);
}

// True while a run waits for its timer. The sub-categorize handler uses it to leave telling a
// fault to that run.
bool AnalyticsWindow::RunPending() const { return m_searchTimer->isActive(); }

void AnalyticsWindow::Run()
{
    // The flag is taken and cleared first, so any later run started another way tells its faults.
    const bool typing = m_runFromTyping;
    m_runFromTyping = false;
    Analytics::Result result = Analytics::Run(DataLayer::Persistence(), CurrentFilter());
    // Kept for the sub-categorize handler, which tells this bound's fault on a click when no run
    // is pending.
    m_refusedBound = result.refusedBound;
    if (result.refusedBound != 0) {
        RunRefused(result.refusedBound == 1, typing);
        return;
    }
    if (!result.ok) {
        RunFailed(result.error);
        return;
    }
    // Clearing the last error after a success lets the same error be shown again if a later run
    // fails with it.
    m_lastRunError.clear();
    // With no segment selected, the rows are grouped by topic (segment 0).
    const int category = std::max(0, m_CategorizeBySegmentedButton->SelectedSegmentIndex());
    // Each entry of the map holds positions into result.rows. This is why the map and the rows are
    // stored together, and replaced together below.
    Quillmont::CategoryMap map = Quillmont::Categorize(DataLayer::Persistence(), result.rows, category,
                                                       m_WithVATCheckBox->isChecked(),
                                                       m_ReferenceDateRadioGroup->SelectedIndex());
    // The run's total over all kept rows. RunSub replaces it only when two or more categories are
    // selected.
    m_CategoryTotalLabel->setText(NumberText::FormatAmount(result.total));

    // The sub-category list refers to the rows of the run it was made
    // from: empty it before those rows go.
    m_subCategoryModel->SetLines({});
    m_subCategoryMap = Quillmont::CategoryMap();
    m_rows = std::move(result.rows);
    m_categoryMap = std::move(map);
    ListBoxPopulate(m_categoryModel, m_categoryMap, category);
    // The refill leaves no category selected: the sub-categories follow.
    RunSub();
}

// A run that stopped has no results: what the lists showed belongs to the
// filters before. Both lists and totals are emptied, and the user is told
// why, once for each failure in a row of failed runs (every filter change
// runs again, and would ask again).
void AnalyticsWindow::RunFailed(const QString& error)
{
    LogProblem(error);
    ResultsClear();
    // Example: a run fails with error E and the box is shown. The next filter change fails with E
    // again and is only logged. After a successful run, E would be shown again.
    const bool told = m_lastRunError == error;
    m_lastRunError = error;
    if (!told)
        Dialogs::MessageBox(error);
}

void AnalyticsWindow::ResultsClear()
{
    // The sub list goes first, then the category list, then the rows, for the same reason as in
    // Run: the lists point into m_rows.
    m_subCategoryModel->SetLines({});
    m_subCategoryMap = Quillmont::CategoryMap();
    m_categoryModel->SetLines({});
    m_categoryMap = Quillmont::CategoryMap();
    m_rows = Json::array();
    m_CategoryTotalLabel->clear();
    m_SubCategoryTotalLabel->clear();
}

// Whatever started it (a check box, a radio button or a segment that takes
// no focus, a saved query, the typing), a run never reads a bound it
// cannot: what the lists showed belongs to other bounds and goes. The
// user's own typing is not interrupted; any other start uses the bound as
// it stands and tells a fault not told yet, once, as leaving a field does.
void AnalyticsWindow::RunRefused(bool from, bool typing)
{
    ResultsClear();
    // Every part is admitted, so the first fault of the bound not told yet is shown. Runs started
    // by typing only clear the results.
    if (!typing)
        RangeFaultTell(from, [](Analytics::RangePart) { return true; });
}

// ---------------------------------------------------------------- category lists

void AnalyticsWindow::ListBoxPopulate(CategoryListModel* list, const Quillmont::CategoryMap& map, int index)
{
    // One line per map entry, in map order. line.entry keeps the entry's index, so a selected line
    // leads back to its rows however the view sorts.
    std::vector<CategoryListModel::Line> lines;
    lines.reserve(map.entries.size());
    for (size_t i = 0; i < map.entries.size(); ++i) {
        const Quillmont::CategoryEntry& e = map.entries[i];
        CategoryListModel::Line line;
        // A topic key is shown by its label. An index outside 0 to 7 is also treated as topic; the
        // other groupings show the key as it is.
        line.name = index == Quillmont::kCategoryTopic || index < 0 || index > 7 ? Analytics::TopicLabel(e.Key())
                                                                                 : e.Key();
        line.amount = e.amount;
        line.entry = int(i);
        lines.push_back(std::move(line));
    }
    list->SetLines(std::move(lines));
}

double AnalyticsWindow::SumOfEntries(const Quillmont::CategoryMap& map, CategoryListModel* model, QTableView* view,
                                     int* count) const
{
    // Sums "total" with VAT and "amount" without, the same key the run used. A row lacking the key
    // adds 0.
    const bool withVat = m_WithVATCheckBox->isChecked();
    const char* key = withVat ? "total" : "amount";
    double sum = 0;
    int n = 0;
    QModelIndexList selected = view->selectionModel()->selectedRows();
    // Rows are summed in view order, not click order, so the same selection always adds up in the
    // same order.
    std::sort(selected.begin(), selected.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& idx : selected) {
        // Lines past the model's end, or entries outside the map, are skipped and not counted.
        if (idx.row() >= model->Count())
            continue;
        const int entry = model->LineAt(idx.row()).entry;
        if (entry < 0 || size_t(entry) >= map.entries.size())
            continue;
        ++n;
        for (size_t pos : map.entries[size_t(entry)].rows)
            if (pos < m_rows.size() && m_rows[pos].is_object())
                sum += Json::ReadDouble(m_rows[pos].get_object(), key, 0);
    }
    // count holds the selected lines that name a valid entry. The caller writes the total only for
    // two or more.
    if (count)
        *count = n;
    return sum;
}

void AnalyticsWindow::RunSub()
{
    const bool withVat = m_WithVATCheckBox->isChecked();
    const char* key = withVat ? "total" : "amount";
    std::vector<size_t> positions;
    double sum = 0;
    int count = 0;
    QModelIndexList selected = m_CategoryListBox->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& idx : selected) {
        if (idx.row() >= m_categoryModel->Count())
            continue;
        const int entry = m_categoryModel->LineAt(idx.row()).entry;
        if (entry < 0 || size_t(entry) >= m_categoryMap.entries.size())
            continue;
        ++count;
        // A position past the end of m_rows is dropped. A non-object row is still passed to
        // Categorize, but it adds nothing to the sum.
        for (size_t pos : m_categoryMap.entries[size_t(entry)].rows) {
            if (pos >= m_rows.size())
                continue;
            positions.push_back(pos);
            if (m_rows[pos].is_object())
                sum += Json::ReadDouble(m_rows[pos].get_object(), key, 0);
        }
    }
    const int sub = std::max(0, m_SubCategorizeBySegmentedButton->SelectedSegmentIndex());
    m_subCategoryMap = Quillmont::Categorize(DataLayer::Persistence(), m_rows, positions, sub, withVat,
                                             m_ReferenceDateRadioGroup->SelectedIndex());
    ListBoxPopulate(m_subCategoryModel, m_subCategoryMap, sub);
    // Example: select categories worth 100 and 50 and both totals show 150. Select only the 100
    // one and the sub total shows 100, while the category label keeps whatever it showed before.
    if (count > 1)
        m_CategoryTotalLabel->setText(NumberText::FormatAmount(sum));
    m_SubCategoryTotalLabel->setText(NumberText::FormatAmount(sum));
}

void AnalyticsWindow::CategoryListBox_SelectionChanged() { RunSub(); }

void AnalyticsWindow::SubCategoryListBox_SelectionChanged()
{
    int count = 0;
    const double sum = SumOfEntries(m_subCategoryMap, m_subCategoryModel, m_SubCategoryListBox, &count);
    // With one line or none selected, the sub total keeps the sum RunSub wrote for the whole sub
    // list.
    if (count > 1)
        m_SubCategoryTotalLabel->setText(NumberText::FormatAmount(sum));
}

// ---------------------------------------------------------------- date range

void AnalyticsWindow::DateCurrent(QLineEdit* day, QLineEdit* month, QLineEdit* year, int parts)
{
    // parts is 1 for year only (month and day emptied), 2 for year and month, and 3 for the full
    // date. The texts carry no leading zeros, so the fifth of the month is written as "5".
    const QDate today = QDate::currentDate();
    // Written with setText, so each field's textChanged restarts the timer without the typing
    // mark. The one run that follows tells any fault.
    day->setText(parts >= 3 ? QString::number(today.day()) : QString());
    month->setText(parts >= 2 ? QString::number(today.month()) : QString());
    year->setText(QString::number(today.year()));
}

void AnalyticsWindow::DateStepFields(QLineEdit* day, QLineEdit* month, QLineEdit* year, bool forward)
{
    // A bound the program cannot read is not stepped from (it would be read
    // as the year 0 or the month 1): as for every other control, its fault
    // is told, once, and no figure is shown.
    const bool from = year == m_YearFromSearchTextField;
    if (!RangeBoundFaults(from).empty()) {
        // Recorded as refused, so a click on sub-categorize tells the fault too, just as it does
        // after a refused Run.
        m_refusedBound = from ? 1 : 2;
        RunRefused(from, false);
        return;
    }
    // DateStep decides what changes. The writes go in the order day, month, year, and each
    // restarts the timer, so one run follows.
    const Analytics::DateStepResult r = Analytics::DateStep({day->text(), month->text(), year->text()}, forward);
    if (r.writeDay)
        day->setText(r.texts.day);
    if (r.writeMonth)
        month->setText(r.texts.month);
    if (r.writeYear)
        year->setText(r.texts.year);
}

std::vector<Analytics::RangeFault> AnalyticsWindow::RangeBoundFaults(bool from, Analytics::DateTexts* texts,
                                                                     bool writeYear)
{
    QLineEdit* day = from ? m_DayFromSearchTextField : m_DayToSearchTextField;
    QLineEdit* month = from ? m_MonthFromSearchTextField : m_MonthToSearchTextField;
    QLineEdit* year = from ? m_YearFromSearchTextField : m_YearToSearchTextField;
    Analytics::DateTexts bound{day->text(), month->text(), year->text()};
    // The header's check may rewrite a one- or two-digit year into the nearest century, inside
    // bound. The field is touched only when writeYear asks for it.
    std::vector<Analytics::RangeFault> faults = Analytics::RangeBoundFaults(bound);
    if (writeYear && bound.year != year->text()) {
        // The user's year as it is read: still the user's typing, whose run
        // tells nothing.
        m_editedField = year;
        // m_editedField is set before setText, so the textChanged handler counts this as typing.
        // The run it starts then tells nothing.
        year->setText(bound.year);
    }
    if (texts)
        *texts = std::move(bound);
    return faults;
}

bool AnalyticsWindow::IsFromField(const QObject* field) const
{
    // True only for the three From fields. Any other object, including the To fields, reads as the
    // To bound.
    return field == m_DayFromSearchTextField || field == m_MonthFromSearchTextField
           || field == m_YearFromSearchTextField;
}

bool AnalyticsWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only the loss of focus is handled. Every event, this one included, still reaches the base
    // class filter.
    if (event->type() == QEvent::FocusOut) {
        auto* field = qobject_cast<QLineEdit*>(watched);
        const bool range = field
                           && (IsFromField(field) || field == m_DayToSearchTextField
                               || field == m_MonthToSearchTextField || field == m_YearToSearchTextField);
        // m_telling also keeps the focus loss caused by one of this window's own fault messages
        // from counting as leaving the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Another window in front (a message box among them), a popup (the
        // field's own menu) or the menu bar take the focus for a while: the
        // field is not left for that.
        if (range && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
            && reason != Qt::MenuBarFocusReason && !m_telling)
            DateRangeField_Left(field, QApplication::focusWidget());
    }
    return DesktopExtendedWindow::eventFilter(watched, event);
}

void AnalyticsWindow::DateRangeField_Left(QLineEdit* field, const QWidget* now)
{
    // The field counts as left only when the focus went to another widget of this window. Focus
    // going nowhere, back to the field, or to another window is ignored.
    if (!now || now == field || now->window() != this)
        return;
    const bool from = IsFromField(field);
    // The year is rewritten first, so the faults and keys below read the text the field now shows.
    RangeBoundFaults(from, nullptr, true);
    const Analytics::RangePart own = field == m_YearFromSearchTextField || field == m_YearToSearchTextField
                                         ? Analytics::RangePart::Year
                                     : field == m_MonthFromSearchTextField || field == m_MonthToSearchTextField
                                         ? Analytics::RangePart::Month
                                         : Analytics::RangePart::Day;
    const QWidget* fields[3] = {from ? m_DayFromSearchTextField : m_DayToSearchTextField,
                                from ? m_MonthFromSearchTextField : m_MonthToSearchTextField,
                                from ? m_YearFromSearchTextField : m_YearToSearchTextField};
    // True when the focus went outside this bound's three fields, not just from month to day.
    const bool boundLeft = std::find(std::begin(fields), std::end(fields), now) == std::end(fields);
    // Tells the fault of the left field's own part, plus the day-of-month fault once the whole
    // bound is left. For example, moving from the month field to the day field tells a month
    // fault, but holds the day-of-month fault back until the user leaves the bound.
    RangeFaultTell(from, [own, boundLeft](Analytics::RangePart part) {
        return part == own || (boundLeft && part == Analytics::RangePart::DayOfMonth);
    });
}

void AnalyticsWindow::DateRangeField_ReturnPressed(QLineEdit* field)
{
    const bool from = IsFromField(field);
    // Return rewrites the year and then admits every part. At most one message follows, the first
    // untold fault.
    RangeBoundFaults(from, nullptr, true);
    RangeFaultTell(from, [](Analytics::RangePart) { return true; });
}

QString AnalyticsWindow::RangeFaultKey(bool from, const Analytics::RangeFault& fault, const Analytics::DateTexts& texts)
{
    // The key holds the bound, the part's number (Year 0, Month 1, Day 2, DayOfMonth 3) and the
    // text the fault is about, joined by newlines. A month of "13" in From gives "From", "1",
    // "13". The same text is told once, and a new bad text is told again.
    QString about;
    switch (fault.part) {
    case Analytics::RangePart::Year: about = texts.year; break;
    case Analytics::RangePart::Month: about = texts.month; break;
    case Analytics::RangePart::Day: about = texts.day; break;
    // A day-of-month fault depends on all three fields, so all three texts are in its key.
    case Analytics::RangePart::DayOfMonth: about = texts.year + '\n' + texts.month + '\n' + texts.day; break;
    }
    return QLatin1String(from ? "From" : "To") + '\n' + QString::number(int(fault.part)) + '\n' + about;
}

void AnalyticsWindow::RangeFaultsForgetGone(bool from)
{
    Analytics::DateTexts texts;
    QSet<QString> standing;
    // Called on every text change of a bound's fields. It keeps only the keys of faults that still
    // stand with the current texts.
    for (const Analytics::RangeFault& fault : RangeBoundFaults(from, &texts))
        standing.insert(RangeFaultKey(from, fault, texts));
    // The "From\n" or "To\n" prefix keeps the other bound's told faults untouched.
    const QString bound = QLatin1String(from ? "From" : "To") + '\n';
    m_toldFaults.removeIf([&](const QString& key) { return key.startsWith(bound) && !standing.contains(key); });
}

void AnalyticsWindow::RangeFaultTell(bool from, const std::function<bool(Analytics::RangePart)>& admit)
{
    Analytics::DateTexts texts;
    // Faults come in the order year, month, day, then day of month. The first one that is admitted
    // and not told yet is recorded and shown, and then the walk ends: one message per call.
    for (const Analytics::RangeFault& fault : RangeBoundFaults(from, &texts)) {
        if (!admit(fault.part))
            continue;
        const QString key = RangeFaultKey(from, fault, texts);
        if (m_toldFaults.contains(key))
            continue;
        // Recorded before showing, so a second call made while this message waits does not queue
        // the same fault again.
        m_toldFaults.insert(key);
        RangeFaultShow(from, key);
        return;
    }
}

void AnalyticsWindow::RangeFaultShow(bool from, const QString& key)
{
    // The field is often left by a click elsewhere ("+", a check box): the
    // message waits until that click is done, since a box opened while the
    // button is down would take its release and the click would do nothing.
    // One message up already: this one follows it.
    QTimer::singleShot(0, this, [this, from, key] {
        // Looks again every 20 ms while a mouse button is held or another message is open, so the
        // messages come one after another.
        if (QGuiApplication::mouseButtons() != Qt::NoButton || m_telling) {
            QTimer::singleShot(kClickWaitMs, this, [this, from, key] { RangeFaultShow(from, key); });
            return;
        }
        // Told only while the fault stands: "Y" or ">>" may have mended the
        // bound meanwhile, or the user typed over it.
        Analytics::DateTexts texts;
        // The faults are read again. If the key is no longer among them, nothing is shown, and the
        // key stays told until RangeFaultsForgetGone drops it.
        for (const Analytics::RangeFault& fault : RangeBoundFaults(from, &texts)) {
            if (RangeFaultKey(from, fault, texts) != key)
                continue;
            // Raised around the box, so focus changes during it do not count as leaving a field,
            // and other messages wait their turn.
            m_telling = true;
            Dialogs::MessageBox(fault.message);
            m_telling = false;
            // The window in front again, the focus where the user put it:
            // the window system may leave no window active after the box.
            if (isVisible() && !isActiveWindow()) {
                raise();
                activateWindow();
            }
            return;
        }
    });
}

// The Y, M and D buttons fill their bound with today: year only, year and month, or the full date.
void AnalyticsWindow::YearFromButton_Pressed()
{
    DateCurrent(m_DayFromSearchTextField, m_MonthFromSearchTextField, m_YearFromSearchTextField, 1);
}
void AnalyticsWindow::MonthFromButton_Pressed()
{
    DateCurrent(m_DayFromSearchTextField, m_MonthFromSearchTextField, m_YearFromSearchTextField, 2);
}
void AnalyticsWindow::DayFromButton_Pressed()
{
    DateCurrent(m_DayFromSearchTextField, m_MonthFromSearchTextField, m_YearFromSearchTextField, 3);
}
// ">>" and "<<" step their bound through DateStepFields. A bound with faults is reported instead
// of stepped.
void AnalyticsWindow::DateNextFromButton_Pressed()
{
    DateStepFields(m_DayFromSearchTextField, m_MonthFromSearchTextField, m_YearFromSearchTextField, true);
}
void AnalyticsWindow::DatePrevFromButton_Pressed()
{
    DateStepFields(m_DayFromSearchTextField, m_MonthFromSearchTextField, m_YearFromSearchTextField, false);
}
void AnalyticsWindow::YearToButton_Pressed()
{
    DateCurrent(m_DayToSearchTextField, m_MonthToSearchTextField, m_YearToSearchTextField, 1);
}
void AnalyticsWindow::MonthToButton_Pressed()
{
    DateCurrent(m_DayToSearchTextField, m_MonthToSearchTextField, m_YearToSearchTextField, 2);
}
void AnalyticsWindow::DayToButton_Pressed()
{
    DateCurrent(m_DayToSearchTextField, m_MonthToSearchTextField, m_YearToSearchTextField, 3);
}
void AnalyticsWindow::DateNextToButton_Pressed()
{
    DateStepFields(m_DayToSearchTextField, m_MonthToSearchTextField, m_YearToSearchTextField, true);
}
void AnalyticsWindow::DatePrevToButton_Pressed()
{
    DateStepFields(m_DayToSearchTextField, m_MonthToSearchTextField, m_YearToSearchTextField, false);
}

// ---------------------------------------------------------------- saved queries

Json::array& AnalyticsWindow::SmartQueries()
{
    // A value of another kind under the key is replaced by an empty list.
    return SettingsManagement::SettingGet("smartqueries", Json::array()).as_array();
}

void AnalyticsWindow::Opening()
{
    SmartQueries(); // an empty list is stored in memory when the key is missing
    // The list gets its row count from the setting that the call above just made sure exists.
    SmartQueryListBoxPopulate();
}

void AnalyticsWindow::SmartQueryListBoxPopulate() { m_smartQueryModel->Refill(int(SmartQueries().size())); }

int AnalyticsWindow::SmartQuerySelectedRow() const
{
    // The highest selected row, or -1 when none is selected. Single selection leaves at most one
    // row.
    const QModelIndexList rows = m_SmartQueryListBox->selectionModel()->selectedRows();
    int last = -1;
    for (const QModelIndex& i : rows)
        last = std::max(last, i.row());
    return last;
}

void AnalyticsWindow::SmartQueryUpdateValues(Json::object& q) const
{
    // Writes every key SmartQueryRun requires: five Booleans, the six range texts as typed, and
    // four indexes stored as 64-bit integers.
    q["actual"] = m_ActualCheckBox->isChecked();
    q["order"] = m_OrderCheckBox->isChecked();
    q["prospect"] = m_ProspectCheckBox->isChecked();
    q["budget"] = m_BudgetCheckBox->isChecked();
    q["withvat"] = m_WithVATCheckBox->isChecked();
    q["direction"] = int64_t(m_DirectionSegmentedButton->SelectedSegmentIndex());
    q["yearfrom"] = Json::FromQString(m_YearFromSearchTextField->text());
    q["monthfrom"] = Json::FromQString(m_MonthFromSearchTextField->text());
    q["dayfrom"] = Json::FromQString(m_DayFromSearchTextField->text());
    q["yearto"] = Json::FromQString(m_YearToSearchTextField->text());
    q["monthto"] = Json::FromQString(m_MonthToSearchTextField->text());
    q["dayto"] = Json::FromQString(m_DayToSearchTextField->text());
    q["referencedate"] = int64_t(m_ReferenceDateRadioGroup->SelectedIndex());
    q["staged"] = int64_t(m_StagedRadioGroup->SelectedIndex());
    q["category"] = int64_t(m_CategorizeBySegmentedButton->SelectedSegmentIndex());
    q["subcategory"] = int64_t(m_SubCategorizeBySegmentedButton->SelectedSegmentIndex());
}

void AnalyticsWindow::SmartQueryAdd()
{
    Json::object q;
    // The name counts the queries already saved: with three saved, the new one is "SmartQuery 3".
    // Names can repeat after a removal, while _id tells the queries apart.
    q["name"] = Json::FromQString(QStringLiteral("SmartQuery ") + QString::number(SmartQueries().size()));
    q["_id"] = Json::FromQString(DataLayer::IdGenerate());
    SmartQueryUpdateValues(q);
    SmartQueries().emplace_back(std::move(q));
    // The whole array is stored again after the append. The list is refilled, but the new row is
    // not selected.
    SettingsManagement::SettingPut("smartqueries", Json::value(SmartQueries()));
    SmartQueryListBoxPopulate();
}

void AnalyticsWindow::SmartQueryUpdate()
{
    const int row = SmartQuerySelectedRow();
    Json::array& queries = SmartQueries();
    // Overwrites the selected query's filter values but keeps its name and _id. With nothing
    // selected, nothing changes, but the array is stored again anyway.
    if (row >= 0 && size_t(row) < queries.size() && queries[size_t(row)].is_object())
        SmartQueryUpdateValues(queries[size_t(row)].as_object());
    SettingsManagement::SettingPut("smartqueries", Json::value(SmartQueries()));
}

void AnalyticsWindow::SmartQueryListBox_CellAction(int row, int, const QString& text)
{
    Json::array& queries = SmartQueries();
    if (row < 0 || size_t(row) >= queries.size() || !queries[size_t(row)].is_object())
        return;
    // Only the name changes. The query's values stay as they were saved.
    queries[size_t(row)].as_object()["name"] = Json::FromQString(text);
    SettingsManagement::SettingPut("smartqueries", Json::value(SmartQueries()));
}

void AnalyticsWindow::SmartQueryRemove()
{
    const int row = SmartQuerySelectedRow();
    Json::array& queries = SmartQueries();
    if (row >= 0 && size_t(row) < queries.size()) {
        // A query that is not an object, or has no _id, is removed by its row alone.
        const Json::value* id =
            queries[size_t(row)].is_object() ? Json::Find(queries[size_t(row)].get_object(), "_id") : nullptr;
        if (!id) {
            // A hand-edited query without an id: remove just that one.
            queries.erase(queries.begin() + row);
        } else {
            const QString wanted = Json::ValueText(*id);
            // The walk runs from the end, so an erase never shifts an index still to be visited.
            // Every query whose _id text equals the selected one goes: with the same id at rows 1
            // and 4, selecting row 1 removes both.
            for (size_t i = queries.size(); i-- > 0;) {
                const Json::value* other =
                    queries[i].is_object() ? Json::Find(queries[i].get_object(), "_id") : nullptr;
                if (other && Json::ValueText(*other) == wanted)
                    queries.erase(queries.begin() + std::ptrdiff_t(i));
            }
        }
    }
    SettingsManagement::SettingPut("smartqueries", Json::value(SmartQueries()));
    SmartQueryListBoxPopulate();
}

void AnalyticsWindow::SmartQueryRun()
{
    // Applies the selected query to the controls in a fixed order, then runs at once.
    const int row = SmartQuerySelectedRow();
    if (row < 0)
        return;
    const Json::array& queries = SmartQueries();
    if (size_t(row) >= queries.size() || !queries[size_t(row)].is_object())
        return;
    // A copy: the controls' handlers may reach the settings meanwhile.
    const Json::object q = queries[size_t(row)].get_object();

    // Logs the absent key and stops. The controls already written keep their new values.
    auto missing = [](const char* key) {
        LogProblem(QStringLiteral("saved query lacks \"%1\"").arg(QLatin1String(key)));
    };
    struct CheckKey {
        const char* key;
        QCheckBox* box;
    };
    for (const CheckKey& c : {CheckKey{"actual", m_ActualCheckBox}, CheckKey{"order", m_OrderCheckBox},
                              CheckKey{"prospect", m_ProspectCheckBox}, CheckKey{"budget", m_BudgetCheckBox},
                              CheckKey{"withvat", m_WithVATCheckBox}}) {
        // Starts from the current state, so a value of the wrong kind leaves the check as it is.
        bool v = c.box->isChecked();
        if (!QueryBool(q, c.key, v))
            return missing(c.key);
        c.box->setChecked(v);
    }
    int direction = m_DirectionSegmentedButton->SelectedSegmentIndex();
    if (!QueryInt(q, "direction", direction))
        return missing("direction");
    // A direction outside the segments keeps the current selection.
    if (direction >= 0 && direction < m_DirectionSegmentedButton->SegmentCount())
        m_DirectionSegmentedButton->SetSelectedSegmentIndex(direction);
    struct TextKey {
        const char* key;
        QLineEdit* field;
    };
    for (const TextKey& t :
         {TextKey{"yearfrom", m_YearFromSearchTextField}, TextKey{"monthfrom", m_MonthFromSearchTextField},
          TextKey{"dayfrom", m_DayFromSearchTextField}, TextKey{"yearto", m_YearToSearchTextField},
          TextKey{"monthto", m_MonthToSearchTextField}, TextKey{"dayto", m_DayToSearchTextField}}) {
        QString text;
        if (!QueryText(q, t.key, text))
            return missing(t.key);
        // Written with setText, not typed, so the run counts it as not typed and tells a refused
        // bound's fault.
        t.field->setText(text);
    }
    int index = m_ReferenceDateRadioGroup->SelectedIndex();
    if (!QueryInt(q, "referencedate", index))
        return missing("referencedate");
    // The saved index is passed to the radio group as read, with no range check here, unlike the
    // segmented buttons.
    m_ReferenceDateRadioGroup->SetSelectedIndex(index);
    index = m_StagedRadioGroup->SelectedIndex();
    if (!QueryInt(q, "staged", index))
        return missing("staged");
    m_StagedRadioGroup->SetSelectedIndex(index);
    index = m_CategorizeBySegmentedButton->SelectedSegmentIndex();
    if (!QueryInt(q, "category", index))
        return missing("category");
    if (index >= 0 && index < m_CategorizeBySegmentedButton->SegmentCount())
        m_CategorizeBySegmentedButton->SetSelectedSegmentIndex(index);
    index = m_SubCategorizeBySegmentedButton->SelectedSegmentIndex();
    if (!QueryInt(q, "subcategory", index))
        return missing("subcategory");
    if (index >= 0 && index < m_SubCategorizeBySegmentedButton->SegmentCount())
        m_SubCategorizeBySegmentedButton->SetSelectedSegmentIndex(index);
    // Runs now instead of waiting for the timer. The control changes above have also restarted the
    // run timer.
    Run();
}
