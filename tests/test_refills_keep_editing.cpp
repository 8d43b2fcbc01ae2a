// A list refilled under the user's hands (a sync answer, the deferred
// refill of a filter, a topic switch, the toolbar's Add and Convert, the
// templates dialog listing its templates again) never turns looking into
// editing, and never moves the user's place to another item:
// - a cell that is only open is no edit: nothing is written or marked, and
//   the editor opens again on what the row holds now (a version another
//   device stored meanwhile included), so committing it later writes
//   nothing either;
// - a refill the user asks for (a command, a topic, a filter) writes the
//   text typed into the item it was typed for and carries it over; a
//   refused text is carried over, with its one message;
// - a refill the user did not ask for (a sync) writes nothing typed: the
//   text is carried over unwritten, without a message, and is written
//   when the user leaves the cell, onto what the item holds then (Escape
//   gives it up); an item the sync removed is told, with the text; the
//   same holds for the note being typed in the row detail (Undo gives it
//   up);
// - the open editor, the current cell and the selection stay on the same
//   item, also among actions that are alike in due time, owner and
//   description (a template applied twice): no edit, deletion or tick goes
//   to a twin, in the actions grid or in the actions overview.
#include "TestMain.h"

#include "DocFixture.h"
#include "FakeSyncService.h"
#include "SyncFixture.h"
#include "UiFixture.h"
#include "actions/ActionsDataViewContainer.h"
#include "actions/ActionsOverviewModels.h"
#include "actions/ActionsOverviewQuery.h"
#include "actions/ActionsWindow.h"
#include "actions/TemplateContainer.h"
#include "actions/TemplatesWindow.h"
#include "data/AppLocalization.h"
#include "data/DataLayer.h"
#include "data/QuillmontRows.h"
#include "data/QuillmontTemplates.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "grid/MainDataViewContainer.h"
#include "grid/MainDataViewModel.h"
#include "mainwindow/OperationsWindow.h"
#include "mainwindow/RowDetailContainer.h"
#include "shell/App.h"
#include "shell/CellEditDelegate.h"
#include "shell/MainMenuBar.h"
#include "shell/MainToolBar.h"
#include "shell/PendingEdits.h"
#include "shell/SegmentedButton.h"
#include "shell/SyncLogWindow.h"
#include "sync/Communications.h"
#include "sync/SyncEngine.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

namespace {

using Fixture::CloseAll;
using Fixture::Flush;

constexpr double kDue = 4102444800.0; // the twins' due time

Json::object RowOf(int number, const char* account, double amount)
{
    Json::object row;
    row["number"] = number;
    row["year"] = 2090;
    row["month"] = 1;
    row["day"] = number;
    row["stage"] = false;
    row["account"] = account;
    row["reference"] = "";
    row["transactionid"] = "";
    row["date"] = kDue;
    row["amount"] = amount;
    row["vat"] = 0;
    row["total"] = amount;
    return row;
}

Json::object Action(bool completed, const char* description, double due = kDue)
{
    Json::object a;
    a["completed"] = completed;
    a["dueon"] = due;
    a["owner"] = "ANN";
    a["description"] = description;
    return a;
}

// Beta holds two actions alike in due time, owner and description; the
// first of them completed unless said otherwise.
Json::object Beta(bool firstCompleted = true)
{
    Json::object beta = RowOf(2, "BETA", -500);
    beta["actions"] = Json::array({Action(firstCompleted, "call"), Action(!firstCompleted, "call")});
    return beta;
}

// A synced document: the rows of "order" carry the service's stamps.
Json::object Document(bool firstCompleted = true)
{
    Json::object doc;
    Json::object order;
    order["alpha"] = RowOf(1, "ALPHA", 100);
    order["alpha"].as_object()["_lastSync"] = 30;
    order["beta"] = Beta(firstCompleted);
    order["beta"].as_object()["_lastSync"] = 31;
    Json::object actual;
    actual["x1"] = RowOf(1, "ACTUAL ROW", 7);
    actual["x1"].as_object()["_lastSync"] = 29;
    doc["actual"] = std::move(actual);
    doc["order"] = std::move(order);
    doc["prospect"] = Json::object();
    doc["budget"] = Json::object();
    doc["_templates"] = Json::array({Fixture::Object(
        R"({"id":"t1","name":"monthly","elements":[{"day":3,"owner":"ANN","description":"check"},)"
        R"({"day":5,"owner":"BOB","description":"pay"}]})")});
    doc["_config"] = Fixture::Object(R"({"realm":"realm1"})");
    doc["_lastSync"] = 40;
    return doc;
}

QString Compact(const Json::object& o) { return QString::fromStdString(Json::WriteCompact(o)); }

// A click as the user gives it, through the window.
void Click(QWidget* w, QPoint at = QPoint())
{
    if (at.isNull())
        at = w->rect().center();
    QWidget* top = w->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, at));
}

void ClickCell(QTableView* view, const QModelIndex& cell)
{
    view->scrollTo(cell);
    Click(view->viewport(), view->visualRect(cell).center());
}

} // namespace

class TestRefillsKeepEditing : public QObject {
    Q_OBJECT

    FakeSyncService* m_server = nullptr;
    OperationsWindow* m_window = nullptr;
    MainDataViewContainer* m_grid = nullptr;
    QString m_file;
    QStringList m_log; // the log lines of the test

    QTableView* Grid() const { return m_grid->DataViewListBox(); }
    ActionsDataViewContainer* ActionsGrid() const { return m_window->ActionsDataView(); }
    QTableView* Actions() const { return ActionsGrid()->DataViewListBox(); }
    QWidget* ToolWidget(QAction* item) const { return m_window->MainToolBar1()->widgetForAction(item); }

    static Json::object& Beta() { return Fixture::Row("order", "beta"); }
    static const Json::object& ActionAt(const Json::object& row, std::size_t i)
    {
        return row.at("actions").as_array().at(i).as_object();
    }
    static QString ActionText(std::size_t i) { return Json::ReadString(ActionAt(Beta(), i), "description"); }
    static bool ActionDone(std::size_t i) { return Json::ReadBool(ActionAt(Beta(), i), "completed", false); }

    // The list line of the actions grid showing the twin that is (or is
    // not) completed.
    int TwinLine(bool completed) const
    {
        for (int r = 0; r < Actions()->model()->rowCount(); ++r)
            if ((Actions()->model()->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked) == completed)
                return r;
        return -1;
    }

    // Beta's row, shown in the actions grid with the window in front.
    void ShowBeta()
    {
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        if (ActionsGrid()->isHidden())
            m_window->ActionsViewToggle();
        m_grid->SelectListRow(m_grid->Model()->IndexOfId("beta"));
        Flush();
        QCOMPARE(ActionsGrid()->RowId(), QStringLiteral("beta"));
    }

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
        const QModelIndex cell = grid ? m_grid->Model()->index(m_grid->Model()->IndexOfId("beta"), 9)
                                      : Actions()->model()->index(TwinLine(false), state == "refused" ? 1 : 3);
        QVERIFY(cell.isValid());
        ClickCell(view, cell);
        QLineEdit* editor = Fixture::OpenEditor(view);
        QVERIFY(editor);
        QCOMPARE(view->currentIndex(), cell);
        QVERIFY(!DataLayer::PersistenceDirty());
        if (state == "untouched")
            return;
        if (state == "current cell") {
            QTest::keyClick(editor, Qt::Key_Escape);
            Flush();
            QVERIFY(!Fixture::OpenEditor(view) || !Fixture::OpenEditor(view)->isVisible());
            return;
        }
        editor->selectAll();
        QTest::keyClicks(editor, Typed(list, state));
    }

    // The service holds the rows as the file has them (the file is synced),
    // and gives its next stamps above the file's.
    void ServiceHoldsTheFile()
    {
        m_server->store["order"] = Quillmont::TopicItemsGet("order");
        m_server->stamp = 40;
    }

    // Another device changes Beta's note or amount, or another row, or
    // deletes Beta, on the service.
    void OtherDeviceWrites(const QString& theirs, Json::object beta)
    {
        if (theirs == "note")
            beta["note"] = "their note";
        else if (theirs == "amount")
            beta["amount"] = beta["total"] = -555;
        if (theirs == "other row")
            m_server->Put("order", "alpha", RowOf(1, "ALPHA", 111));
        else if (theirs == "deleted")
            m_server->PutDeleted("order", "beta");
        else
            m_server->Put("order", "beta", beta);
    }

    // A sync runs to its end; while it waits for the service's first list
    // of "order", the user does what type does in the main window.
    bool SyncWhileTheUserTypes(const std::function<void()>& type)
    {
        bool typed = false;
        m_server->handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (!typed && r.segments.value(0) == "list" && r.segments.value(2) == "order") {
                typed = true;
                // The click brings the window in front of the Sync Log.
                m_window->activateWindow();
                (void)QTest::qWaitForWindowActive(m_window);
                type();
            }
            return std::nullopt;
        };
        DataLayer::PersistenceSyncDownStart();
        if (!QTest::qWaitFor([] { return !DataLayer::SyncStatusSyncing(); }, 10000))
            return false;
        Fixture::WaitForSyncIdle();
        m_server->handler = nullptr;
        Flush();
        return typed;
    }

    bool SentBeta() const { return !m_log.filter(QRegularExpression("Row sent .*id: beta")).isEmpty(); }

    // After a sync the user typed into: nothing typed was written, sent or
    // saved, and a Beta the other device deleted is gone from the document
    // and the file (file: the file as saved).
    void NothingTypedWritten(bool deleted, Json::object& file)
    {
        QVERIFY(!SentBeta());
        QVERIFY(!DataLayer::PersistenceDirty());
        QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(0));
        file = Fixture::Object(QString::fromUtf8(Fixture::ReadFile(m_file)));
        if (deleted) {
            QVERIFY(!Quillmont::TopicItemsGet("order").contains("beta"));
            QVERIFY(!file.at("order").as_object().contains("beta"));
        }
    }

    static QString Typed(const QString& list, const QString& state)
    {
        if (state == "changed")
            return list == "grid" ? QStringLiteral("-600") : QStringLiteral("call back");
        return list == "grid" ? QStringLiteral("abc") : QStringLiteral("soon");
    }

private Q_SLOTS:
    void init()
    {
        CloseAll();
        Fixture::ResetCoreAndSettings();
        SyncEngine::ResetForTests();
        m_server = new FakeSyncService();
        QVERIFY(m_server->Start());
        m_server->apiKey = Fixture::kSyncApiKey;
        SettingsManagement::SettingPut(SettingsManagement::kSyncApiKeyKey, boost::json::string(Fixture::kSyncApiKey));
        Communications::SetURL(m_server->BaseUrl());
        DataLayer::SetRealm(QStringLiteral("realm1"));
        Communications::SetRequestTimeoutForTests(3000);
        Communications::ReachableRegister(
            {nullptr, "DataLayer.ReachableChanged", [](bool r) { DataLayer::ReachableChanged(r); }});
        Utils::SetLogOn(true);
        OperationsWindow::InstallHooks();
        LogWindow::InstallLogHook();
        m_log.clear();
        Utils::SetLogWindowHook([this](const QString& line) { m_log << line; });
        // As the program wires the engine to its windows.
        SyncEngine::SetHooks({[] { LogWindow::Instance()->show(); },
                              [](const QString& topic) { OperationsWindow::TopicRowsChanged(topic); },
                              [](const QString& topic) { OperationsWindow::TopicRowsChanging(topic); }});
        m_file = QDir(TestEnv::Documents()).filePath(QStringLiteral("refills.json"));
        QFile::remove(m_file);
        Fixture::InstallDocument(Document());
        DataLayer::SetPersistenceFolderItem(m_file);
        m_window = OperationsWindow::Instance();
        m_grid = m_window->MainDataView();
        m_window->TopicSelectByName(QStringLiteral("order"));
        App::SetMainWindowActivated(true);
        ScriptedDialogs::Instance().Reset();
    }

    void cleanup()
    {
        Fixture::WaitForSyncIdle();
        Fixture::GiveUpOpenEditors();
        CloseAll();
        TemplatesWindow::DestroyForTests();
        TemplatesWindow::SetModalRunner(nullptr);
        App::SetMainWindowActivated(false);
        Utils::SetLogWindowHook(nullptr);
        delete m_server;
        m_server = nullptr;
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
        bool opened = false;
        const QString completedTwin = Compact(ActionAt(Beta(), 0));

        if (refill == "sync") {
            // Another device stored a newer beta (or alpha); the cell is
            // opened while the sync waits for the service.
            ServiceHoldsTheFile();
            if (grid) {
                Json::object theirs = ::Beta();
                theirs["amount"] = -555;
                theirs["total"] = -555;
                m_server->Put("order", "beta", theirs);
            } else {
                m_server->Put("order", "alpha", RowOf(1, "ALPHA", 111));
            }
            m_server->handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
                if (!opened && r.segments.value(0) == "list" && r.segments.value(2) == "order") {
                    opened = true;
                    OpenAndType(list, state);
                }
                return std::nullopt;
            };
            DataLayer::PersistenceSyncDownStart();
            QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
            Fixture::WaitForSyncIdle();
            m_server->handler = nullptr;
            QVERIFY(opened);
        } else if (refill == "filter") {
            // A filter typed a moment before the click: its refill comes
            // while the cell is open.
            QAbstractItemModel* model = view->model();
            QSignalSpy refilled(model, &QAbstractItemModel::modelReset);
            if (grid)
                m_grid->FreeTextSearchField()->setText(QStringLiteral("a"));
            else
                ActionsGrid()->FreeTextSearchField()->setText(QStringLiteral("call"));
            OpenAndType(list, state);
            QTRY_VERIFY(!refilled.isEmpty());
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
        QLineEdit* open = Fixture::OpenEditor(view);
        if (!editing) {
            QVERIFY(!open || !open->isVisible());
            return;
        }
        QVERIFY(open);
        // Typed text is carried over; an untouched editor shows what the
        // item holds now.
        QCOMPARE(open->text(), state == "untouched" ? at.data(Qt::EditRole).toString() : typed);

        // Left as it is, the editor is committed: only typed text is written
        // (after a sync, onto the row as it is then, with its message when
        // refused).
        const QString before = Compact(Beta());
        const bool taken = PendingEdits::CommitAll();
        Flush();
        QCOMPARE(taken, !refused);
        QCOMPARE(dialogs.messages.size(), refused ? (sync ? 1 : 2) : 0);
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

    // Beta's amount (-500) is clicked and typed into while a sync waits for
    // the service: in part ("43", the user means 4321), in whole ("4321"),
    // or a text the program cannot read ("abc"). Meanwhile another device
    // changed beta's note, beta's amount (-555), only alpha, or deleted
    // beta. The sync writes, sends and saves nothing typed, and shows no
    // message: the editor is open again on beta with the text, and Save is
    // offered. Left with Tab (after "21" in the part case), the text is
    // written onto beta as it is then (the other device's note kept) and
    // sent by the next sync; a refused text gets its message then and stays
    // for correction. Escape gives it up: beta keeps what it holds and
    // nothing is sent. A deleted beta is told, with the typed text, and the
    // keys then change nothing.
    void typedTextWaitsForLeaving_data()
    {
        QTest::addColumn<QString>("typing");
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QString>("key");
        for (const char* typing : {"part", "whole", "refused"})
            for (const char* theirs : {"note", "amount", "other row", "deleted"})
                for (const char* key : {"Tab", "Escape"})
                    QTest::addRow("%s, %s, %s", typing, theirs, key) << typing << theirs << key;
    }
    void typedTextWaitsForLeaving()
    {
        QFETCH(QString, typing);
        QFETCH(QString, theirs);
        QFETCH(QString, key);
        auto& dialogs = ScriptedDialogs::Instance();
        const bool refused = typing == "refused";
        const bool deleted = theirs == "deleted";
        const QString typed = refused ? QStringLiteral("abc") : typing == "part" ? QStringLiteral("43") : QStringLiteral("4321");
        const QString whole = refused ? typed : QStringLiteral("4321");
        ShowBeta();
        if (QTest::currentTestFailed())
            return;
        ServiceHoldsTheFile();
        DataLayer::PersistenceSave();
        QVERIFY(!DataLayer::PersistenceDirty());
        OtherDeviceWrites(theirs, ::Beta());
        const double heldAmount = theirs == "amount" ? -555 : -500;
        const QString heldNote = theirs == "note" ? QStringLiteral("their note") : QString();

        QVERIFY(SyncWhileTheUserTypes([&] {
            const QModelIndex cell = m_grid->Model()->index(m_grid->Model()->IndexOfId("beta"), 9);
            ClickCell(Grid(), cell);
            if (QLineEdit* editor = Fixture::OpenEditor(Grid())) {
                editor->selectAll();
                QTest::keyClicks(editor, typed);
            }
        }));
        if (QTest::currentTestFailed())
            return;

        // Nothing typed was written, sent or saved; the row is the service's.
        Json::object file;
        NothingTypedWritten(deleted, file);
        if (QTest::currentTestFailed())
            return;
        if (deleted) {
            // Told, with what was typed; no cell is left under the keys.
            QCOMPARE(dialogs.messages.size(), 1);
            QVERIFY(dialogs.messages.first().contains(typed));
            QVERIFY(!Grid()->currentIndex().isValid());
            QLineEdit* open = Fixture::OpenEditor(Grid());
            QVERIFY(!open || !open->isVisible());
            const QString before = Compact(Quillmont::TopicItemsGet("order"));
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            QVERIFY(!CellEditDelegate::IsCellEditor(focus));
            QTest::keyClicks(focus, QStringLiteral("21"));
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : focus,
                            key == "Tab" ? Qt::Key_Tab : Qt::Key_Escape);
            Flush();
            QCOMPARE(Compact(Quillmont::TopicItemsGet("order")), before);
            QCOMPARE(dialogs.messages.size(), 1);
            QVERIFY(!DataLayer::PersistenceDirty());
            return;
        }
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(Json::ReadDouble(Beta(), "amount", 0), heldAmount);
        QCOMPARE(Json::ReadString(Beta(), "note"), heldNote);
        QVERIFY(!DataLayer::RowChangedLocally(Beta()));
        const Json::object& saved = file.at("order").as_object().at("beta").as_object();
        QCOMPARE(Json::ReadDouble(saved, "amount", 0), heldAmount);
        QCOMPARE(Json::ReadString(saved, "note"), heldNote);
        const Json::object* there = &Json::FindObject(m_server->store, "order")->at("beta").as_object();
        QCOMPARE(Json::ReadDouble(*there, "amount", 0), heldAmount);
        // The editor is open again on beta's amount with the text; Save is
        // offered for it.
        const QModelIndex cell = m_grid->Model()->index(m_grid->Model()->IndexOfId("beta"), 9);
        QCOMPARE(Grid()->currentIndex(), cell);
        QLineEdit* editor = Fixture::OpenEditor(Grid());
        QVERIFY(editor);
        QCOMPARE(editor->text(), typed);
        QVERIFY(editor->hasFocus());
        QTRY_VERIFY(m_window->MainToolBar1()->SaveButton->isEnabled());

        if (typing == "part")
            QTest::keyClicks(editor, QStringLiteral("21"));
        QCOMPARE(editor->text(), whole);
        QTest::keyClick(editor, key == "Tab" ? Qt::Key_Tab : Qt::Key_Escape);
        Flush();
        const bool written = key == "Tab" && !refused;
        QCOMPARE(Json::ReadDouble(Beta(), "amount", 0), written ? 4321.0 : heldAmount);
        QCOMPARE(Json::ReadString(Beta(), "note"), heldNote);
        QCOMPARE(DataLayer::RowChangedLocally(Beta()), written);
        QCOMPARE(dialogs.messages.size(), key == "Tab" && refused ? 1 : 0);
        QLineEdit* open = Fixture::OpenEditor(Grid());
        if (key == "Tab" && refused) {
            // Kept for correction on its cell.
            QVERIFY(open);
            QCOMPARE(open->text(), typed);
            QCOMPARE(Grid()->currentIndex(), cell);
        } else if (key == "Escape") {
            QVERIFY(!open || !open->isVisible());
        }

        // The next sync sends what was written, onto the other device's version.
        m_log.clear();
        DataLayer::PersistenceSyncDownStart();
        QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
        Fixture::WaitForSyncIdle();
        QCOMPARE(SentBeta(), written);
        there = &Json::FindObject(m_server->store, "order")->at("beta").as_object();
        QCOMPARE(Json::ReadDouble(*there, "amount", 0), written ? 4321.0 : heldAmount);
        QCOMPARE(Json::ReadString(*there, "note"), heldNote);
        QCOMPARE(Json::ReadDouble(Beta(), "amount", 0), written ? 4321.0 : heldAmount);
        QCOMPARE(Json::ReadString(Beta(), "note"), heldNote);
        QVERIFY(!DataLayer::RowChangedLocally(Beta()));
        QVERIFY2(m_log.filter(QRegularExpression("^\\?\\?\\?\\? .*beta")).isEmpty(), qPrintable(m_log.join('\n')));
    }

    // A sync lands while a menu is open over what is being typed (beta's
    // amount "43", or "paid" in its note): a menu opened with the mouse, or
    // for the note the menu bar's keyboard mode (Alt). The sync writes,
    // sends and saves nothing typed. Closed with Escape, the menu gives the
    // typing back as it was, uncommitted, with the focus; Tab then writes
    // it onto beta as it is then (the other device's change kept). A beta
    // the sync deleted is told, with the typed text, and the keys after the
    // menu change nothing.
    void syncWhileAMenuIsOpen_data()
    {
        QTest::addColumn<QString>("typing");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<bool>("deleted");
        for (const char* deleted : {"kept", "deleted"}) {
            const bool gone = QByteArray(deleted) == "deleted";
            QTest::addRow("amount, Windows menu, beta %s", deleted) << "amount" << "Windows menu" << gone;
            QTest::addRow("note, Windows menu, beta %s", deleted) << "note" << "Windows menu" << gone;
            QTest::addRow("note, Alt, beta %s", deleted) << "note" << "Alt" << gone;
        }
    }
    void syncWhileAMenuIsOpen()
    {
        QFETCH(QString, typing);
        QFETCH(QString, menu);
        QFETCH(bool, deleted);
        auto& dialogs = ScriptedDialogs::Instance();
        const bool amount = typing == "amount";
        const QString typed = amount ? QStringLiteral("43") : QStringLiteral("paid");
        ShowBeta();
        if (QTest::currentTestFailed())
            return;
        QPlainTextEdit* note = m_window->RowDetail()->NoteTextArea();
        ServiceHoldsTheFile();
        DataLayer::PersistenceSave();
        QVERIFY(!DataLayer::PersistenceDirty());
        // The other device changes the field not typed into, or deletes beta.
        OtherDeviceWrites(deleted ? "deleted" : amount ? "note" : "amount", Beta());
        QMenu* windows = nullptr;
        for (QMenu* m : MainMenuBar::Instance().Menus())
            if (m->objectName() == QLatin1String("WindowsMenu"))
                windows = m;
        QVERIFY(windows);

        QVERIFY(SyncWhileTheUserTypes([&] {
            if (amount) {
                ClickCell(Grid(), m_grid->Model()->index(m_grid->Model()->IndexOfId("beta"), 9));
                if (QLineEdit* editor = Fixture::OpenEditor(Grid())) {
                    editor->selectAll();
                    QTest::keyClicks(editor, typed);
                }
            } else {
                Click(note);
                QTest::keyClicks(note, typed);
            }
            if (menu == "Alt") {
                QTest::keyPress(QApplication::focusWidget(), Qt::Key_Alt, Qt::AltModifier);
                QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Alt);
            } else {
                QMenuBar* bar = m_window->menuBar();
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(windows->menuAction()).center());
            }
            Flush();
        }));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!SentBeta());
        QVERIFY(!DataLayer::PersistenceDirty());
        QCOMPARE(DataLayer::DataChangedLocallyCount(), int64_t(0));
        QCOMPARE(dialogs.messages.size(), deleted ? 1 : 0);
        if (deleted)
            QVERIFY(dialogs.messages.first().contains(typed));

        // The menu closed.
        if (menu == "Alt") {
            if (!deleted)
                QVERIFY(qobject_cast<QMenuBar*>(QApplication::focusWidget()));
        } else {
            QVERIFY(windows->isVisible());
        }
        QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget(),
                        Qt::Key_Escape);
        Flush();
        QVERIFY(!windows->isVisible());
        QVERIFY(!DataLayer::PersistenceDirty());

        if (deleted) {
            // No editor or note is left under the keys.
            const QString before = Compact(Quillmont::TopicItemsGet("order"));
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            QVERIFY(focus != note && !CellEditDelegate::IsCellEditor(focus));
            QTest::keyClicks(focus, QStringLiteral("21"));
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : focus, Qt::Key_Tab);
            Flush();
            QCOMPARE(Compact(Quillmont::TopicItemsGet("order")), before);
            QCOMPARE(dialogs.messages.size(), 1);
            return;
        }
        QWidget* typingWidget = amount ? static_cast<QWidget*>(Fixture::OpenEditor(Grid())) : note;
        QVERIFY(typingWidget);
        QTRY_COMPARE(QApplication::focusWidget(), typingWidget);
        QCOMPARE(amount ? static_cast<QLineEdit*>(typingWidget)->text() : note->toPlainText(), typed);
        QCOMPARE(Json::ReadDouble(Beta(), "amount", 0), amount ? -500.0 : -555.0);
        QCOMPARE(Json::ReadString(Beta(), "note"), amount ? QStringLiteral("their note") : QString());
        QVERIFY(!DataLayer::RowChangedLocally(Beta()));

        QTest::keyClick(typingWidget, Qt::Key_Tab);
        Flush();
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(Json::ReadDouble(Beta(), "amount", 0), amount ? 43.0 : -555.0);
        QCOMPARE(Json::ReadString(Beta(), "note"), amount ? QStringLiteral("their note") : typed);
        QVERIFY(DataLayer::RowChangedLocally(Beta()));
    }

    // Beta's note ("old") is typed into while a sync waits for the service
    // (" paid" at its end, the cursor then moved two places back), or only
    // entered; meanwhile another device changed beta's amount (-555), its
    // note, only alpha, or deleted beta. The sync writes, sends and saves
    // nothing typed and shows no message: the note area still holds the
    // text, its cursor where it was, and Save is offered for it. Left (Tab,
    // or a click on alpha's row), the text is written onto beta as it is
    // then (the other device's amount kept, its note replaced by what was
    // typed) and sent by the next sync, with no conflict. Undo gives it up:
    // the note area shows beta's note as beta holds it, and leaving it then
    // writes nothing. An untouched note shows beta's new note and writes
    // nothing. A deleted beta is told, with the typed text, and the keys
    // then change nothing.
    void noteWaitsForLeaving_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QString>("then");
        for (const char* theirs : {"amount", "note", "other row"}) {
            for (const char* then : {"Tab", "click on another row", "Undo, Tab"})
                QTest::addRow("typed, their %s, %s", theirs, then) << true << theirs << then;
            QTest::addRow("entered, their %s, Tab", theirs) << false << theirs << "Tab";
        }
        // Nothing is left to leave or give up: the keys go where the focus is.
        QTest::newRow("typed, row deleted, keys") << true << "deleted" << "keys";
        QTest::newRow("entered, row deleted, keys") << false << "deleted" << "keys";
    }
    void noteWaitsForLeaving()
    {
        QFETCH(bool, typed);
        QFETCH(QString, theirs);
        QFETCH(QString, then);
        auto& dialogs = ScriptedDialogs::Instance();
        const bool deleted = theirs == "deleted";
        ShowBeta();
        if (QTest::currentTestFailed())
            return;
        QPlainTextEdit* note = m_window->RowDetail()->NoteTextArea();
        Beta()["note"] = "old";
        m_grid->SelectListRow(m_grid->Model()->IndexOfId("alpha"));
        m_grid->SelectListRow(m_grid->Model()->IndexOfId("beta"));
        QCOMPARE(note->toPlainText(), QStringLiteral("old"));
        ServiceHoldsTheFile();
        DataLayer::PersistenceSave();
        QVERIFY(!DataLayer::PersistenceDirty());
        OtherDeviceWrites(theirs, Beta());
        const double heldAmount = theirs == "amount" ? -555 : -500;
        const QString heldNote = theirs == "note" ? QStringLiteral("their note") : QStringLiteral("old");
        const QString text = typed ? QStringLiteral("old paid") : QStringLiteral("old");
        const int cursor = typed ? int(text.size()) - 2 : -1;

        QVERIFY(SyncWhileTheUserTypes([&] {
            Click(note);
            if (typed) {
                QTest::keyClick(note, Qt::Key_End, Qt::ControlModifier);
                QTest::keyClicks(note, QStringLiteral(" paid"));
                QTest::keyClick(note, Qt::Key_Left);
                QTest::keyClick(note, Qt::Key_Left);
            }
        }));
        if (QTest::currentTestFailed())
            return;

        // Nothing typed was written, sent or saved; the row is the service's.
        Json::object file;
        NothingTypedWritten(deleted, file);
        if (QTest::currentTestFailed())
            return;
        if (deleted) {
            // Told, with what was typed; the note area is left and empty.
            QCOMPARE(dialogs.messages.size(), typed ? 1 : 0);
            if (typed) {
                QVERIFY(dialogs.messages.first().contains(text));
                QVERIFY(dialogs.messages.first().contains(AppLocalization::kEditedRowGone()));
            }
            QVERIFY(!note->isEnabled());
            QVERIFY(note->toPlainText().isEmpty());
            QVERIFY(!note->hasFocus());
            const QString before = Compact(Quillmont::TopicItemsGet("order"));
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            QTest::keyClicks(focus, QStringLiteral("x"));
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : focus, Qt::Key_Tab);
            Flush();
            QCOMPARE(Compact(Quillmont::TopicItemsGet("order")), before);
            QCOMPARE(dialogs.messages.size(), typed ? 1 : 0);
            QVERIFY(!DataLayer::PersistenceDirty());
            QVERIFY(!PendingEdits::HoldsChanges());
            return;
        }
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(Json::ReadDouble(Beta(), "amount", 0), heldAmount);
        QCOMPARE(Json::ReadString(Beta(), "note"), heldNote);
        QVERIFY(!DataLayer::RowChangedLocally(Beta()));
        const Json::object& saved = file.at("order").as_object().at("beta").as_object();
        QCOMPARE(Json::ReadDouble(saved, "amount", 0), heldAmount);
        QCOMPARE(Json::ReadString(saved, "note"), heldNote);
        const Json::object* there = &Json::FindObject(m_server->store, "order")->at("beta").as_object();
        QCOMPARE(Json::ReadString(*there, "note"), heldNote);
        QCOMPARE(Json::ReadDouble(*there, "amount", 0), heldAmount);

        // The note area is on beta with what was typed, the cursor where it
        // was (an untouched one shows beta's note now); Save is offered for
        // typed text only.
        QCOMPARE(m_window->RowDetail()->RowId(), QStringLiteral("beta"));
        QVERIFY(note->hasFocus());
        QCOMPARE(note->toPlainText(), typed ? text : heldNote);
        if (typed)
            QCOMPARE(note->textCursor().position(), cursor);
        if (typed)
            QTRY_VERIFY(m_window->MainToolBar1()->SaveButton->isEnabled());
        Flush();
        QCOMPARE(m_window->MainToolBar1()->SaveButton->isEnabled(), typed);

        if (then == "Undo, Tab") {
            QTest::keyClick(note, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(note->toPlainText(), heldNote);
            QTRY_VERIFY(!m_window->MainToolBar1()->SaveButton->isEnabled());
        }
        if (then == "click on another row") {
            ClickCell(Grid(), m_grid->Model()->index(m_grid->Model()->IndexOfId("alpha"), 6));
            QCOMPARE(m_window->RowDetail()->RowId(), QStringLiteral("alpha"));
        } else {
            QTest::keyClick(note, Qt::Key_Tab);
            QVERIFY(!note->hasFocus());
        }
        Flush();
        const bool written = typed && then != "Undo, Tab";
        QCOMPARE(Json::ReadString(Beta(), "note"), written ? text : heldNote);
        QCOMPARE(Json::ReadDouble(Beta(), "amount", 0), heldAmount);
        QCOMPARE(DataLayer::RowChangedLocally(Beta()), written);
        QCOMPARE(DataLayer::PersistenceDirty(), written);
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY(DataLayer::PersistenceSave());
        const Json::object again = Fixture::Object(QString::fromUtf8(Fixture::ReadFile(m_file)));
        QCOMPARE(Json::ReadString(again.at("order").as_object().at("beta").as_object(), "note"),
                 written ? text : heldNote);

        // The next sync sends what was written, onto the other device's version.
        m_log.clear();
        DataLayer::PersistenceSyncDownStart();
        QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
        Fixture::WaitForSyncIdle();
        QCOMPARE(SentBeta(), written);
        there = &Json::FindObject(m_server->store, "order")->at("beta").as_object();
        QCOMPARE(Json::ReadString(*there, "note"), written ? text : heldNote);
        QCOMPARE(Json::ReadDouble(*there, "amount", 0), heldAmount);
        QCOMPARE(Json::ReadString(Beta(), "note"), written ? text : heldNote);
        QVERIFY(!DataLayer::RowChangedLocally(Beta()));
        QVERIFY2(m_log.filter(QRegularExpression("^\\?\\?\\?\\? .*beta")).isEmpty(), qPrintable(m_log.join('\n')));
    }

    // Sync pressed while the note is being typed is a command: what is typed
    // is written first and sent by that very sync.
    void noteTypedWhenSyncIsPressedIsSent()
    {
        ShowBeta();
        if (QTest::currentTestFailed())
            return;
        ServiceHoldsTheFile();
        DataLayer::PersistenceSave();
        QPlainTextEdit* note = m_window->RowDetail()->NoteTextArea();
        Click(note);
        QTest::keyClicks(note, QStringLiteral("paid"));
        QVERIFY(!DataLayer::RowChangedLocally(Beta()));
        Click(ToolWidget(m_window->MainToolBar1()->SyncButton));
        QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
        Fixture::WaitForSyncIdle();
        QCOMPARE(Json::ReadString(Beta(), "note"), QStringLiteral("paid"));
        QVERIFY(!m_log.filter(QRegularExpression("Row sent .*id: beta")).isEmpty());
        QCOMPARE(Json::ReadString(Json::FindObject(m_server->store, "order")->at("beta").as_object(), "note"),
                 QStringLiteral("paid"));
        QVERIFY(!DataLayer::RowChangedLocally(Beta()));
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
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
        QLineEdit* again = Fixture::OpenEditor(view);
        if (state == "current cell" || refill == "inserted before") {
            QVERIFY(!again || !again->isVisible());
            return;
        }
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
        Fixture::InstallDocument(Document(firstCompleted));
        m_window->TopicSelectByName(QStringLiteral("actual"));
        m_window->TopicSelectByName(QStringLiteral("order"));
        ShowBeta();
        if (QTest::currentTestFailed())
            return;
        // The twin not completed, at index 1 or 0 in the row's actions.
        const std::size_t mine = firstCompleted ? 1 : 0;
        const std::size_t other = 1 - mine;
        const QString otherBefore = Compact(ActionAt(Beta(), other));
        bool prepared = false;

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
            } else {
                m_server->handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
                    if (!prepared && r.segments.value(0) == "list" && r.segments.value(2) == "order") {
                        prepared = true;
                        prepare();
                    }
                    return std::nullopt;
                };
                DataLayer::PersistenceSyncDownStart();
            }
            QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
            Fixture::WaitForSyncIdle();
            m_server->handler = nullptr;
            QCOMPARE(Json::ReadDouble(Fixture::Row("order", "alpha"), "amount", 0), 111.0);
        } else {
            QSignalSpy refilled(Actions()->model(), &QAbstractItemModel::modelReset);
            ActionsGrid()->FreeTextSearchField()->setText(QStringLiteral("call"));
            prepare();
            QTRY_VERIFY(!refilled.isEmpty());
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
        Fixture::InstallDocument(doc);
        m_window->TopicSelectByName(QStringLiteral("actual"));
        m_window->TopicSelectByName(QStringLiteral("order"));
        ShowBeta();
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

        bool opened = false;
        m_server->handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (!opened && r.segments.value(0) == "list" && r.segments.value(2) == "order") {
                opened = true;
                m_window->activateWindow();
                (void)QTest::qWaitForWindowActive(m_window);
                ClickCell(Actions(), Actions()->model()->index(TwinLine(false), column));
                QLineEdit* editor = Fixture::OpenEditor(Actions());
                if (editor && refused) {
                    editor->selectAll();
                    QTest::keyClicks(editor, QStringLiteral("soon"));
                }
            }
            return std::nullopt;
        };
        DataLayer::PersistenceSyncDownStart();
        QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
        Fixture::WaitForSyncIdle();
        m_server->handler = nullptr;
        QVERIFY(opened);
        Flush();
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
            QLineEdit* open = Fixture::OpenEditor(Actions());
            QVERIFY(!open || !open->isVisible());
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
        QTRY_VERIFY(!DataLayer::SyncStatusSyncing());
        Fixture::WaitForSyncIdle();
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
};

QM_TEST_MAIN(TestRefillsKeepEditing)
#include "test_refills_keep_editing.moc"
