// The base of the row tools' dialogs (split and multiple update): an OK
// button (the default) and a Cancel button, the flag telling whether the
// dialog was left with OK, the modal showing over the window that asks,
// and the end of an instance closed from its title bar. OK and Cancel only
// hide the dialog, so the next showing offers the last choices.
#pragma once

#include <QDialog>
#include <QPointer>

class QHBoxLayout;
class QPushButton;

class ToolDialog : public QDialog {
    Q_OBJECT
public:
    ~ToolDialog() override;

    bool OkButtonPressed() const { return m_okButtonPressed; }
    QPushButton* OkButton() const { return m_OkButton; }
    QPushButton* CancelButton() const { return m_CancelButton; }
    // Closed from the title bar: it is being deleted and no longer serves.
    bool Closed() const { return m_closed; }

    void CancelButton_Pressed();

protected:
    ToolDialog();

    // The foot row: OK on the left, Cancel on the right.
    QHBoxLayout* NewButtonRow();
    // Leaves the dialog with OK.
    void AcceptWithOk();
    void ClearOkButtonPressed() { m_okButtonPressed = false; }

    // Shows the dialog modally over parent (as a sheet when given); true
    // when it was left with OK and still exists.
    static bool ExecOver(ToolDialog* dialog, QWidget* parent);

    void closeEvent(QCloseEvent* e) override;
    // Opens at least as large as its captions need in the user's language.
    void showEvent(QShowEvent* e) override;

private:
    QPushButton* m_OkButton = nullptr;
    QPushButton* m_CancelButton = nullptr;
    bool m_okButtonPressed = false;
    bool m_closed = false;
};

// The one shared instance of a tool dialog: made at the first use, made
// again at the first use after it was closed from its title bar.
template <class D>
class SharedToolDialog {
public:
    static D* Get()
    {
        if (!s_dialog || s_dialog->Closed())
            s_dialog = new D();
        return s_dialog;
    }
    static D* Existing() { return s_dialog && !s_dialog->Closed() ? s_dialog.data() : nullptr; }

private:
    static inline QPointer<D> s_dialog;
};
