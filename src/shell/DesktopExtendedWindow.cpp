/*
 * A main window base that deletes itself when closed, keeps its geometry in the "windowpositions"
 * setting under its class name, and closes only once what is typed in it has been written.
 * OpenWindow applies a saved geometry, runs Opening, then shows the window. Each move and resize
 * saves the geometry, but only after the first activation, so the sizes set while the window is
 * built and placed never overwrite the stored entry. A close that is accepted runs
 * ForgetSharedInstance, Closing and App::WindowClosed in that order, and any later close is
 * accepted at once.
 */
#include "shell/DesktopExtendedWindow.h"

#include "data/DataLayer.h"
#include "data/Settings.h"
#include "shell/App.h"
#include "shell/PendingEdits.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

DesktopExtendedWindow::DesktopExtendedWindow(QWidget* parent) : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose, true);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    // Every click in the program's windows commits what is being typed first.
    PendingEdits::InstallCommandGate();
}

DesktopExtendedWindow::~DesktopExtendedWindow() = default;

QString DesktopExtendedWindow::GeometryKey() const
{
    QString name = QString::fromLatin1(metaObject()->className());
    // Only the part after the last "::" is kept, so a namespaced class "a::B" is stored as "B".
    const int colons = name.lastIndexOf(QStringLiteral("::"));
    if (colons >= 0)
        name = name.mid(colons + 2);
    return name;
}

void DesktopExtendedWindow::PositionSave()
{
    // Before the first WindowActivate, moves and resizes come from building and PositionSet, not
    // from the user.
    if (!m_activated)
        return;
    const std::string key = Json::ToStd(GeometryKey());
    Json::value& positions = SettingsManagement::SettingGet("windowpositions", Json::object());
    Json::object& all = positions.as_object(); // SettingGet keeps the kind of the default
    // A missing key is created by operator[]; a slot holding anything but an object is replaced.
    Json::value& slot = all[key];
    if (!slot.is_object())
        slot = Json::object();
    Json::object& entry = slot.as_object();
    entry["left"] = int64_t(x());
    entry["top"] = int64_t(y());
    entry["width"] = int64_t(width());
    entry["height"] = int64_t(height());
    SettingsManagement::SettingsSave();
}

void DesktopExtendedWindow::PositionSet()
{
    const std::string key = Json::ToStd(GeometryKey());
    const Json::value& positions = SettingsManagement::SettingGet("windowpositions", Json::object());
    const Json::object* entry = Json::FindObject(positions.as_object(), key);
    if (!entry)
        return;
    // An entry written by other means may lack a key or hold text: apply
    // only a complete, sensible geometry.
    const Json::value* keys[4] = {Json::Find(*entry, "left"), Json::Find(*entry, "top"),
                                  Json::Find(*entry, "width"), Json::Find(*entry, "height")};
    int v[4];
    for (int i = 0; i < 4; ++i) {
        if (!keys[i] || !keys[i]->is_number())
            return;
        const auto n = Json::ToInt(*keys[i]);
        // An empty result or a value outside ±100000 rejects the whole entry, so no geometry is
        // applied in part.
        if (!n || *n < -100000 || *n > 100000)
            return;
        v[i] = int(*n);
    }
    if (v[2] <= 0 || v[3] <= 0)
        return;
    // Qt windows reopen exactly where they were saved: no toolbar offset
    // has to be compensated.
    move(v[0], v[1]);
    resize(v[2], v[3]);
}

QSize DesktopExtendedWindow::CenterSize(int availableWidth, int availableHeight)
{
    // 70% of each side: an available 1920x1080 gives 1344x756.
    return QSize(int(double(availableWidth) * 0.7), int(double(availableHeight) * 0.7));
}

QPoint DesktopExtendedWindow::CenterPosition(int availableWidth, int availableHeight, QSize actual)
{
    // Uses the size the window actually took, which its minimum and maximum may have changed: 1920
    // wide with 1344 actual gives x = 288.
    return QPoint(int((double(availableWidth) - double(actual.width())) / 2.0),
                  int((double(availableHeight) - double(actual.height())) / 2.0));
}

void DesktopExtendedWindow::Center()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    const QRect avail = screens.first()->availableGeometry();
    resize(CenterSize(avail.width(), avail.height()));
    move(CenterPosition(avail.width(), avail.height(), size()));
}

void DesktopExtendedWindow::OpenWindow()
{
    PositionSet();
    Opening();
    show();
}

bool DesktopExtendedWindow::CancelClosing()
{
    // Closing is cancelled only when App::LastWindowClosing holds for this window and
    // PersistenceUnsavedChangesGiveUp returns false.
    return App::LastWindowClosing(this) && !DataLayer::PersistenceUnsavedChangesGiveUp();
}

bool DesktopExtendedWindow::HandleMenu(const QString&) { return false; }

bool DesktopExtendedWindow::HandlesMenu(const QString&) const { return false; }

bool DesktopExtendedWindow::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) {
        // The base handler runs first, so the window counts as active when ActivatedEvent runs.
        const bool result = QMainWindow::event(e);
        m_activated = true;
        ActivatedEvent();
        return result;
    }
    return QMainWindow::event(e);
}

void DesktopExtendedWindow::moveEvent(QMoveEvent* e)
{
    QMainWindow::moveEvent(e);
    PositionSave();
}

void DesktopExtendedWindow::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    PositionSave();
    ResizedEvent();
}

void DesktopExtendedWindow::closeEvent(QCloseEvent* e)
{
    if (m_closed) {
        e->accept();
        return;
    }
    // What is typed in the window is kept as the user left it: a refused
    // value keeps the window open with its editor.
    if (!PendingEdits::CommitWindow(this) || CancelClosing()) {
        e->ignore();
        return;
    }
    e->accept();
    m_closed = true;
    ForgetSharedInstance();
    Closing();
    App::WindowClosed();
}
