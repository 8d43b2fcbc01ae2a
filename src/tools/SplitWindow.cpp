/*
 * Builds the split dialog's controls once and keeps the count, the step and the amount choice in
 * fields that the controls' handlers update as the user acts, so Request reads those fields rather
 * than the widgets (the actions box aside). Ask takes the shared instance, hands it the series
 * check for this showing, runs it modally through ExecOver and returns Request only when it was
 * left with OK. OK first refuses a count that does not read, then a request the check refuses, and
 * both times leaves the dialog open with what was typed. Because OK and Cancel only hide the
 * dialog, the fields carry over to the next Ask.
 */
#include "tools/SplitWindow.h"

#include "data/Dialogs.h"
#include "data/Utils.h"
#include "shell/SegmentedButton.h"
#include "data/AppLocalization.h"
#include "tools/MultiUpdateValues.h"
#include "shell/FocusOrder.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// The order matters: the controls must exist before Event_Opening writes the stored count into the
// field and reads the selected step.
SplitWindow::SplitWindow()
{
    Layout();
    CreateControls();
    Event_Opening();
}

SplitWindow::~SplitWindow() = default;

SplitWindow* SplitWindow::Instance() { return SharedToolDialog<SplitWindow>::Get(); }

SplitWindow* SplitWindow::Existing() { return SharedToolDialog<SplitWindow>::Existing(); }

std::optional<Tools::SplitRequest> SplitWindow::Ask(QWidget* parent, SeriesCheck check)
{
    // A QPointer, because a close from the title bar deletes the dialog during ExecOver, and a
    // plain pointer would then dangle.
    const QPointer<SplitWindow> w = Instance();
    w->SetSeriesCheck(std::move(check));
    const bool ok = ExecOver(w, parent);
    if (!w)
        return std::nullopt; // closed from its title bar
    // The check is dropped after each showing, so a check given to one Ask is not asked again at
    // the OK of a later Ask that passes none.
    w->SetSeriesCheck({});
    if (!ok)
        return std::nullopt;
    return w->Request();
}

void SplitWindow::Layout()
{
    setWindowTitle(AppLocalization::kSplit(QString()));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(574, 212);
    setModal(true);
}

void SplitWindow::CreateControls()
{
    m_up = new QToolButton(this);
    m_up->setObjectName(QStringLiteral("UpDownArrows1Up"));
    m_up->setArrowType(Qt::UpArrow);
    m_up->setFocusPolicy(Qt::NoFocus);
    m_down = new QToolButton(this);
    m_down->setObjectName(QStringLiteral("UpDownArrows1Down"));
    m_down->setArrowType(Qt::DownArrow);
    m_down->setFocusPolicy(Qt::NoFocus);

    m_SplitCountField = new QLineEdit(QStringLiteral("1"), this);
    m_SplitCountField->setObjectName(QStringLiteral("SplitCountField"));
    m_SplitCountField->setAlignment(Qt::AlignRight);
    // No length limit, mask or filter drops what is typed: "100000" and
    // "2.5" stay as typed and are refused at OK with the reason, never read
    // as 10000 or 25.
    m_SplitCountField->setFixedWidth(56);

    m_Label1 = new QLabel(AppLocalization::kSplitRowIn(), this);
    m_Label1->setObjectName(QStringLiteral("Label1"));
    m_IncrementSegmentedButton = new SegmentedButton(
        {AppLocalization::kYEAR(), AppLocalization::kHalfYearly(), AppLocalization::kQuarter(),
         AppLocalization::kTwoMonth(), AppLocalization::kMONTH(), AppLocalization::kDAY()},
        this);
    m_IncrementSegmentedButton->setObjectName(QStringLiteral("IncrementSegmentedButton"));
    // Index 1 is six months, in the same numbering as SplitRequest::increment (0 a year up to 5 a
    // day); Event_Opening copies it into m_increment.
    m_IncrementSegmentedButton->SetSelectedSegmentIndex(1);
    m_Label2 = new QLabel(AppLocalization::kIncrement(), this);
    m_Label2->setObjectName(QStringLiteral("Label2"));
    m_SplitAmountCheckBox = new QCheckBox(AppLocalization::kSplitAmount(), this);
    m_SplitAmountCheckBox->setObjectName(QStringLiteral("SplitAmountCheckBox"));
    m_Label3 = new QLabel(AppLocalization::kRows(), this);
    m_Label3->setObjectName(QStringLiteral("Label3"));
    m_CopyActionsCheckBox = new QCheckBox(AppLocalization::kCopyActions(), this);
    m_CopyActionsCheckBox->setObjectName(QStringLiteral("CopyActionsCheckBox"));
    m_CopyActionsCheckBox->setVisible(false);

    auto* arrows = new QVBoxLayout();
    arrows->setSpacing(0);
    arrows->addWidget(m_up);
    arrows->addWidget(m_down);
    auto* first = new QHBoxLayout();
    first->addWidget(m_Label1);
    first->addLayout(arrows);
    first->addWidget(m_SplitCountField);
    first->addWidget(m_Label3);
    first->addSpacing(24);
    first->addWidget(m_SplitAmountCheckBox);
    first->addWidget(m_CopyActionsCheckBox);
    first->addStretch(1);
    auto* all = new QVBoxLayout(this);
    all->addLayout(first);
    all->addWidget(m_Label2);
    all->addWidget(m_IncrementSegmentedButton);
    all->addStretch(1);
    all->addLayout(NewButtonRow());

    // Tab: the count, the amount choice, then OK and Cancel.
    FocusOrder::Set(this, {m_SplitCountField, m_IncrementSegmentedButton, m_SplitAmountCheckBox, m_CopyActionsCheckBox,
                     OkButton(), CancelButton()});

    // Handlers last: the layout's "1" is not taken as the count.
    connect(OkButton(), &QPushButton::clicked, this, &SplitWindow::OkButton_Pressed);
    connect(m_up, &QToolButton::clicked, this, &SplitWindow::UpDownArrows1_UpPressed);
    connect(m_down, &QToolButton::clicked, this, &SplitWindow::UpDownArrows1_DownPressed);
    connect(m_SplitCountField, &QLineEdit::textChanged, this, &SplitWindow::SplitCountField_TextChanged);
    connect(m_IncrementSegmentedButton, &SegmentedButton::Pressed, this, &SplitWindow::IncrementSegmentedButton_Pressed);
    connect(m_SplitAmountCheckBox, &QCheckBox::toggled, this, &SplitWindow::SplitAmountCheckBox_ValueChanged);
}

void SplitWindow::Event_Opening()
{
    // The textChanged handler is already connected, so this reads the same count back into
    // m_splitCount, 3 at the first showing.
    m_SplitCountField->setText(QString::number(m_splitCount));
    m_increment = m_IncrementSegmentedButton->SelectedSegmentIndex();
}

void SplitWindow::SetSplitCount(int64_t value)
{
    // The field's textChanged reads the text back into m_splitCount, so the field and the count
    // stay equal.
    m_splitCount = value;
    m_SplitCountField->setText(QString::number(value));
}

Tools::SplitRequest SplitWindow::Request() const
{
    Tools::SplitRequest r;
    r.count = SplitCount();
    r.increment = Increment();
    r.splitAmount = SplitAmount();
    // Read from the box itself, because no handler keeps a field for it.
    r.copyActions = m_CopyActionsCheckBox->isChecked();
    return r;
}

void SplitWindow::OkButton_Pressed()
{
    // A series is a whole number of rows, at least the row itself: said,
    // and the dialog stays with what was typed.
    if (!Utils::CountRead(m_SplitCountField->text())) {
        Dialogs::MessageBox(Utils::CountReadError(AppLocalization::kRows(), m_SplitCountField->text()));
        return;
    }
    // Checked before anything is made: a series the grid would refuse is
    // said here, and the dialog stays for another count or step.
    if (m_seriesCheck) {
        if (const QString problem = m_seriesCheck(Request()); !problem.isEmpty()) {
            Dialogs::MessageBox(problem);
            return;
        }
    }
    // AcceptWithOk sets the flag that ExecOver reports, and only then hides the dialog.
    AcceptWithOk();
}

void SplitWindow::UpDownArrows1_UpPressed()
{
    // Up stops at kSplitCountMax; from an unreadable field (count 0) it gives 1 and rewrites the
    // field as "1".
    if (m_splitCount < Tools::kSplitCountMax)
        SetSplitCount(m_splitCount + 1);
}

void SplitWindow::UpDownArrows1_DownPressed()
{
    // Down stops at 1, so the 0 of an unreadable field stays until the field is edited or Up is
    // pressed.
    if (m_splitCount > 1)
        SetSplitCount(m_splitCount - 1);
}

void SplitWindow::SplitCountField_TextChanged(const QString& text)
{
    // Read as every count is read: anything else (an empty field, "2.5",
    // "1e1", "100000") counts 0, refused at OK.
    m_splitCount = Utils::CountRead(text).value_or(0);
}

void SplitWindow::IncrementSegmentedButton_Pressed(int index) { m_increment = index; }

void SplitWindow::SplitAmountCheckBox_ValueChanged(bool value) { m_splitAmount = value; }

void SplitWindow::Event_Activated() { ClearOkButtonPressed(); }

void SplitWindow::showEvent(QShowEvent* e)
{
    // The OK flag is cleared before the base class sizes and shows the dialog, so a showing left
    // by Cancel or the title bar does not report the OK of an earlier one.
    Event_Activated();
    ToolDialog::showEvent(e);
}
