// The main window on a synced document and the tests' service, for the
// tests of what becomes of the user's typing while a sync brings another
// device's rows: "order" holds alpha and beta (beta with two actions alike
// in due time, owner and description), the file is saved, and a sync can be
// run with its answer held back until the test releases it, so that what
// the user does and when the answer lands are put in order by the test,
// never by the machine's speed.
//
// Header only: it is included by the window tests that need it.
#pragma once

#include "DocFixture.h"
#include "FakeSyncService.h"
#include "SyncFixture.h"
#include "UiFixture.h"
#include "actions/ActionsDataViewContainer.h"
#include "data/DataLayer.h"
#include "data/QuillmontRows.h"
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

#include <QAbstractItemView>
#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableView>
#include <QToolBar>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

namespace SyncTyping {

// Long enough for any machine, however busy: a wait ends on its condition.
inline constexpr int kPatienceMs = 60000;

inline constexpr double kDue = 4102444800.0; // the twins' due time

inline Json::object RowOf(int number, const char* account, double amount)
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

inline Json::object Action(bool completed, const char* description, double due = kDue, const char* owner = "ANN")
{
    Json::object a;
    a["completed"] = completed;
    a["dueon"] = due;
    a["owner"] = owner;
    a["description"] = description;
    return a;
}

// Beta holds two actions alike in due time, owner and description; the
// first of them completed unless said otherwise.
inline Json::object Beta(bool firstCompleted = true)
{
    Json::object beta = RowOf(2, "BETA", -500);
    beta["actions"] = Json::array({Action(firstCompleted, "call"), Action(!firstCompleted, "call")});
    return beta;
}

// A synced document: the rows of "order" carry the service's stamps.
inline Json::object Document(bool firstCompleted = true)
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

inline QString Compact(const Json::object& o) { return QString::fromStdString(Json::WriteCompact(o)); }

// A click as the user gives it, through the window.
inline void Click(QWidget* w, QPoint at = QPoint())
{
    if (at.isNull())
        at = w->rect().center();
    QWidget* top = w->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, at));
}

inline void ClickCell(QTableView* view, const QModelIndex& cell)
{
    view->scrollTo(cell);
    Click(view->viewport(), view->visualRect(cell).center());
}

// The cell editor open and shown in view at this moment, or nullptr (no
// waiting: for the checks that none is open).
inline QLineEdit* EditorNow(const QAbstractItemView* view)
{
    for (QLineEdit* e : view->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            return e;
    return nullptr;
}

// The lines of the log file ("????" lines included).
inline QStringList LogLines()
{
    const QString path = Utils::LogFilePath();
    return path.isEmpty() ? QStringList() : QString::fromUtf8(Fixture::ReadFile(path)).split('\n', Qt::SkipEmptyParts);
}

} // namespace SyncTyping

class MainWindowSyncFixture : public QObject {
protected:
    FakeSyncService* m_server = nullptr;
    OperationsWindow* m_window = nullptr;
    MainDataViewContainer* m_grid = nullptr;
    QString m_file;
    QStringList m_log; // the lines logged for the windows during the test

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
    QModelIndex BetaCell(int column) const { return m_grid->Model()->index(m_grid->Model()->IndexOfId("beta"), column); }

    // The list line of the actions grid showing the twin that is (or is
    // not) completed.
    int TwinLine(bool completed) const
    {
        for (int r = 0; r < Actions()->model()->rowCount(); ++r)
            if ((Actions()->model()->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked) == completed)
                return r;
        return -1;
    }

    void InitWindow()
    {
        Fixture::CloseAll();
        Fixture::ResetCoreAndSettings();
        SyncEngine::ResetForTests();
        m_server = new FakeSyncService();
        QVERIFY(m_server->Start());
        m_server->apiKey = Fixture::kSyncApiKey;
        SettingsManagement::SettingPut(SettingsManagement::kSyncApiKeyKey, boost::json::string(Fixture::kSyncApiKey));
        Communications::SetURL(m_server->BaseUrl());
        DataLayer::SetRealm(QStringLiteral("realm1"));
        // No verdict waits for a time-out: a request is never given up.
        Communications::SetRequestTimeoutForTests(SyncTyping::kPatienceMs);
        Communications::ReachableRegister(
            {nullptr, "DataLayer.ReachableChanged", [](bool r) { DataLayer::ReachableChanged(r); }});
        Utils::SetLogOn(true);
        OperationsWindow::InstallHooks();
        LogWindow::InstallLogHook();
        m_log.clear();
        Utils::SetLogWindowHook([this](const QString& line) { m_log << line; });
        Utils::SetLogOpenWindowHook([this](const QString& line) { m_log << line; });
        // As the program wires the engine to its windows.
        SyncEngine::SetHooks({[] { LogWindow::Instance()->show(); },
                              [](const QString& topic) { OperationsWindow::TopicRowsChanged(topic); }});
        m_file = QDir(TestEnv::Documents()).filePath(QStringLiteral("refills.json"));
        QFile::remove(m_file);
        Fixture::InstallDocument(SyncTyping::Document());
        DataLayer::SetPersistenceFolderItem(m_file);
        m_window = OperationsWindow::Instance();
        m_grid = m_window->MainDataView();
        m_window->TopicSelectByName(QStringLiteral("order"));
        App::SetMainWindowActivated(true);
        ScriptedDialogs::Instance().Reset();
    }

    void CleanupWindow()
    {
        // A handler never outlives what it refers to.
        if (m_server)
            m_server->handler = nullptr;
        Dialogs::SetBackend(&ScriptedDialogs::Instance());
        ScriptedDialogs::Instance().whileMessageShown = nullptr;
        if (m_server)
            m_server->ReleaseHeld();
        Fixture::WaitForSyncIdle();
        Fixture::GiveUpOpenEditors();
        Fixture::CloseAll();
        App::SetMainWindowActivated(false);
        Utils::SetLogWindowHook(nullptr);
        Utils::SetLogOpenWindowHook(nullptr);
        delete m_server;
        m_server = nullptr;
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
        Fixture::Flush();
        QCOMPARE(ActionsGrid()->RowId(), QStringLiteral("beta"));
    }

    // The same with doc in place of the document (the topic listed again).
    void ShowBetaOf(Json::object doc)
    {
        Fixture::InstallDocument(std::move(doc));
        m_window->TopicSelectByName(QStringLiteral("actual"));
        m_window->TopicSelectByName(QStringLiteral("order"));
        ShowBeta();
    }

    // After a sync the user typed into: beta holds the service's amount and
    // note, unchanged here, as the file (saved) and the service do, and no
    // message was shown.
    void BetaIsTheServices(double amount, const QString& note, const Json::object& file)
    {
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
        QCOMPARE(Json::ReadDouble(Beta(), "amount", 0), amount);
        QCOMPARE(Json::ReadString(Beta(), "note"), note);
        QVERIFY(!DataLayer::RowChangedLocally(Beta()));
        const Json::object& saved = file.at("order").as_object().at("beta").as_object();
        QCOMPARE(Json::ReadDouble(saved, "amount", 0), amount);
        QCOMPARE(Json::ReadString(saved, "note"), note);
        const Json::object& there = Json::FindObject(m_server->store, "order")->at("beta").as_object();
        QCOMPARE(Json::ReadDouble(there, "amount", 0), amount);
        QCOMPARE(Json::ReadString(there, "note"), note);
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
            m_server->Put("order", "alpha", SyncTyping::RowOf(1, "ALPHA", 111));
        else if (theirs == "deleted")
            m_server->PutDeleted("order", "beta");
        else
            m_server->Put("order", "beta", beta);
    }

    // Waits for the sync that runs to end, and for its requests.
    bool SyncEnds()
    {
        if (!QTest::qWaitFor([] { return !DataLayer::SyncStatusSyncing(); }, SyncTyping::kPatienceMs))
            return false;
        Fixture::WaitForSyncIdle();
        m_server->handler = nullptr;
        Fixture::Flush();
        return true;
    }

    // A sync runs to its end; while it waits for the service's first list
    // of "order", the user does what type does in the main window.
    bool SyncWhileTheUserTypes(const std::function<void()>& type)
    {
        auto typed = std::make_shared<bool>(false);
        OperationsWindow* window = m_window;
        m_server->handler = [typed, window, &type](const FakeSyncService::Request& r)
            -> std::optional<FakeSyncService::Reply> {
            if (!*typed && r.segments.value(0) == "list" && r.segments.value(2) == "order") {
                *typed = true;
                // The click brings the window in front of the Sync Log.
                window->activateWindow();
                (void)QTest::qWaitForWindowActive(window);
                type();
            }
            return std::nullopt;
        };
        // type is the caller's: the handler goes before it does.
        const auto reset = qScopeGuard([this] { m_server->handler = nullptr; });
        DataLayer::PersistenceSyncDownStart();
        return SyncEnds() && *typed;
    }

    // Starts a sync whose answer to the first list of topic the service
    // keeps back: true once it is held (the sync waits for it). The user
    // does what the test does meanwhile, until ReleaseTheAnswer().
    bool SyncWithTheAnswerHeld(const QString& topic = QStringLiteral("order"))
    {
        auto held = std::make_shared<bool>(false);
        FakeSyncService* server = m_server;
        m_server->handler = [server, held, topic](const FakeSyncService::Request& r)
            -> std::optional<FakeSyncService::Reply> {
            if (*held || r.segments.value(0) != "list" || r.segments.value(2) != topic)
                return std::nullopt;
            *held = true;
            FakeSyncService::Reply reply;
            reply.hold = true;
            // Made when it goes out: the store as it is then.
            reply.later = [server, r] { return server->Serve(r); };
            return reply;
        };
        DataLayer::PersistenceSyncDownStart();
        if (!QTest::qWaitFor([this] { return m_server->HeldCount() > 0; }, SyncTyping::kPatienceMs))
            return false;
        // The user's next click brings the window in front of the Sync Log.
        m_window->activateWindow();
        return QTest::qWaitForWindowActive(m_window);
    }

    // The held answer goes out; true once the window has taken it (the
    // rows of the topic are the service's).
    bool ReleaseTheAnswer()
    {
        m_server->ReleaseHeld();
        return SyncEnds();
    }

    bool SentBeta() const { return !m_log.filter(QRegularExpression("Row sent .*id: beta")).isEmpty(); }

    // The "????" lines about beta logged since m_log was last cleared.
    QStringList ConflictLines() const { return m_log.filter(QRegularExpression("^\\?\\?\\?\\? .*id: beta")); }
};
