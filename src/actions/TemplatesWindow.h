// The templates dialog: the template editor and a Close button. One
// instance serves the whole run; Close and Use only hide it. Each opening
// lists the templates of the document open then, the one selected before
// still selected while it exists.
#pragma once

#include "actions/TemplateContainer.h"

#include <QDialog>

#include <functional>

class QPushButton;

class TemplatesWindow : public QDialog {
    Q_OBJECT
public:
    TemplatesWindow();
    ~TemplatesWindow() override;

    // The shared dialog, created (and its templates list filled) at the
    // first reference.
    static TemplatesWindow* Instance();
    static TemplatesWindow* Existing();

    TemplateContainer* TemplateContainer1() const { return m_editor; }
    QPushButton* Button1() const { return m_close; }

    // Lists the templates of the current document and shows the dialog
    // modally; returns when it has been hidden.
    static void ShowModal(TemplatesWindow* dialog);
    // Replaces the modal showing (tests answer the dialog this way);
    // nullptr restores the real one.
    using ModalRunner = std::function<void(TemplatesWindow*)>;
    static void SetModalRunner(ModalRunner runner);
    // Drops the shared dialog (tests only).
    static void DestroyForTests();

    void Button1_Pressed();
    void TemplateContainer1_CloseParent();

protected:
    // Closing the dialog keeps what is typed in its lists.
    void closeEvent(QCloseEvent* e) override;

private:
    TemplateContainer* m_editor = nullptr;
    QPushButton* m_close = nullptr;
};
