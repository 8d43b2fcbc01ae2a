// A list refilled under the user's hands (a sync answer, the deferred
// refill of a filter, a topic switch, the toolbar's Add and Convert, the
// templates dialog listing its templates again) never turns looking into
// editing, and never moves the user's place to another item:
// - a cell that is only open is no edit: nothing is written or marked, and
//   the editor shows what the row holds now (a version another device
//   stored meanwhile included), so committing it later writes nothing
//   either;
// - a refill the user asks for (a command, a topic, a filter) writes the
//   text typed into the item it was typed for; a refused text stays, with
//   its one message;
// - a refill the user did not ask for (a sync) writes nothing typed: the
//   editor stays open as the user left it (text, cursor, selection), to be
//   written when the cell is left, onto what the item holds then;
// - the open editor, the current cell and the selection stay on the same
//   item, also among actions that are alike in due time, owner and
//   description (a template applied twice), or that another device put in
//   another order: no edit, deletion or tick goes to another action, in the
//   actions grid or in the actions overview; a new action being typed
//   survives another device's version of its row;
// - Use in the templates dialog applies the template to the row the dialog
//   was opened for, wherever a sync put it meanwhile, and a row no longer
//   in the file is told;
// - the lines the user reads stay in view, unless a cell is being edited
//   in view: a current line scrolled out of view, or put elsewhere by
//   another device's sort value, or lines moved together do not take the
//   view along, and the list's first line stays at its top; a current
//   line that leaves the list leaves its place to the keys (Down, Up).
// (What becomes of the text typed during a sync when the cell is left is
// told in test_typing_during_a_sync.)
#include "TestMain.h"

#include "MainWindowSyncFixture.h"
#include "actions/ActionsOverviewModels.h"
#include "actions/ActionsOverviewQuery.h"
#include "actions/ActionsWindow.h"
#include "actions/TemplateContainer.h"
#include "actions/TemplatesWindow.h"
#include "data/AppLocalization.h"
#include "data/QuillmontTemplates.h"
#include "shell/CellEditDelegate.h"
#include "shell/PendingEdits.h"
#include "shell/SegmentedButton.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cstdlib>

using namespace SyncTyping;
using Fixture::CloseAll;
using Fixture::Flush;

class TestRefillsKeepEditing : public MainWindowSyncFixture {
    Q_OBJECT

    // Opens a cell with a click and types what `state` says: nothing
    // ("untouched"), a good value ("changed"), a refused one ("refused"),
    // or leaves only the current cell with Escape ("current cell").
    // The edited item is beta's amount in the grid, and in the actions
    // grid the twin not completed (its description, its due date when the
    // value is refused).
    void OpenAndType(const QString& list, const QString& state)
    {
        const bool grid = list == "grid";
        QTableView* view = grid ? Grid() : Actions();
        const QModelIndex cell = grid ? BetaCell(9) : Actions()->model()->index(TwinLine(false), state == "refused" ? 1 : 3);
        QVERIFY(cell.isValid());
        ClickCell(view, cell);
        QLineEdit* editor = Fixture::OpenEditor(view);
        QVERIFY(editor);
        QCOMPARE(view->currentIndex(), cell);
        QVERIFY(!DataLayer::RowChangedLocally(Beta())); // opening is no edit
        if (state == "untouched")
            return;
        if (state == "current cell") {
            QTest::keyClick(editor, Qt::Key_Escape);
            Flush();
            QVERIFY(!EditorNow(view));
            return;
        }
        editor->selectAll();
        QTest::keyClicks(editor, Typed(list, state));
    }

    static QString Typed(const QString& list, const QString& state)
    {
        if (state == "changed")
            return list == "grid" ? QStringLiteral("-600") : QStringLiteral("call back");
        return list == "grid" ? QStringLiteral("abc") : QStringLiteral("soon");
    }

    // A row of the long list, numbered number, and one of beta's actions
    // there, due on the given day, with an owner of its own.
    static Json::object FillRow(int number, double amount)
    {
        Json::object row = RowOf(number, "FILL", amount);
        row["day"] = 1;
        return row;
    }
    static Json::object DayAction(int day)
    {
        const QByteArray owner = "O" + QByteArray::number(day);
        return Action(false, "follow up", kDue + 86400.0 * day, owner.constData());
    }
    static constexpr int kFillRows = 118;

    // Long lists: in the grid alpha and beta, then rows f100 to f217
    // numbered 100 to 217 whose amounts grow with their numbers; in the
    // actions grid beta's actions, one a day from the tenth day to the
    // 49th. Beta is shown, the service holds the file, and a first sync has
    // run, as the user's earlier ones: the next one lists only what changed
    // since.
    void ShowLongLists()
    {
        Json::object doc = Document();
        Json::object& order = doc["order"].as_object();
        for (int i = 0; i < kFillRows; ++i) {
            Json::object row = FillRow(100 + i, 1000.0 + i);
            row["_lastSync"] = 41 + i;
            order["f" + std::to_string(100 + i)] = std::move(row);
        }
        Json::array actions;
        for (int day = 10; day < 50; ++day)
            actions.push_back(DayAction(day));
        order["beta"].as_object()["actions"] = actions;
        doc["_lastSync"] = 41 + kFillRows;
        ShowBetaOf(std::move(doc));
        if (QTest::currentTestFailed())
            return;
        ServiceHoldsTheFile();
        m_server->stamp = 41 + kFillRows;
        DataLayer::PersistenceSave();
        DataLayer::PersistenceSyncDownStart();
        QVERIFY(SyncEnds());
        QCOMPARE(Grid()->model()->rowCount(), 2 + kFillRows);
        QCOMPARE(Actions()->model()->rowCount(), 40);
    }

    // The main window as tall as on a desktop screen: the grid shows some
    // twenty lines and more.
    void ShowTall()
    {
        m_window->resize(m_window->width(), 1560);
        Flush();
        QVERIFY(Grid()->viewport()->height() >= 20 * Grid()->rowHeight(0));
    }

    // What tells the item of a list line: its row id in the grid, its
    // owner in the actions grid.
    QVariant ItemAt(const QTableView* view, int line) const
    {
        if (line < 0 || line >= view->model()->rowCount())
            return {};
        return view == Grid() ? QVariant(Json::ToQString(m_grid->Model()->RowTag(line)))
                              : view->model()->index(line, 2).data();
    }

    // The grid sorted by a column, as the user sorts it with a click on
    // the header (a second click turns the order).
    void SortBy(int column)
    {
        Click(Grid()->horizontalHeader()->viewport(),
              QPoint(Grid()->horizontalHeader()->sectionViewportPosition(column) + 5, 5));
        Flush();
    }

    // The wheel, over the list, until the line `far` or one below it is at
    // the top.
    static void WheelDownTo(QTableView* view, int far)
    {
        for (int i = 0; i < 500 && view->rowAt(0) < far; ++i) {
            const QPointF at = view->viewport()->rect().center();
            QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->viewport(), &wheel);
        }
        Flush();
    }

    // Every line read (the lines in view, from the top down), and where it
    // stands on screen.
    QList<std::pair<QVariant, int>> LinesRead(const QTableView* view) const
    {
        const QAbstractItemModel* model = view->model();
        QList<std::pair<QVariant, int>> read;
        for (int line = view->rowAt(0); line >= 0 && line < model->rowCount()
                                        && view->visualRect(model->index(line, 0)).top() < view->viewport()->height();
             ++line)
            read.append({ItemAt(view, line), view->visualRect(model->index(line, 0)).top()});
        return read;
    }

    // The list's timers still due that are as long as the patience (the
    // scroll after a press, with the time of a double click made that
    // long) fire now.
    static void FireLongTimers(QTableView* view)
    {
        const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        QVERIFY(dispatcher);
        for (const QAbstractEventDispatcher::TimerInfo& timer : dispatcher->registeredTimers(view))
            if (timer.interval >= kPatienceMs) {
                QTimerEvent due(timer.timerId);
                QApplication::sendEvent(view, &due);
            }
        Flush();
    }

    // Where the grid's row stands on screen now (INT_MIN: not listed).
    int GridRowTop(const QVariant& id) const
    {
        const int line = m_grid->Model()->IndexOfId(Json::ToStd(id.toString()));
        return line < 0 ? INT_MIN : Grid()->visualRect(Grid()->model()->index(line, 0)).top();
    }

private Q_SLOTS:
    void init() { InitWindow(); }
    void cleanup()
    {
        CleanupWindow();
        TemplatesWindow::DestroyForTests();
        TemplatesWindow::SetModalRunner(nullptr);
    }

    // The grid and the actions grid, refilled by what refills them while a
    // cell is open: a sync answer (another device stored -555 for beta, or
    // changed only alpha for the actions grid) and the deferred refill of a
    // filter keep the editor across; the topic selector and the toolbar's
    // Add and Convert are commands, which commit what is typed first (a
    // refused value holds them back).
    void refillsKeepTheEditor_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("refill");
        QTest::addColumn<QString>("state");
        for (const char* list : {"grid", "actions grid"})
            for (const char* refill : {"sync", "filter", "topic", "Add", "Convert"})
                for (const char* state : {"untouched", "changed", "refused", "current cell"}) {
                    const bool command = QByteArray(refill) != "sync" && QByteArray(refill) != "filter";
                    if (command && QByteArray(state) == "current cell")
                        continue; // nothing typed: a command just acts
                    QTest::addRow("%s, %s, %s", list, refill, state) << list << refill << state;
                }
    }
    void refillsKeepTheEditor()
    {
        QFETCH(QString, list);
        QFETCH(QString, refill);
        QFETCH(QString, state);
        auto& dialogs = ScriptedDialogs::Instance();
        const bool grid = list == "grid";
        const bool command = refill != "sync" && refill != "filter";
        const bool changed = state == "changed";
        const bool refused = state == "refused";
        const bool editing = state != "current cell";
        QTableView* view = grid ? Grid() : Actions();
        ShowBeta();
        if (QTest::currentTestFailed())
            return;
        const QString typed = editing && state != "untouched" ? Typed(list, state) : QString();
        const QString completedTwin = Compact(ActionAt(Beta(), 0));

        if (refill == "sync") {
            // Another device stored a newer beta (or alpha); the cell is
            // opened while the sync waits for the service.
            ServiceHoldsTheFile();
            if (grid) {
                Json::object theirs = SyncTyping::Beta();
                theirs["amount"] = -555;
                theirs["total"] = -555;
                m_server->Put("order", "beta", theirs);
            } else {
                m_server->Put("order", "alpha", RowOf(1, "ALPHA", 111));
            }
            QVERIFY(SyncWhileTheUserTypes([&] { OpenAndType(list, state); }));
        } else if (refill == "filter") {
            // A filter typed a moment before the click: its deferred refill
            // comes while the cell is open (the filter's text is set once
            // the cell is open, so that the refill comes after it, whatever
            // the machine's speed).
            OpenAndType(list, state);
            QSignalSpy refilled(view->model(), &QAbstractItemModel::layoutChanged);
            if (grid)
                m_grid->FreeTextSearchField()->setText(QStringLiteral("a"));
            else
                ActionsGrid()->FreeTextSearchField()->setText(QStringLiteral("call"));
            QTRY_VERIFY_WITH_TIMEOUT(!refilled.isEmpty(), kPatienceMs);
            Flush();
        } else {
            OpenAndType(list, state);
            dialogs.askAnswers.enqueue(true);
            MainToolBar* bar = m_window->MainToolBar1();
            if (refill == "topic")
                Click(m_window->MainSegmentedButton()->Segment(0));
            else if (refill == "Add")
                Click(ToolWidget(bar->AddRowButton));
            else
                Click(ToolWidget(bar->ConvertButton));
            Flush();
        }
        if (QTest::currentTestFailed())
            return;

        // The item holds what was typed, or what it held (the other device's
        // version included); the row is marked only for what was typed. A
        // sync, which the user did not ask for, writes nothing typed: the
        // text waits in its editor, unwritten, without a message.
        const bool sync = refill == "sync";
        const bool written = changed && !sync;
        const bool converted = refill == "Convert" && !refused;
        const Json::object& beta = Beta();
        const double current = grid && sync ? -555 : -500;
        QCOMPARE(Json::ReadDouble(beta, "amount", 0), grid && written ? -600.0 : current);
        QCOMPARE(ActionText(1), !grid && written ? typed : QStringLiteral("call"));
        QCOMPARE(Json::ReadDouble(ActionAt(beta, 1), "dueon", 0), kDue);
        QCOMPARE(Compact(ActionAt(beta, 0)), completedTwin);
        QCOMPARE(dialogs.messages.size(), refused && !sync ? 1 : 0);
        if (sync) {
            // Nothing sent; the service, the row and the file agree.
            const QStringList& log = m_log;
            const bool sent = !log.filter(QRegularExpression("Row sent .*id: beta")).isEmpty();
            QVERIFY(!sent);
            QVERIFY(!DataLayer::RowChangedLocally(beta));
            const Json::object& there = Json::FindObject(m_server->store, "order")->at("beta").as_object();
            QCOMPARE(Json::ReadDouble(there, "amount", 0), Json::ReadDouble(beta, "amount", 0));
            QCOMPARE(Json::ReadString(ActionAt(there, 1), "description"), ActionText(1));
            const Json::object file = Fixture::Object(QString::fromUtf8(Fixture::ReadFile(m_file)));
            const Json::object& saved = file.at("order").as_object().at("beta").as_object();
            QCOMPARE(Json::ReadDouble(saved, "amount", 0), Json::ReadDouble(beta, "amount", 0));
            QCOMPARE(Json::ReadString(ActionAt(saved, 1), "description"), ActionText(1));
            QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(0));
            if (grid)
                QVERIFY2(log.filter(QRegularExpression("^\\?\\?\\?\\? .*beta")).isEmpty(), qPrintable(log.join('\n')));
        } else if (!converted) {
            QCOMPARE(DataLayer::RowChangedLocally(beta), changed);
        }

        if (command && !refused) {
            // The command acted, on what was typed; the editor is closed.
            if (refill == "topic")
                QCOMPARE(m_grid->Topic(), QStringLiteral("actual"));
            else if (refill == "Add")
                QCOMPARE(Quillmont::TopicItemsGet("order").size(), size_t(3));
            else
                QVERIFY(beta.contains("converted"));
            QCOMPARE(DataLayer::PersistenceDirty(), changed || refill == "Convert");
            return;
        }
        if (command) {
            // Held back: nothing happened, the editor keeps its cell.
            QCOMPARE(m_grid->Topic(), QStringLiteral("order"));
            QCOMPARE(Quillmont::TopicItemsGet("order").size(), size_t(2));
            QVERIFY(!beta.contains("converted"));
        }

        // The editor (or the current cell) is on the same item and column.
        const QModelIndex at = view->currentIndex();
        QVERIFY(at.isValid());
        if (grid) {
            QCOMPARE(at.row(), m_grid->Model()->IndexOfId("beta"));
            QCOMPARE(at.column(), 9);
        } else {
            QCOMPARE(at.row(), TwinLine(false));
            QCOMPARE(at.column(), refused ? 1 : 3);
        }
        if (!editing) {
            QVERIFY(!EditorNow(view));
            return;
        }
        QLineEdit* open = Fixture::OpenEditor(view);
        QVERIFY(open);
        // Typed text is kept; an untouched editor shows what the item holds
        // now.
        QCOMPARE(open->text(), state == "untouched" ? at.data(Qt::EditRole).toString() : typed);

        // Left as it is, the editor is committed: only typed text is written
        // (after a sync, onto the row as it is then, with its message when
        // refused).
        const QString before = Compact(Beta());
        const bool taken = PendingEdits::CommitAll();
        Flush();
        QCOMPARE(taken, !refused);
        // Typed over the other device's -555, which the user never saw: that
        // value is logged and told, once.
        const bool typedOver = sync && changed && grid;
        QCOMPARE(dialogs.messages.size(), refused ? (sync ? 1 : 2) : typedOver ? 1 : 0);
        QCOMPARE(ConflictLines().size(), typedOver ? 1 : 0);
        if (typedOver)
            QVERIFY(dialogs.messages.first().contains(Fixture::Num("-555.00")));
        if (sync && changed) {
            QCOMPARE(Json::ReadDouble(Beta(), "amount", 0), grid ? -600.0 : -500.0);
            QCOMPARE(ActionText(1), grid ? QStringLiteral("call") : typed);
            QVERIFY(DataLayer::RowChangedLocally(Beta()));
            return;
        }
        QCOMPARE(Compact(Beta()), before);
        if (!changed)
            QVERIFY(!DataLayer::RowChangedLocally(Beta()));
    }

    // The templates dialog lists its templates again while a name or an
    // element is open (another document's templates, the dialog opened
    // again), a name changed meanwhile; an element is added before the
    // one being edited with ">+<" (a command: what is typed is written
    // first). The editor and the current cell stay on the same template or
    // element and only typed text is written.
    void templateListsKeepTheEditor_data()
    {
        QTest::addColumn<bool>("names");
        QTest::addColumn<QString>("refill");
        QTest::addColumn<QString>("state");
        for (const bool names : {true, false})
            for (const char* refill : {"listed again", "inserted before"})
                for (const char* state : {"untouched", "changed", "current cell"}) {
                    if (names && QByteArray(refill) == "inserted before")
                        continue;
                    QTest::addRow("%s, %s, %s", names ? "names" : "elements", refill, state)
                        << names << refill << state;
                }
    }
    void templateListsKeepTheEditor()
    {
        QFETCH(bool, names);
        QFETCH(QString, refill);
        QFETCH(QString, state);
        TemplatesWindow::SetModalRunner([](TemplatesWindow* d) { d->show(); });
        TemplatesWindow::ShowModal(TemplatesWindow::Instance());
        TemplatesWindow* dialog = TemplatesWindow::Instance();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        TemplateContainer* editor = dialog->TemplateContainer1();
        QTableView* view = names ? editor->TemplatesListBox() : editor->TemplateElementsListBox();
        Json::object& t1 = *Quillmont::TemplateFind("t1");
        std::size_t element = 1; // the element edited, where it stands
        auto stored = [&t1, names, &element] {
            return names ? Json::ReadString(t1, "name")
                         : Json::ReadString(t1.at("elements").as_array().at(element).as_object(), "description");
        };
        const QModelIndex cell = view->model()->index(names ? 0 : 1, names ? 0 : 2);
        QVERIFY(cell.isValid());
        ClickCell(view, cell);
        QLineEdit* open = Fixture::OpenEditor(view);
        QVERIFY(open);
        if (state == "changed") {
            open->selectAll();
            QTest::keyClicks(open, QStringLiteral("typed"));
        } else if (state == "current cell") {
            QTest::keyClick(open, Qt::Key_Escape);
            Flush();
        }
        const QString typed = state == "changed" ? QStringLiteral("typed") : QString();

        QString now = stored();
        if (refill == "listed again") {
            // Written meanwhile (another document read with the same template).
            if (names)
                t1["name"] = "monthly, renamed";
            else
                t1["elements"].as_array()[1].as_object()["description"] = "pay, renamed";
            now = stored();
            editor->TemplatesList();
        } else {
            // The element clicked is the selected one: the new one goes before it.
            Click(editor->TemplateElementCreateInsideButton());
            element = 2;
            QCOMPARE(t1.at("elements").as_array().size(), size_t(3));
        }
        Flush();

        QCOMPARE(stored(), state == "changed" ? typed : now);
        QCOMPARE(DataLayer::PersistenceDirty(), state == "changed" || refill == "inserted before");
        const int line = names || refill == "listed again" ? cell.row() : cell.row() + 1;
        QCOMPARE(view->currentIndex().row(), line);
        QCOMPARE(view->currentIndex().column(), cell.column());
        QCOMPARE(view->currentIndex().data(Qt::EditRole).toString(), stored());
        if (state == "current cell" || refill == "inserted before") {
            QVERIFY(!EditorNow(view));
            return;
        }
        QLineEdit* again = Fixture::OpenEditor(view);
        QVERIFY(again);
        QCOMPARE(again->text(), state == "changed" ? typed : now);
        DataLayer::SetPersistenceDirty(false);
        QVERIFY(PendingEdits::CommitAll());
        QCOMPARE(stored(), state == "changed" ? typed : now);
        QVERIFY(!DataLayer::PersistenceDirty());
    }

    // Twins across a refill (a sync that changes only alpha, the deferred
    // refill of the actions grid's filter): the editor, the selection and
    // the current cell stay on the twin the user was on, so that what is
    // typed, deleted or ticked next goes to it and never to the other.
    void twinsStayApart_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("refill");
        QTest::addColumn<bool>("firstCompleted");
        for (const char* how : {"edit", "delete", "tick", "keys"})
            for (const char* refill : {"sync", "filter"})
                for (const bool first : {true, false})
                    QTest::addRow("%s after a %s, %s twin first", how, refill, first ? "completed" : "open")
                        << how << refill << first;
    }
    void twinsStayApart()
    {
        QFETCH(QString, how);
        QFETCH(QString, refill);
        QFETCH(bool, firstCompleted);
        ShowBetaOf(Document(firstCompleted));
        if (QTest::currentTestFailed())
            return;
        // The twin not completed, at index 1 or 0 in the row's actions.
        const std::size_t mine = firstCompleted ? 1 : 0;
        const std::size_t other = 1 - mine;
        const QString otherBefore = Compact(ActionAt(Beta(), other));

        auto prepare = [&] {
            const int line = TwinLine(false);
            QVERIFY(line >= 0);
            if (how == "edit") {
                // Only open: nothing is typed before the refill.
                ClickCell(Actions(), Actions()->model()->index(line, 3));
                QVERIFY(Fixture::OpenEditor(Actions()));
            } else if (how == "delete") {
                Actions()->selectRow(line);
            } else if (how == "tick") {
                Actions()->setCurrentIndex(Actions()->model()->index(line, 0));
                Actions()->setFocus();
            } else {
                // The description clicked and F2 pressed; the editor is
                // closed by the click on Sync, or left with Escape.
                ClickCell(Actions(), Actions()->model()->index(line, 3));
                QLineEdit* editor = Fixture::OpenEditor(Actions());
                QVERIFY(editor);
                QTest::keyClick(editor, Qt::Key_F2);
                if (refill == "filter")
                    QTest::keyClick(editor, Qt::Key_Escape);
            }
        };
        if (refill == "sync") {
            ServiceHoldsTheFile();
            m_server->Put("order", "alpha", RowOf(1, "ALPHA", 111));
            if (how == "keys") {
                prepare();
                Click(ToolWidget(m_window->MainToolBar1()->SyncButton));
                QVERIFY(SyncEnds());
            } else {
                QVERIFY(SyncWhileTheUserTypes(prepare));
            }
            QCOMPARE(Json::ReadDouble(Fixture::Row("order", "alpha"), "amount", 0), 111.0);
        } else {
            // The filter's text set once the user is in place: its deferred
            // refill comes after, whatever the machine's speed.
            prepare();
            QSignalSpy refilled(Actions()->model(), &QAbstractItemModel::layoutChanged);
            ActionsGrid()->FreeTextSearchField()->setText(QStringLiteral("call"));
            QTRY_VERIFY_WITH_TIMEOUT(!refilled.isEmpty(), kPatienceMs);
        }
        Flush();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(ActionsGrid()->RowId(), QStringLiteral("beta"));
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
        const int line = TwinLine(false);
        QVERIFY(line >= 0);

        if (how == "edit") {
            QLineEdit* open = Fixture::OpenEditor(Actions());
            QVERIFY(open);
            QCOMPARE(Actions()->currentIndex(), Actions()->model()->index(line, 3));
            QTest::keyClick(open, Qt::Key_End);
            QTest::keyClicks(open, QStringLiteral(" B"));
            QTest::keyClick(open, Qt::Key_Tab);
            Flush();
            QCOMPARE(ActionText(mine), QStringLiteral("call B"));
        } else if (how == "delete") {
            QCOMPARE(Actions()->selectionModel()->selectedRows().size(), 1);
            QCOMPARE(Actions()->selectionModel()->selectedRows().first().row(), line);
            ScriptedDialogs::Instance().askAnswers.enqueue(true);
            Click(ActionsGrid()->ActionDeleteButton());
            Flush();
            QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
            QCOMPARE(Beta().at("actions").as_array().size(), size_t(1));
            QCOMPARE(Compact(ActionAt(Beta(), 0)), otherBefore);
            return;
        } else if (how == "tick") {
            QCOMPARE(Actions()->currentIndex(), Actions()->model()->index(line, 0));
            QTest::keyClick(Actions(), Qt::Key_Space);
            Flush();
            QVERIFY(ActionDone(mine));
        } else {
            // End, Space, "B", Tab typed into the list: they start from the
            // description of the same action, and tick nothing.
            QCOMPARE(Actions()->currentIndex(), Actions()->model()->index(line, 3));
            Actions()->setFocus();
            for (const int key : {int(Qt::Key_End), int(Qt::Key_Space), int(Qt::Key_B), int(Qt::Key_Tab)})
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Actions(), Qt::Key(key));
            Flush();
            QVERIFY(!ActionDone(mine));
        }
        QCOMPARE(Compact(ActionAt(Beta(), other)), otherBefore);
    }

    // An action's cell is open (untouched, or with a due date the program
    // cannot read typed into it) while a sync waits for the service, and
    // another device changed that action (its owner), the action alike it,
    // or removed it. Changed, the action is found again: the editor is open
    // on it with what was typed, and End, " B", Tab go into it (a refused
    // text gets its message then and stays); the other action is neither
    // ticked nor changed. Removed, the user is told (with the typed text),
    // and the same keys change nothing.
    void actionEditorFollowsItsAction_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("refused");
        for (const char* change : {"its owner", "the owner of the alike one", "removed", "its owner, none alike"})
            for (const bool refused : {false, true})
                QTest::addRow("%s, %s", change, refused ? "refused text" : "untouched")
                    << QString::fromLatin1(change) << refused;
    }
    void actionEditorFollowsItsAction()
    {
        QFETCH(QString, change);
        QFETCH(bool, refused);
        auto& dialogs = ScriptedDialogs::Instance();
        Json::object doc = Document();
        if (change == "its owner, none alike") {
            // The edited action is the one not completed, as in every case.
            doc["order"].as_object()["beta"].as_object()["actions"] =
                Json::array({Action(true, "call alpha"), Action(false, "ship alpha")});
        }
        ShowBetaOf(std::move(doc));
        if (QTest::currentTestFailed())
            return;
        const std::size_t mine = 1, other = 0;
        const QString description = ActionText(mine);
        ServiceHoldsTheFile();
        Json::object theirs = Beta();
        Json::array& actions = theirs["actions"].as_array();
        if (change == "removed")
            actions.erase(actions.begin() + std::ptrdiff_t(mine));
        else
            actions[change == "the owner of the alike one" ? other : mine].as_object()["owner"] = "ZOE";
        m_server->Put("order", "beta", theirs);
        const QString theirActions = QString::fromStdString(Json::WriteCompact(Json::value(actions)));
        const int column = refused ? 1 : 3;

        QVERIFY(SyncWhileTheUserTypes([&] {
            ClickCell(Actions(), Actions()->model()->index(TwinLine(false), column));
            QLineEdit* editor = Fixture::OpenEditor(Actions());
            if (editor && refused) {
                editor->selectAll();
                QTest::keyClicks(editor, QStringLiteral("soon"));
            }
        }));
        if (QTest::currentTestFailed())
            return;
        // The row is the other device's version.
        QCOMPARE(QString::fromStdString(Json::WriteCompact(Beta().at("actions"))), theirActions);
        QVERIFY(!DataLayer::RowChangedLocally(Beta()));
        QCOMPARE(ActionsGrid()->RowId(), QStringLiteral("beta"));

        // Each key goes where the focus is at that moment.
        auto typeKeys = [] {
            auto focus = [] { return QApplication::focusWidget(); };
            QVERIFY(focus());
            QTest::keyClick(focus(), Qt::Key_End);
            QTest::keyClicks(focus(), QStringLiteral(" "));
            QTest::keyClicks(focus(), QStringLiteral("B"));
            QTest::keyClick(focus(), Qt::Key_Tab);
            Flush();
        };
        if (change == "removed") {
            // Told, with what was typed; no cell is left under the keys.
            QCOMPARE(dialogs.messages.size(), 1);
            if (refused)
                QVERIFY(dialogs.messages.first().contains("soon"));
            QVERIFY(!Actions()->currentIndex().isValid());
            QVERIFY(!EditorNow(Actions()));
            const QString before = Compact(Beta());
            typeKeys();
            QCOMPARE(Compact(Beta()), before);
            QCOMPARE(dialogs.messages.size(), 1);
            QVERIFY(!DataLayer::RowChangedLocally(Beta()));
            return;
        }
        QVERIFY(dialogs.messages.isEmpty());
        const int line = TwinLine(false);
        QVERIFY(line >= 0);
        QCOMPARE(Actions()->currentIndex(), Actions()->model()->index(line, column));
        QLineEdit* open = Fixture::OpenEditor(Actions());
        QVERIFY(open);
        QVERIFY(open->hasFocus());
        QCOMPARE(open->text(), refused ? QStringLiteral("soon") : description);
        const QString otherNow = Compact(ActionAt(Beta(), other));
        typeKeys();
        QCOMPARE(Compact(ActionAt(Beta(), other)), otherNow);
        QVERIFY(!ActionDone(mine));
        if (refused) {
            // Refused when left, and kept for correction on its cell.
            QCOMPARE(dialogs.messages.size(), 1);
            QVERIFY(dialogs.messages.first().contains("soon B"));
            open = Fixture::OpenEditor(Actions());
            QVERIFY(open);
            QCOMPARE(open->text(), QStringLiteral("soon B"));
            QCOMPARE(Actions()->currentIndex(), Actions()->model()->index(TwinLine(false), column));
            QCOMPARE(Json::ReadDouble(ActionAt(Beta(), mine), "dueon", 0), kDue);
            return;
        }
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(ActionText(mine), description + " B");
        QCOMPARE(Json::ReadString(ActionAt(Beta(), mine), "owner"),
                 change == "the owner of the alike one" ? QStringLiteral("ANN") : QStringLiteral("ZOE"));
        QVERIFY(DataLayer::RowChangedLocally(Beta()));
    }

    // A sync that brings the first rows of the topic shown (its list held
    // only the blank row) lists them by number, as every refill does: the
    // order kept across the refill is the one shown, not a default of the
    // list's header.
    void aSyncListsTheFirstRowsByNumber()
    {
        CloseAll();
        Json::object doc = Document();
        doc["actual"] = Json::object();
        Fixture::InstallDocument(doc);
        m_window = OperationsWindow::Instance();
        m_grid = m_window->MainDataView();
        QCOMPARE(m_grid->Topic(), QStringLiteral("actual"));
        QCOMPARE(m_grid->Model()->rowCount(), 1); // the blank row, number 0
        m_server->stamp = 40;
        m_server->Put("actual", "x2", RowOf(2, "SECOND", 2));
        m_server->Put("actual", "x1", RowOf(1, "FIRST", 1));
        DataLayer::PersistenceSyncDownStart();
        QVERIFY(SyncEnds());
        QStringList numbers;
        for (int r = 0; r < m_grid->Model()->rowCount(); ++r)
            numbers << m_grid->Model()->index(r, 0).data().toString();
        QCOMPARE(numbers, QStringList({"0", "1", "2"}));
    }

    // The actions overview ticks the action its line shows, found again by
    // its place among the actions alike: also when the row changed under
    // the lines (an action before the twins removed by a sync, the
    // overview's own refresh still to come).
    void overviewTicksTheTwinItShows_data()
    {
        QTest::addColumn<int>("twin");
        QTest::newRow("first twin") << 0;
        QTest::newRow("second twin") << 1;
    }
    void overviewTicksTheTwinItShows()
    {
        QFETCH(int, twin);
        Json::object doc = Document();
        Json::object& beta = doc["order"].as_object()["beta"].as_object();
        beta["actions"] = Json::array({Action(false, "earlier", kDue - 86400), Action(false, "call"),
                                       Action(false, "call")});
        Fixture::InstallDocument(doc);
        ActionsWindow* w = ActionsWindow::Instance();
        w->show();
        Flush();
        std::vector<int> lines; // the twins' lines, in the order of the row's actions
        for (int i = 0; i < w->LinesModel()->rowCount(); ++i)
            if (const ActionsOverview::Line* l = w->LinesModel()->LineAt(i); l && l->description == "call")
                lines.push_back(i);
        QCOMPARE(lines.size(), size_t(2));
        std::sort(lines.begin(), lines.end(), [w](int a, int b) {
            return w->LinesModel()->LineAt(a)->action < w->LinesModel()->LineAt(b)->action;
        });
        // A sync removes the earlier action; the lines are not listed again yet.
        Json::array& actions = Beta()["actions"].as_array();
        actions.erase(actions.begin());
        const QModelIndex box = w->LinesModel()->index(lines[std::size_t(twin)], ActionsOverview::ColCompleted);
        QVERIFY(w->LinesModel()->setData(box, Qt::Checked, Qt::CheckStateRole));
        Flush();
        QCOMPARE(ActionDone(std::size_t(twin)), true);
        QCOMPARE(ActionDone(std::size_t(1 - twin)), false);
    }

    // An editor open while a sync's answer is held back (beta's amount in
    // the grid, the owner of the action in the actions grid, beta's note
    // "old note"), left as the user left it: only opened, the cursor moved
    // to the end or to the start, part of the text selected, or something
    // typed and the cursor moved back. The answer changes another row
    // (alpha), beta elsewhere (its reference), or, when nothing was typed,
    // the very field (600, "BOB", "new note": texts as long as before). The
    // editor comes back as the user left it: its text (the field's new one
    // when nothing was typed), its cursor and its selection; "5" and Tab
    // then write what the user sees, onto beta as it is then. Typed over
    // the very field's new value, that other device's version is logged
    // with a "????" line and told once (test_typing_during_a_sync tells
    // more).
    void editorComesBackAsLeft_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("answer");
        for (const char* place : {"grid", "actions grid", "note"})
            for (const char* state :
                 {"only opened", "cursor at the end", "cursor at the start", "part selected", "typed, cursor moved back"})
                for (const char* answer : {"another row", "beta elsewhere", "the same field"}) {
                    if (QByteArray(state).startsWith("typed") && QByteArray(answer) == "the same field")
                        continue; // typing over a changed field: test_typing_during_a_sync
                    QTest::addRow("%s, %s, %s", place, state, answer) << place << state << answer;
                }
    }
    void editorComesBackAsLeft()
    {
        QFETCH(QString, place);
        QFETCH(QString, state);
        QFETCH(QString, answer);
        // An amount that reads with a digit typed anywhere in it.
        Beta()["note"] = "old note";
        Beta()["amount"] = Beta()["total"] = 500;
        ShowBeta();
        if (QTest::currentTestFailed())
            return;
        QPlainTextEdit* note = m_window->RowDetail()->NoteTextArea();
        m_grid->SelectListRow(m_grid->Model()->IndexOfId("alpha"));
        m_grid->SelectListRow(m_grid->Model()->IndexOfId("beta"));
        QCOMPARE(note->toPlainText(), QStringLiteral("old note"));
        ServiceHoldsTheFile();
        DataLayer::PersistenceSave();
        const bool sameField = answer == "the same field";
        if (answer == "another row") {
            m_server->Put("order", "alpha", RowOf(1, "ALPHA", 111));
        } else {
            Json::object theirs = Beta();
            if (!sameField)
                theirs["reference"] = "REF9";
            else if (place == "grid")
                theirs["amount"] = theirs["total"] = 600;
            else if (place == "actions grid")
                theirs["actions"].as_array()[1].as_object()["owner"] = "BOB";
            else
                theirs["note"] = "new note";
            m_server->Put("order", "beta", theirs);
        }

        QVERIFY(SyncWithTheAnswerHeld());
        // The editor (or the note) as the user leaves it.
        QLineEdit* editor = nullptr;
        QWidget* typing = note;
        const bool inNote = place == "note";
        if (inNote) {
            Click(note);
        } else {
            QTableView* view = place == "grid" ? Grid() : Actions();
            ClickCell(view, place == "grid" ? BetaCell(9) : Actions()->model()->index(TwinLine(false), 2));
            editor = Fixture::OpenEditor(view);
            QVERIFY(editor);
            typing = editor;
        }
        QTRY_COMPARE(QApplication::focusWidget(), typing);
        const Qt::KeyboardModifiers lineKeys = inNote ? Qt::ControlModifier : Qt::NoModifier;
        if (state == "cursor at the end") {
            QTest::keyClick(typing, Qt::Key_End, lineKeys);
        } else if (state == "cursor at the start") {
            QTest::keyClick(typing, Qt::Key_Home, lineKeys);
        } else if (state == "part selected") {
            QTest::keyClick(typing, Qt::Key_Home, lineKeys);
            QTest::keyClick(typing, Qt::Key_Right, Qt::ShiftModifier);
            QTest::keyClick(typing, Qt::Key_Right, Qt::ShiftModifier);
        } else if (state == "typed, cursor moved back") {
            QTest::keyClick(typing, Qt::Key_End, lineKeys);
            QTest::keyClicks(typing, QStringLiteral("9"));
            QTest::keyClick(typing, Qt::Key_Left);
            QTest::keyClick(typing, Qt::Key_Left);
        }
        struct Place {
            QString text;
            int anchor = 0, position = 0;
            bool operator==(const Place& o) const { return text == o.text && anchor == o.anchor && position == o.position; }
        };
        const auto now = [&] {
            Place p;
            if (inNote) {
                p.text = note->toPlainText();
                p.anchor = note->textCursor().anchor();
                p.position = note->textCursor().position();
            } else {
                p.text = editor->text();
                p.position = editor->cursorPosition();
                p.anchor = !editor->hasSelectedText() ? p.position
                           : p.position == editor->selectionStart()
                               ? editor->selectionStart() + int(editor->selectedText().size())
                               : editor->selectionStart();
            }
            return p;
        };
        Place left = now();

        QVERIFY(ReleaseTheAnswer());
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
        if (answer == "another row")
            QCOMPARE(Json::ReadDouble(Fixture::Row("order", "alpha"), "amount", 0), 111.0);
        else if (answer == "beta elsewhere")
            QCOMPARE(Json::ReadString(Beta(), "reference"), QStringLiteral("REF9"));
        QVERIFY(!DataLayer::RowChangedLocally(Beta()));
        // As the user left it, with the focus; nothing typed: the field's
        // text now, the cursor and the selection in the same places.
        if (sameField)
            left.text = inNote ? QStringLiteral("new note")
                        : place == "grid" ? BetaCell(9).data(Qt::EditRole).toString()
                                          : QStringLiteral("BOB");
        if (!inNote) {
            editor = Fixture::OpenEditor(place == "grid" ? Grid() : Actions());
            QVERIFY(editor);
            typing = editor;
        }
        QTRY_COMPARE(QApplication::focusWidget(), typing);
        const Place back = now();
        QCOMPARE(back.text, left.text);
        QCOMPARE(back.position, left.position);
        QCOMPARE(back.anchor, left.anchor);

        // "5" goes where the user sees the cursor (over the selection).
        QString expected = left.text;
        const int from = std::min(left.anchor, left.position);
        expected.replace(from, std::abs(left.position - left.anchor), QStringLiteral("5"));
        QTest::keyClicks(typing, QStringLiteral("5"));
        QCOMPARE(now().text, expected);
        QTest::keyClick(typing, Qt::Key_Tab);
        Flush();
        QCOMPARE(ScriptedDialogs::Instance().messages.size(), sameField ? 1 : 0);
        QCOMPARE(ConflictLines().size(), sameField ? 1 : 0);
        if (sameField)
            QVERIFY2(ScriptedDialogs::Instance().messages.first().contains(left.text),
                     qPrintable(ScriptedDialogs::Instance().messages.first()));
        if (place == "grid")
            QCOMPARE(Json::ReadDouble(Beta(), "amount", 0), Utils::ValFromStringChecked(expected).value_or(-1.0));
        else if (place == "actions grid")
            QCOMPARE(Json::ReadString(ActionAt(Beta(), 1), "owner"), expected.trimmed().toUpper());
        else
            QCOMPARE(Json::ReadString(Beta(), "note"), expected);
        QVERIFY(DataLayer::RowChangedLocally(Beta()));
        if (answer == "beta elsewhere")
            QCOMPARE(Json::ReadString(Beta(), "reference"), QStringLiteral("REF9"));
        QCOMPARE(Compact(ActionAt(Beta(), 0)), Compact(SyncTyping::Beta().at("actions").as_array().at(0).as_object()));
    }

    // A new action added with "+" or with Return on the last action, its
    // owner being typed ("ZED") while a sync's answer is held back. The
    // answer brings another device's version of beta (its amount, an action
    // added there, or one of the twins changed there), which never held the
    // new action. The sync shows no message and writes nothing typed; the
    // editor stays on the new action with the text; Tab adds it, with what
    // was typed, to beta as it is then.
    void newActionSurvivesASync_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("theirs");
        for (const char* how : {"+", "Return on the last action"})
            for (const char* theirs : {"their amount", "their new action", "their twin changed"})
                QTest::addRow("%s, %s", how, theirs) << how << theirs;
    }
    void newActionSurvivesASync()
    {
        QFETCH(QString, how);
        QFETCH(QString, theirs);
        ShowBeta();
        if (QTest::currentTestFailed())
            return;
        ServiceHoldsTheFile();
        DataLayer::PersistenceSave();
        Json::object row = SyncTyping::Beta();
        Json::array& actions = row["actions"].as_array();
        if (theirs == "their amount")
            row["amount"] = row["total"] = -555;
        else if (theirs == "their new action")
            actions.emplace_back(Action(false, "their own", kDue + 86400, "ZOE"));
        else
            actions[0].as_object()["description"] = "called";
        m_server->Put("order", "beta", row);
        const QString theirActions = QString::fromStdString(Json::WriteCompact(Json::value(actions)));

        QVERIFY(SyncWithTheAnswerHeld());
        const int lines = Actions()->model()->rowCount();
        if (how == "+") {
            Click(ActionsGrid()->ActionAddButton());
            QLineEdit* due = Fixture::OpenEditor(Actions());
            QVERIFY(due);
            QTest::keyClick(due, Qt::Key_Tab); // nothing typed into the due date
        } else {
            ClickCell(Actions(), Actions()->model()->index(lines - 1, 2));
            QLineEdit* last = Fixture::OpenEditor(Actions());
            QVERIFY(last);
            QTest::keyClick(last, Qt::Key_Return);
        }
        QTRY_VERIFY(Actions()->currentIndex().row() == lines && Actions()->currentIndex().column() == 2
                    && EditorNow(Actions()));
        QLineEdit* owner = Fixture::OpenEditor(Actions());
        QTest::keyClicks(owner, QStringLiteral("ZED"));
        QCOMPARE(Beta().at("actions").as_array().size(), size_t(3));

        QVERIFY(ReleaseTheAnswer());
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
        QVERIFY(!DataLayer::RowChangedLocally(Beta()));
        QVERIFY(!SentBeta());
        // The editor is where it was, on the new action, with the text.
        QLineEdit* open = Fixture::OpenEditor(Actions());
        QVERIFY(open);
        QCOMPARE(open->text(), QStringLiteral("ZED"));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(open));
        const QModelIndex at = Actions()->currentIndex();
        QCOMPARE(at.column(), 2);
        QVERIFY(at.sibling(at.row(), 3).data().toString().isEmpty());

        QTest::keyClick(open, Qt::Key_Tab);
        Flush();
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
        const Json::array& now = Beta().at("actions").as_array();
        QCOMPARE(now.size(), actions.size() + 1);
        Json::array first(now.begin(), now.end() - 1);
        QCOMPARE(QString::fromStdString(Json::WriteCompact(Json::value(first))), theirActions);
        QCOMPARE(Json::ReadString(now.back().as_object(), "owner"), QStringLiteral("ZED"));
        QVERIFY(DataLayer::RowChangedLocally(Beta()));
        if (theirs == "their amount")
            QCOMPARE(Json::ReadDouble(Beta(), "amount", 0), -555.0);
    }

    // Another program put beta's actions in another order, their content
    // as it was, while the description of one of them ("second") is open,
    // typed into or not. The editor follows its action: on the line of
    // "second", with the text and the cursor; what is typed next and Tab go
    // into that action, and into no other.
    void movedActionIsFollowed_data()
    {
        QTest::addColumn<QString>("order"); // where the actions stand on the other device
        QTest::addColumn<bool>("typed");
        for (const char* order : {"first, third, second, fourth", "first, third, fourth, second"})
            for (const bool typed : {false, true})
                QTest::addRow("%s, %s", order, typed ? "typed" : "only opened") << order << typed;
    }
    void movedActionIsFollowed()
    {
        QFETCH(QString, order);
        QFETCH(bool, typed);
        Json::object doc = Document();
        Json::object& beta = doc["order"].as_object()["beta"].as_object();
        const char* names[4] = {"first", "second", "third", "fourth"};
        const char* owners[4] = {"ANN", "BOB", "CID", "DOT"};
        Json::array mine;
        for (int i = 0; i < 4; ++i)
            mine.emplace_back(Action(false, names[i], kDue + 86400.0 * i, owners[i]));
        beta["actions"] = mine;
        ShowBetaOf(std::move(doc));
        if (QTest::currentTestFailed())
            return;
        ServiceHoldsTheFile();
        DataLayer::PersistenceSave();
        Json::object theirs = Beta();
        Json::array moved;
        for (const QString& name : order.split(QStringLiteral(", ")))
            for (const Json::value& a : mine)
                if (Json::ReadString(a.as_object(), "description") == name)
                    moved.push_back(a);
        theirs["actions"] = moved;
        m_server->Put("order", "beta", theirs);
        const auto lineOf = [this](const QString& description) {
            for (int r = 0; r < Actions()->model()->rowCount(); ++r)
                if (Actions()->model()->index(r, 3).data().toString() == description)
                    return r;
            return -1;
        };

        QVERIFY(SyncWithTheAnswerHeld());
        ClickCell(Actions(), Actions()->model()->index(lineOf("second"), 3));
        QLineEdit* editor = Fixture::OpenEditor(Actions());
        QVERIFY(editor);
        if (typed) {
            QTest::keyClick(editor, Qt::Key_End);
            QTest::keyClicks(editor, QStringLiteral(" X"));
            QTest::keyClick(editor, Qt::Key_Left);
        }
        const QString text = editor->text();
        const int cursor = editor->cursorPosition();

        QVERIFY(ReleaseTheAnswer());
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
        QCOMPARE(QString::fromStdString(Json::WriteCompact(Beta().at("actions"))),
                 QString::fromStdString(Json::WriteCompact(Json::value(moved))));
        QVERIFY(!DataLayer::RowChangedLocally(Beta()));
        QLineEdit* open = Fixture::OpenEditor(Actions());
        QVERIFY(open);
        QCOMPARE(Actions()->currentIndex(), Actions()->model()->index(lineOf("second"), 3));
        QCOMPARE(open->text(), text);
        QCOMPARE(open->cursorPosition(), cursor);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(open));

        QTest::keyClick(open, Qt::Key_End);
        QTest::keyClicks(open, QStringLiteral(" Y"));
        QTest::keyClick(open, Qt::Key_Tab);
        Flush();
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
        const QString written = text + QStringLiteral(" Y");
        for (const Json::value& a : Beta().at("actions").as_array()) {
            const Json::object& action = a.as_object();
            const bool second = Json::ReadString(action, "owner") == QStringLiteral("BOB");
            QCOMPARE(Json::ReadString(action, "description"),
                     second ? written : QString::fromLatin1(names[Json::ReadString(action, "owner") == "ANN" ? 0
                                                                  : Json::ReadString(action, "owner") == "CID" ? 2
                                                                                                               : 3]));
        }
        QVERIFY(DataLayer::RowChangedLocally(Beta()));
    }

    // A long list near its end on screen (120 rows in the grid, 40 actions
    // in the actions grid), its current row on the last screenful: a cell
    // open on it with "Z-54QQ" typed, or in the grid the row only selected.
    // A sync adds nine rows above it (numbered before it, or put above it by
    // the user's sort while their numbers come after it), deletes nine above
    // it, or adds nine below it. The current row stays where it was on
    // screen, with its editor, and the next keys go into that editor.
    void theUsersRowStaysInView_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("editing");
        for (const char* change : {"added above", "sorted above", "deleted above", "added below"})
            for (const bool editing : {true, false})
                QTest::addRow("grid, %s, %s", change, editing ? "editor" : "selected")
                    << "grid" << change << editing;
        for (const char* change : {"added above", "deleted above", "added below"})
            QTest::addRow("actions grid, %s, editor", change) << "actions grid" << change << true;
    }
    void theUsersRowStaysInView()
    {
        QFETCH(QString, list);
        QFETCH(QString, change);
        QFETCH(bool, editing);
        const bool grid = list == "grid";
        const bool sorted = change == "sorted above";
        const int kMoved = 9;
        ShowLongLists();
        if (QTest::currentTestFailed())
            return;
        QTableView* view = grid ? Grid() : Actions();
        QAbstractItemModel* model = view->model();
        QCOMPARE(model->rowCount(), grid ? 120 : 40);
        if (sorted) {
            SortBy(9); // by amount
            QCOMPARE(Grid()->horizontalHeader()->sortIndicatorSection(), 9);
            QCOMPARE(m_grid->Model()->RowTag(model->rowCount() - 1), std::string("f217"));
        }

        // Another device's change, on the service.
        if (grid) {
            for (int i = 0; i < kMoved; ++i) {
                const QString id = QStringLiteral("n%1").arg(i);
                if (change == "added above")
                    m_server->Put("order", id, FillRow(10 + i, 1000.0 + i));
                else if (sorted)
                    m_server->Put("order", id, FillRow(300 + i, 1.0 + i));
                else if (change == "added below")
                    m_server->Put("order", id, FillRow(300 + i, 5000.0 + i));
                else
                    m_server->PutDeleted("order", QStringLiteral("f%1").arg(100 + i));
            }
        } else {
            Json::object theirs = Beta();
            Json::array& theirActions = theirs["actions"].as_array();
            if (change == "deleted above")
                theirActions.erase(theirActions.begin(), theirActions.begin() + kMoved);
            for (int i = 0; i < kMoved && change != "deleted above"; ++i)
                theirActions.push_back(DayAction(change == "added above" ? i : 60 + i));
            m_server->Put("order", "beta", theirs);
        }

        // The user works near the end meanwhile: the last row when the list
        // is sorted by amount, else the third row from the end.
        QVERIFY(SyncWithTheAnswerHeld());
        const int line = model->rowCount() - (sorted ? 1 : 3);
        const int column = !editing ? 0 : grid ? 6 : 3;
        ClickCell(view, model->index(line, column));
        Flush();
        QCOMPARE(view->currentIndex(), model->index(line, column));
        const QVariant item = ItemAt(view, line);
        if (editing) {
            QLineEdit* editor = Fixture::OpenEditor(view);
            QVERIFY(editor);
            editor->selectAll();
            QTest::keyClicks(editor, QStringLiteral("Z-54QQ"));
        } else {
            QVERIFY(!EditorNow(view));
            QCOMPARE(m_grid->SelectedCount(), 1);
        }
        const int top = view->visualRect(view->currentIndex()).top();
        QVERIFY(view->viewport()->rect().contains(view->visualRect(view->currentIndex())));

        QVERIFY(ReleaseTheAnswer());
        QCOMPARE(model->rowCount(), (grid ? 120 : 40) + (change == "deleted above" ? -kMoved : kMoved));
        // The same row is current, where it was on screen.
        const QModelIndex at = view->currentIndex();
        QVERIFY(at.isValid());
        QCOMPARE(at.column(), column);
        QCOMPARE(ItemAt(view, at.row()), item);
        QCOMPARE(view->visualRect(at).top(), top);
        QVERIFY(view->viewport()->rect().contains(view->visualRect(at)));
        if (!editing) {
            QCOMPARE(m_grid->SelectedCount(), 1);
            return;
        }
        // Its editor is shown there, with the text and the keys.
        QLineEdit* open = Fixture::OpenEditor(view);
        QVERIFY(open);
        QCOMPARE(open->text(), QStringLiteral("Z-54QQ"));
        QVERIFY(open->isVisible());
        QVERIFY(view->viewport()->rect().contains(open->geometry()));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(open));
        QTest::keyClicks(open, QStringLiteral("7"));
        QTest::keyClick(open, Qt::Key_Tab);
        Flush();
        QCOMPARE(model->index(at.row(), column).data().toString(), QStringLiteral("Z-54QQ7"));
    }

    // The user chose a line near the top of a long list (the grid's sixth
    // row, or the actions grid's sixth action): a cell open on it with
    // "Z-54QQ" typed, the row only selected, or the action's cell left with
    // Escape. Then the wheel is rolled down until a line far below is at the
    // top, and a sync lands that changed nothing, changed a line far below,
    // or added nine lines above. The lines the user reads stay where they
    // are: the same top line, at the top; the chosen line stays current,
    // out of view, with its editor and its text.
    // Also in a sort with ties (the grid sorted by amount, descending, then
    // by Payed, where every row ties) when another device changes the note
    // of a row far from view: the tied rows keep the order shown. And when
    // another device changes the sort value of the top line in view (its
    // amount, or the action's due date) so that it moves to the top of the
    // list: every other line read stays where it was.
    void theReadersRowsStayInView_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("editing");
        for (const char* list : {"grid", "actions grid"})
            for (const char* change : {"nothing", "far line", "added above", "ties, far note", "top line re-sorted"})
                for (const bool editing : {true, false}) {
                    if (QByteArray(list) != "grid" && QByteArray(change) == "ties, far note")
                        continue; // the actions grid has one order, by due date
                    QTest::addRow("%s, %s, %s", list, change, editing ? "editor" : "no editor")
                        << list << change << editing;
                }
    }
    void theReadersRowsStayInView()
    {
        QFETCH(QString, list);
        QFETCH(QString, change);
        QFETCH(bool, editing);
        const bool grid = list == "grid";
        ShowLongLists();
        if (QTest::currentTestFailed())
            return;
        QTableView* view = grid ? Grid() : Actions();
        QAbstractItemModel* model = view->model();
        if (grid && change == "ties, far note") {
            // By amount, highest first (the file lists them lowest first),
            // then by Payed: the rows all tie and keep that order.
            SortBy(9);
            SortBy(9);
            QCOMPARE(Grid()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
            SortBy(4);
            QCOMPARE(Grid()->horizontalHeader()->sortIndicatorSection(), 4);
            QCOMPARE(m_grid->Model()->RowTag(0), std::string("f217"));
            Json::object theirs = FillRow(212, 1112);
            theirs["note"] = "their note";
            m_server->Put("order", "f212", theirs);
        } else if (grid && change == "top line re-sorted") {
            SortBy(9);
            QCOMPARE(m_grid->Model()->RowTag(0), std::string("beta"));
        }
        if (grid) {
            if (change == "far line") {
                Json::object theirs = FillRow(217, 9999);
                m_server->Put("order", "f217", theirs);
            }
            for (int i = 0; i < 9 && change == "added above"; ++i)
                m_server->Put("order", QStringLiteral("n%1").arg(i), FillRow(10 + i, 1000.0 + i));
        } else if (change != "nothing" && change != "top line re-sorted") {
            Json::object theirs = Beta();
            Json::array& theirActions = theirs["actions"].as_array();
            if (change == "far line")
                theirActions.back().as_object()["description"] = "called";
            for (int i = 0; i < 9 && change == "added above"; ++i)
                theirActions.push_back(DayAction(i));
            m_server->Put("order", "beta", theirs);
        }

        QVERIFY(SyncWithTheAnswerHeld());
        const int line = 5;
        const int column = grid ? (editing ? 6 : 0) : 3;
        ClickCell(view, model->index(line, column));
        Flush();
        const QVariant item = ItemAt(view, line);
        if (grid && !editing) {
            QVERIFY(!EditorNow(view));
        } else {
            QLineEdit* editor = Fixture::OpenEditor(view);
            QVERIFY(editor);
            if (editing) {
                editor->selectAll();
                QTest::keyClicks(editor, QStringLiteral("Z-54QQ"));
            } else {
                QTest::keyClick(editor, Qt::Key_Escape);
                Flush();
                QVERIFY(!EditorNow(view));
            }
        }
        QCOMPARE(view->currentIndex(), model->index(line, column));
        // The wheel, over the list, until a line far below is at the top.
        const int far = grid ? 80 : 20;
        WheelDownTo(view, far);
        const int topLine = view->rowAt(0);
        QVERIFY(topLine >= far);
        QVariant top = ItemAt(view, topLine);
        int topAt = view->visualRect(model->index(topLine, 0)).top();
        QVERIFY(!view->viewport()->rect().intersects(view->visualRect(view->currentIndex())));
        // Every line read, and where it stands.
        QList<std::pair<QVariant, int>> read = LinesRead(view);
        QVERIFY(read.size() >= 5);
        QVariant moved;
        if (change == "top line re-sorted") {
            moved = top;
            // Another device moves the top line read to the top of the list.
            if (grid) {
                const int number = top.toString().mid(1).toInt();
                QVERIFY(number >= 100);
                m_server->Put("order", top.toString(), FillRow(number, -9000));
            } else {
                Json::object theirs = Beta();
                for (Json::value& a : theirs["actions"].as_array())
                    if (Json::ReadString(a.as_object(), "owner") == top.toString())
                        a.as_object()["dueon"] = kDue - 86400.0;
                m_server->Put("order", "beta", theirs);
            }
            // The line below it is the top line read that stays.
            read.removeFirst();
            top = read.first().first;
            topAt = read.first().second;
        }

        QVERIFY(ReleaseTheAnswer());
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
        QCOMPARE(model->rowCount(), (grid ? 120 : 40) + (change == "added above" ? 9 : 0));
        if (change == "far line" && grid)
            QCOMPARE(Json::ReadDouble(Fixture::Row("order", "f217"), "amount", 0), 9999.0);
        if (change == "far line" && !grid)
            QCOMPARE(Json::ReadString(ActionAt(Beta(), 39), "description"), QStringLiteral("called"));
        // The same lines in view, where they were.
        if (change != "top line re-sorted") {
            QCOMPARE(ItemAt(view, view->rowAt(0)), top);
            QCOMPARE(view->visualRect(model->index(view->rowAt(0), 0)).top(), topAt);
        }
        for (const auto& [item, y] : read) {
            int line = 0;
            while (line < model->rowCount() && ItemAt(view, line) != item)
                ++line;
            QVERIFY2(line < model->rowCount(), qPrintable(item.toString()));
            QCOMPARE(view->visualRect(model->index(line, 0)).top(), y);
        }
        // The line moved by its new sort value stands first.
        if (change == "top line re-sorted")
            QCOMPARE(ItemAt(view, 0), moved);
        // The chosen line is current still, out of view, its typing kept.
        const QModelIndex at = view->currentIndex();
        QVERIFY(at.isValid());
        QCOMPARE(at.column(), column);
        QCOMPARE(ItemAt(view, at.row()), item);
        QVERIFY(!view->viewport()->rect().intersects(view->visualRect(at)));
        auto* open = qobject_cast<QLineEdit*>(view->indexWidget(at));
        QCOMPARE(open != nullptr, editing);
        if (open)
            QCOMPARE(open->text(), QStringLiteral("Z-54QQ"));
    }

    // The user chose the grid's sixth row, then moved the current cell away
    // from it to the end of the list with Ctrl+End, or with Ctrl+Down held,
    // the row staying selected; a sync lands that adds a row at the end.
    // The current cell stays where the keys put it, the chosen row stays
    // the one selected, and the lines read stay where they were: the view
    // is not pulled back to the selected row.
    void theCurrentCellStaysWhereTheKeysPutIt_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("Ctrl+End") << "Ctrl+End";
        QTest::newRow("Ctrl+Down") << "Ctrl+Down";
    }
    void theCurrentCellStaysWhereTheKeysPutIt()
    {
        QFETCH(QString, key);
        ShowLongLists();
        if (QTest::currentTestFailed())
            return;
        QTableView* view = Grid();
        QAbstractItemModel* model = view->model();
        m_server->Put("order", "n0", FillRow(300, 5000));
        QVERIFY(SyncWithTheAnswerHeld());
        ClickCell(view, model->index(5, 0));
        Flush();
        QVERIFY(!EditorNow(view));
        const QVariant chosen = ItemAt(view, 5);
        QCOMPARE(m_grid->SelectedIds(), std::vector<std::string>({Json::ToStd(chosen.toString())}));
        if (key == "Ctrl+End") {
            QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        } else {
            for (int i = 0; i < 200 && view->currentIndex().row() < 110; ++i)
                QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
        }
        Flush();
        const QModelIndex was = view->currentIndex();
        QVERIFY(was.row() >= 110);
        const QVariant item = ItemAt(view, was.row());
        QCOMPARE(m_grid->SelectedIds(), std::vector<std::string>({Json::ToStd(chosen.toString())}));
        QVERIFY(view->viewport()->rect().contains(view->visualRect(was)));
        QVERIFY(!view->viewport()->rect().intersects(view->visualRect(model->index(5, 0))));
        const QList<std::pair<QVariant, int>> read = LinesRead(view);
        QVERIFY(read.size() >= 5);

        QVERIFY(ReleaseTheAnswer());
        QCOMPARE(model->rowCount(), 121);
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
        // The current cell where the keys put it, the chosen row selected.
        const QModelIndex at = view->currentIndex();
        QVERIFY(at.isValid());
        QCOMPARE(ItemAt(view, at.row()), item);
        QCOMPARE(at.column(), was.column());
        QCOMPARE(m_grid->SelectedIds(), std::vector<std::string>({Json::ToStd(chosen.toString())}));
        // The lines read where they were (the list scrolls a line at a
        // time: at its very end the last line sits at the bottom, one line
        // further it does not, so they may shift by part of a line).
        QVERIFY(view->viewport()->rect().intersects(view->visualRect(at)));
        for (const auto& [row, y] : read) {
            const int line = m_grid->Model()->IndexOfId(Json::ToStd(row.toString()));
            QVERIFY(line >= 0);
            const QRect now = view->visualRect(model->index(line, 0));
            QVERIFY2(std::abs(now.top() - y) < now.height(), qPrintable(row.toString()));
            if (y >= 0)
                QVERIFY(view->viewport()->rect().intersects(now));
        }
    }

    // The user reads a long list, sorted by amount or in # order, in its
    // middle (the wheel rolled down until the 40th line is at the top) or
    // at its top (back there with Ctrl+Home), and chooses the line in the
    // middle of the view: a click on its account cell, then Escape, or the
    // cell left open with "Z-54QQ" typed. Another device gives that row a
    // sort value that puts it at the end of the list (amount 99999, number
    // 999), and a sync lands. With no editor open the lines read stay where
    // they were and the chosen row leaves the view: it stays current and
    // the only one selected, and Up goes on from where it stands now. With
    // an editor open the view follows the row: the editor and its text stay
    // in sight.
    void aCurrentRowSortedAwayLeavesTheView_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("editing");
        for (const char* order : {"amount", "#"})
            for (const char* where : {"middle", "top"})
                for (const bool editing : {false, true})
                    QTest::addRow("by %s, %s, %s", order, where, editing ? "editor" : "no editor")
                        << order << where << editing;
    }
    void aCurrentRowSortedAwayLeavesTheView()
    {
        QFETCH(QString, order);
        QFETCH(QString, where);
        QFETCH(bool, editing);
        ShowLongLists();
        if (QTest::currentTestFailed())
            return;
        QTableView* view = Grid();
        QAbstractItemModel* model = view->model();
        ShowTall();
        if (order == "amount") {
            SortBy(9);
            QCOMPARE(Grid()->horizontalHeader()->sortIndicatorSection(), 9);
        }
        QVERIFY(SyncWithTheAnswerHeld());
        WheelDownTo(view, 40);
        QVERIFY(view->rowAt(0) >= 40);
        if (where == "top") {
            ClickCell(view, model->index(view->rowAt(0) + 2, 0));
            QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
            Flush();
            QCOMPARE(view->rowAt(0), 0);
        }
        const int line = (view->rowAt(0) + view->rowAt(view->viewport()->height() - 1)) / 2;
        const QVariant chosen = ItemAt(view, line);
        // The list scrolls to a pressed cell once the time of a double
        // click is over: here that scroll is still due when the sync lands.
        const int doubleClick = QApplication::doubleClickInterval();
        const auto restore = qScopeGuard([doubleClick] { QApplication::setDoubleClickInterval(doubleClick); });
        QApplication::setDoubleClickInterval(kPatienceMs);
        ClickCell(view, model->index(line, 5));
        QLineEdit* editor = Fixture::OpenEditor(view);
        QVERIFY(editor);
        if (editing) {
            editor->selectAll();
            QTest::keyClicks(editor, QStringLiteral("Z-54QQ"));
        } else {
            QTest::keyClick(editor, Qt::Key_Escape);
            Flush();
            QVERIFY(!EditorNow(view));
        }
        QCOMPARE(view->currentIndex(), model->index(line, 5));
        const QList<std::pair<QVariant, int>> read = LinesRead(view);
        QVERIFY(read.size() >= 20);
        const int number = chosen.toString().mid(1).toInt();
        QVERIFY(number >= 100);
        m_server->Put("order", chosen.toString(),
                      order == "amount" ? FillRow(number, 99999) : FillRow(999, 900.0 + number));

        QVERIFY(ReleaseTheAnswer());
        FireLongTimers(view);
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
        QCOMPARE(ItemAt(view, model->rowCount() - 1), chosen);
        QCOMPARE(m_grid->SelectedIds(), std::vector<std::string>({Json::ToStd(chosen.toString())}));
        const QModelIndex at = view->currentIndex();
        QVERIFY(at.isValid());
        QCOMPARE(ItemAt(view, at.row()), chosen);
        QCOMPARE(at.column(), 5);
        if (editing) {
            // The row is followed: its editor in sight, with the text.
            QLineEdit* open = Fixture::OpenEditor(view);
            QVERIFY(open);
            QCOMPARE(open->text(), QStringLiteral("Z-54QQ"));
            QVERIFY(view->viewport()->rect().contains(open->geometry()));
            return;
        }
        // The lines read stay where they were, the chosen one gone from view:
        // the lines on the side of its gap that holds fewer of them (below
        // it, when as many) close it up by a line.
        const int gap = int(std::find_if(read.begin(), read.end(), [&](const auto& r) { return r.first == chosen; })
                            - read.begin());
        QVERIFY(gap > 0 && gap < read.size() - 1);
        const bool belowMove = read.size() - 1 - gap <= gap;
        const int h = view->rowHeight(0);
        for (int k = 0; k < read.size(); ++k)
            if (k != gap)
                QCOMPARE(GridRowTop(read[k].first),
                         read[k].second + (k > gap && belowMove ? -h : k < gap && !belowMove ? h : 0));
        QVERIFY(!view->viewport()->rect().intersects(view->visualRect(at)));
        // The next key acts on the row where it stands now.
        const QVariant above = ItemAt(view, at.row() - 1);
        QTest::keyClick(view, Qt::Key_Up);
        Flush();
        QCOMPARE(ItemAt(view, view->currentIndex().row()), above);
        QCOMPARE(m_grid->SelectedIds(), std::vector<std::string>({Json::ToStd(above.toString())}));
        QVERIFY(view->viewport()->rect().contains(view->visualRect(view->currentIndex())));
    }

    // The grid sorted by amount, or by amount and then by Payed, read in
    // its middle (the 40th line at the top). Another device gives the top
    // lines read a sort value that puts them at the end of the list, the
    // same for each (Payed ticked) or one after the other (amounts 99990
    // and up). They go there together and still follow each other; the
    // other lines read stay where they were.
    void rowsSortedAwayTogetherLeaveTheView_data()
    {
        QTest::addColumn<bool>("payed");
        QTest::addColumn<int>("moved");
        QTest::newRow("amount then Payed, top two ticked") << true << 2;
        QTest::newRow("amount then Payed, top three ticked") << true << 3;
        QTest::newRow("amount, top two") << false << 2;
    }
    void rowsSortedAwayTogetherLeaveTheView()
    {
        QFETCH(bool, payed);
        QFETCH(int, moved);
        ShowLongLists();
        if (QTest::currentTestFailed())
            return;
        QTableView* view = Grid();
        QAbstractItemModel* model = view->model();
        ShowTall();
        SortBy(9);
        if (payed) {
            SortBy(4);
            QCOMPARE(Grid()->horizontalHeader()->sortIndicatorSection(), 4);
        }
        QVERIFY(SyncWithTheAnswerHeld());
        WheelDownTo(view, 40);
        const QList<std::pair<QVariant, int>> read = LinesRead(view);
        QVERIFY(read.size() >= 20);
        for (int k = 0; k < moved; ++k) {
            const QString id = read[k].first.toString();
            const int number = id.mid(1).toInt();
            QVERIFY(number >= 100);
            Json::object theirs = FillRow(number, payed ? 900.0 + number : 99990.0 + k);
            theirs["stage"] = payed;
            m_server->Put("order", id, theirs);
        }

        QVERIFY(ReleaseTheAnswer());
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
        QCOMPARE(model->rowCount(), 120);
        for (int k = 0; k < moved; ++k)
            QCOMPARE(ItemAt(view, model->rowCount() - moved + k), read[k].first);
        for (int k = moved; k < read.size(); ++k)
            QCOMPARE(GridRowTop(read[k].first), read[k].second);
    }

    // The grid at the top of its list, in # order or sorted by amount, its
    // fourth line chosen (no editor). A sync brings nine rows of
    // another device that stand just after the first row (numbered as it
    // is, or with an amount between the first row's and the second's): the
    // first row stays at the top, the view at the start of the list, and
    // the new rows show below it; the chosen row stays current. Nine rows
    // that stand before the first row go above the view: the lines read
    // stay where they were.
    void theFirstRowStaysAtTheTop_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("after");
        for (const char* order : {"#", "amount"})
            for (const bool after : {true, false})
                QTest::addRow("by %s, %s the first row", order, after ? "after" : "before") << order << after;
    }
    void theFirstRowStaysAtTheTop()
    {
        QFETCH(QString, order);
        QFETCH(bool, after);
        ShowLongLists();
        if (QTest::currentTestFailed())
            return;
        QTableView* view = Grid();
        QAbstractItemModel* model = view->model();
        ShowTall();
        const bool byAmount = order == "amount";
        if (byAmount)
            SortBy(9);
        QVERIFY(SyncWithTheAnswerHeld());
        view->scrollToTop();
        Flush();
        QCOMPARE(view->rowAt(0), 0);
        const QVariant first = ItemAt(view, 0);
        QCOMPARE(first.toString(), byAmount ? QStringLiteral("beta") : QStringLiteral("alpha"));
        ClickCell(view, model->index(3, 0));
        Flush();
        QVERIFY(!EditorNow(view));
        const QVariant chosen = ItemAt(view, 3);
        const QList<std::pair<QVariant, int>> read = LinesRead(view);
        QVERIFY(read.size() >= 20);
        for (int i = 0; i < 9; ++i) {
            // Alpha is numbered 1, beta 2; beta's amount is -500, alpha's 100.
            const int number = byAmount ? 300 + i : after ? 1 : 0;
            const double amount = byAmount ? (after ? -400.0 : -900.0) + i : 1.0 + i;
            m_server->Put("order", QStringLiteral("n%1").arg(i), FillRow(number, amount));
        }

        QVERIFY(ReleaseTheAnswer());
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
        QCOMPARE(model->rowCount(), 129);
        if (after) {
            QCOMPARE(view->rowAt(0), 0);
            QCOMPARE(ItemAt(view, 0), first);
            QCOMPARE(GridRowTop(first), read.first().second);
            for (int i = 1; i <= 9; ++i)
                QVERIFY(ItemAt(view, i).toString().startsWith(QLatin1Char('n')));
            for (int k = 1; k < read.size(); ++k)
                QCOMPARE(m_grid->Model()->IndexOfId(Json::ToStd(read[k].first.toString())), k + 9);
        } else {
            QVERIFY(ItemAt(view, 0).toString().startsWith(QLatin1Char('n')));
            for (const auto& [item, y] : read)
                QCOMPARE(GridRowTop(item), y);
        }
        QCOMPARE(ItemAt(view, view->currentIndex().row()), chosen);
        QCOMPARE(m_grid->SelectedIds(), std::vector<std::string>({Json::ToStd(chosen.toString())}));
    }

    // A sync removes the line that is current (the grid's row selected, or
    // the action whose cell was left with Escape, or either with a cell
    // open on it): another device deleted it. Down then goes on to the line
    // that followed it, Up to the one before it, as from the line itself;
    // the grid shows that row in the actions grid. When the same sync gave
    // that neighbour another sort value (the grid's number, the action's
    // due date) that moves it to the end of the list, the keys go to the
    // line that now stands beside the place, not after the neighbour.
    void aRemovedLineLeavesItsPlace_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("resorted");
        for (const char* list : {"grid", "actions grid"})
            for (const char* key : {"Down", "Up"})
                for (const bool editing : {false, true})
                    for (const bool resorted : {false, true})
                        QTest::addRow("%s, %s, %s%s", list, key, editing ? "editor" : "no editor",
                                      resorted ? ", neighbour re-sorted" : "")
                            << list << key << editing << resorted;
    }
    void aRemovedLineLeavesItsPlace()
    {
        QFETCH(QString, list);
        QFETCH(QString, key);
        QFETCH(bool, editing);
        QFETCH(bool, resorted);
        const bool grid = list == "grid";
        const bool down = key == "Down";
        ShowLongLists();
        if (QTest::currentTestFailed())
            return;
        QTableView* view = grid ? Grid() : Actions();
        QAbstractItemModel* model = view->model();
        const int line = 6;
        const QVariant gone = ItemAt(view, line);
        const int neighbour = down ? line + 1 : line - 1;
        const QVariant moved = ItemAt(view, neighbour);
        const QVariant next = ItemAt(view, resorted ? (down ? line + 2 : line - 2) : neighbour);
        if (grid) {
            m_server->PutDeleted("order", gone.toString());
            if (resorted)
                m_server->Put("order", ItemAt(view, neighbour).toString(), FillRow(900, 1.0));
        } else {
            Json::object theirs = Beta();
            Json::array& theirActions = theirs["actions"].as_array();
            if (resorted)
                theirActions[std::size_t(neighbour)].as_object()["dueon"] = kDue + 86400.0 * 400;
            theirActions.erase(theirActions.begin() + line);
            m_server->Put("order", "beta", theirs);
        }

        QVERIFY(SyncWithTheAnswerHeld());
        ClickCell(view, model->index(line, grid ? (editing ? 6 : 0) : 3));
        Flush();
        if (!grid || editing) {
            QLineEdit* editor = Fixture::OpenEditor(view);
            QVERIFY(editor);
            if (!editing) {
                QTest::keyClick(editor, Qt::Key_Escape);
                Flush();
            }
        }
        QCOMPARE(ItemAt(view, view->currentIndex().row()), gone);
        if (!editing)
            QTRY_VERIFY(view->hasFocus());
        QVERIFY(ReleaseTheAnswer());
        QCOMPARE(model->rowCount(), (grid ? 120 : 40) - 1);
        QVERIFY(!view->currentIndex().isValid());
        if (resorted)
            QCOMPARE(ItemAt(view, model->rowCount() - 1), moved);
        auto& dialogs = ScriptedDialogs::Instance();
        if (editing) {
            // The open cell is told gone, and the keys come back to the place.
            QTRY_VERIFY(!dialogs.messages.isEmpty());
            QCOMPARE(dialogs.messages.size(), 1);
            QVERIFY2(dialogs.messages.first().startsWith(grid ? AppLocalization::kEditedRowGone()
                                                             : AppLocalization::kEditedActionGone()),
                     qPrintable(dialogs.messages.first()));
            dialogs.messages.clear();
        }
        QVERIFY(dialogs.messages.isEmpty());

        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : view,
                        down ? Qt::Key_Down : Qt::Key_Up);
        Flush();
        const QModelIndex at = view->currentIndex();
        QVERIFY(at.isValid());
        QCOMPARE(ItemAt(view, at.row()), next);
        const QModelIndexList selected = view->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().row(), at.row());
        if (grid)
            QCOMPARE(ActionsGrid()->RowId(), next.toString());
        // The next key goes on from there.
        QTest::keyClick(view, down ? Qt::Key_Down : Qt::Key_Up);
        Flush();
        QCOMPARE(view->currentIndex().row(), at.row() + (down ? 1 : -1));
    }

    // The row whose actions are shown leaves the grid with a sync while one
    // of its actions is open, typed into ("soon") or only opened: another
    // device deleted it, marked it paid while the grid lists the rows not
    // paid, or converted it. No other row is chosen for the user: the grid
    // has none selected, the actions grid shows none, and "+" and the keys
    // write nothing anywhere. The user is told that the row left the list,
    // with what was typed and not written.
    void aRowThatLeavesLeavesNoOtherChosen_data()
    {
        QTest::addColumn<QString>("why");
        QTest::addColumn<bool>("typed");
        for (const char* why : {"deleted", "paid", "converted"})
            for (const bool typed : {false, true})
                QTest::addRow("%s, %s", why, typed ? "typed" : "only opened") << why << typed;
    }
    void aRowThatLeavesLeavesNoOtherChosen()
    {
        QFETCH(QString, why);
        QFETCH(bool, typed);
        auto& dialogs = ScriptedDialogs::Instance();
        // Gamma stands after beta.
        Json::object doc = Document();
        Json::object gamma = RowOf(3, "GAMMA", 300);
        gamma["_lastSync"] = 32;
        doc["order"].as_object()["gamma"] = std::move(gamma);
        ShowBetaOf(std::move(doc));
        if (QTest::currentTestFailed())
            return;
        if (why == "paid") {
            // The grid lists the rows not paid.
            Click(m_grid->StagedFilterSegmentedButton()->Segment(1));
            m_grid->DataViewListBoxRowsPresent();
            Flush();
            QCOMPARE(m_grid->Model()->rowCount(), 3);
            QCOMPARE(ActionsGrid()->RowId(), QStringLiteral("beta"));
        }
        ServiceHoldsTheFile();
        DataLayer::PersistenceSave();
        if (why == "deleted") {
            m_server->PutDeleted("order", "beta");
        } else {
            Json::object theirs = Beta();
            if (why == "paid")
                theirs["stage"] = true;
            else
                theirs["converted"] = true;
            m_server->Put("order", "beta", theirs);
        }

        QVERIFY(SyncWithTheAnswerHeld());
        ClickCell(Actions(), Actions()->model()->index(TwinLine(false), 3));
        QLineEdit* editor = Fixture::OpenEditor(Actions());
        QVERIFY(editor);
        if (typed) {
            editor->selectAll();
            QTest::keyClicks(editor, QStringLiteral("soon"));
        }
        QVERIFY(ReleaseTheAnswer());
        QCOMPARE(m_grid->Model()->IndexOfId("beta"), -1);
        const QString rows = Compact(Quillmont::TopicItemsGet("order"));

        // Nothing is selected, nothing shown in the actions grid.
        QCOMPARE(m_grid->SelectedCount(), 0);
        QVERIFY(Grid()->selectionModel()->selectedIndexes().isEmpty());
        QVERIFY(ActionsGrid()->RowId().isEmpty());
        QCOMPARE(Actions()->model()->rowCount(), 0);
        QVERIFY(!Actions()->currentIndex().isValid());
        QVERIFY(!EditorNow(Actions()));
        // Told that the row left, with what was typed.
        QTRY_VERIFY(!dialogs.messages.isEmpty());
        QVERIFY2(dialogs.messages.size() == 1, qPrintable(dialogs.messages.join("\n---\n")));
        QVERIFY2(dialogs.messages.first().startsWith(AppLocalization::kEditedActionRowGone()),
                 qPrintable(dialogs.messages.first()));
        QCOMPARE(dialogs.messages.first().contains(AppLocalization::kTypedTextNotWritten()), typed);
        QCOMPARE(dialogs.messages.first().contains(QStringLiteral("soon")), typed);

        // "+" and the keys after it act on nothing.
        Click(ActionsGrid()->ActionAddButton());
        Flush();
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QVERIFY(!CellEditDelegate::IsCellEditor(focus));
        QTest::keyClicks(focus, QStringLiteral("soon"));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : focus, Qt::Key_Return);
        Flush();
        QCOMPARE(Compact(Quillmont::TopicItemsGet("order")), rows);
        QCOMPARE(m_grid->SelectedCount(), 0);
        QVERIFY(ActionsGrid()->RowId().isEmpty());
        QVERIFY(!DataLayer::PersistenceDirty());
        QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(0));
        QCOMPARE(dialogs.messages.size(), 1);
    }

    // Use in the templates dialog applies the template to the row the dialog
    // was opened for, whatever a sync did while it was open: to the row
    // where it is, listed in the grid or not any more. A row no longer in
    // the file, or converted on another device, is told, and nothing is
    // applied to any row; another device is named only when a sync took
    // the deletion or the conversion from the service.
    void useForARowChangedWhileTheTemplatesAreOpen_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("deleted on another device") << "deleted on another device";
        QTest::newRow("paid on another device, out of the grid") << "paid on another device, out of the grid";
        QTest::newRow("converted on another device") << "converted on another device";
        QTest::newRow("gone otherwise") << "gone otherwise";
    }
    void useForARowChangedWhileTheTemplatesAreOpen()
    {
        QFETCH(QString, meanwhile);
        auto& dialogs = ScriptedDialogs::Instance();
        ShowBeta();
        if (QTest::currentTestFailed())
            return;
        const bool paid = meanwhile.startsWith("paid");
        const bool converted = meanwhile.startsWith("converted");
        if (paid) {
            // The grid lists the rows not paid.
            Click(m_grid->StagedFilterSegmentedButton()->Segment(1));
            m_grid->DataViewListBoxRowsPresent();
            Flush();
            QCOMPARE(ActionsGrid()->RowId(), QStringLiteral("beta"));
        }
        ServiceHoldsTheFile();
        DataLayer::PersistenceSave();
        const QString alpha = Compact(Fixture::Row("order", "alpha"));
        const std::size_t actions = Beta().at("actions").as_array().size();

        bool used = false;
        TemplatesWindow::SetModalRunner([&](TemplatesWindow* d) {
            d->show();
            QVERIFY(QTest::qWaitForWindowExposed(d));
            TemplateContainer* editor = d->TemplateContainer1();
            editor->TemplatesListBox()->selectRow(0);
            QCOMPARE(editor->Master(), QStringLiteral("t1"));
            if (meanwhile == "gone otherwise") {
                Json::EraseStable(Quillmont::TopicItemsGet("order"), "beta");
            } else {
                if (paid || converted) {
                    Json::object theirs = Beta();
                    if (paid) {
                        theirs["stage"] = true;
                    } else {
                        theirs["converted"] = true;
                        theirs["childtopic"] = "actual";
                        theirs["childrowid"] = "beta-actual";
                    }
                    m_server->Put("order", "beta", theirs);
                } else {
                    m_server->PutDeleted("order", "beta");
                }
                DataLayer::PersistenceSyncDownStart();
                QVERIFY(SyncEnds());
                QCOMPARE(m_grid->Model()->IndexOfId("beta"), -1);
            }
            QCOMPARE(DataLayer::RowFind("order", "beta") != nullptr, paid || converted);
            Click(editor->TemplateUseThisButton());
            QVERIFY(d->isHidden());
            used = true;
        });
        const auto reset = qScopeGuard([] { TemplatesWindow::SetModalRunner(nullptr); });
        Click(ActionsGrid()->TemplatesOpenButton());
        Flush();
        QVERIFY(used);

        QCOMPARE(Compact(Fixture::Row("order", "alpha")), alpha);
        if (paid) {
            // Applied to beta, where it is now.
            QVERIFY(dialogs.messages.isEmpty());
            const Json::array& now = Beta().at("actions").as_array();
            QCOMPARE(now.size(), actions + 2);
            QCOMPARE(Json::ReadString(now.back().as_object(), "description"), QStringLiteral("pay"));
            QVERIFY(DataLayer::RowChangedLocally(Beta()));
            return;
        }
        if (converted) {
            // Told, and the converted row stays as the sync left it.
            QCOMPARE(dialogs.messages, QStringList({AppLocalization::kTemplateNotAppliedRowConvertedElsewhere()}));
            QCOMPARE(Beta().at("actions").as_array().size(), actions);
            QVERIFY(!DataLayer::RowChangedLocally(Beta()));
            QVERIFY(!DataLayer::PersistenceDirty());
            return;
        }
        QCOMPARE(dialogs.messages,
                 QStringList({meanwhile == "gone otherwise" ? AppLocalization::kTemplateNotAppliedRowGone()
                                                            : AppLocalization::kTemplateNotAppliedRowDeletedElsewhere()}));
        QVERIFY(!DataLayer::RowFind("order", "beta"));
    }
};

QM_TEST_MAIN(TestRefillsKeepEditing)
#include "test_refills_keep_editing.moc"
