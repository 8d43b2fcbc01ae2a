// The tutorial window: the application's web site in an embedded HTML view
// with back, forward and support buttons. A page whose title contains "?"
// makes the application show that title in a message box.
#pragma once

#include "data/Settings.h"
#include "shell/DesktopExtendedWindow.h"

class QPushButton;
class QWebEngineView;

class TutorialWindow : public DesktopExtendedWindow {
    Q_OBJECT
public:
    TutorialWindow();
    ~TutorialWindow() override;

    static TutorialWindow* Instance();
    static TutorialWindow* Existing();

    // The home page loaded at opening (setting "tutorialurl") and the
    // address the support button goes to (setting "supporturl").
    static QString HomeUrl();
    static QString SupportUrl();
    static inline const char* kDefaultHomeUrl = SettingsManagement::kDefaultTutorialUrl;
    static inline const char* kDefaultSupportUrl = SettingsManagement::kDefaultSupportUrl;

    QPushButton* SupportButton() const { return m_support; }
    QPushButton* BackButton() const { return m_back; }
    QPushButton* ForwardButton() const { return m_forward; }
    QWebEngineView* HTMLViewer1() const { return m_view; }

    void SupportButton_Pressed();
    void BackButton_Pressed();
    void ForwardButton_Pressed();
    void HTMLViewer1_TitleChanged(const QString& title);

    bool HandleMenu(const QString& name) override;
    bool HandlesMenu(const QString& name) const override;

protected:
    void Opening() override;
    void ForgetSharedInstance() override;

private:
    QPushButton* m_support = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_forward = nullptr;
    QWebEngineView* m_view = nullptr;
};
