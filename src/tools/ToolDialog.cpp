/*
 * Gives each tool dialog its OK and Cancel buttons, a flag that only AcceptWithOk sets, and
 * ExecOver, which runs the dialog modally and reports that flag afterwards. A close from the title
 * bar marks the instance closed and deletes it, so the shared instance is made again at its next
 * use.
 */
#include "tools/ToolDialog.h"

#include "data/AppLocalization.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>

ToolDialog::ToolDialog()
{
    m_OkButton = new QPushButton(QStringLiteral("OK"), this);
    m_OkButton->setObjectName(QStringLiteral("OkButton"));
    m_OkButton->setDefault(true);
    m_CancelButton = new QPushButton(AppLocalization::kCancel(), this);
    m_CancelButton->setObjectName(QStringLiteral("CancelButton"));
    // Not auto-default, so Enter still presses OK while Cancel has the focus.
    m_CancelButton->setAutoDefault(false);
    connect(m_CancelButton, &QPushButton::clicked, this, &ToolDialog::CancelButton_Pressed);
}

ToolDialog::~ToolDialog() = default;

QHBoxLayout* ToolDialog::NewButtonRow()
{
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(m_OkButton);
    buttons->addStretch(1);
    buttons->addWidget(m_CancelButton);
    return buttons;
}

void ToolDialog::AcceptWithOk()
{
    // Set before done, which hides the dialog and ends exec, so ExecOver reads true.
    m_okButtonPressed = true;
    done(QDialog::Accepted);
}

void ToolDialog::CancelButton_Pressed() { done(QDialog::Rejected); }

bool ToolDialog::ExecOver(ToolDialog* dialog, QWidget* parent)
{
    QPointer<ToolDialog> w = dialog;
    // setParent replaces the window flags, so the current ones are passed again with Qt::Sheet
    // added.
    if (parent && w->parentWidget() != parent)
        w->setParent(parent, w->windowFlags() | Qt::Sheet);
    w->setWindowModality(Qt::WindowModal);
    w->exec();
    // The dialog may have been closed (and destroyed) meanwhile.
    return w && w->OkButtonPressed();
}

void ToolDialog::showEvent(QShowEvent* e)
{
    resize(size().expandedTo(minimumSizeHint()));
    QDialog::showEvent(e);
}

void ToolDialog::closeEvent(QCloseEvent* e)
{
    QDialog::closeEvent(e);
    // A close that the base class ignored leaves the instance in service.
    if (!e->isAccepted())
        return;
    // The title bar's close ends this instance; the next use makes a new one.
    m_closed = true;
    deleteLater();
}
