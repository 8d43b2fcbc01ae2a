// The tutorial window: the title rule for message boxes, its addresses, and
// one smoke test on a local page (no network needed).
#include "TestMain.h"

#include "DocFixture.h"
#include "data/Settings.h"
#include "shell/App.h"
#include "shell/MainMenuBar.h"
#include "shell/TutorialWindow.h"

#include <QAction>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEngineView>

// Chromium inside Qt WebEngine frees some objects through a base type of
// another size; that is the engine's own code, not ours. Everything else the
// sanitizers check stays on.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

class TestShellTutorial : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every test starts from reset settings, so the addresses come from their defaults until a
    // test puts its own.
    void init()
    {
        Fixture::ResetCoreAndSettings();
    }

    void addressesComeFromTheSettings()
    {
        // The home address defaults to kDefaultHomeUrl. The support address follows its setting
        // once one is put.
        QCOMPARE(TutorialWindow::HomeUrl(), QString::fromLatin1(TutorialWindow::kDefaultHomeUrl));
        QVERIFY(TutorialWindow::HomeUrl().startsWith("https://"));
        QVERIFY(TutorialWindow::SupportUrl().startsWith("https://"));
        SettingsManagement::SettingPut("supporturl", Json::value("https://search.example.org/"));
        QCOMPARE(TutorialWindow::SupportUrl(), QStringLiteral("https://search.example.org/"));
        // The menu entry exists but is hidden.
        QAction* item = MainMenuBar::Instance().FindItem("TutorialMenuItem");
        QVERIFY(item && !item->isVisible());
    }

    // The local page's script changes its title to "Ready?" after 10 ms. That change must give
    // exactly one message, since the first title has no "?". The window title stays "Tutorial".
    void localPageTitleRule()
    {
        QTemporaryDir dir;
        const QString page = dir.filePath("home.html");
        Fixture::WriteFile(dir.path(), "home.html",
                           "<html><head><title>Welcome</title></head><body>"
                           "<script>setTimeout(function(){ document.title = 'Ready?'; }, 10);</script>"
                           "</body></html>");
        // The page's file URL goes into the tutorialurl setting before the window opens, so that
        // page is the one loaded.
        SettingsManagement::SettingPut("tutorialurl", Json::value(Json::ToStd(QUrl::fromLocalFile(page).toString())));

        // The item opens the tutorial even with no front window given.
        QVERIFY(MainMenuBar::Dispatch("TutorialMenuItem", nullptr));
        TutorialWindow* w = TutorialWindow::Existing();
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QSignalSpy loaded(w->HTMLViewer1(), &QWebEngineView::loadFinished);
        // Waits up to 30 seconds unless loading already finished. The test is skipped if the
        // engine never loads the page or reports failure.
        if (loaded.isEmpty() && !loaded.wait(30000))
            QSKIP("Qt WebEngine did not load a local page under this platform (no renderer process).");
        if (!loaded.first().first().toBool())
            QSKIP("Qt WebEngine could not render under this platform.");
        auto& messages = ScriptedDialogs::Instance().messages;
        QTRY_COMPARE_WITH_TIMEOUT(messages, QStringList({"Ready?"}), 20000);
        QCOMPARE(w->windowTitle(), QStringLiteral("Tutorial"));

        // A second reference brings the same window back.
        QVERIFY(MainMenuBar::Dispatch("TutorialMenuItem", nullptr));
        QCOMPARE(TutorialWindow::Existing(), w);
        w->close();
        // Deferred deletions are delivered, after which Existing() must return null for the closed
        // window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!TutorialWindow::Existing());
    }

    void titleRule_data()
    {
        // A box appears whenever the title holds "?" at its start, middle or end. No box appears
        // for a plain or empty title.
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("shown");
        QTest::newRow("ends with ?") << "Any questions?" << true;
        QTest::newRow("starts with ?") << "?start" << true;
        QTest::newRow("middle") << "what?now" << true;
        QTest::newRow("none") << "Plain title" << false;
        QTest::newRow("empty") << "" << false;
    }
    void titleRule()
    {
        QFETCH(QString, title);
        QFETCH(bool, shown);
        // about:blank keeps the window from loading anything over the network.
        SettingsManagement::SettingPut("tutorialurl", Json::value("about:blank"));
        TutorialWindow* w = TutorialWindow::Instance();
        auto& messages = ScriptedDialogs::Instance().messages;
        messages.clear();
        // Calls the handler directly, twice with the same title. A repeated title still shows a
        // box each time.
        w->HTMLViewer1_TitleChanged(title);
        w->HTMLViewer1_TitleChanged(title); // every such change shows a box
        QCOMPARE(messages, shown ? QStringList({title, title}) : QStringList());
        QCOMPARE(w->windowTitle(), QStringLiteral("Tutorial"));
    }

    void cleanupTestCase()
    {
        // Closes any tutorial window left open, and the deferred deletions then destroy it before
        // the test object ends.
        if (TutorialWindow::Existing())
            TutorialWindow::Existing()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QM_TEST_MAIN(TestShellTutorial)
#include "test_shell_tutorial.moc"
