// What users do with the lists besides editing: Tab through every window
// in its order, drag rows to another place (the order shown only), and
// come back to recent searches.
#include "TestMain.h"

#include "DocFixture.h"
#include "UiFixture.h"
#include "WindowsByName.h"
#include "actions/ActionsDataViewContainer.h"
#include "actions/ActionsWindow.h"
#include "actions/TemplatesWindow.h"
#include "analytics/AnalyticsWindow.h"
#include "data/DataLayer.h"
#include "grid/MainDataViewContainer.h"
#include "grid/MainDataViewModel.h"
#include "mainwindow/OperationsWindow.h"
#include "mainwindow/RowDetailContainer.h"
#include "reports/CashflowWindow.h"
#include "reports/PivotWindow.h"
#include "shell/FocusOrder.h"
#include "shell/RecentSearches.h"
#include "shell/RowDrag.h"
#include "shell/SyncLogWindow.h"
#include "tools/ConfigWindow.h"
#include "tools/MultiUpdateWindow.h"
#include "tools/SplitWindow.h"

#include <QAction>
#include <QApplication>
#include <QDataStream>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>

#include <memory>

namespace {

using Fixture::CloseAll;
using Fixture::Flush;

// Four actual rows numbered 0 to 3 with accounts ALPHA, BETA, GAMMA, DELTA; only row "a" carries
// actions, owned by ANN, BOB and CAT, and only CAT's is completed. The tests below depend on these
// counts (4 grid rows, 3 action rows), this order and CAT's checked box; order, prospect and
// budget are empty.
const char* kDocument =
    "{\"actual\":{"
    "\"a\":{\"number\":0,\"year\":2024,\"month\":1,\"day\":1,\"stage\":false,\"account\":\"ALPHA\",\"reference\":\"\","
    "\"transactionid\":\"\",\"date\":1704067200.0,\"amount\":1,\"vat\":0,\"total\":1,\"_lastSync\":5.0,"
    "\"actions\":[{\"completed\":false,\"dueon\":1704067200.0,\"owner\":\"ANN\",\"description\":\"one\"},"
    "{\"completed\":false,\"dueon\":1704153600.0,\"owner\":\"BOB\",\"description\":\"two\"},"
    "{\"completed\":true,\"dueon\":1704240000.0,\"owner\":\"CAT\",\"description\":\"three\"}]},"
    "\"b\":{\"number\":1,\"year\":2024,\"month\":1,\"day\":2,\"stage\":false,\"account\":\"BETA\",\"reference\":\"\","
    "\"transactionid\":\"\",\"date\":1704153600.0,\"amount\":2,\"vat\":0,\"total\":2,\"_lastSync\":5.0},"
    "\"c\":{\"number\":2,\"year\":2024,\"month\":1,\"day\":3,\"stage\":false,\"account\":\"GAMMA\",\"reference\":\"\","
    "\"transactionid\":\"\",\"date\":1704240000.0,\"amount\":3,\"vat\":0,\"total\":3,\"_lastSync\":5.0},"
    "\"d\":{\"number\":3,\"year\":2024,\"month\":1,\"day\":4,\"stage\":false,\"account\":\"DELTA\",\"reference\":\"\","
    "\"transactionid\":\"\",\"date\":1704326400.0,\"amount\":4,\"vat\":0,\"total\":4,\"_lastSync\":5.0}},"
    "\"order\":{},\"prospect\":{},\"budget\":{}}";

// The tab stops of root as Tab visits them, shown ones only: a control's
// name, or its parent's name for the segments of a segmented button and
// the buttons of a radio group.
QStringList TabOrder(QWidget* root)
{
    QStringList names;
    for (QWidget* w : FocusOrder::TabStops(root)) {
        // Visibility is judged against the top-level window, so a stop inside a pane that is shown
        // but whose window is not yet on screen still counts, while a stop inside a hidden pane
        // does not.
        if (!w->isVisibleTo(root->window()))
            continue;
        // The parent's name is used only for a nameless stop that has a parent. A nameless stop
        // without a parent adds an empty string, which would make the comparison fail.
        names << (w->objectName().isEmpty() && w->parentWidget() ? w->parentWidget()->objectName() : w->objectName());
    }
    return names;
}

// Builds a list with one copy of name per segment or radio button: Repeat("StagedRadioGroup", 3)
// gives three equal entries. A times of zero or less gives an empty list.
QStringList Repeat(const QString& name, int times)
{
    QStringList out;
    for (int i = 0; i < times; ++i)
        out << name;
    return out;
}

// Maps a row key of the tab-order data to the widget whose stops are listed. Any key not handled
// here is looked up with Fixture::WindowNamed; a null result is caught by the caller's QVERIFY.
QWidget* Container(const QString& which)
{
    if (which == "grid")
        return OperationsWindow::Instance()->MainDataView();
    if (which == "detail")
        return OperationsWindow::Instance()->RowDetail();
    if (which == "actions grid") {
        OperationsWindow* w = OperationsWindow::Instance();
        // ActionsViewToggle flips the pane, so it is called only when the pane is hidden;
        // otherwise an already shown pane would be hidden and TabOrder would skip all of its
        // stops.
        if (w->ActionsDataView()->isHidden())
            w->ActionsViewToggle();
        return w->ActionsDataView();
    }
    if (which == "main window") {
        OperationsWindow* w = OperationsWindow::Instance();
        if (w->ActionsDataView()->isHidden())
            w->ActionsViewToggle();
        // The main window is returned with the actions pane shown, which is why its expected order
        // ends with the actions grid's stops.
        return w;
    }
    return Fixture::WindowNamed(which);
}

// Reads the display text of column 5, the account, for every model row in the order the view's
// model gives them. That makes it reflect the order shown after a drag.
QStringList AccountsShown(const QTableView* grid)
{
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->model()->index(r, 5).data().toString();
    return out;
}

// Column 2 of the actions list holds the owner, so this yields ANN, BOB, CAT for row "a" before
// any move.
QStringList OwnersShown(const QTableView* list)
{
    QStringList out;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        out << list->model()->index(r, 2).data().toString();
    return out;
}

// The middle of a list row's lower or upper half, in viewport coordinates.
QPoint InRow(const QTableView* list, int row, bool lowerHalf)
{
    // Column 0 is enough, since every cell of a row shares its vertical extent.
    const QRect r = list->visualRect(list->model()->index(row, 0));
    // Two pixels inside the edge keeps the point in the intended half. For a row spanning y 30 to
    // 59, the lower point is at y 57 and the upper at y 32, well clear of the boundary with the
    // neighbouring row.
    return QPoint(r.center().x(), lowerHalf ? r.bottom() - 2 : r.top() + 2);
}

} // namespace

class TestListInteraction : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function and every data row. The core and settings are reset before
    // the document is installed, so each case starts from kDocument and nothing else.
    void init()
    {
        CloseAll();
        Fixture::ResetCoreAndSettings();
        OperationsWindow::InstallHooks();
        Fixture::InstallDocument(Fixture::Object(kDocument));
    }
    // Closes what a case opened, so visibility and focus left by one case cannot change the tab
    // stops or drops seen by the next.
    void cleanup() { CloseAll(); }

    // ------------------------------------------------------------ focus order

    void tabOrderOfEachWindow_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QStringList>("order");
        // Tab order of the grid container alone: the list first, then the search fields and date
        // buttons.
        const QStringList grid{"DataViewListBox",      "FreeTextSearchField", "YearSearchTextField",
                               "MonthSearchTextField", "DaySearchTextField",  "CurrentYearButton",
                               "CurrentMonthButton",   "CurrentDayButton",    "DatePrevButton",
                               "DateNextButton",       "ClearFilterButton"};
        const QStringList detail{"NoteTextArea", "AttachmentsListBox"};
        // The completed filter is one segmented button whose three segments each stop Tab. That is
        // why its name leads three times, ahead of the search field and the buttons.
        const QStringList actionsGrid = Repeat("CompletedFilterSegmentedButton", 3)
                                        + QStringList{"FreeTextSearchField", "ActionAddButton", "ActionDeleteButton",
                                                      "TemplatesOpenButton", "DataViewListBox"};
        QTest::newRow("grid") << "grid" << grid;
        QTest::newRow("detail") << "detail" << detail;
        QTest::newRow("actions grid") << "actions grid" << actionsGrid;
        // Tab leaves the grid for the detail and then for the actions pane, so the whole window's
        // chain is the three containers' chains concatenated in that order.
        QTest::newRow("main window") << "main window" << grid + detail + actionsGrid;
        // The row is named "actions overview", but its container key is "overview", which
        // Container passes on to Fixture::WindowNamed.
        QTest::newRow("actions overview")
            << "overview"
            << QStringList{"NextActionsOnlyCheckBox"} + Repeat("TopicFilterSegmentedButton", 5)
                   + Repeat("CompletedYesNoAllFilterSegmentedButton", 3)
                   + Repeat("DueOnYesNoAllFilterSegmentedButton", 3)
                   + Repeat("DirectionInOutAllFilterSegmentedButton", 3)
                   + QStringList{"FreeTextSearchField", "OwnersListBox", "OperationsListBox", "ShowAllOwnersRowsButton",
                                 "ShowConnectedRowButton"};
        QTest::newRow("cash flow") << "cashflow" << QStringList{"SummaryListBox", "FooterListBox"};
        QTest::newRow("pivot") << "pivot" << QStringList{"SummaryListBox", "FooterListBox"};
        // The two radio groups add one entry per button: two for the reference date and three for
        // the staged choice.
        QTest::newRow("analytics")
            << "analytics"
            << QStringList{"SmartQueryAddButton",     "SmartQueryUpdateButton",   "SmartQueryRemoveButton",
                           "SmartQueryListBox",       "ActualCheckBox",           "OrderCheckBox",
                           "ProspectCheckBox",        "BudgetCheckBox",           "WithVATCheckBox",
                           "YearFromSearchTextField", "MonthFromSearchTextField", "DayFromSearchTextField",
                           "YearFromButton",          "MonthFromButton",          "DayFromButton",
                           "DatePrevFromButton",      "DateNextFromButton",       "YearToSearchTextField",
                           "MonthToSearchTextField",  "DayToSearchTextField",     "YearToButton",
                           "MonthToButton",           "DayToButton",              "DatePrevToButton",
                           "DateNextToButton"}
                   + Repeat("ReferenceDateRadioGroup", 2) + Repeat("StagedRadioGroup", 3)
                   + QStringList{"CategoryListBox", "SubCategoryListBox"};
        QTest::newRow("configuration")
            << "configuration"
            << QStringList{"AccountTypeListBox", "kSelectAttachmentFolderButton", "RowRenumberButton", "CleanButton",
                           "CloseButton"};
        QTest::newRow("split") << "split"
                               << QStringList{"SplitCountField", "SplitAmountCheckBox", "OkButton", "CancelButton"};
        // Compared exactly, so reordering this window's tab chain means reordering this list too.
        QTest::newRow("multiple update")
            << "multiple update"
            << QStringList{"YearTextField",   "MonthTextField",     "DayTextField",         "OkButton",
                           "CancelButton",    "AccountTextField",   "TransactionIdTextField", "DateTextField",
                           "AmountTextField", "VatTextField",       "TotalTextField",       "ReferenceTextField",
                           "UpdateActionsCheckBox"};
        QTest::newRow("templates")
            << "templates"
            << QStringList{"TemplatesListBox",         "TemplateElementsListBox",
                           "TemplateUseThisButton",    "TemplateCreateButton",
                           "TemplateDeleteButton",     "TemplateElementCreateInsideButton",
                           "TemplateElementCreateAtEndButton", "TemplateElementDeleteButton",
                           "Button1"};
        QTest::newRow("sync log") << "sync log" << QStringList{"SyncLogListBox", "CleanButton", "CloseButton"};
    }
    // QCOMPARE on the whole list checks both which stops exist and their order.
    void tabOrderOfEachWindow()
    {
        QFETCH(QString, container);
        QFETCH(QStringList, order);
        QWidget* root = Container(container);
        QVERIFY(root);
        QCOMPARE(TabOrder(root), order);
    }

    void tabKeyWalksTheGridAndOnToTheDetail()
    {
        OperationsWindow* w = OperationsWindow::Instance();
        w->show();
        w->activateWindow();
        // Key clicks go to the focus widget, so the window must be active before the first Tab.
        QVERIFY(QTest::qWaitForWindowActive(w));
        MainDataViewContainer* grid = w->MainDataView();
        // QTRY_COMPARE waits until the four rows of kDocument are present, not just until the
        // first event loop turn.
        QTRY_COMPARE(grid->DataViewListBox()->model()->rowCount(), 4);
        grid->DataViewListBox()->selectRow(0); // the detail takes the focus only with a row
        grid->DataViewListBox()->setFocus();
        // Tab is pressed on QApplication::focusWidget(), so the walk must begin from the list
        // itself.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid->DataViewListBox()));
        const QStringList expected{"FreeTextSearchField", "YearSearchTextField", "MonthSearchTextField",
                                   "DaySearchTextField",  "CurrentYearButton",   "CurrentMonthButton",
                                   "CurrentDayButton",    "DatePrevButton",      "DateNextButton",
                                   "ClearFilterButton",   "NoteTextArea"};
        QStringList visited;
        // One Tab per expected name. Each press is sent to whatever holds the focus after the
        // previous one, so the sequence traces the real chain from the grid's list to the detail's
        // note area.
        for (int i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, expected);
        // Looking is not editing: tabbing through marked nothing.
        QVERIFY(!DataLayer::PersistenceDirty());
    }

    // ------------------------------------------------------------ drag order

    void newOrderAfterAMove_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("before");
        QTest::addColumn<QList<int>>("order");
        // With rows 0..3, removing 0 leaves [1,2,3]. Inserting it before old row 3 gives
        // [1,2,0,3].
        QTest::newRow("down") << 4 << QList<int>{0} << 3 << QList<int>{1, 2, 0, 3};
        QTest::newRow("to the end") << 4 << QList<int>{1} << 4 << QList<int>{0, 2, 3, 1};
        QTest::newRow("up to the top") << 4 << QList<int>{3} << 0 << QList<int>{3, 0, 1, 2};
        // The selected rows are inserted in ascending order whatever order they are given in:
        // {3,1} before 0 puts 1 and 3 on top, followed by 0, 2, 4.
        QTest::newRow("block kept in order") << 5 << QList<int>{3, 1} << 0 << QList<int>{1, 3, 0, 2, 4};
        // Moving rows 1 and 2 to just before row 2 leaves them where they are, so the order is
        // unchanged.
        QTest::newRow("onto itself") << 4 << QList<int>{1, 2} << 2 << QList<int>{0, 1, 2, 3};
        // Indexes 7 and -1 are dropped and the target 9 lies past the end. Only row 2 moves, to
        // the end, where it already is.
        QTest::newRow("out of range ignored") << 3 << QList<int>{7, -1, 2} << 9 << QList<int>{0, 1, 2};
    }
    void newOrderAfterAMove()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, rows);
        QFETCH(int, before);
        QFETCH(QList<int>, order);
        // The result lists, for each new position, the old row index that now sits there.
        const std::vector<int> got = RowDrag::MovedOrder(count, std::vector<int>(rows.begin(), rows.end()), before);
        QCOMPARE(QList<int>(got.begin(), got.end()), order);
    }

    void gridRowsDraggedChangeOnlyTheOrderShown()
    {
        OperationsWindow* w = OperationsWindow::Instance();
        w->resize(1144, 652);
        w->show();
        QTableView* grid = w->MainDataView()->DataViewListBox();
        QTRY_COMPARE(grid->model()->rowCount(), 4);
        // Overwrite mode off means a drop between rows inserts rows rather than writing the
        // dragged data over the row under the pointer.
        QVERIFY(grid->dragEnabled());
        QCOMPARE(grid->dragDropOverwriteMode(), false);
        QCOMPARE(AccountsShown(grid), QStringList({"ALPHA", "BETA", "GAMMA", "DELTA"}));
        // The document and the change counter are snapshotted, so the end of the test can prove
        // the moves left them untouched.
        const Json::object before = DataLayer::Persistence();
        const int64_t changed = DataLayer::DataChangedLocallyCount();

        // ALPHA dropped in the lower half of GAMMA: after GAMMA.
        Fixture::SelectByFirstCell(grid, {"0"});
        // The lower half of GAMMA, row 2, means "before row 3": MovedOrder(4, {0}, 3) gives
        // [1,2,0,3], that is BETA GAMMA ALPHA DELTA.
        QVERIFY(RowDrag::DropSelectedAt(grid, InRow(grid, 2, true)));
        QCOMPARE(AccountsShown(grid), QStringList({"BETA", "GAMMA", "ALPHA", "DELTA"}));
        // The moved row stays selected and the detail still shows it.
        QCOMPARE(grid->selectionModel()->selectedRows().size(), 1);
        // ALPHA is now at index 2, and the selection moved with it.
        QCOMPARE(grid->selectionModel()->selectedRows().first().row(), 2);
        // Two rows dropped in the upper half of the first: on top, in order.
        Fixture::SelectByFirstCell(grid, {"0", "3"});
        // Rows are picked by their first cell, the number, so "0" and "3" are ALPHA and DELTA
        // wherever they now stand. Here they are at 2 and 3 and move to the top.
        QVERIFY(RowDrag::DropSelectedAt(grid, InRow(grid, 0, false)));
        QCOMPARE(AccountsShown(grid), QStringList({"ALPHA", "DELTA", "BETA", "GAMMA"}));
        // Dropped onto itself: nothing moves.
        QVERIFY(!RowDrag::DropSelectedAt(grid, InRow(grid, 0, true)));
        // Below the last row: to the end.
        QVERIFY(RowDrag::DropSelectedAt(grid, QPoint(10, grid->viewport()->height() - 2)));
        // ALPHA and DELTA are still selected after the previous drop, so dropping below the last
        // row sends both to the end.
        QCOMPARE(AccountsShown(grid), QStringList({"BETA", "GAMMA", "ALPHA", "DELTA"}));
        // The order no longer follows a column.
        QCOMPARE(grid->horizontalHeader()->sortIndicatorSection(), -1);

        // Only the order shown changed: the document, its numbers, the sync
        // marks and the dirty flag are as they were.
        QVERIFY(DataLayer::Persistence() == before);
        // The counter of local changes is unchanged, so a reorder is not counted as an edit to
        // sync.
        QCOMPARE(DataLayer::DataChangedLocallyCount(), changed);
        QVERIFY(!DataLayer::PersistenceDirty());
        // A refill lists the rows by number again.
        w->MainDataView()->DataViewListBoxRowsPresent();
        QCOMPARE(AccountsShown(grid), QStringList({"ALPHA", "BETA", "GAMMA", "DELTA"}));
    }

    void actionRowsDraggedChangeOnlyTheOrderShown()
    {
        OperationsWindow* w = OperationsWindow::Instance();
        // The actions pane starts hidden in a fresh window and is shown here before use.
        w->ActionsViewToggle();
        ActionsDataViewContainer* actions = w->ActionsDataView();
        // Binds the list to row "a" of the actual topic, the only row in kDocument with actions.
        actions->RowSet("actual", "a");
        QTableView* list = actions->DataViewListBox();
        QTRY_COMPARE(list->model()->rowCount(), 3);
        QVERIFY(list->dragEnabled());
        QCOMPARE(OwnersShown(list), QStringList({"ANN", "BOB", "CAT"}));
        const Json::object before = DataLayer::Persistence();
        list->selectRow(2);
        // CAT, row 2, dropped in the upper half of row 0 means "before row 0", giving CAT ANN BOB.
        QVERIFY(RowDrag::DropSelectedAt(list, InRow(list, 0, false)));
        QCOMPARE(OwnersShown(list), QStringList({"CAT", "ANN", "BOB"}));
        // Each list row still edits its own action: its tag followed it.
        QCOMPARE(list->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(DataLayer::Persistence() == before);
        QVERIFY(!DataLayer::PersistenceDirty());
    }

    // Only rows dragged within the list itself are taken: text, rows of
    // another list or cells sent by another program land nowhere and write
    // nothing into the rows under the pointer.
    void foreignDropsChangeNothing_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("text onto the stage column") << "text";
        QTest::newRow("rows of the actions list") << "actions";
        QTest::newRow("cells of another program") << "cells";
    }
    void foreignDropsChangeNothing()
    {
        QFETCH(QString, what);
        OperationsWindow* w = OperationsWindow::Instance();
        w->resize(1144, 652);
        w->show();
        w->ActionsViewToggle();
        QTableView* grid = w->MainDataView()->DataViewListBox();
        QTRY_COMPARE(grid->model()->rowCount(), 4);
        ActionsDataViewContainer* actions = w->ActionsDataView();
        actions->RowSet("actual", "a");
        QTableView* list = actions->DataViewListBox();
        QTRY_COMPARE(list->model()->rowCount(), 3);

        // Sending an event does not transfer the mime data, so the unique_ptr keeps ownership
        // until the test ends.
        std::unique_ptr<QMimeData> mime;
        if (what == "text") {
            mime = std::make_unique<QMimeData>();
            mime->setText(QStringLiteral("1"));
        } else if (what == "actions") {
            QModelIndexList cells;
            // Every column of CAT's row is included, so the payload is a full row taken from the
            // actions list.
            for (int c = 0; c < list->model()->columnCount(); ++c)
                cells << list->model()->index(2, c);
            // mimeData returns a new object, which reset hands to the unique_ptr.
            mime.reset(list->model()->mimeData(cells));
        } else {
            // Two cells in the item-list format Qt programs exchange: a
            // ticked box and a text, as they would fall on the stage and
            // the account of a row.
            QByteArray encoded;
            // Each cell is written as row, column, then a map from role to value. That is the
            // layout QAbstractItemModel::mimeData uses for its item list.
            QDataStream out(&encoded, QIODevice::WriteOnly);
            out << 0 << 0 << QMap<int, QVariant>{{Qt::CheckStateRole, int(Qt::Checked)}};
            out << 0 << 1 << QMap<int, QVariant>{{Qt::EditRole, QStringLiteral("FOREIGN")}};
            mime = std::make_unique<QMimeData>();
            // The grid model's first mime type is used, so the payload is in the format the grid
            // would otherwise be able to decode.
            mime->setData(grid->model()->mimeTypes().first(), encoded);
        }
        QVERIFY(mime);
        const Json::object before = DataLayer::Persistence();
        // The centre of row 1, column 4, is BETA's stage cell, which starts unchecked.
        const QPoint at = grid->visualRect(grid->model()->index(1, 4)).center();
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;

        // Synthetic events carry no drag source: as a drag of another program.
        QDragEnterEvent enter(at, offered, mime.get(), Qt::LeftButton, Qt::NoModifier);
        // Enter, move and drop must each be refused. Accepting any one of them would let a later
        // stage write into BETA.
        QApplication::sendEvent(grid->viewport(), &enter);
        QVERIFY(!enter.isAccepted());
        QDragMoveEvent move(at, offered, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &move);
        QVERIFY(!move.isAccepted());
        QDropEvent drop(QPointF(at), offered, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &drop);
        QVERIFY(!drop.isAccepted());
        // Processes queued events, so a write deferred by the drop would show in the checks below.
        Flush();

        QVERIFY(DataLayer::Persistence() == before);
        QVERIFY(!DataLayer::PersistenceDirty());
        QCOMPARE(AccountsShown(grid), QStringList({"ALPHA", "BETA", "GAMMA", "DELTA"}));
        QCOMPARE(grid->model()->index(1, 4).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // The list's own row moves still work.
        Fixture::SelectByFirstCell(grid, {"0"});
        // After the refused drops the grid still takes its own row drags: ALPHA after GAMMA, as
        // before.
        QVERIFY(RowDrag::DropSelectedAt(grid, InRow(grid, 2, true)));
        QCOMPARE(AccountsShown(grid), QStringList({"BETA", "GAMMA", "ALPHA", "DELTA"}));
    }

    // ------------------------------------------------------------ recent searches

    void searchFieldsKeepRecentSearches_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("grid") << "grid";
        QTest::newRow("actions grid") << "actions grid";
        QTest::newRow("actions overview") << "actions overview";
    }
    void searchFieldsKeepRecentSearches()
    {
        QFETCH(QString, where);
        QLineEdit* field = nullptr;
        if (where == "grid")
            field = OperationsWindow::Instance()->MainDataView()->FreeTextSearchField();
        else if (where == "actions grid")
            field = OperationsWindow::Instance()->ActionsDataView()->FreeTextSearchField();
        else
            field = ActionsWindow::Instance()->FreeTextSearchField();
        // Each searchable field has a recorder attached; Of returns it for this field, or null.
        RecentSearches* recent = RecentSearches::Of(field);
        QVERIFY(recent);
        // A disabled widget does not receive key events, so the field is enabled before the Return
        // presses.
        field->setEnabled(true);

        // Return records what was searched; blanks record nothing.
        for (int i = 0; i < 12; ++i) {
            field->setText(QStringLiteral("term %1").arg(i));
            QTest::keyClick(field, Qt::Key_Return);
        }
        // A text of spaces only counts as blank, so the size stays at kLimit.
        field->setText(QStringLiteral("   "));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(recent->Items().size(), RecentSearches::kLimit);
        QCOMPARE(recent->Items().first(), QStringLiteral("term 11"));
        QCOMPARE(recent->Items().last(), QStringLiteral("term 2"));
        // A search repeated moves to the top, once.
        field->setText(QStringLiteral("term 5"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(recent->Items().first(), QStringLiteral("term 5"));
        QCOMPARE(recent->Items().count(QStringLiteral("term 5")), 1);

        // The menu: its heading, the searches, a separator and Clear.
        QMenu* menu = recent->Menu();
        const QList<QAction*> items = menu->actions();
        // One disabled heading, kLimit searches, then a separator and Clear.
        QCOMPARE(items.size(), 1 + RecentSearches::kLimit + 2);
        QCOMPARE(items.first()->text(), QStringLiteral("Recent Searches"));
        QVERIFY(!items.first()->isEnabled());
        QCOMPARE(items.at(1)->text(), QStringLiteral("term 5"));
        QVERIFY(items.at(items.size() - 2)->isSeparator());
        QCOMPARE(items.last()->text(), QStringLiteral("Clear"));
        QVERIFY(items.last()->isEnabled());

        // Choosing one searches for it again; the item chosen outlives its
        // own handler.
        QPointer<QAction> chosen = items.at(3);
        chosen->trigger();
        // QPointer becomes null if the action is deleted. This proves that rebuilding the list
        // when "term 10" moves to the top does not delete the action while its trigger runs.
        QVERIFY(chosen);
        QCOMPARE(field->text(), QStringLiteral("term 10"));
        QCOMPARE(recent->Items().first(), QStringLiteral("term 10"));
        // As the user does it: the menu opened from the field, the second
        // search picked with the keyboard; the menu shows the newest order.
        field->setFocus();
        // Alt+Down on the field opens the menu as a popup, which QTRY_VERIFY then waits for.
        QTest::keyClick(field, Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QMenu* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(open);
        // The menu reflects the last two searches, term 10 then term 5, at indexes 1 and 2 after
        // the heading.
        QCOMPARE(open->actions().at(1)->text(), QStringLiteral("term 10"));
        QCOMPARE(open->actions().at(2)->text(), QStringLiteral("term 5"));
        open->setActiveAction(open->actions().at(2));
        // Return on the active action picks it, as a keyboard user would, and closes the popup.
        QTest::keyClick(open, Qt::Key_Return);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(field->text(), QStringLiteral("term 5"));
        QCOMPARE(recent->Items().first(), QStringLiteral("term 5"));

        // Clear forgets them all.
        recent->Menu()->actions().last()->trigger();
        QVERIFY(recent->Items().isEmpty());
        // With no searches, the menu keeps only its heading, the separator and Clear, and Clear is
        // disabled.
        QCOMPARE(recent->Menu()->actions().size(), 3);
        QVERIFY(!recent->Menu()->actions().last()->isEnabled());
        // The menu button is an action added to the line edit itself, which puts it inside the
        // field.
        QVERIFY(recent->MenuButton() && field->actions().contains(recent->MenuButton()));
    }
};

QM_TEST_MAIN(TestListInteraction)
#include "test_list_interaction.moc"
