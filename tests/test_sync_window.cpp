// The main window during a sync: an open cell editor, the selection and the
// sort survive the refill of a sync answer; the Sync button says why it is
// disabled; the state of the service does not bring the Sync Log up; the
// counters follow the document after every refill.
#include "TestMain.h"

#include "DocFixture.h"
#include "FakeSyncService.h"
#include "SyncFixture.h"
#include "UiFixture.h"
#include "actions/ActionsDataViewContainer.h"
#include "data/AppLocalization.h"
#include "data/DataLayer.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "grid/MainDataViewContainer.h"
#include "grid/MainDataViewModel.h"
#include "mainwindow/OperationsWindow.h"
#include "mainwindow/RowDetailContainer.h"
#include "shell/App.h"
#include "shell/MainToolBar.h"
#include "shell/SyncLogWindow.h"
#include "sync/Communications.h"
#include "sync/SyncEngine.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>

#include <memory>

namespace {

using Fixture::CloseAll;
using Fixture::Flush;

// Long enough for any machine, however busy: a wait ends on its condition.
constexpr int kPatienceMs = 60000;

bool SyncEnded()
{
    return QTest::qWaitFor([] { return !DataLayer::SyncStatusSyncing(); }, kPatienceMs);
}

QByteArray RowText(int number, const char* account, const char* reference)
{
    return QByteArray("{\"number\":") + QByteArray::number(number)
           + ",\"year\":2090,\"month\":1,\"day\":1,\"stage\":false,\"account\":\"" + account + "\",\"reference\":\""
           + reference + "\",\"transactionid\":\"\",\"date\":4102444800.0,\"amount\":10,\"vat\":0,\"total\":10";
}

Json::object Document()
{
    return Fixture::Object(QString::fromUtf8("{\"actual\":{\"a1\":" + RowText(1, "A", "one") + ",\"_lastSync\":30},"
                                             "\"a2\":" + RowText(2, "B", "two") + ",\"_lastSync\":31}},"
                                             "\"order\":{},\"prospect\":{},\"budget\":{},"
                                             "\"_config\":{\"realm\":\"realm1\"},\"_lastSync\":40}"));
}

QString ListedIds(MainDataViewContainer* grid)
{
    QStringList ids;
    for (const std::string& id : grid->Model()->Ids())
        ids << QString::fromStdString(id);
    return ids.join(',');
}

} // namespace

class TestSyncWindow : public QObject {
    Q_OBJECT

    FakeSyncService* m_server = nullptr;
    OperationsWindow* m_window = nullptr;
    MainDataViewContainer* m_grid = nullptr;
    QString m_file;

private Q_SLOTS:
    void init()
    {
        CloseAll();
        Fixture::ResetCoreAndSettings();
        SyncEngine::ResetForTests();
        m_server = new FakeSyncService();
        QVERIFY(m_server->Start());
        m_server->apiKey = Fixture::kSyncApiKey;
        SettingsManagement::SettingPut(SettingsManagement::kSyncApiKeyKey,
                                       boost::json::string(Fixture::kSyncApiKey));
        Communications::SetURL(m_server->BaseUrl());
        DataLayer::SetRealm(QStringLiteral("realm1"));
        // No verdict waits for a time-out: a request is never given up.
        Communications::SetRequestTimeoutForTests(kPatienceMs);
        Communications::ReachableRegister({nullptr, "DataLayer.ReachableChanged",
                                           [](bool r) { DataLayer::ReachableChanged(r); }});
        Utils::SetLogOn(true);
        OperationsWindow::InstallHooks();
        LogWindow::InstallLogHook();
        // As the program wires the engine to its windows.
        SyncEngine::SetHooks({[] {
                                  LogWindow* w = LogWindow::Instance();
                                  w->show();
                                  w->raise();
                              },
                              [](const QString& topic) { OperationsWindow::TopicRowsChanged(topic); }});
        m_file = QDir(TestEnv::Documents()).filePath(QStringLiteral("window.json"));
        QFile::remove(m_file);
        Fixture::InstallDocument(Document());
        Fixture::ListedWholeNow();
        DataLayer::SetPersistenceFolderItem(m_file);
        m_window = OperationsWindow::Instance();
        m_grid = m_window->MainDataView();
        App::SetMainWindowActivated(true);
        ScriptedDialogs::Instance().Reset();
    }

    void cleanup()
    {
        // A handler never outlives what it refers to.
        m_server->handler = nullptr;
        m_server->ReleaseHeld();
        Fixture::WaitForSyncIdle();
        // A refused value left typed by a failed test keeps no window open.
        Fixture::GiveUpOpenEditors();
        CloseAll();
        App::SetMainWindowActivated(false);
        delete m_server;
        m_server = nullptr;
    }

    // Typing into a cell when Sync is pressed (a command: what is typed is
    // committed first), or while the answer is on its way: the text is the
    // user's edit of the row, kept over the service's version and sent; or
    // it is still being typed, and the sync neither writes nor sends it:
    // the row takes the service's version and the cell editor is open again
    // on it with the text and the cursor where they were, to be written
    // when the cell is left. The grid keeps its sort and its selection.
    void typingSurvivesASync_data()
    {
        QTest::addColumn<bool>("whileOnItsWay");
        QTest::newRow("typing when Sync is pressed") << false;
        QTest::newRow("typing while the answer is on its way") << true;
    }
    void typingSurvivesASync()
    {
        QFETCH(bool, whileOnItsWay);
        QTableView* view = m_grid->DataViewListBox();
        // The user sorted by account, descending (a header click turns the
        // arrow, then the list follows it), and works on row a2.
        view->horizontalHeader()->setSortIndicator(5, Qt::DescendingOrder);
        Q_EMIT view->horizontalHeader()->sectionClicked(5);
        QCOMPARE(ListedIds(m_grid), QStringLiteral("a2,a1"));
        const int row = m_grid->Model()->IndexOfId("a2");
        m_grid->SelectListRow(row);
        QLineEdit* editor = nullptr;
        auto type = [&] {
            m_window->activateWindow();
            m_grid->EditCell(m_grid->Model()->IndexOfId("a2"), 6);
            editor = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
            QVERIFY(editor);
            editor->setText(QStringLiteral("typed here"));
            editor->setCursorPosition(5);
        };

        // Meanwhile another device changed a2 and added a3.
        m_server->stamp = 40;
        m_server->Put("actual", "a2", Fixture::Object(QString::fromUtf8(RowText(2, "B", "theirs") + "}")));
        m_server->Put("actual", "a3", Fixture::Object(QString::fromUtf8(RowText(3, "C", "three") + "}")));
        bool typed = false;
        m_server->handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (whileOnItsWay && !typed && r.segments.value(0) == "list" && r.segments.value(2) == "actual") {
                typed = true;
                type();
            }
            return std::nullopt;
        };
        // The handler refers to this test's locals: it goes before they do.
        const auto resetHandler = qScopeGuard([this] { m_server->handler = nullptr; });
        if (whileOnItsWay) {
            DataLayer::PersistenceSyncDownStart();
        } else {
            type();
            // The toolbar takes no focus: the editor is still open when Sync is pressed.
            QWidget* sync = m_window->MainToolBar1()->widgetForAction(m_window->MainToolBar1()->SyncButton);
            QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, sync->mapTo(m_window, sync->rect().center()));
        }
        QVERIFY(SyncEnded());
        Fixture::WaitForSyncIdle();
        m_server->handler = nullptr;
        QCOMPARE(typed, whileOnItsWay);

        // Committed by Sync, what was typed is the row's, kept over the
        // service's and sent; still being typed, it is neither.
        const QString held = whileOnItsWay ? QStringLiteral("theirs") : QStringLiteral("typed here");
        QCOMPARE(Json::ReadString(Fixture::Row("actual", "a2"), "reference"), held);
        QCOMPARE(DataLayer::RowChangedLocally(Fixture::Row("actual", "a2")), false);
        const Json::object* there = Json::FindObject(*Json::FindObject(m_server->store, "actual"), "a2");
        QVERIFY(there);
        QCOMPARE(Json::ReadString(*there, "reference"), held);
        QVERIFY(Fixture::Row("actual", "a3").contains("receivedon"));

        // The sort, the selection and the current cell are back.
        QCOMPARE(view->horizontalHeader()->sortIndicatorSection(), 5);
        QCOMPARE(view->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(ListedIds(m_grid), QStringLiteral("a3,a2,a1"));
        const int now = m_grid->Model()->IndexOfId("a2");
        const QModelIndexList selected = view->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().row(), now);
        QCOMPARE(view->currentIndex(), m_grid->Model()->index(now, 6));
        if (whileOnItsWay) {
            auto* again = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
            QVERIFY(again);
            QCOMPARE(again->text(), QStringLiteral("typed here"));
            QCOMPARE(again->cursorPosition(), 5);
            // Left, the text is written onto the service's version and
            // sent by the next sync.
            QTest::keyClick(again, Qt::Key_Tab);
            QCOMPARE(Json::ReadString(Fixture::Row("actual", "a2"), "reference"), QStringLiteral("typed here"));
            QVERIFY(DataLayer::RowChangedLocally(Fixture::Row("actual", "a2")));
            DataLayer::PersistenceSyncDownStart();
            QVERIFY(SyncEnded());
            there = Json::FindObject(*Json::FindObject(m_server->store, "actual"), "a2");
            QVERIFY(there);
            QCOMPARE(Json::ReadString(*there, "reference"), QStringLiteral("typed here"));
        }
    }

    // A description typed in the actions grid when Sync is pressed, or while
    // the answer is on its way, while another device put a new version of
    // the row on the service with an action before the edited one. Pressed
    // Sync commits it: the text goes into the action it was typed for, and
    // goes on top of the service's version, whose added action stays (no
    // line of a loss); no other action takes it. Still being typed at the answer, it is not
    // written: the row takes the service's version, and the editor is open
    // again on the same action with the text, which goes into that action
    // (and no other) when the cell is left.
    void typingInTheActionsGridSurvivesASync_data()
    {
        QTest::addColumn<bool>("whileOnItsWay");
        QTest::newRow("typing when Sync is pressed") << false;
        QTest::newRow("typing while the answer is on its way") << true;
    }
    void typingInTheActionsGridSurvivesASync()
    {
        QFETCH(bool, whileOnItsWay);
        const char* const first = R"({"completed":false,"dueon":4102444800.0,"owner":"ANN","description":"first"})";
        const char* const second = R"({"completed":false,"dueon":4102531200.0,"owner":"BOB","description":"second"})";
        const char* const theirs = R"({"completed":false,"dueon":4102358400.0,"owner":"EVE","description":"added by B"})";
        Fixture::Row("actual", "a1")["actions"] = Json::array({Fixture::Object(first), Fixture::Object(second)});
        Json::object remote = Fixture::Object(QString::fromUtf8(RowText(1, "A", "one") + "}"));
        remote["actions"] = Json::array({Fixture::Object(theirs), Fixture::Object(first), Fixture::Object(second)});
        m_server->stamp = 40;
        m_server->Put("actual", "a1", remote);

        // The Sync Log is open already, behind: the sync takes no focus.
        LogWindow::Instance()->show();
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        m_grid->DataViewListBoxRowsPresent();
        m_grid->SelectListRow(m_grid->Model()->IndexOfId("a1"));
        m_window->ActionsViewToggle();
        QTableView* actions = m_window->ActionsDataView()->DataViewListBox();
        auto lineOf = [actions](const QString& description) {
            for (int r = 0; r < actions->model()->rowCount(); ++r)
                if (actions->model()->index(r, 3).data().toString() == description)
                    return r;
            return -1;
        };
        const QString typed = QStringLiteral("EDITED SECOND");
        bool typedNow = false;
        auto type = [&] {
            typedNow = true;
            const QModelIndex cell = actions->model()->index(lineOf("second"), 3);
            QVERIFY(cell.isValid());
            actions->setCurrentIndex(cell);
            actions->edit(cell);
            auto* editor = qobject_cast<QLineEdit*>(actions->indexWidget(cell));
            QVERIFY(editor);
            editor->setText(typed);
        };
        m_server->handler = [&](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (whileOnItsWay && !typedNow && r.segments.value(0) == "list" && r.segments.value(2) == "actual")
                type();
            return std::nullopt;
        };
        // The handler refers to this test's locals: it goes before they do.
        const auto resetHandler = qScopeGuard([this] { m_server->handler = nullptr; });
        if (whileOnItsWay) {
            DataLayer::PersistenceSyncDownStart();
        } else {
            type();
            // The toolbar takes no focus: the editor is still open when Sync is pressed.
            QWidget* sync = m_window->MainToolBar1()->widgetForAction(m_window->MainToolBar1()->SyncButton);
            QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, sync->mapTo(m_window, sync->rect().center()));
        }
        QVERIFY(SyncEnded());
        Fixture::WaitForSyncIdle();
        m_server->handler = nullptr;
        QVERIFY(typedNow);

        // The text is in the action it was typed for, and nowhere else.
        auto descriptions = [](const Json::object& row) {
            QStringList out;
            for (const Json::value& a : row.at("actions").as_array())
                out << Json::ReadString(a.as_object(), "owner") + ": " + Json::ReadString(a.as_object(), "description");
            return out;
        };
        if (whileOnItsWay) {
            const QStringList theirsNow{"EVE: added by B", "ANN: first", "BOB: second"};
            QCOMPARE(descriptions(Fixture::Row("actual", "a1")), theirsNow);
            QVERIFY(!DataLayer::RowChangedLocally(Fixture::Row("actual", "a1")));
            QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
            // An editor open when the service's rows came is open again on
            // the same action, the text in it still unwritten.
            auto* again = qobject_cast<QLineEdit*>(actions->indexWidget(actions->currentIndex()));
            QVERIFY(again);
            QCOMPARE(again->text(), typed);
            QCOMPARE(actions->currentIndex().row(), lineOf("second"));
            QTest::keyClick(again, Qt::Key_Tab);
            Flush();
            QCOMPARE(descriptions(Fixture::Row("actual", "a1")),
                     QStringList({"EVE: added by B", "ANN: first", "BOB: " + typed}));
            QVERIFY(DataLayer::RowChangedLocally(Fixture::Row("actual", "a1")));
            return;
        }
        const QStringList both{"EVE: added by B", "ANN: first", "BOB: " + typed};
        QCOMPARE(descriptions(Fixture::Row("actual", "a1")), both);
        const Json::object* there = Json::FindObject(*Json::FindObject(m_server->store, "actual"), "a1");
        QVERIFY(there);
        QCOMPARE(descriptions(*there), both);
        // Nothing of the row was lost: no line says so.
        const QStringList log = QString::fromUtf8(Fixture::ReadFile(Utils::LogFilePath())).split('\n');
        QVERIFY2(log.filter(QRegularExpression("^\\?\\?\\?\\? .*id: a1\\b")).isEmpty(), qPrintable(log.join('\n')));
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
    }

    // A value the program cannot read, typed into the grid while a list is
    // on its way, is not committed when the service's rows arrive: no
    // message comes in the middle of the typing, also when another list of
    // the sync fails meanwhile. The text waits in its editor, and its
    // message comes when the user leaves the cell.
    void refusedTextWaitsForLeavingWhenTheSyncFails()
    {
        QTableView* view = m_grid->DataViewListBox();
        // The service holds the file's rows (none is sent again), and a3.
        m_server->store["actual"] = Quillmont::TopicItemsGet("actual");
        m_server->stamp = 40;
        m_server->Put("actual", "a3", Fixture::Object(QString::fromUtf8(RowText(3, "C", "three") + "}")));
        // The list of "order" fails, once the test lets it (after the rows
        // of "actual" were taken under the typing).
        auto typed = std::make_shared<bool>(false);
        OperationsWindow* window = m_window;
        MainDataViewContainer* grid = m_grid;
        m_server->handler = [typed, window, grid, view](const FakeSyncService::Request& r)
            -> std::optional<FakeSyncService::Reply> {
            if (r.segments.value(0) != "list")
                return std::nullopt;
            if (r.segments.value(2) == "order") {
                FakeSyncService::Reply failed;
                failed.status = 500;
                failed.body = "{}";
                failed.hold = true;
                return failed;
            }
            if (r.segments.value(2) == "actual" && !*typed) {
                *typed = true;
                window->activateWindow();
                grid->EditCell(grid->Model()->IndexOfId("a2"), 9);
                if (auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex())))
                    editor->setText(QStringLiteral("not a number"));
            }
            return std::nullopt;
        };
        const double amount = Json::ReadDouble(Fixture::Row("actual", "a2"), "amount", 0);

        DataLayer::PersistenceSyncDownStart();
        QTRY_VERIFY_WITH_TIMEOUT(*typed && m_server->HeldCount() > 0 && DataLayer::RowFind("actual", "a3"), kPatienceMs);
        m_server->ReleaseHeld();
        QVERIFY(SyncEnded());
        Fixture::WaitForSyncIdle();
        m_server->handler = nullptr;
        QVERIFY(LogWindow::Instance()->SyncLogListBox()->findItems("Sync ended with errors", Qt::MatchContains).size()
                + LogWindow::Instance()->SyncLogListBox()->findItems("Sync abandoned", Qt::MatchContains).size()
                > 0);
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
        QCOMPARE(Json::ReadDouble(Fixture::Row("actual", "a2"), "amount", 0), amount);
        QVERIFY(!DataLayer::RowChangedLocally(Fixture::Row("actual", "a2")));
        auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
        QVERIFY(editor);
        QCOMPARE(view->currentIndex(), m_grid->Model()->index(m_grid->Model()->IndexOfId("a2"), 9));
        QCOMPARE(editor->text(), QStringLiteral("not a number"));

        QTest::keyClick(editor, Qt::Key_Tab);
        Flush();
        QCOMPARE(ScriptedDialogs::Instance().messages.size(), 1);
        QVERIFY(ScriptedDialogs::Instance().messages.first().contains("not a number"));
        QCOMPARE(Json::ReadDouble(Fixture::Row("actual", "a2"), "amount", 0), amount);
        editor = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("not a number"));
        QTest::keyClick(editor, Qt::Key_Escape);
    }

    void syncButtonSaysWhyItIsDisabled_data()
    {
        using P = Communications::Problem;
        QTest::addColumn<int>("problem");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("reason"); // empty: enabled
        QTest::newRow("available") << int(P::None) << true << "";
        QTest::newRow("answers with errors") << int(P::BadAnswers) << true << "";
        QTest::newRow("unreachable") << int(P::Unreachable) << false << "the sync service cannot be reached";
        QTest::newRow("key refused") << int(P::KeyRefused) << true << "the sync service refused the API key";
        QTest::newRow("certificate") << int(P::Certificate) << false << "could not be verified";
        QTest::newRow("time-out") << int(P::TimeOut) << false << "did not answer in time";
        QTest::newRow("not secure") << int(P::NotSecure) << false << "is not HTTPS";
    }
    void syncButtonSaysWhyItIsDisabled()
    {
        QFETCH(int, problem);
        QFETCH(bool, reachable);
        QFETCH(QString, reason);
        QAction* sync = m_window->MainToolBar1()->SyncButton;
        Communications::SetProblem(Communications::Problem(problem));
        m_window->ReachableStatus(reachable);
        QCOMPARE(sync->isEnabled(), reason.isEmpty());
        QCOMPARE(sync->toolTip().contains(reason), true);
        if (reason.isEmpty()) {
            QVERIFY(!sync->property("showToolTip").toBool());
            return;
        }
        // The toolbar lets this one tooltip through.
        auto* button = qobject_cast<QToolButton*>(m_window->MainToolBar1()->widgetForAction(sync));
        QVERIFY(button);
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY(QToolTip::text().contains(reason));
        QToolTip::hideText();

        // A sync that runs disables it without a reason; its end asks again.
        DataLayer::SetSyncStatusSyncing(true);
        QVERIFY(!sync->isEnabled());
        QVERIFY(sync->toolTip().isEmpty() || sync->toolTip() == sync->text());
        DataLayer::SetSyncStatusSyncing(false);
        QVERIFY(!sync->isEnabled());
        QVERIFY(sync->toolTip().contains(reason));
        Communications::SetProblem(Communications::Problem::None);
        m_window->ReachableStatus(true);
        QVERIFY(sync->isEnabled());
    }

    // A key the service refuses is told in a message, once until the service
    // takes a key again, besides the Sync button's tooltip.
    void refusedKeyIsToldOnce()
    {
        ScriptedDialogs& dialogs = ScriptedDialogs::Instance();
        QAction* sync = m_window->MainToolBar1()->SyncButton;
        auto check = [](const char* key) {
            SettingsManagement::SettingPut(SettingsManagement::kSyncApiKeyKey, boost::json::string(key));
            DataLayer::PersistenceSyncCheckForAvailableStart();
            QTRY_VERIFY(!DataLayer::DataAvailableChecking());
            Fixture::Flush();
        };
        dialogs.Reset();
        for (int i = 0; i < 3; ++i)
            check("1700000000-0000000000000000-99999");
        QVERIFY(!sync->isEnabled());
        QVERIFY(sync->toolTip().contains("refused the API key"));
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY2(dialogs.messages[0].startsWith(AppLocalization::kSyncKeyRefused() + '\n'), qPrintable(dialogs.messages[0]));
        QVERIFY2(dialogs.messages[0].contains(QDir::toNativeSeparators(SettingsManagement::SettingsFolderItem())),
                 qPrintable(dialogs.messages[0]));

        check(Fixture::kSyncApiKey);
        QVERIFY(sync->isEnabled());
        QCOMPARE(dialogs.messages.size(), 1);
        check("1700000000-0000000000000000-99999");
        QCOMPARE(dialogs.messages.size(), 2);
        check(Fixture::kSyncApiKey);
    }

    // The service going away is said once in the log file (and in an open
    // Sync Log window) but brings no window up; a sync the user starts does.
    void offlineIsQuiet()
    {
        Utils::Log(QStringLiteral("offline from here"));
        const qsizetype logStart = Fixture::ReadFile(Utils::LogFilePath()).size();
        m_server->close();
        for (int i = 0; i < 3; ++i) {
            DataLayer::PersistenceSyncCheckForAvailableStart();
            QTRY_VERIFY(!DataLayer::DataAvailableChecking());
            QTRY_COMPARE(Communications::ConnectionsInFlight(), 0);
        }
        QVERIFY(!LogWindow::Existing());
        const QByteArray logged = Fixture::ReadFile(Utils::LogFilePath()).mid(logStart);
        QVERIFY2(logged.count("the service cannot be reached") == 1, logged.constData());
        QAction* sync = m_window->MainToolBar1()->SyncButton;
        QVERIFY(!sync->isEnabled());
        QVERIFY(sync->toolTip().contains("cannot be reached"));

        DataLayer::PersistenceSyncDownStart();
        LogWindow* log = LogWindow::Existing();
        QVERIFY(log && log->isVisible());
        QVERIFY(SyncEnded());
        QTRY_COMPARE(Communications::ConnectionsInFlight(), 0);
        QStringList lines;
        for (int i = 0; i < log->SyncLogListBox()->count(); ++i)
            lines << log->SyncLogListBox()->item(i)->text();
        QVERIFY2(lines.filter("Sync abandoned").size() == 1, qPrintable(lines.join('\n')));

        // Back again: one line, in the open window too.
        QVERIFY(m_server->listen(QHostAddress::LocalHost, QUrl(Communications::URL()).port()));
        DataLayer::PersistenceSyncCheckForAvailableStart();
        QTRY_COMPARE(Communications::CurrentProblem(), Communications::Problem::None);
        QTRY_VERIFY(sync->isEnabled());
        QCOMPARE(log->SyncLogListBox()->item(log->SyncLogListBox()->count() - 1)->text().contains(
                     "Sync service available again"),
                 true);
    }

    void countersFollowEveryRefill()
    {
        QAction* sync = m_window->MainToolBar1()->SyncButton;
        Json::object& a1 = Fixture::Row("actual", "a1");
        a1["_lastSync"] = -1; // changed without the counters knowing
        DataLayer::SetDataDeletedLocallyCount(5);
        m_grid->DataViewListBoxRowsPresent();
        QTRY_COMPARE(DataLayer::DataChangedLocallyCount(), int64_t(1));
        QCOMPARE(DataLayer::DataDeletedLocallyCount(), int64_t(0));
        QCOMPARE(sync->text(), QStringLiteral("<0 | 0x |1>"));
    }

    // A sync that ends with errors: the row acknowledged shows as synced in
    // the row detail at once, and the Sync button counts only what still
    // waits (a row without an account is never sent and not counted).
    void syncWithErrorsShowsWhatWasAcknowledged()
    {
        QAction* sync = m_window->MainToolBar1()->SyncButton;
        for (const char* id : {"a1", "a2"})
            Fixture::Row("actual", id)["_lastSync"] = -1;
        Json::object noAccount = Fixture::Row("actual", "a1");
        noAccount["account"] = "";
        Quillmont::TopicItemsGet("actual")["a9"] = noAccount;
        DataLayer::PersistenceMarkAsDeleted("actual", "gone");
        m_grid->DataViewListBoxRowsPresent();
        QTRY_COMPARE(sync->text(), QStringLiteral("<0 | 1x |2>"));
        m_grid->SelectListRow(m_grid->Model()->IndexOfId("a1"));
        QLabel* synced = m_window->RowDetail()->isSyncedLabel();
        QCOMPARE(synced->text(), QStringLiteral("No"));
        m_server->handler = [](const FakeSyncService::Request& r) -> std::optional<FakeSyncService::Reply> {
            if (r.segments.value(0) == "update" && r.segments.value(3) == "a2")
                return FakeSyncService::Dropped();
            return std::nullopt;
        };
        DataLayer::PersistenceSyncDownStart();
        QVERIFY(SyncEnded());
        Fixture::WaitForSyncIdle();
        QCOMPARE(LogWindow::Instance()->SyncLogListBox()->findItems("Sync ended with errors", Qt::MatchContains).size(), 1);
        QCOMPARE(LogWindow::Instance()->SyncLogListBox()->findItems(
                     "Rows changed here are not sent, they have no account: actual/a9", Qt::MatchContains).size(),
                 1);
        QCOMPARE(synced->text(), QStringLiteral("Yes"));
        QCOMPARE(sync->text(), QStringLiteral("<0 | 0x |1>"));

        // The update and the deletion acknowledged are this computer's own:
        // the next availability check does not count them as waiting on the
        // service, a row another device writes afterwards it does.
        m_server->handler = nullptr;
        DataLayer::PersistenceSyncCheckForAvailableStart();
        QTRY_VERIFY(!DataLayer::DataAvailableChecking());
        QCOMPARE(sync->text(), QStringLiteral("<0 | 0x |1>"));
        m_server->Put("actual", "a3", Fixture::Object(QString::fromUtf8(RowText(3, "C", "three") + "}")));
        DataLayer::PersistenceSyncCheckForAvailableStart();
        QTRY_VERIFY(!DataLayer::DataAvailableChecking());
        QCOMPARE(sync->text(), QStringLiteral("<1 | 0x |1>"));
    }
};

QM_TEST_MAIN(TestSyncWindow)
#include "test_sync_window.moc"
