/*
 * Keeps one templates dialog for the whole run in a guarded pointer; the first Instance call
 * creates it, and a later call creates it again if it has been deleted. ShowModal refreshes the
 * templates list before every showing. It then hands the dialog to the runner set by tests or,
 * without one, to exec. The Close button and the editor's CloseParent signal end a showing by
 * hiding the dialog. A window close hides it only when its pending edits commit.
 */
#include "actions/TemplatesWindow.h"

#include "data/AppLocalization.h"
#include "shell/PendingEdits.h"

#include <QCloseEvent>

#include <QPointer>
#include <QPushButton>

namespace {
QPointer<TemplatesWindow>& SharedDialog()
{
    // A QPointer turns null when its dialog is deleted, so Instance and Existing do not hand out a
    // dangling pointer.
    static QPointer<TemplatesWindow> dialog;
    return dialog;
}
TemplatesWindow::ModalRunner& Runner()
{
    static TemplatesWindow::ModalRunner runner;
    return runner;
}
} // namespace

TemplatesWindow::TemplatesWindow()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("TemplatesWindow"));
    setWindowTitle(AppLocalization::kTemplates(QString()));
    setFixedSize(670, 468);
    setModal(true);

    m_editor = new TemplateContainer(this);
    m_editor->setObjectName(QStringLiteral("TemplateContainer1"));
    m_editor->setGeometry(0, 0, 670, 416);
    m_close = new QPushButton(AppLocalization::kClose(QString()), this);
    m_close->setObjectName(QStringLiteral("Button1"));
    m_close->setGeometry(570, 428, 80, 20);
    m_close->setDefault(true);

    connect(m_editor, &TemplateContainer::CloseParent, this, &TemplatesWindow::TemplateContainer1_CloseParent);
    connect(m_close, &QPushButton::clicked, this, &TemplatesWindow::Button1_Pressed);
}

TemplatesWindow::~TemplatesWindow() = default;

TemplatesWindow* TemplatesWindow::Instance()
{
    if (!SharedDialog())
        SharedDialog() = new TemplatesWindow();
    return SharedDialog();
}

TemplatesWindow* TemplatesWindow::Existing() { return SharedDialog(); }

void TemplatesWindow::ShowModal(TemplatesWindow* dialog)
{
    if (!dialog)
        return;
    // The templates of the document open now: another one may have been
    // opened or made new since the dialog was last shown.
    dialog->m_editor->TemplatesList();
    // An empty std::function tests false, so passing nullptr to SetModalRunner falls back to exec.
    if (Runner()) {
        Runner()(dialog);
        return;
    }
    dialog->exec();
}

void TemplatesWindow::SetModalRunner(ModalRunner runner) { Runner() = std::move(runner); }

void TemplatesWindow::DestroyForTests()
{
    delete SharedDialog().data();
    SharedDialog() = nullptr;
}

void TemplatesWindow::closeEvent(QCloseEvent* e)
{
    // A refused value keeps the dialog open with its editor.
    if (!PendingEdits::CommitWindow(this)) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TemplatesWindow::Button1_Pressed() { hide(); }

void TemplatesWindow::TemplateContainer1_CloseParent() { hide(); }
