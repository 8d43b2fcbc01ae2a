/*
 * Builds the tutorial window: a web view under a row of back, forward and support buttons, with
 * one shared instance reached through SharedWindow. Opening loads the home address read from the
 * settings, with kDefaultHomeUrl passed as the default. The support button sends the page to the
 * support address through script. Title changes reach HTMLViewer1_TitleChanged queued, and only
 * titles holding a '?' open a message box. Edit menu items act on the page only while focus is in
 * the view: HandleMenu asks HandlesMenu first, then runs the matching page action.
 */
#include "shell/TutorialWindow.h"

#include "data/Dialogs.h"
#include "data/Settings.h"
#include "shell/Pictures.h"
#include "data/AppLocalization.h"

#include <QGridLayout>
#include <QPushButton>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {
QPushButton* PictureButton(const QString& name, const QIcon& icon, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setIconSize(QSize(28, 28));
    b->setFixedSize(78, 37);
    // ClickFocus leaves the buttons out of the Tab chain, while a click still focuses one.
    b->setFocusPolicy(Qt::ClickFocus);
    b->setAutoDefault(false);
    return b;
}

// A JavaScript string literal in single quotes.
QString SingleQuoted(const QString& s)
{
    // Each backslash and single quote gets a backslash before it, so that 'it's' becomes 'it\'s'
    // and the literal cannot end early. Line breaks are dropped, because a raw newline cannot
    // stand inside a JavaScript string.
    QString out;
    for (QChar c : s) {
        if (c == '\\' || c == '\'')
            out += '\\';
        if (c == '\n' || c == '\r')
            continue;
        out += c;
    }
    return '\'' + out + '\'';
}
} // namespace

TutorialWindow::TutorialWindow()
{
    setWindowTitle(AppLocalization::kTutorial(QString()));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    resize(1024, 600);
    auto* central = new QWidget(this);
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setVerticalSpacing(12);
    m_back = PictureButton(QStringLiteral("BackButton"), Pictures::icons8left_filled(), central);
    m_forward = PictureButton(QStringLiteral("ForwardButton"), Pictures::icons8right_filled(), central);
    m_support = PictureButton(QStringLiteral("SupportButton"), Pictures::icons8binoculars_filled(), central);
    m_view = new QWebEngineView(central);
    m_view->setObjectName(QStringLiteral("HTMLViewer1"));
    m_view->setFocusPolicy(Qt::StrongFocus);
    grid->addWidget(m_back, 0, 0);
    grid->addWidget(m_forward, 0, 1);
    grid->setColumnStretch(2, 1);
    grid->addWidget(m_support, 0, 3);
    grid->addWidget(m_view, 1, 0, 1, 4);
    grid->setRowStretch(1, 1);
    setCentralWidget(central);
    setTabOrder(m_view, m_view);

    connect(m_back, &QPushButton::clicked, this, &TutorialWindow::BackButton_Pressed);
    connect(m_forward, &QPushButton::clicked, this, &TutorialWindow::ForwardButton_Pressed);
    connect(m_support, &QPushButton::clicked, this, &TutorialWindow::SupportButton_Pressed);
    // Queued: the message box runs its own event loop, which must not run
    // inside the view's signal (the window may be closed meanwhile).
    connect(m_view, &QWebEngineView::titleChanged, this, &TutorialWindow::HTMLViewer1_TitleChanged,
            Qt::QueuedConnection);
}

TutorialWindow::~TutorialWindow() { SharedWindow<TutorialWindow>::Forget(this); }

TutorialWindow* TutorialWindow::Instance() { return SharedWindow<TutorialWindow>::Get(); }
TutorialWindow* TutorialWindow::Existing() { return SharedWindow<TutorialWindow>::Existing(); }
void TutorialWindow::ForgetSharedInstance() { SharedWindow<TutorialWindow>::Forget(this); }

QString TutorialWindow::HomeUrl()
{
    return SettingsManagement::SettingGetString(SettingsManagement::kTutorialUrlKey, QString::fromLatin1(kDefaultHomeUrl));
}

QString TutorialWindow::SupportUrl()
{
    return SettingsManagement::SettingGetString(SettingsManagement::kSupportUrlKey, QString::fromLatin1(kDefaultSupportUrl));
}

// Each call starts the view at the home address again, whatever page it showed before.
void TutorialWindow::Opening() { m_view->load(QUrl(HomeUrl())); }

void TutorialWindow::SupportButton_Pressed()
{
    // The address comes from the settings, so it is quoted by SingleQuoted rather than pasted into
    // the script as it stands.
    m_view->page()->runJavaScript(QStringLiteral("window.location = ") + SingleQuoted(SupportUrl()) + ';');
}

void TutorialWindow::BackButton_Pressed() { m_view->back(); }

void TutorialWindow::ForwardButton_Pressed() { m_view->forward(); }

void TutorialWindow::HTMLViewer1_TitleChanged(const QString& title)
{
    // The page's title never becomes the window's title.
    if (title.contains('?'))
        Dialogs::MessageBox(title);
}

namespace {
// Menu item names and the page action each one runs. The EditClear entry is matched by name, but
// HandleMenu gives it a delete command instead of its Unselect action.
const struct {
    const char* item;
    QWebEnginePage::WebAction action;
} kEdit[] = {{"EditCut", QWebEnginePage::Cut}, {"EditCopy", QWebEnginePage::Copy},
             {"EditPaste", QWebEnginePage::Paste}, {"EditSelectAll", QWebEnginePage::SelectAll},
             {"EditClear", QWebEnginePage::Unselect}};
} // namespace

bool TutorialWindow::HandlesMenu(const QString& name) const
{
    // Focus counts as in the view when it is on the view itself or on any widget inside it.
    if (!m_view->hasFocus() && !(focusWidget() && m_view->isAncestorOf(focusWidget())))
        return false;
    for (const auto& e : kEdit)
        if (name == QLatin1String(e.item))
            return true;
    return false;
}

bool TutorialWindow::HandleMenu(const QString& name)
{
    // With focus elsewhere, false lets the caller hand the menu item on.
    if (!HandlesMenu(name))
        return false;
    for (const auto& e : kEdit) {
        if (name == QLatin1String(e.item)) {
            // execCommand('delete') removes the selection in the page, where the Unselect action
            // would only deselect it.
            if (name == QLatin1String("EditClear"))
                m_view->page()->runJavaScript(QStringLiteral("document.execCommand('delete');"));
            else
                m_view->page()->triggerAction(e.action);
            return true;
        }
    }
    return false;
}
