// The "Sync Log" window: the lines the synchronisation logs, one row per
// line, in logging order. It keeps its lines only while it is open; the log
// file keeps them for good.
#pragma once

#include "shell/DesktopExtendedWindow.h"

class QListWidget;
class QPushButton;

class LogWindow : public DesktopExtendedWindow {
    Q_OBJECT
public:
    LogWindow();
    ~LogWindow() override;

    // The shared window, created (and shown) when none is open.
    static LogWindow* Instance();
    static LogWindow* Existing();
    // Routes Utils::LogToWindow to the shared window.
    static void InstallLogHook();

    QListWidget* SyncLogListBox() const { return m_list; }
    QPushButton* CleanButton() const { return m_clean; }
    QPushButton* CloseButton() const { return m_close; }

    // Appends one row holding s unchanged.
    void LogEntryAdd(const QString& s);
    void CleanButton_Pressed();
    void CloseButton_Pressed();

protected:
    void ForgetSharedInstance() override;

private:
    QListWidget* m_list = nullptr;
    QPushButton* m_clean = nullptr;
    QPushButton* m_close = nullptr;
};
