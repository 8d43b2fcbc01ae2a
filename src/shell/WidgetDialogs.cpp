#include "shell/WidgetDialogs.h"

#include "data/AppLocalization.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace {
QWidget* Parent() { return QApplication::activeWindow(); }

QString Caption(const Dialogs::FileRequest& r)
{
    return r.title.isEmpty() ? r.prompt : r.title;
}

// The request's prompt, as a line above the dialog's folder and file list
// (the title bar holds the title). Qt's own dialog is used then: a system
// dialog has no place for it.
void ShowPrompt(QFileDialog& dialog, const Dialogs::FileRequest& r)
{
    if (r.prompt.isEmpty() || r.title.isEmpty())
        return;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid)
        return;
    struct Placed {
        QLayoutItem* item;
        int row, column, rows, columns;
    };
    std::vector<Placed> placed;
    while (grid->count() > 0) {
        Placed p{};
        grid->getItemPosition(0, &p.row, &p.column, &p.rows, &p.columns);
        p.item = grid->takeAt(0);
        placed.push_back(p);
    }
    const int columns = std::max(grid->columnCount(), 1);
    auto* prompt = new QLabel(&dialog);
    prompt->setObjectName(QStringLiteral("FileRequestPrompt"));
    prompt->setTextFormat(Qt::PlainText);
    prompt->setWordWrap(true);
    prompt->setText(r.prompt);
    grid->addWidget(prompt, 0, 0, 1, columns);
    for (const Placed& p : placed)
        grid->addItem(p.item, p.row + 1, p.column, p.rows, p.columns);
}

// A message with its OK button, over parent. Texts come from file names,
// web page titles and the service: shown as they are, never read as markup.
void ShowMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Quillmont"));
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

// The title, icon and texts of a question; the buttons are the caller's.
void SetUpQuestion(QMessageBox& box, const Dialogs::Question& q)
{
    box.setWindowTitle(QStringLiteral("Quillmont"));
    switch (q.icon) {
    case Dialogs::Icon::Note: box.setIcon(QMessageBox::Information); break;
    case Dialogs::Icon::Caution: box.setIcon(QMessageBox::Warning); break;
    case Dialogs::Icon::Stop: box.setIcon(QMessageBox::Critical); break;
    }
    box.setTextFormat(Qt::PlainText);
    box.setText(q.message);
    box.setInformativeText(q.explanation);
    if (auto* info = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        info->setTextFormat(Qt::PlainText);
}

// The Cancel button: the platform's own (in the user's language) unless
// the question names another caption.
QPushButton* AddCancel(QMessageBox& box, const Dialogs::Question& q)
{
    return q.cancelCaption.isEmpty() ? box.addButton(QMessageBox::Cancel)
                                     : box.addButton(q.cancelCaption, QMessageBox::RejectRole);
}

// The save dialog answers with the name typed in it, as the text reads
// (from the folder shown when it is not absolute): Qt's own answer prefers
// what is selected in the list, which its completion selects on the way
// while a path is typed ("qmdir/../x.json" selects "qmdir" and the folder
// shown), and gives a folder in place of the file named. A name that leads
// to a folder, ".." taken by the text as the save takes it, goes into it
// as the dialog does; a name ending in "/" where no such folder is names
// no file: said here, and the dialog stays. The suffix the name is given
// and the question about a file already there are the caller's, so that
// the question is about the file then written.
class SaveFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    QString Answer() const { return m_answer; }

    void accept() override
    {
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QString typed = edit ? edit->text() : QString();
        if (typed.isEmpty())
            return;
        if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
            typed = QDir::homePath() + typed.mid(1);
        const QString whole =
            QDir::isAbsolutePath(typed) ? typed : directory().absolutePath() + QLatin1Char('/') + typed;
        const QString plain = QDir::cleanPath(whole);
        if (QFileInfo(plain).isDir()) {
            setDirectory(plain);
            edit->clear();
            return;
        }
        if (typed.endsWith(QLatin1Char('/'))) {
            ShowMessage(this, AppLocalization::kFileNameMissing());
            return;
        }
        m_answer = whole;
        QDialog::accept();
    }

private:
    QString m_answer;
};

// Room for the file list's columns (name, size, type, date) whole.
void GiveRoom(QFileDialog& dialog)
{
    dialog.resize(dialog.size().expandedTo(QSize(900, 560)));
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int c = 1; c < header->count(); ++c)
            header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
}
} // namespace

void WidgetDialogs::MessageBox(const QString& text) { ShowMessage(Parent(), text); }

bool WidgetDialogs::Ask(const Dialogs::Question& q)
{
    QMessageBox box(Parent());
    SetUpQuestion(box, q);
    QPushButton* action = box.addButton(q.actionCaption, QMessageBox::AcceptRole);
    QPushButton* cancel = nullptr;
    if (q.cancelVisible) {
        cancel = AddCancel(box, q);
        box.setEscapeButton(cancel);
    }
    box.setDefaultButton(cancel && q.cancelIsDefault ? cancel : action);
    box.exec();
    return box.clickedButton() == action;
}

Dialogs::Choice WidgetDialogs::Choose(const Dialogs::Question& q, const QString& alternative)
{
    QMessageBox box(Parent());
    SetUpQuestion(box, q);
    QPushButton* action = box.addButton(q.actionCaption, QMessageBox::DestructiveRole);
    QPushButton* other = box.addButton(alternative, QMessageBox::AcceptRole);
    QPushButton* cancel = AddCancel(box, q);
    box.setEscapeButton(cancel);
    // Return never throws work away: Cancel is the default.
    box.setDefaultButton(cancel);
    box.exec();
    if (box.clickedButton() == action)
        return Dialogs::Choice::Action;
    if (box.clickedButton() == other)
        return Dialogs::Choice::Alternative;
    return Dialogs::Choice::Cancel;
}

QStringList WidgetDialogs::OpenFiles(const Dialogs::FileRequest& r)
{
    QFileDialog dialog(Parent(), Caption(r), r.initialFolder, r.filter);
    ShowPrompt(dialog, r);
    GiveRoom(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(r.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!r.actionCaption.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, r.actionCaption);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString WidgetDialogs::SaveFile(const Dialogs::FileRequest& r)
{
    QString start = r.initialFolder;
    if (!r.suggestedName.isEmpty())
        start = start.isEmpty() ? r.suggestedName : QDir(start).filePath(r.suggestedName);
    SaveFileDialog dialog(Parent(), Caption(r), start, r.filter);
    // Qt's own dialog, whose answer is the name typed (a system dialog
    // answers with what it makes of it, and asks about replacing a file
    // itself); the caller completes the name and asks.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    ShowPrompt(dialog, r);
    GiveRoom(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!r.actionCaption.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, r.actionCaption);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.Answer();
}

QString WidgetDialogs::SelectFolder(const Dialogs::FileRequest& r)
{
    QFileDialog dialog(Parent(), Caption(r), r.initialFolder);
    ShowPrompt(dialog, r);
    GiveRoom(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!r.actionCaption.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, r.actionCaption);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

bool WidgetDialogs::OpenWithDefaultApplication(const QString& pathOrUrl)
{
    const QUrl url = QFileInfo::exists(pathOrUrl) ? QUrl::fromLocalFile(pathOrUrl) : QUrl(pathOrUrl);
    return QDesktopServices::openUrl(url);
}
