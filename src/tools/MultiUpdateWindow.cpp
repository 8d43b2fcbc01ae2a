/*
 * Builds the multiple-update dialog and turns what was typed into Tools::MultiUpdateValues.
 * Values() reads every field through the helpers below: an empty field gives nullopt, and the
 * first field that does not read fills problem. OkButton_Pressed accepts only when that problem is
 * empty and the main window's grid, if there is one, finds none either. Each showing started by
 * the program runs Event_Activated, which resets the OK flag, names the stage after the topic and
 * empties the text fields. Typing a total rewrites the amount field from the total and the VAT
 * field.
 */
#include "tools/MultiUpdateWindow.h"

#include "data/Dialogs.h"
#include "data/Utils.h"
#include "grid/MainDataViewContainer.h"
#include "mainwindow/OperationsWindow.h"
#include "shell/SegmentedButton.h"
#include "data/AppLocalization.h"
#include "tools/NumberText.h"

#include <QCheckBox>
#include <QShowEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Set by SetTopicIndexProvider. When it is not null, Event_Activated asks it for the topic index
// instead of asking the main window's topic selector; a topic passed to Event_Activated still
// comes first.
int (*g_topicIndexProvider)() = nullptr;

QLabel* MakeLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

QLineEdit* MakeField(QWidget* parent)
{
    auto* f = new QLineEdit(parent);
    f->setAlignment(Qt::AlignLeft);
    return f;
}

// The text of a field with blanks trimmed; nullopt when nothing is left.
std::optional<QString> NonEmpty(const QLineEdit* f)
{
    const QString t = f->text().trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

// A whole number within [lo, hi] from a field, read as every whole-number
// field reads it; an empty field gives nullopt; anything else fills
// problem (once) and gives nullopt.
std::optional<int64_t> Figure(const QLineEdit* f, const QString& caption, int64_t lo, int64_t hi, QString& problem)
{
    const QString text = f->text().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<int64_t> v = Utils::WholeNumberRead(text);
    // Both bounds are inclusive. For example, "13" in the month field under Set reads as 13, which
    // lies outside 1 to 12, so problem gets the month's error and the month stays as it is.
    if (v && *v >= lo && *v <= hi)
        return v;
    // Only the first failure is kept, so the message names the first field that fails, in the
    // order Values() reads them: year, month, day, date, amount, VAT, total.
    if (problem.isEmpty())
        problem = Utils::WholeNumberError(caption, text, lo, hi);
    return std::nullopt;
}

// The year to set from the year field, read as every year is read (one
// typed with one or two digits as in a date); as Figure otherwise.
std::optional<int64_t> YearFigure(const QLineEdit* f, QString& problem)
{
    const QString text = f->text().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // No bounds are passed here: the years accepted are whatever Utils::YearRead accepts.
    if (const std::optional<int> year = Utils::YearRead(text))
        return *year;
    if (problem.isEmpty())
        problem = Utils::YearReadError(text);
    return std::nullopt;
}

// A number from a field as the grid reads it; empty gives nullopt, a text
// that is no number fills problem (once).
std::optional<double> Number(const QLineEdit* f, QString& problem)
{
    const QString text = f->text().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<double> v = Utils::ValFromStringChecked(text);
    if (!v && problem.isEmpty())
        problem = AppLocalization::kNotANumber().arg(text);
    // The result is nullopt when the text does not read, even when an earlier field already set
    // problem.
    return v;
}
} // namespace

MultiUpdateWindow::MultiUpdateWindow()
{
    Layout();
    CreateControls();
}

MultiUpdateWindow::~MultiUpdateWindow() = default;

// Existing() below never creates the dialog; Instance() does.
MultiUpdateWindow* MultiUpdateWindow::Instance() { return SharedToolDialog<MultiUpdateWindow>::Get(); }

MultiUpdateWindow* MultiUpdateWindow::Existing() { return SharedToolDialog<MultiUpdateWindow>::Existing(); }

// Creates the shared dialog first when there is none.
bool MultiUpdateWindow::Ask(QWidget* parent) { return ExecOver(Instance(), parent); }

void MultiUpdateWindow::SetTopicIndexProvider(int (*provider)()) { g_topicIndexProvider = provider; }

void MultiUpdateWindow::Layout()
{
    setWindowTitle(AppLocalization::kMultipleUpdate(QString()));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    resize(502, 300);
    setModal(true);
}

void MultiUpdateWindow::CreateControls()
{
    m_YearTextField = MakeField(this);
    m_YearTextField->setObjectName(QStringLiteral("YearTextField"));
    m_Label2 = MakeLabel(AppLocalization::kYEAR(), this);
    m_MonthTextField = MakeField(this);
    m_MonthTextField->setObjectName(QStringLiteral("MonthTextField"));
    m_Label3 = MakeLabel(AppLocalization::kMONTH(), this);
    m_DayTextField = MakeField(this);
    m_DayTextField->setObjectName(QStringLiteral("DayTextField"));
    m_Label4 = MakeLabel(AppLocalization::kDAY(), this);
    m_Label5 = MakeLabel(AppLocalization::kOperation(), this);
    m_AddSubSetSegmentedButton =
        new SegmentedButton({AppLocalization::kAdd(), AppLocalization::kSub(), AppLocalization::kSet()}, this);
    m_AddSubSetSegmentedButton->setObjectName(QStringLiteral("AddSubSetSegmentedButton"));
    // Add is selected at the start, which agrees with the update-actions box being enabled and
    // checked below; AddSubSetSegmentedButton_Pressed disables that box only under Set.
    m_AddSubSetSegmentedButton->SetSelectedSegmentIndex(0);
    m_AccountTextField = MakeField(this);
    m_AccountTextField->setObjectName(QStringLiteral("AccountTextField"));
    m_Label6 = MakeLabel(AppLocalization::kAccount(), this);
    m_TransactionIdTextField = MakeField(this);
    m_TransactionIdTextField->setObjectName(QStringLiteral("TransactionIdTextField"));
    m_Label7 = MakeLabel(AppLocalization::kTransId(), this);
    m_DateTextField = MakeField(this);
    m_DateTextField->setObjectName(QStringLiteral("DateTextField"));
    m_Label8 = MakeLabel(AppLocalization::kDate(), this);
    m_AmountTextField = MakeField(this);
    m_AmountTextField->setObjectName(QStringLiteral("AmountTextField"));
    m_Label9 = MakeLabel(AppLocalization::kAmount(), this);
    m_VatTextField = MakeField(this);
    m_VatTextField->setObjectName(QStringLiteral("VatTextField"));
    m_VatTextField->setFixedWidth(60);
    m_Label10 = MakeLabel(AppLocalization::kVat(), this);
    m_TotalTextField = MakeField(this);
    m_TotalTextField->setObjectName(QStringLiteral("TotalTextField"));
    m_Label11 = MakeLabel(AppLocalization::kTotal(), this);
    m_StageSegmentedButton =
        new SegmentedButton({AppLocalization::kFalse(QString()), AppLocalization::kTrue(QString()), AppLocalization::kSame(QString())}, this);
    m_StageSegmentedButton->setObjectName(QStringLiteral("StageSegmentedButton"));
    // Index 2 is "keep", the same default as MultiUpdateValues::stage, so the rows' stage stays as
    // it is unless another choice is made.
    m_StageSegmentedButton->SetSelectedSegmentIndex(2);
    m_StageButtonLabel = MakeLabel(AppLocalization::kSTAGED(), this);
    m_StageButtonLabel->setObjectName(QStringLiteral("StageButtonLabel"));
    m_ReferenceTextField = MakeField(this);
    m_ReferenceTextField->setObjectName(QStringLiteral("ReferenceTextField"));
    m_Label12 = MakeLabel(AppLocalization::kReference(), this);
    m_UpdateActionsCheckBox = new QCheckBox(AppLocalization::kUpdateActionsDate(), this);
    m_UpdateActionsCheckBox->setObjectName(QStringLiteral("UpdateActionsCheckBox"));
    // AddSubSetSegmentedButton_Pressed unchecks and disables this box under Set.
    m_UpdateActionsCheckBox->setChecked(true);

    for (QLineEdit* f : {m_YearTextField, m_MonthTextField, m_DayTextField})
        f->setFixedWidth(56);

    // Arrangement: operation and update-actions box, then Year/Month/Day on
    // the right; stage and account; reference and transaction id; date,
    // amount, VAT and total; OK and Cancel.
    auto* grid = new QGridLayout();
    // Puts a caption above its field with 2 pixels between them; each call makes a new layout,
    // which the layout it is added to then holds.
    auto column = [](QLabel* label, QWidget* field) {
        auto* v = new QVBoxLayout();
        v->setSpacing(2);
        v->addWidget(label);
        v->addWidget(field);
        return v;
    };
    auto* top = new QHBoxLayout();
    top->addLayout(column(m_Label5, m_AddSubSetSegmentedButton));
    top->addWidget(m_UpdateActionsCheckBox, 0, Qt::AlignBottom);
    top->addStretch(1);
    top->addLayout(column(m_Label2, m_YearTextField));
    top->addLayout(column(m_Label3, m_MonthTextField));
    top->addLayout(column(m_Label4, m_DayTextField));
    // The top row spans both columns of the grid; rows 1 and 2 hold two caption-and-field pairs
    // side by side.
    grid->addLayout(top, 0, 0, 1, 2);
    grid->addLayout(column(m_StageButtonLabel, m_StageSegmentedButton), 1, 0);
    grid->addLayout(column(m_Label6, m_AccountTextField), 1, 1);
    grid->addLayout(column(m_Label12, m_ReferenceTextField), 2, 0);
    grid->addLayout(column(m_Label7, m_TransactionIdTextField), 2, 1);
    auto* numbers = new QHBoxLayout();
    numbers->addLayout(column(m_Label8, m_DateTextField));
    numbers->addLayout(column(m_Label9, m_AmountTextField));
    numbers->addLayout(column(m_Label10, m_VatTextField));
    numbers->addLayout(column(m_Label11, m_TotalTextField));
    grid->addLayout(numbers, 3, 0, 1, 2);
    auto* all = new QVBoxLayout(this);
    all->addLayout(grid);
    all->addStretch(1);
    all->addLayout(NewButtonRow());

    // The focus chain runs year, month, day, OK, Cancel, account, transaction id, date, amount,
    // VAT, total, reference, update-actions box. The two segmented buttons are not placed in it
    // here.
    setTabOrder(m_YearTextField, m_MonthTextField);
    setTabOrder(m_MonthTextField, m_DayTextField);
    setTabOrder(m_DayTextField, OkButton());
    setTabOrder(OkButton(), CancelButton());
    setTabOrder(CancelButton(), m_AccountTextField);
    setTabOrder(m_AccountTextField, m_TransactionIdTextField);
    setTabOrder(m_TransactionIdTextField, m_DateTextField);
    setTabOrder(m_DateTextField, m_AmountTextField);
    setTabOrder(m_AmountTextField, m_VatTextField);
    setTabOrder(m_VatTextField, m_TotalTextField);
    setTabOrder(m_TotalTextField, m_ReferenceTextField);
    setTabOrder(m_ReferenceTextField, m_UpdateActionsCheckBox);

    connect(m_AddSubSetSegmentedButton, &SegmentedButton::Pressed, this,
            &MultiUpdateWindow::AddSubSetSegmentedButton_Pressed);
    // OK goes through OkButton_Pressed and is not accepted at once, so values that do not read
    // keep the dialog open.
    connect(OkButton(), &QPushButton::clicked, this, &MultiUpdateWindow::OkButton_Pressed);
    // Only the total drives the amount; editing the amount or the VAT does not recompute anything.
    // textChanged also fires when code sets the text, so emptying the total in Event_Activated
    // empties the amount too.
    connect(m_TotalTextField, &QLineEdit::textChanged, this, &MultiUpdateWindow::TotalTextField_TextChanged);
}

Tools::MultiUpdateValues MultiUpdateWindow::Values() const
{
    Tools::MultiUpdateValues v;
    v.operation = m_AddSubSetSegmentedButton->SelectedSegmentIndex();
    // A negative index, with no segment selected, is treated as Add.
    if (v.operation < 0)
        v.operation = 0;
    QString& problem = v.problem;
    // Set takes a year read as a date's year, a month of 1 to 12 and a day of 1 to 31. Add and
    // Subtract take signed figures up to the limits in MultiUpdateValues.h, so under Subtract a
    // typed "-3" is kept as -3.
    if (v.operation == 2) {
        v.years = YearFigure(m_YearTextField, problem);
        v.months = Figure(m_MonthTextField, AppLocalization::kMONTH(), 1, 12, problem);
        v.days = Figure(m_DayTextField, AppLocalization::kDAY(), 1, 31, problem);
    } else {
        v.years = Figure(m_YearTextField, AppLocalization::kYEAR(), -Tools::kMultiUpdateMaxYears,
                         Tools::kMultiUpdateMaxYears, problem);
        v.months = Figure(m_MonthTextField, AppLocalization::kMONTH(), -Tools::kMultiUpdateMaxMonths,
                          Tools::kMultiUpdateMaxMonths, problem);
        v.days = Figure(m_DayTextField, AppLocalization::kDAY(), -Tools::kMultiUpdateMaxDays,
                        Tools::kMultiUpdateMaxDays, problem);
    }
    // A field holding only blanks gives nullopt, so that part of the rows stays as it is. These
    // three fields never set problem.
    v.account = NonEmpty(m_AccountTextField);
    v.reference = NonEmpty(m_ReferenceTextField);
    v.transactionId = NonEmpty(m_TransactionIdTextField);
    // The trimmed text is kept even when it does not read, so that DateUnreadable can tell and the
    // message can quote it.
    v.dateText = m_DateTextField->text().trimmed();
    if (!v.dateText.isEmpty()) {
        if (const std::optional<QDateTime> dt = Utils::DateTimeRead(v.dateText))
            v.date = double(dt->toMSecsSinceEpoch()) / 1000.0;
        // dateText is not empty here, so DateUnreadable is true exactly when DateTimeRead gave
        // nothing.
        if (v.DateUnreadable() && problem.isEmpty())
            problem = Utils::DateReadError(v.dateText);
    }
    v.amount = Number(m_AmountTextField, problem);
    v.vat = Number(m_VatTextField, problem);
    // The value is dropped: the total reached the amount field through TotalTextField_TextChanged,
    // which leaves the amount empty when the total does not read.
    Number(m_TotalTextField, problem); // only fills the amount; told when it does not read
    v.stage = m_StageSegmentedButton->SelectedSegmentIndex();
    // A negative index, with no segment selected, means keep.
    if (v.stage < 0)
        v.stage = 2;
    v.updateActions = m_UpdateActionsCheckBox->isChecked();
    return v;
}

void MultiUpdateWindow::AddSubSetSegmentedButton_Pressed(int index)
{
    // Leaving Set enables the box again but does not check it again, so it stays unchecked until
    // the user checks it.
    const bool enable = index != 2;
    m_UpdateActionsCheckBox->setEnabled(enable);
    if (!enable)
        m_UpdateActionsCheckBox->setChecked(false);
}

void MultiUpdateWindow::OkButton_Pressed()
{
    // What does not read, or a cash date the update would move out of the
    // years it keeps, is told now, with the dialog still open on what was
    // typed.
    const Tools::MultiUpdateValues values = Values();
    QString problem = values.problem;
    // The grid is asked only when the fields read and a main window exists; without one, values
    // that read are accepted on the field check alone.
    if (OperationsWindow* w = OperationsWindow::Existing(); w && problem.isEmpty())
        problem = w->MainDataView()->RowMultiUpdateProblem(values);
    if (!problem.isEmpty()) {
        Dialogs::MessageBox(problem);
        // Returning without accepting keeps the dialog shown with the fields as typed; showEvent
        // does not empty them when the message box closes.
        return;
    }
    // After this, Ask returns true.
    AcceptWithOk();
}

void MultiUpdateWindow::TotalTextField_TextChanged(const QString& text)
{
    if (text.trimmed().isEmpty()) {
        // An empty total empties the amount, even an amount typed by hand.
        m_AmountTextField->setText(QString());
        return;
    }
    // Read as the amount field is read; a total or VAT that does not read
    // (yet) leaves the amount empty, and OK tells which field is wrong.
    const std::optional<double> total = Utils::ValFromStringChecked(text);
    const QString vatText = m_VatTextField->text().trimmed();
    // An empty VAT counts as 0, so the amount equals the total. A VAT that does not read gives
    // nullopt, which makes the amount NaN.
    const std::optional<double> vat = vatText.isEmpty() ? std::optional<double>(0.0)
                                                        : Utils::ValFromStringChecked(vatText);
    // For example, a total of 119 with a VAT of 19 gives 119 / 1.19 = 100. With a VAT of -100 the
    // divisor is 0: 119 gives infinity and 0 gives NaN, and neither is finite.
    const double amount = total && vat ? *total / (1.0 + *vat / 100.0) : NAN;
    // Written without group separators, in the locale's decimal sign, so
    // that it reads back as the same number; nothing when a VAT of -100
    // leaves no amount.
    m_AmountTextField->setText(std::isfinite(amount) ? NumberText::FormatAmountUngrouped(amount) : QString());
}

void MultiUpdateWindow::Event_Activated(std::optional<int> topic)
{
    // The OK flag from an earlier showing is reset first.
    ClearOkButtonPressed();
    // The index is looked for in this order: the explicit topic, the provider, then the main
    // window's selector. If none gives one, it stays -1.
    int topicIndex = -1;
    if (topic)
        topicIndex = *topic;
    else if (g_topicIndexProvider)
        topicIndex = g_topicIndexProvider();
    else if (SegmentedButton* topics = OperationsWindow::Instance()->MainSegmentedButton())
        topicIndex = topics->SelectedSegmentIndex();
    switch (topicIndex) {
    case 0: m_StageButtonLabel->setText(AppLocalization::kPAYED()); break;
    case 1: m_StageButtonLabel->setText(AppLocalization::kSHIPPED()); break;
    case 2: m_StageButtonLabel->setText(AppLocalization::kWON()); break;
    case 3: m_StageButtonLabel->setText(AppLocalization::kREACHED()); break;
    // Any other index leaves the label as it was last set; at the start that is the STAGED caption
    // from CreateControls.
    default: break;
    }
    // Only the text fields are emptied: the operation, the stage and the update-actions box keep
    // the last choice.
    for (QLineEdit* f : {m_AccountTextField, m_AmountTextField, m_DateTextField, m_DayTextField, m_MonthTextField,
                         m_ReferenceTextField, m_TotalTextField, m_VatTextField, m_YearTextField})
        f->setText(QString());
}

void MultiUpdateWindow::showEvent(QShowEvent* e)
{
    // Each showing, not each activation: closing the date warning must not
    // empty what was typed.
    if (!e->spontaneous())
        Event_Activated();
    ToolDialog::showEvent(e);
}
