#include "tools/MultiUpdateWindow.h"

#include "data/Dialogs.h"
#include "data/Utils.h"
#include "mainwindow/OperationsWindow.h"
#include "shell/SegmentedButton.h"
#include "shell/core/AppLocalization.h"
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

std::optional<QString> NonEmpty(const QLineEdit* f)
{
    const QString t = f->text();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

double Seconds(const QDateTime& dt) { return double(dt.toMSecsSinceEpoch()) / 1000.0; }
} // namespace

namespace Tools {

std::optional<double> ParseDateText(const QString& input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QLocale locale;
    // Date and time forms first, then plain dates at 00:00.
    const QStringList dateTimeForms = {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm"),
                                       QStringLiteral("yyyy-MM-ddTHH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm")};
    for (const QString& form : dateTimeForms) {
        QDateTime dt = QDateTime::fromString(text, form);
        if (dt.isValid())
            return Seconds(QDateTime(dt.date(), dt.time(), Qt::LocalTime));
    }
    for (QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QDateTime dt = locale.toDateTime(text, type);
        if (dt.isValid())
            return Seconds(QDateTime(dt.date(), dt.time(), Qt::LocalTime));
    }
    QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        date = locale.toDate(text, QLocale::ShortFormat);
    if (!date.isValid())
        date = locale.toDate(text, QLocale::LongFormat);
    if (!date.isValid())
        return std::nullopt;
    const QDateTime local(date, QTime(0, 0, 0), Qt::LocalTime);
    if (!local.isValid())
        return std::nullopt;
    return Seconds(local);
}

} // namespace Tools

MultiUpdateWindow::MultiUpdateWindow()
{
    Layout();
    CreateControls();
}

MultiUpdateWindow::~MultiUpdateWindow() = default;

MultiUpdateWindow* MultiUpdateWindow::Instance() { return SharedToolDialog<MultiUpdateWindow>::Get(); }

MultiUpdateWindow* MultiUpdateWindow::Existing() { return SharedToolDialog<MultiUpdateWindow>::Existing(); }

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
    m_StageSegmentedButton->SetSelectedSegmentIndex(2);
    m_StageButtonLabel = MakeLabel(AppLocalization::kSTAGED(), this);
    m_StageButtonLabel->setObjectName(QStringLiteral("StageButtonLabel"));
    m_ReferenceTextField = MakeField(this);
    m_ReferenceTextField->setObjectName(QStringLiteral("ReferenceTextField"));
    m_Label12 = MakeLabel(AppLocalization::kReference(), this);
    m_UpdateActionsCheckBox = new QCheckBox(AppLocalization::kUpdateActionsDate(), this);
    m_UpdateActionsCheckBox->setObjectName(QStringLiteral("UpdateActionsCheckBox"));
    m_UpdateActionsCheckBox->setChecked(true);

    for (QLineEdit* f : {m_YearTextField, m_MonthTextField, m_DayTextField})
        f->setFixedWidth(56);

    // Arrangement: operation and update-actions box, then Year/Month/Day on
    // the right; stage and account; reference and transaction id; date,
    // amount, VAT and total; OK and Cancel.
    auto* grid = new QGridLayout();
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
    connect(OkButton(), &QPushButton::clicked, this, &MultiUpdateWindow::OkButton_Pressed);
    connect(m_DateTextField, &QLineEdit::textChanged, this, &MultiUpdateWindow::DateTextField_TextChanged);
    connect(m_TotalTextField, &QLineEdit::textChanged, this, &MultiUpdateWindow::TotalTextField_TextChanged);
}

Tools::MultiUpdateValues MultiUpdateWindow::Values() const
{
    Tools::MultiUpdateValues v;
    v.operation = m_AddSubSetSegmentedButton->SelectedSegmentIndex();
    if (v.operation < 0)
        v.operation = 0;
    auto whole = [](const QLineEdit* f) -> std::optional<int64_t> {
        if (f->text().isEmpty())
            return std::nullopt;
        return NumberText::PlainInt(f->text());
    };
    v.years = whole(m_YearTextField);
    v.months = whole(m_MonthTextField);
    v.days = whole(m_DayTextField);
    v.account = NonEmpty(m_AccountTextField);
    v.reference = NonEmpty(m_ReferenceTextField);
    v.transactionId = NonEmpty(m_TransactionIdTextField);
    v.dateText = m_DateTextField->text();
    if (!v.dateText.isEmpty()) {
        v.date = Tools::ParseDateText(v.dateText);
        v.dateUnreadable = !v.date.has_value();
    }
    if (!m_AmountTextField->text().isEmpty())
        v.amount = Utils::ValFromStringWithDecimals(m_AmountTextField->text());
    if (!m_VatTextField->text().isEmpty())
        v.vat = Utils::ValFromStringWithDecimals(m_VatTextField->text());
    v.stage = m_StageSegmentedButton->SelectedSegmentIndex();
    if (v.stage < 0)
        v.stage = 2;
    v.updateActions = m_UpdateActionsCheckBox->isChecked();
    return v;
}

void MultiUpdateWindow::AddSubSetSegmentedButton_Pressed(int index)
{
    const bool enable = index != 2;
    m_UpdateActionsCheckBox->setEnabled(enable);
    if (!enable)
        m_UpdateActionsCheckBox->setChecked(false);
}

void MultiUpdateWindow::OkButton_Pressed() { AcceptWithOk(); }

void MultiUpdateWindow::DateTextField_TextChanged(const QString& text)
{
    if (text.size() < 8)
        return;
    if (Tools::ParseDateText(text))
        return;
    Dialogs::MessageBox(AppLocalization::kNotAValidDate(QString()).arg(text, QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)));
}

void MultiUpdateWindow::TotalTextField_TextChanged(const QString& text)
{
    if (text.isEmpty()) {
        m_AmountTextField->setText(QString());
        return;
    }
    const double total = NumberText::PlainVal(text);
    const double vat = NumberText::PlainVal(m_VatTextField->text());
    const double amount = total / (1.0 + vat / 100.0);
    // Written without group separators so that the amount reads back as the
    // same number; nothing when the VAT of -100 leaves no amount.
    m_AmountTextField->setText(std::isfinite(amount) ? NumberText::FormatAmountUngrouped(amount) : QString());
}

void MultiUpdateWindow::Event_Activated(std::optional<int> topic)
{
    ClearOkButtonPressed();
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
    default: break;
    }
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
