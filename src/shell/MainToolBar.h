// The main window's toolbar: the row operations, two spacers, the reports,
// help, save and sync. Items are QActions named after their role; the main
// window acts on the pressed item's name.
#pragma once

#include <QToolBar>

class QAction;

class MainToolBar : public QToolBar {
    Q_OBJECT
public:
    // Item styles: a button the user presses, or a spacer between groups.
    enum ButtonStyle { PushButton = 0, Spacer = 6 };

    explicit MainToolBar(QWidget* parent = nullptr);

    // The items, in toolbar order.
    QAction* AddRowButton = nullptr;
    QAction* SplitButton = nullptr;
    QAction* ConvertButton = nullptr;
    QAction* MultiUpdateButton = nullptr;
    QAction* DeleteButton = nullptr;
    QAction* RowRenumberButton = nullptr;
    QAction* ToolItem7 = nullptr;
    QAction* CashflowButton = nullptr;
    QAction* AnalyticsButton = nullptr;
    QAction* ToolItem1 = nullptr;
    QAction* HelpButton = nullptr;
    QAction* SaveButton = nullptr;
    QAction* SyncButton = nullptr;

    // The thirteen items in order.
    QList<QAction*> Items() const;
    // The item of that name, or nullptr.
    QAction* Item(const QString& name) const;

Q_SIGNALS:
    // An item was pressed.
    void Pressed(QAction* item);

protected:
    // Keeps the buttons without tooltips (Qt would show the caption).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* Add(const char* name, const QString& caption, const QIcon& icon, int style, bool enabled);
};
