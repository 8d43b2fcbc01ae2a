// What the user types while a sync waits for the service is the user's
// until the cell or the note is left: the sync writes, sends and saves
// none of it, shows no message in the middle of it, and leaves the editor
// (or the note area) as the user left it. Left, the text is written onto
// the row as it is then; Escape (or Undo, in the note) gives it up; a row
// the sync deleted is told, with the text, and why: another device is named
// only when another device changed or removed it. A new row being entered
// stays listed, with its editor, through a sync. A value typed over one another
// device changed meanwhile is that device's loss: the value replaced is
// logged with a "????" line and told once, when the cell is left. A refusal
// whose message is up when the answer lands never ends the program or
// traps the keyboard: the lists change once the message is closed, and
// each message is closed by its key.
#include "TestMain.h"

#include "MainWindowSyncFixture.h"
#include "data/AppLocalization.h"
#include "shell/CellEditDelegate.h"
#include "shell/MainMenuBar.h"
#include "shell/PendingEdits.h"
#include "shell/SegmentedButton.h"
#include "shell/WidgetDialogs.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>

#include <functional>
#include <utility>

using namespace SyncTyping;
using Fixture::CloseAll;
using Fixture::Flush;

namespace {

// Answers the program's real message boxes as the user does: each box is
// read, then closed with key, given where the keyboard focus is (the box's
// button). whenShown, when set, runs once when the next box comes up (the
// test lets the service answer then); that box is closed only once
// closeWhen (when set) holds, its event loop running meanwhile as it does
// for the user.
class MessageKeys : public QObject {
public:
    explicit MessageKeys(Qt::Key key) : m_key(key)
    {
        connect(&m_timer, &QTimer::timeout, this, &MessageKeys::Look);
        m_timer.start(5);
    }

    QStringList texts;
    std::function<void()> whenShown;
    std::function<bool()> closeWhen;

private:
    void Look()
    {
        QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (box != m_box) {
            m_box = box;
            texts << box->text();
            if (const std::function<void()> f = std::exchange(whenShown, nullptr))
                f();
        }
        if (!box || (closeWhen && !closeWhen()))
            return;
        closeWhen = nullptr;
        // Where the keyboard is: the box's button (its only one, OK).
        QWidget* focus = QApplication::focusWidget();
        QWidget* target = focus && (focus == box || box->isAncestorOf(focus)) ? focus : nullptr;
        if (!target)
            target = box->findChild<QPushButton*>();
        QTest::keyClick(target ? target : box.data(), m_key);
    }

    QTimer m_timer;
    Qt::Key m_key;
    QPointer<QMessageBox> m_box;
};

} // namespace

class TestTypingDuringASync : public MainWindowSyncFixture {
    Q_OBJECT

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

private Q_SLOTS:
    void init() { InitWindow(); }
    void cleanup() { CleanupWindow(); }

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
        OtherDeviceWrites(theirs, SyncTyping::Beta());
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
            QVERIFY(!EditorNow(Grid()));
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
        BetaIsTheServices(heldAmount, heldNote, file);
        if (QTest::currentTestFailed())
            return;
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
        Flush();
        QVERIFY(dialogs.messages.isEmpty()); // nothing is told in the middle of the typing
        QTest::keyClick(editor, key == "Tab" ? Qt::Key_Tab : Qt::Key_Escape);
        Flush();
        const bool written = key == "Tab" && !refused;
        QCOMPARE(Json::ReadDouble(Beta(), "amount", 0), written ? 4321.0 : heldAmount);
        QCOMPARE(Json::ReadString(Beta(), "note"), heldNote);
        QCOMPARE(DataLayer::RowChangedLocally(Beta()), written);
        // Written over the other device's -555, a value the user never saw:
        // it is logged whole and told once, with the field.
        const bool typedOver = written && theirs == "amount";
        QCOMPARE(dialogs.messages.size(), (key == "Tab" && refused) || typedOver ? 1 : 0);
        QCOMPARE(ConflictLines().size(), typedOver ? 1 : 0);
        if (typedOver) {
            QVERIFY(dialogs.messages.first().contains(AppLocalization::kAmount()));
            QVERIFY(dialogs.messages.first().contains(Fixture::Num("-555.00")));
            QVERIFY(ConflictLines().first().contains("-555"));
        }
        if (key == "Tab" && refused) {
            // Kept for correction on its cell.
            QLineEdit* open = Fixture::OpenEditor(Grid());
            QVERIFY(open);
            QCOMPARE(open->text(), typed);
            QCOMPARE(Grid()->currentIndex(), cell);
        } else if (key == "Escape") {
            QVERIFY(!EditorNow(Grid()));
        }

        // The next sync sends what was written, onto the other device's version.
        m_log.clear();
        DataLayer::PersistenceSyncDownStart();
        QVERIFY(SyncEnds());
        QCOMPARE(SentBeta(), written);
        const Json::object* there = &Json::FindObject(m_server->store, "order")->at("beta").as_object();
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
        BetaIsTheServices(heldAmount, heldNote, file);
        if (QTest::currentTestFailed())
            return;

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
        // Written over the other device's note, which the note area never
        // showed: that note is logged whole and told once.
        const bool typedOver = written && theirs == "note";
        QCOMPARE(dialogs.messages.size(), typedOver ? 1 : 0);
        QCOMPARE(ConflictLines().size(), typedOver ? 1 : 0);
        if (typedOver) {
            QVERIFY(dialogs.messages.first().contains(heldNote));
            QVERIFY(ConflictLines().first().contains(heldNote));
        }
        QVERIFY(DataLayer::PersistenceSave());
        const Json::object again = Fixture::Object(QString::fromUtf8(Fixture::ReadFile(m_file)));
        QCOMPARE(Json::ReadString(again.at("order").as_object().at("beta").as_object(), "note"),
                 written ? text : heldNote);

        // The next sync sends what was written, onto the other device's version.
        m_log.clear();
        DataLayer::PersistenceSyncDownStart();
        QVERIFY(SyncEnds());
        QCOMPARE(SentBeta(), written);
        const Json::object* there = &Json::FindObject(m_server->store, "order")->at("beta").as_object();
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
        QVERIFY(SyncEnds());
        QCOMPARE(Json::ReadString(Beta(), "note"), QStringLiteral("paid"));
        QVERIFY(!m_log.filter(QRegularExpression("Row sent .*id: beta")).isEmpty());
        QCOMPARE(Json::ReadString(Json::FindObject(m_server->store, "order")->at("beta").as_object(), "note"),
                 QStringLiteral("paid"));
        QVERIFY(!DataLayer::RowChangedLocally(Beta()));
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
    }

    // "abc" is typed into beta's amount while a sync waits for the service,
    // then Tab: '"abc" is not a number.' comes up, a real message box. The
    // service's answer (another row changed, nothing changed, beta's amount
    // changed, beta deleted) lands before the Tab, under the message (taken
    // while it is up, or let go while it is up and taken as it closes), or
    // once it was closed; the message is closed with Return, Escape or
    // Space. The program goes on (nothing is taken from under the editor
    // while its message is up: the lists change once it is closed), each
    // message comes once and its key closes it, and the typing is where the
    // user left it: corrected, it is written. Beta deleted is told once,
    // with the text, and the keys then bring nothing back.
    void refusalUnderASyncAnswer_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("moment");
        QTest::addColumn<int>("key");
        const struct {
            int key;
            const char* name;
        } keys[3] = {{Qt::Key_Return, "Return"}, {Qt::Key_Escape, "Escape"}, {Qt::Key_Space, "Space"}};
        int k = 0;
        for (const char* answer : {"another row changed", "nothing changed", "beta's amount changed", "beta deleted"})
            for (const char* moment : {"before the Tab", "under the message", "as the message closes", "after the message"}) {
                const auto& key = keys[k++ % 3];
                QTest::addRow("%s, %s, %s", answer, moment, key.name) << answer << moment << key.key;
            }
    }
    void refusalUnderASyncAnswer()
    {
        QFETCH(QString, answer);
        QFETCH(QString, moment);
        QFETCH(int, key);
        const bool deleted = answer == "beta deleted";
        ShowBeta();
        if (QTest::currentTestFailed())
            return;
        ServiceHoldsTheFile();
        DataLayer::PersistenceSave();
        if (answer == "another row changed")
            OtherDeviceWrites("other row", SyncTyping::Beta());
        else if (answer == "beta's amount changed")
            OtherDeviceWrites("amount", SyncTyping::Beta());
        else if (deleted)
            OtherDeviceWrites("deleted", SyncTyping::Beta());
        // The program's own message boxes, closed with the key.
        WidgetDialogs widgets;
        Dialogs::SetBackend(&widgets);
        const auto scripted = qScopeGuard([] { Dialogs::SetBackend(&ScriptedDialogs::Instance()); });
        MessageKeys boxes{Qt::Key(key)};

        QVERIFY(SyncWithTheAnswerHeld());
        ClickCell(Grid(), BetaCell(9));
        QLineEdit* editor = Fixture::OpenEditor(Grid());
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("abc"));
        if (moment == "before the Tab") {
            QVERIFY(ReleaseTheAnswer());
        } else if (moment == "under the message") {
            // The message's own event loop takes the answer; the user closes
            // it once the sync is over.
            boxes.whenShown = [this] { m_server->ReleaseHeld(); };
            boxes.closeWhen = [] { return !DataLayer::SyncStatusSyncing(); };
        } else if (moment == "as the message closes") {
            boxes.whenShown = [this] { m_server->ReleaseHeld(); };
        }
        // Tab where the keyboard is (beta deleted before it: no editor).
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Grid(), Qt::Key_Tab);
        Flush();
        if (moment == "after the message")
            QVERIFY(ReleaseTheAnswer());
        else
            QVERIFY(SyncEnds());
        const QString refusal = AppLocalization::kNotANumber().arg(QStringLiteral("abc"));
        const QString gone = AppLocalization::kEditedRowGone() + QStringLiteral("\n\n")
                             + AppLocalization::kTypedTextNotWritten() + QStringLiteral("\nabc");
        QStringList told;
        if (!deleted || moment != "before the Tab")
            told << refusal;
        if (deleted)
            told << gone;
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, told, kPatienceMs);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!SentBeta());

        if (deleted) {
            // No editor and no current cell are left under the keys, and
            // they bring no message back.
            QVERIFY(!Quillmont::TopicItemsGet("order").contains("beta"));
            QVERIFY(!EditorNow(Grid()));
            QVERIFY(!Grid()->currentIndex().isValid());
            for (const Qt::Key again : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space, Qt::Key_Return, Qt::Key_Tab}) {
                QWidget* focus = QApplication::focusWidget();
                QVERIFY(!focus || !CellEditDelegate::IsCellEditor(focus));
                QTest::keyClick(focus ? focus : m_window, again);
            }
            QTest::qWait(300); // a message that would come back has come by now
            QCOMPARE(boxes.texts, told);
            QVERIFY(!DataLayer::PersistenceDirty());
            return;
        }
        // The refused text is where it was, on beta's amount, with the focus.
        QLineEdit* open = Fixture::OpenEditor(Grid());
        QVERIFY(open);
        QCOMPARE(open->text(), QStringLiteral("abc"));
        QCOMPARE(Grid()->currentIndex(), BetaCell(9));
        QTRY_VERIFY(open->hasFocus());
        const bool theirs = answer == "beta's amount changed";
        QCOMPARE(Json::ReadDouble(Beta(), "amount", 0), theirs ? -555.0 : -500.0);
        if (answer == "another row changed")
            QCOMPARE(Grid()->model()->index(m_grid->Model()->IndexOfId("alpha"), 9).data().toString(),
                     Fixture::Num("111.00"));
        QVERIFY(!DataLayer::RowChangedLocally(Beta()));

        // Corrected, it is written (over the other device's -555, which the
        // user never saw: that is told, once).
        open->selectAll();
        QTest::keyClicks(open, QStringLiteral("7"));
        QTest::keyClick(open, Qt::Key_Tab);
        Flush();
        QCOMPARE(Json::ReadDouble(Beta(), "amount", 0), 7.0);
        QVERIFY(DataLayer::RowChangedLocally(Beta()));
        if (theirs) {
            QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), told.size() + 1, kPatienceMs);
            QVERIFY(boxes.texts.last().contains(Fixture::Num("-555.00")));
            QCOMPARE(ConflictLines().size(), 1);
        } else {
            QCOMPARE(boxes.texts, told);
            QCOMPARE(ConflictLines().size(), 0);
        }
    }

    // Another device changed the very field being typed (beta's amount to
    // 777, the description of the action, beta's note): "43" is typed while
    // the service's answer is held back, "21" once it has landed, then Tab.
    // Or the field is only open, its whole text selected, when the answer
    // lands: it shows the other device's value, and "4321" typed over it
    // replaces it. 4321 is written, the user's; the value it replaced,
    // another device's, goes whole to the log with a "????" line, and the
    // user is told once, when the cell (or the note) is left, never in the
    // middle of the typing. The next sync sends 4321 and tells nothing more.
    void typingOverAChangedField_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("shown");
        for (const char* place : {"grid", "actions grid", "note"}) {
            QTest::addRow("%s, typed before it landed", place) << place << false;
            QTest::addRow("%s, typed over it shown", place) << place << true;
        }
    }
    void typingOverAChangedField()
    {
        QFETCH(QString, place);
        QFETCH(bool, shown);
        auto& dialogs = ScriptedDialogs::Instance();
        ShowBeta();
        if (QTest::currentTestFailed())
            return;
        ServiceHoldsTheFile();
        DataLayer::PersistenceSave();
        Json::object theirs = SyncTyping::Beta();
        QString theirValue;
        if (place == "grid") {
            theirs["amount"] = theirs["total"] = 777;
            theirValue = Fixture::Num("777.00");
        } else if (place == "actions grid") {
            theirs["actions"].as_array()[1].as_object()["description"] = "call them back";
            theirValue = QStringLiteral("call them back");
        } else {
            theirValue = QStringLiteral("their note");
            theirs["note"] = "their note";
        }
        m_server->Put("order", "beta", theirs);
        QPlainTextEdit* note = m_window->RowDetail()->NoteTextArea();
        const auto field = [&]() -> QString {
            if (place == "grid")
                return QString::number(Json::ReadDouble(Beta(), "amount", 0), 'g', 10);
            if (place == "actions grid")
                return ActionText(1);
            return Json::ReadString(Beta(), "note");
        };

        QVERIFY(SyncWithTheAnswerHeld());
        QPointer<QWidget> typing = note;
        const QString first = shown ? QString() : QStringLiteral("43");
        if (place == "note") {
            Click(note);
            QTest::keyClicks(note, first);
        } else {
            QTableView* view = place == "grid" ? Grid() : Actions();
            ClickCell(view, place == "grid" ? BetaCell(9) : Actions()->model()->index(TwinLine(false), 3));
            QLineEdit* editor = Fixture::OpenEditor(view);
            QVERIFY(editor);
            editor->selectAll();
            QTest::keyClicks(editor, first);
            typing = editor;
        }
        QVERIFY(ReleaseTheAnswer());
        QCOMPARE(field(), place == "grid" ? QStringLiteral("777") : theirValue);
        QVERIFY(!DataLayer::RowChangedLocally(Beta()));
        QVERIFY(typing); // the very editor, or note area, typed into
        QTRY_COMPARE(QApplication::focusWidget(), typing.data());
        if (shown) {
            // The untouched field shows the other device's value, and the
            // user types over the whole of it.
            if (auto* editor = qobject_cast<QLineEdit*>(typing.data())) {
                QCOMPARE(editor->text(), place == "grid" ? Fixture::Num("777.00") : theirValue);
                QCOMPARE(editor->selectedText(), editor->text());
            } else {
                QCOMPARE(note->toPlainText(), theirValue);
                note->selectAll();
            }
        }
        QTest::keyClicks(typing, shown ? QStringLiteral("4321") : QStringLiteral("21"));
        Flush();
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(ConflictLines().size(), 0);

        QTest::keyClick(typing, Qt::Key_Tab);
        Flush();
        QCOMPARE(field(), QStringLiteral("4321"));
        QVERIFY(DataLayer::RowChangedLocally(Beta()));
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY2(dialogs.messages.first().contains(theirValue), qPrintable(dialogs.messages.first()));
        const QString fieldName = place == "grid"           ? AppLocalization::kAmount()
                                  : place == "actions grid" ? AppLocalization::kDescription()
                                                            : AppLocalization::kNotesForRow();
        QVERIFY2(dialogs.messages.first().contains(fieldName), qPrintable(dialogs.messages.first()));
        QCOMPARE(ConflictLines().size(), 1);
        QVERIFY2(ConflictLines().first().contains(place == "grid" ? QStringLiteral("777") : theirValue),
                 qPrintable(ConflictLines().first()));
        QVERIFY(SyncTyping::LogLines().filter(QRegularExpression("^\\?\\?\\?\\? .*id: beta")).size() >= 1);

        m_log.clear();
        DataLayer::PersistenceSyncDownStart();
        QVERIFY(SyncEnds());
        QVERIFY(SentBeta());
        QCOMPARE(ConflictLines().size(), 0);
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(field(), QStringLiteral("4321"));
    }

    // A note is being typed ("pa") while a sync waits for the service, and
    // another window comes in front (another program's; here a window of
    // the test): that is no leaving, as for a grid cell. The sync, which
    // brings another device's change of beta (its amount), writes, sends
    // and saves nothing typed. Back in the window, the note has the focus
    // with the text; "id" and then leaving it inside the window (Tab, a
    // click on another row), a command (Save) or closing the window writes
    // "paid" onto beta as it is then.
    void noteStaysWhileAnotherWindowIsInFront_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("Tab") << "Tab";
        QTest::newRow("click on another row") << "click on another row";
        QTest::newRow("Save") << "Save";
        QTest::newRow("closing the window") << "closing the window";
    }
    void noteStaysWhileAnotherWindowIsInFront()
    {
        QFETCH(QString, then);
        ShowBeta();
        if (QTest::currentTestFailed())
            return;
        ServiceHoldsTheFile();
        DataLayer::PersistenceSave();
        OtherDeviceWrites("amount", SyncTyping::Beta());
        QPlainTextEdit* note = m_window->RowDetail()->NoteTextArea();

        QVERIFY(SyncWithTheAnswerHeld());
        Click(note);
        QTest::keyClicks(note, QStringLiteral("pa"));
        QWidget other;
        other.setWindowTitle(QStringLiteral("another program"));
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!note->hasFocus());
        QVERIFY(Json::ReadString(Beta(), "note").isEmpty());
        QVERIFY(!DataLayer::RowChangedLocally(Beta()));

        QVERIFY(ReleaseTheAnswer());
        QVERIFY(!SentBeta());
        QCOMPARE(Json::ReadDouble(Beta(), "amount", 0), -555.0);
        QVERIFY(Json::ReadString(Beta(), "note").isEmpty());
        QVERIFY(!DataLayer::RowChangedLocally(Beta()));
        QVERIFY(!DataLayer::PersistenceDirty());

        // Back in the window: the note as it was left.
        other.hide();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(note));
        QCOMPARE(note->toPlainText(), QStringLiteral("pa"));
        QTest::keyClicks(note, QStringLiteral("id"));
        if (then == "Tab") {
            QTest::keyClick(note, Qt::Key_Tab);
        } else if (then == "click on another row") {
            ClickCell(Grid(), m_grid->Model()->index(m_grid->Model()->IndexOfId("alpha"), 6));
        } else if (then == "Save") {
            Click(ToolWidget(m_window->MainToolBar1()->SaveButton));
        } else {
            // The question about the unsaved note is answered Cancel: the
            // window stays, the note written.
            m_window->close();
        }
        Flush();
        QCOMPARE(Json::ReadString(Beta(), "note"), QStringLiteral("paid"));
        QCOMPARE(Json::ReadDouble(Beta(), "amount", 0), -555.0);
        QVERIFY(DataLayer::RowChangedLocally(Beta()));
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
        if (then == "Save") {
            const Json::object file = Fixture::Object(QString::fromUtf8(Fixture::ReadFile(m_file)));
            QCOMPARE(Json::ReadString(file.at("order").as_object().at("beta").as_object(), "note"), QStringLiteral("paid"));
        }
    }

    // The grid lists what matches "ref" (every row does), and a change made
    // here (alpha's amount) waits to be sent. Sync is pressed, its answer
    // held back, and a new row is added (with Add, or with Return on the
    // last row): its Year cell opens and "20" is typed. The answer lands
    // (another device changed beta), the sync sends alpha and lists again.
    // Through those refills the new row stays listed, its editor open with
    // "20" and the keys, without a message; Tab writes the year, and the
    // month typed next is written too. A sync while it is still being
    // entered keeps it. Once the user has moved to another row, the next
    // refill filters it like any other row: without "ref" it leaves.
    void aNewRowStaysListedThroughASync_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Add") << "Add";
        QTest::newRow("Return on the last row") << "Return on the last row";
    }
    void aNewRowStaysListedThroughASync()
    {
        QFETCH(QString, how);
        auto& dialogs = ScriptedDialogs::Instance();
        Json::object doc = Document();
        Json::object& order = doc["order"].as_object();
        order["alpha"].as_object()["reference"] = "ref a";
        order["beta"].as_object()["reference"] = "ref b";
        ShowBetaOf(std::move(doc));
        if (QTest::currentTestFailed())
            return;
        ServiceHoldsTheFile();
        DataLayer::PersistenceSave();
        QSignalSpy refilled(Grid()->model(), &QAbstractItemModel::layoutChanged);
        Click(m_grid->FreeTextSearchField());
        QTest::keyClicks(m_grid->FreeTextSearchField(), QStringLiteral("ref"));
        QTRY_VERIFY_WITH_TIMEOUT(!refilled.isEmpty(), kPatienceMs);
        Flush();
        QCOMPARE(m_grid->Model()->rowCount(), 2);
        QVERIFY(m_grid->RowUpdate(m_grid->Model()->IndexOfId("alpha"), 9, QStringLiteral("150")));
        QVERIFY(DataLayer::RowChangedLocally(Fixture::Row("order", "alpha")));
        Json::object theirs = Beta();
        theirs["amount"] = theirs["total"] = -555;
        m_server->Put("order", "beta", theirs);

        QVERIFY(SyncWithTheAnswerHeld());
        if (how == "Add") {
            Click(ToolWidget(m_window->MainToolBar1()->AddRowButton));
        } else {
            ClickCell(Grid(), m_grid->Model()->index(1, 1));
            QLineEdit* last = Fixture::OpenEditor(Grid());
            QVERIFY(last);
            QTest::keyClick(last, Qt::Key_Return);
        }
        QTRY_VERIFY(Grid()->currentIndex() == m_grid->Model()->index(2, 1) && EditorNow(Grid()));
        const std::string id = m_grid->Model()->RowTag(2);
        QLineEdit* year = Fixture::OpenEditor(Grid());
        QVERIFY(year);
        year->selectAll();
        QTest::keyClicks(year, QStringLiteral("20"));
        QCOMPARE(year->text(), QStringLiteral("20"));

        m_log.clear();
        QVERIFY(ReleaseTheAnswer());
        QCOMPARE(Json::ReadDouble(Beta(), "amount", 0), -555.0);
        QVERIFY(!m_log.filter(QRegularExpression("Row sent .*id: alpha")).isEmpty());
        QVERIFY(!DataLayer::RowChangedLocally(Fixture::Row("order", "alpha")));
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.messages.join("\n---\n")));
        // Listed still, its editor open with what was typed, and the keys.
        const int line = m_grid->Model()->IndexOfId(id);
        QVERIFY(line >= 0);
        QCOMPARE(Grid()->currentIndex(), m_grid->Model()->index(line, 1));
        QLineEdit* open = Fixture::OpenEditor(Grid());
        QVERIFY(open);
        QCOMPARE(open->text(), QStringLiteral("20"));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(open));
        QTest::keyClick(open, Qt::Key_Tab);
        Flush();
        QCOMPARE(Json::ReadInt(Fixture::Row("order", id), "year", 0), int64_t(*Utils::YearRead(QStringLiteral("20"))));
        QLineEdit* month = Fixture::OpenEditor(Grid());
        QVERIFY(month);
        QCOMPARE(Grid()->currentIndex(), m_grid->Model()->index(m_grid->Model()->IndexOfId(id), 2));
        month->selectAll();
        QTest::keyClicks(month, QStringLiteral("3"));
        QTest::keyClick(month, Qt::Key_Tab);
        Flush();
        QCOMPARE(Json::ReadInt(Fixture::Row("order", id), "month", 0), int64_t(3));
        QVERIFY(dialogs.messages.isEmpty());

        // Another sync while the row is being entered keeps it.
        QLineEdit* day = Fixture::OpenEditor(Grid());
        QVERIFY(day);
        QVERIFY(SyncWithTheAnswerHeld());
        QVERIFY(ReleaseTheAnswer());
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY(m_grid->Model()->IndexOfId(id) >= 0);
        QVERIFY(Fixture::OpenEditor(Grid()));
        QCOMPARE(Grid()->currentIndex(), m_grid->Model()->index(m_grid->Model()->IndexOfId(id), 3));

        // Left for another row, it is filtered like any other row.
        QTest::keyClick(Fixture::OpenEditor(Grid()), Qt::Key_Escape);
        ClickCell(Grid(), m_grid->Model()->index(m_grid->Model()->IndexOfId("alpha"), 0));
        Flush();
        QVERIFY(SyncWithTheAnswerHeld());
        QVERIFY(ReleaseTheAnswer());
        QCOMPARE(m_grid->Model()->IndexOfId(id), -1);
        QCOMPARE(m_grid->Model()->rowCount(), 2);
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(Json::ReadInt(Fixture::Row("order", id), "year", 0), int64_t(*Utils::YearRead(QStringLiteral("20"))));
    }

    // Beta's actions are filtered (the search "call", or "Completed: Yes")
    // and a sync is under way that sends alpha, changed here, and lists
    // again, bringing another device's version of beta. A new action is
    // added ("+", or Return on the last action) and its owner typed, "ME".
    // Through every refill of that sync the new action stays listed, its
    // editor open with the text and the keys, without a message; Tab
    // writes it. The user's own refill (the filters') then filters it.
    void aNewActionStaysListedThroughASync_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("how");
        for (const char* filter : {"search", "Completed: Yes"})
            for (const char* how : {"+", "Return on the last action"})
                QTest::addRow("%s, %s", filter, how) << filter << how;
    }
    void aNewActionStaysListedThroughASync()
    {
        QFETCH(QString, filter);
        QFETCH(QString, how);
        auto& dialogs = ScriptedDialogs::Instance();
        ShowBetaOf(Document());
        if (QTest::currentTestFailed())
            return;
        ServiceHoldsTheFile();
        DataLayer::PersistenceSave();
        QSignalSpy refilled(Actions()->model(), &QAbstractItemModel::layoutChanged);
        if (filter == "search") {
            Click(ActionsGrid()->FreeTextSearchField());
            QTest::keyClicks(ActionsGrid()->FreeTextSearchField(), QStringLiteral("call"));
        } else {
            Click(ActionsGrid()->CompletedFilterSegmentedButton()->Segment(0));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!refilled.isEmpty(), kPatienceMs);
        Flush();
        const int listed = filter == "search" ? 2 : 1;
        QCOMPARE(Actions()->model()->rowCount(), listed);
        QVERIFY(m_grid->RowUpdate(m_grid->Model()->IndexOfId("alpha"), 9, QStringLiteral("150")));
        Json::object theirs = Beta();
        theirs["amount"] = theirs["total"] = -555;
        m_server->Put("order", "beta", theirs);
        const std::size_t actions = Beta().at("actions").as_array().size();

        QVERIFY(SyncWithTheAnswerHeld());
        if (how == "+") {
            Click(ActionsGrid()->ActionAddButton());
            QTRY_VERIFY(EditorNow(Actions()));
            QCOMPARE(Actions()->currentIndex(), Actions()->model()->index(listed, 1));
            QTest::keyClick(Fixture::OpenEditor(Actions()), Qt::Key_Tab);
        } else {
            ClickCell(Actions(), Actions()->model()->index(listed - 1, 2));
            QLineEdit* last = Fixture::OpenEditor(Actions());
            QVERIFY(last);
            QTest::keyClick(last, Qt::Key_Return);
        }
        QTRY_VERIFY(Actions()->currentIndex() == Actions()->model()->index(listed, 2) && EditorNow(Actions()));
        QCOMPARE(Beta().at("actions").as_array().size(), actions + 1);
        QLineEdit* owner = Fixture::OpenEditor(Actions());
        QVERIFY(owner);
        QTest::keyClicks(owner, QStringLiteral("ME"));

        m_log.clear();
        QVERIFY(ReleaseTheAnswer());
        QCOMPARE(Json::ReadDouble(Beta(), "amount", 0), -555.0);
        QVERIFY(!m_log.filter(QRegularExpression("Row sent .*id: alpha")).isEmpty());
        // The action being entered is kept: no line tells it lost.
        QVERIFY2(m_log.filter(QRegularExpression("^\\?\\?\\?\\? .*id: beta\\b")).isEmpty(), qPrintable(m_log.join('\n')));
        Flush();
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.messages.join("\n---\n")));
        // Listed still (first now, by its due date), its editor open with
        // what was typed, and the keys.
        QCOMPARE(Actions()->model()->rowCount(), listed + 1);
        QCOMPARE(Actions()->currentIndex().column(), 2);
        QLineEdit* open = Fixture::OpenEditor(Actions());
        QVERIFY(open);
        QCOMPARE(open->text(), QStringLiteral("ME"));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(open));
        QTest::keyClick(open, Qt::Key_Tab);
        Flush();
        const Json::array& now = Beta().at("actions").as_array();
        QCOMPARE(now.size(), actions + 1);
        QCOMPARE(Json::ReadString(now.back().as_object(), "owner"), QStringLiteral("ME"));
        QVERIFY(DataLayer::RowChangedLocally(Beta()));
        QVERIFY(dialogs.messages.isEmpty());
        QTest::keyClick(Fixture::OpenEditor(Actions()), Qt::Key_Escape);
        Flush();

        // The user's own refill filters it.
        if (filter == "search") {
            QTest::keyClick(ActionsGrid()->FreeTextSearchField(), Qt::Key_End);
            QTest::keyClick(ActionsGrid()->FreeTextSearchField(), Qt::Key_Backspace);
        } else {
            Click(ActionsGrid()->CompletedFilterSegmentedButton()->Segment(0));
        }
        QTRY_COMPARE_WITH_TIMEOUT(Actions()->model()->rowCount(), listed, kPatienceMs);
        QCOMPARE(Beta().at("actions").as_array().size(), actions + 1);
    }

    // An action being typed into ("soon") is deleted by another device
    // while a sync runs: the editor closes with a message (the program's
    // own box, closed with Return). The keys typed next (the user goes on
    // typing: Space, Tab, Return) reach no control that acts on them: the
    // focus does not go on to the "Completed" filter, which stays as it
    // was, and no action is added, ticked or written.
    void theKeysAfterTheMessageChangeNoFilter()
    {
        ShowBeta();
        if (QTest::currentTestFailed())
            return;
        ServiceHoldsTheFile();
        DataLayer::PersistenceSave();
        Json::object theirs = Beta();
        theirs["actions"].as_array().erase(theirs["actions"].as_array().begin() + 1);
        m_server->Put("order", "beta", theirs);
        WidgetDialogs widgets;
        Dialogs::SetBackend(&widgets);
        const auto scripted = qScopeGuard([] { Dialogs::SetBackend(&ScriptedDialogs::Instance()); });
        MessageKeys boxes{Qt::Key_Return};
        SegmentedButton* completed = ActionsGrid()->CompletedFilterSegmentedButton();
        const int segment = completed->SelectedSegmentIndex();

        QVERIFY(SyncWithTheAnswerHeld());
        ClickCell(Actions(), Actions()->model()->index(TwinLine(false), 3));
        QLineEdit* editor = Fixture::OpenEditor(Actions());
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("soon"));
        QVERIFY(ReleaseTheAnswer());
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, kPatienceMs);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        Flush();
        QVERIFY(boxes.texts.first().startsWith(AppLocalization::kEditedActionGone()));
        // The window is in front again, as the platform puts it.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        Flush();
        const QString rows = Compact(Quillmont::TopicItemsGet("order"));
        QWidget* focus = QApplication::focusWidget();
        for (int i = 0; i < completed->SegmentCount(); ++i)
            QVERIFY(focus != completed->Segment(i));
        for (const Qt::Key again : {Qt::Key_Space, Qt::Key_Tab, Qt::Key_Space, Qt::Key_Backtab, Qt::Key_Space, Qt::Key_Return, Qt::Key_Space}) {
            focus = QApplication::focusWidget();
            QVERIFY(!focus || !CellEditDelegate::IsCellEditor(focus));
            QTest::keyClick(focus ? focus : m_window, again);
            Flush();
            for (int i = 0; i < completed->SegmentCount(); ++i)
                QVERIFY(QApplication::focusWidget() != completed->Segment(i));
        }
        QCOMPARE(completed->SelectedSegmentIndex(), segment);
        QCOMPARE(Compact(Quillmont::TopicItemsGet("order")), rows);
        QCOMPARE(boxes.texts.size(), 1);
    }

    // The user's own edit takes the current row out of the filters: under
    // the search "R00" its reference becomes "X10" (Tab goes on to the next
    // cell), or under "Paid: No" it is ticked paid with the keyboard. A
    // cell of the row, or its note, is then being typed into when a sync
    // lands (another device changed alpha). Like a new row being entered,
    // the row stays listed through the sync's refills, with its open editor
    // and what was typed, without a message; leaving the cell writes it.
    // The user's own refill (the filters') then filters the row.
    void aRowTheUsersEditTookOutStaysThroughASync_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("typedIn");
        QTest::newRow("reference under a search, next cell") << "reference under a search" << "next cell";
        QTest::newRow("paid under Paid: No, account") << "paid under Paid: No" << "account";
        QTest::newRow("paid under Paid: No, note") << "paid under Paid: No" << "note";
        QTest::newRow("paid under Paid: No, action") << "paid under Paid: No" << "action";
    }
    void aRowTheUsersEditTookOutStaysThroughASync()
    {
        QFETCH(QString, edit);
        QFETCH(QString, typedIn);
        auto& dialogs = ScriptedDialogs::Instance();
        const bool search = edit == "reference under a search";
        Json::object doc = Document();
        Json::object& order = doc["order"].as_object();
        order["alpha"].as_object()["reference"] = "R001";
        order["beta"].as_object()["reference"] = "R002";
        ShowBetaOf(std::move(doc));
        if (QTest::currentTestFailed())
            return;
        ServiceHoldsTheFile();
        DataLayer::PersistenceSave();
        QSignalSpy refilled(Grid()->model(), &QAbstractItemModel::layoutChanged);
        if (search) {
            Click(m_grid->FreeTextSearchField());
            QTest::keyClicks(m_grid->FreeTextSearchField(), QStringLiteral("R00"));
        } else {
            Click(m_grid->StagedFilterSegmentedButton()->Segment(1));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!refilled.isEmpty(), kPatienceMs);
        Flush();
        QCOMPARE(m_grid->Model()->rowCount(), 2);
        // Another device's change, and one made here that the sync sends
        // before it lists again.
        Json::object theirs = RowOf(1, "ALPHA", 111);
        theirs["reference"] = "R001";
        m_server->Put("order", "alpha", theirs);

        QVERIFY(SyncWithTheAnswerHeld());
        QString typed;
        if (search) {
            ClickCell(Grid(), BetaCell(6));
            QLineEdit* reference = Fixture::OpenEditor(Grid());
            QVERIFY(reference);
            reference->selectAll();
            QTest::keyClicks(reference, QStringLiteral("X10"));
            QTest::keyClick(reference, Qt::Key_Tab);
            Flush();
            QCOMPARE(Json::ReadString(Beta(), "reference"), QStringLiteral("X10"));
            QCOMPARE(Grid()->currentIndex(), BetaCell(7));
            typed = QStringLiteral("T1");
        } else {
            Grid()->setCurrentIndex(BetaCell(4));
            Grid()->setFocus();
            QTest::keyClick(Grid(), Qt::Key_Space);
            Flush();
            QVERIFY(Json::ReadBool(Beta(), "stage", false));
            if (typedIn == "account")
                ClickCell(Grid(), BetaCell(5));
            typed = QStringLiteral("X");
        }
        QVERIFY(m_grid->Model()->IndexOfId("beta") >= 0);
        QPlainTextEdit* note = m_window->RowDetail()->NoteTextArea();
        if (typedIn == "note") {
            Click(note);
            QTest::keyClicks(note, typed);
        } else if (typedIn == "action") {
            ClickCell(Actions(), Actions()->model()->index(TwinLine(false), 3));
            QLineEdit* editor = Fixture::OpenEditor(Actions());
            QVERIFY(editor);
            editor->selectAll();
            QTest::keyClicks(editor, typed);
        } else {
            QLineEdit* editor = Fixture::OpenEditor(Grid());
            QVERIFY(editor);
            editor->selectAll();
            QTest::keyClicks(editor, typed);
        }
        QVERIFY(dialogs.messages.isEmpty());

        QVERIFY(ReleaseTheAnswer());
        QCOMPARE(Json::ReadDouble(Fixture::Row("order", "alpha"), "amount", 0), 111.0);
        Flush();
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.messages.join("\n---\n")));
        // Listed still, chosen, with what was typed.
        QVERIFY(m_grid->Model()->IndexOfId("beta") >= 0);
        QCOMPARE(m_grid->SelectedIds(), std::vector<std::string>({"beta"}));
        QCOMPARE(ActionsGrid()->RowId(), QStringLiteral("beta"));
        if (typedIn == "note") {
            QVERIFY(note->toPlainText().endsWith(typed));
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(note));
        } else if (typedIn == "action") {
            QLineEdit* open = Fixture::OpenEditor(Actions());
            QVERIFY(open);
            QCOMPARE(open->text(), typed);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(open));
            QTest::keyClick(open, Qt::Key_Tab);
            Flush();
            QCOMPARE(ActionText(1), typed);
            QTest::keyClick(Fixture::OpenEditor(Actions()), Qt::Key_Escape);
            Flush();
        } else {
            const int column = typedIn == "next cell" ? 7 : 5;
            QCOMPARE(Grid()->currentIndex(), BetaCell(column));
            QLineEdit* open = Fixture::OpenEditor(Grid());
            QVERIFY(open);
            QCOMPARE(open->text(), typed);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(open));
            QTest::keyClick(open, Qt::Key_Tab);
            Flush();
            QCOMPARE(Json::ReadString(Beta(), column == 7 ? "transactionid" : "account"), typed);
            QTest::keyClick(Fixture::OpenEditor(Grid()), Qt::Key_Escape);
            Flush();
        }
        QVERIFY(dialogs.messages.isEmpty());

        // The user's own refill filters it.
        Click(m_grid->FreeTextSearchField());
        Flush();
        m_grid->DataViewListBoxRowsPresent();
        Flush();
        QCOMPARE(m_grid->Model()->IndexOfId("beta"), -1);
        QCOMPARE(m_grid->Model()->rowCount(), 1);
    }

    // The row, its action or its note is being edited ("X" typed) when a
    // sync takes the row or the action out of the list. The user is told,
    // with what was typed, and the message names another device only when
    // another device changed the item: not when the user ticked it here
    // (the action done under "Completed: No") before editing it, nor when
    // the user's own filters drop it (a row listed by the refill after a
    // new row was added, chosen then). (A row the user's own tick took out
    // stays listed through the sync, with its actions:
    // aRowTheUsersEditTookOutStaysThroughASync.)
    void whyTheEditedItemLeftIsTold_data()
    {
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("message");
        using namespace AppLocalization;
        for (const char* edited : {"row", "note"})
            QTest::addRow("%s, their tick", edited) << edited << "their tick" << kEditedRowGone();
        QTest::newRow("row, my filter") << "row" << "my filter" << kEditedRowFilteredHere();
        QTest::newRow("action, their tick") << "action" << "their tick" << kEditedActionGone();
        QTest::newRow("action, my tick") << "action" << "my tick" << kEditedActionFilteredHere();
        QTest::newRow("action of a row, their tick") << "action of a row" << "their tick" << kEditedActionRowGone();
    }
    void whyTheEditedItemLeftIsTold()
    {
        QFETCH(QString, edited);
        QFETCH(QString, why);
        QFETCH(QString, message);
        auto& dialogs = ScriptedDialogs::Instance();
        const bool action = edited == "action";
        const bool rowLeaves = !action;
        Json::object doc = Document(false); // beta's first twin not done
        if (why == "my filter")
            doc["order"].as_object()["beta"].as_object()["stage"] = true;
        ShowBetaOf(std::move(doc));
        if (QTest::currentTestFailed())
            return;
        // The lists show what is not paid, or not done.
        QSignalSpy refilled(rowLeaves ? Grid()->model() : Actions()->model(), &QAbstractItemModel::layoutChanged);
        Click((rowLeaves ? m_grid->StagedFilterSegmentedButton() : ActionsGrid()->CompletedFilterSegmentedButton())
                  ->Segment(1));
        QTRY_VERIFY_WITH_TIMEOUT(!refilled.isEmpty(), kPatienceMs);
        Flush();
        QCOMPARE(m_grid->Model()->IndexOfId("beta") >= 0, why != "my filter");
        ServiceHoldsTheFile();
        DataLayer::PersistenceSave();
        // Their change, or only alpha's.
        Json::object theirs = Beta();
        if (why == "their tick" && action)
            theirs["actions"].as_array()[0].as_object()["completed"] = true;
        else if (why == "their tick")
            theirs["stage"] = true;
        if (why == "their tick")
            m_server->Put("order", "beta", theirs);
        m_server->Put("order", "alpha", RowOf(1, "ALPHA", 111));

        if (why == "my filter") {
            // A new row added, then a search typed: that refill lists every
            // row.
            Click(ToolWidget(m_window->MainToolBar1()->AddRowButton));
            QTRY_VERIFY(EditorNow(Grid()));
            QSignalSpy searched(Grid()->model(), &QAbstractItemModel::layoutChanged);
            Click(m_grid->FreeTextSearchField());
            QTest::keyClicks(m_grid->FreeTextSearchField(), QStringLiteral("a"));
            QTRY_VERIFY_WITH_TIMEOUT(!searched.isEmpty(), kPatienceMs);
            Flush();
            QVERIFY(m_grid->Model()->IndexOfId("beta") >= 0);
        }
        QVERIFY(SyncWithTheAnswerHeld());
        if (why == "my tick") {
            // Ticked with the keyboard, as the user does.
            QTableView* list = action ? Actions() : Grid();
            const QModelIndex box = action ? Actions()->model()->index(TwinLine(false), 0) : BetaCell(4);
            list->setCurrentIndex(box);
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Space);
            Flush();
            QVERIFY(action ? ActionDone(0) : Json::ReadBool(Beta(), "stage", false));
        }
        Flush();
        if (why != "my filter")
            QCOMPARE(ActionsGrid()->RowId(), QStringLiteral("beta"));
        if (edited == "note") {
            QPlainTextEdit* note = m_window->RowDetail()->NoteTextArea();
            Click(note);
            QTest::keyClicks(note, QStringLiteral("X"));
        } else {
            QTableView* list = edited == "row" ? Grid() : Actions();
            // The twin shown: under "Completed: No", the one not done, or
            // the one the user has just ticked.
            const QModelIndex cell = edited == "row" ? BetaCell(5)
                                                     : Actions()->model()->index(TwinLine(action && why == "my tick"), 3);
            QVERIFY(cell.isValid());
            ClickCell(list, cell);
            QLineEdit* editor = Fixture::OpenEditor(list);
            QVERIFY(editor);
            editor->selectAll();
            QTest::keyClicks(editor, QStringLiteral("X"));
        }
        QVERIFY(dialogs.messages.isEmpty());

        QVERIFY(ReleaseTheAnswer());
        QCOMPARE(m_grid->Model()->IndexOfId("beta") >= 0, !rowLeaves);
        QTRY_VERIFY(!dialogs.messages.isEmpty());
        QVERIFY2(dialogs.messages.size() == 1, qPrintable(dialogs.messages.join("\n---\n")));
        QVERIFY2(dialogs.messages.first().startsWith(message), qPrintable(dialogs.messages.first()));
        QVERIFY(dialogs.messages.first().contains(AppLocalization::kTypedTextNotWritten()));
    }
};

QM_TEST_MAIN(TestTypingDuringASync)
#include "test_typing_during_a_sync.moc"
