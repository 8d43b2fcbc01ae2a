// The dialog backend of the windowed program, on Qt widgets: message boxes,
// questions, file and folder choosers, and opening files or addresses with
// the system's default application.
#pragma once

#include "data/Dialogs.h"

class WidgetDialogs : public Dialogs::Backend {
public:
    void MessageBox(const QString& text) override;
    bool Ask(const Dialogs::Question& q) override;
    Dialogs::Choice Choose(const Dialogs::Question& q, const QString& alternative) override;
    QStringList OpenFiles(const Dialogs::FileRequest& r) override;
    QString SaveFile(const Dialogs::FileRequest& r) override;
    QString SelectFolder(const Dialogs::FileRequest& r) override;
    bool OpenWithDefaultApplication(const QString& pathOrUrl) override;
};
