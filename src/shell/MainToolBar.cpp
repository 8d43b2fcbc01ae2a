/*
 * Builds a fixed, non-movable toolbar of text-under-icon buttons and separators, and reports each
 * press through Pressed. Each entry is a QAction made by Add and kept in its own member. Item
 * finds an entry by name in the list that Items gives in bar order. An event filter on each
 * entry's widget hides the buttons' tooltips unless the action's showToolTip property is true.
 */
#include "shell/MainToolBar.h"

#include "shell/Pictures.h"
#include "data/AppLocalization.h"

#include <QAction>
#include <QEvent>
#include <QToolButton>

MainToolBar::MainToolBar(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("MainToolBar1"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(24, 24));
    const QString lang;
    using namespace Pictures;
    // addAction appends, so the order of these calls is the order on the bar; Items lists the
    // entries in the same order.
    AddRowButton = Add("AddRowButton", AppLocalization::kAdd(lang), icons8plus_math_filled(), PushButton, true);
    SplitButton = Add("SplitButton", AppLocalization::kSplit(lang), icons8copy_filled(), PushButton, true);
    ConvertButton = Add("ConvertButton", AppLocalization::kConvert(lang), icons8play_property_filled(), PushButton, true);
    MultiUpdateButton = Add("MultiUpdateButton", AppLocalization::kMultiUpdate(lang), icons8grid_filled(), PushButton, true);
    DeleteButton = Add("DeleteButton", AppLocalization::kDELETE(lang), icons8delete_sign_filled(), PushButton, true);
    RowRenumberButton = Add("RowRenumberButton", AppLocalization::kRowRenunber(lang), icons81_circle_filled(), PushButton, true);
    ToolItem7 = Add("ToolItem7", QStringLiteral("Untitled"), QIcon(), Spacer, true);
    CashflowButton = Add("CashflowButton", AppLocalization::kCashflow(lang), icons8binoculars_filled(), PushButton, true);
    AnalyticsButton = Add("AnalyticsButton", AppLocalization::kAnalytics(lang), icons8graph_filled(), PushButton, true);
    ToolItem1 = Add("ToolItem1", QStringLiteral("Untitled"), QIcon(), Spacer, true);
    HelpButton = Add("HelpButton", AppLocalization::kHelp(lang), icons8add_to_favorites_filled(), PushButton, true);
    SaveButton = Add("SaveButton", AppLocalization::kSave(lang), icons8save_filled(), PushButton, false);
    SyncButton = Add("SyncButton", AppLocalization::kSync(lang), icons8rotate_right_filled(), PushButton, true);

    // Each triggered action is passed on as Pressed with the action itself, so a receiver tells
    // the buttons apart by objectName.
    connect(this, &QToolBar::actionTriggered, this, [this](QAction* a) { Q_EMIT Pressed(a); });
}

QAction* MainToolBar::Add(const char* name, const QString& caption, const QIcon& icon, int style, bool enabled)
{
    QAction* a = new QAction(caption, this);
    // A Spacer becomes a separator and gets no icon; every entry keeps its style in the
    // buttonStyle property.
    if (style == Spacer)
        a->setSeparator(true);
    a->setObjectName(QString::fromLatin1(name));
    a->setEnabled(enabled);
    a->setProperty("buttonStyle", style);
    a->setToolTip(QString());
    if (style != Spacer)
        a->setIcon(icon);
    addAction(a);
    // widgetForAction has a widget only after addAction, so the filter is installed after it.
    if (QWidget* button = widgetForAction(a))
        button->installEventFilter(this);
    return a;
}

bool MainToolBar::eventFilter(QObject* watched, QEvent* event)
{
    // The buttons show no tooltip, except one that has something to say
    // (the Sync button tells why it is disabled).
    if (event->type() == QEvent::ToolTip) {
        const auto* button = qobject_cast<QToolButton*>(watched);
        const QAction* action = button ? button->defaultAction() : nullptr;
        // Returning true swallows the ToolTip event, so no tip appears; this also covers a widget
        // that is not a QToolButton.
        if (!action || !action->property("showToolTip").toBool())
            return true;
    }
    return QToolBar::eventFilter(watched, event);
}

QList<QAction*> MainToolBar::Items() const
{
    return {AddRowButton, SplitButton, ConvertButton, MultiUpdateButton, DeleteButton, RowRenumberButton, ToolItem7,
            CashflowButton, AnalyticsButton, ToolItem1, HelpButton, SaveButton, SyncButton};
}

QAction* MainToolBar::Item(const QString& name) const
{
    // Linear search over the thirteen entries; nullptr when none has that name.
    for (QAction* a : Items())
        if (a->objectName() == name)
            return a;
    return nullptr;
}
