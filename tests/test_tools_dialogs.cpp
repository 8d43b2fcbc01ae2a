// The split dialog and the multiple-update dialog: what they collect, how
// their fields follow each other, what survives from one use to the next.
#include "TestMain.h"

#include "DocFixture.h"
#include "UiFixture.h"
#include "data/DataLayer.h"
#include "data/Utils.h"
#include "shell/SegmentedButton.h"
#include "tools/Controls.h"
#include "tools/MultiUpdateWindow.h"
#include "tools/SplitSeries.h"
#include "tools/SplitWindow.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {
using Fixture::Flush;
// Topic index handed to MultiUpdateWindow through the provider below; a test sets it before
// calling Event_Activated() with no argument, and the stage label is expected to follow it (1
// gives "Shipped"). init() does not reset it, so a value set in one test stays for later ones.
int g_topic = 0;
// A free function rather than a lambda so that its address can be passed as a plain function
// pointer to SetTopicIndexProvider.
int TopicIndex() { return g_topic; }
} // namespace

// Qt Test runs each private slot in declaration order, calling init() before every test function
// and before every row of a _data table. The dialogs are reached through Instance(), so the same
// window can carry state from one test into the next; most tests call Event_Activated first to
// start from what a new showing resets.
class TestToolsDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Registered once for the whole run, before any test function, so every Event_Activated()
    // without an index reads g_topic.
    void initTestCase() { MultiUpdateWindow::SetTopicIndexProvider(&TopicIndex); }
    void init()
    {
        // Runs before each test and each data row.
        Fixture::ResetCore();
        // The scripted dialogs collect the messages a dialog would show; clearing them here lets
        // each row compare the whole list, for example expecting it empty or holding exactly one
        // message.
        ScriptedDialogs::Instance().Reset();
    }

    void splitFirstUse()
    {
        SplitWindow* w = SplitWindow::Instance();
        // A second call returns the same window while it is open; splitClosedStartsAfresh shows
        // that a closed window is replaced.
        QCOMPARE(SplitWindow::Instance(), w);
        QCOMPARE(w->windowTitle(), QString("Split"));
        // Defaults of a first use: three rows, stepping by segment 1, which is the six-month step
        // (segments run 0 year to 5 day).
        QCOMPARE(w->SplitCountField()->text(), QString("3"));
        QCOMPARE(w->IncrementSegmentedButton()->SelectedSegmentIndex(), 1);
        QCOMPARE(w->IncrementSegmentedButton()->SegmentCaption(1), QString("Six Months"));
        QVERIFY(!w->SplitAmountCheckBox()->isChecked());
        QVERIFY(w->CopyActionsCheckBox()->isHidden());
        QCOMPARE(w->Label1()->text(), QString("Split selected row in"));
        // Activation comes before OK, as it would when the dialog is shown; OK then both sets the
        // flag and hides the window.
        w->Event_Activated();
        w->OkButton()->click();
        QVERIFY(w->OkButtonPressed());
        QVERIFY(w->isHidden());
        // Request gathers the count, the selected increment index and the two boxes, read after
        // OK.
        const Tools::SplitRequest r = w->Request();
        QCOMPARE(r.count, int64_t(3));
        QCOMPARE(r.increment, int64_t(1));
        QCOMPARE(r.splitAmount, false);
        QCOMPARE(r.copyActions, false);
    }

    void splitValuesFollowTheControls()
    {
        SplitWindow* w = SplitWindow::Instance();
        w->Event_Activated();
        // The flag from the previous OK is cleared at every showing, so a caller reading it after
        // the dialog closes sees only this use's answer.
        QVERIFY(!w->OkButtonPressed()); // reset at each showing
        // Emptied first because keyClicks inserts at the cursor; without this, "12" would be
        // appended to the existing "3".
        w->SplitCountField()->setText(QString());
        QTest::keyClicks(w->SplitCountField(), "12");
        // SplitCount follows the field as it is typed, before any OK.
        QCOMPARE(w->SplitCount(), int64_t(12));
        QCOMPARE(w->SplitCountField()->text(), QString("12"));
        // Each arrow moves the count by one and writes the new number back into the field: 12 up
        // gives "13", down gives 12 again.
        w->UpArrow()->click();
        QCOMPARE(w->SplitCount(), int64_t(13));
        QCOMPARE(w->SplitCountField()->text(), QString("13"));
        w->DownArrow()->click();
        QCOMPARE(w->SplitCount(), int64_t(12));
        // Increment returns the selected segment index itself: pressing 5 (day) gives 5, pressing
        // 0 (year) gives 0.
        w->IncrementSegmentedButton()->Press(5);
        QCOMPARE(w->Increment(), int64_t(5));
        w->IncrementSegmentedButton()->Press(0);
        QCOMPARE(w->Increment(), int64_t(0));
        w->SplitAmountCheckBox()->setChecked(true);
        QVERIFY(w->SplitAmount());
        w->SplitAmountCheckBox()->setChecked(false);
        QVERIFY(!w->SplitAmount());
        // Left checked on purpose, so that the showing after Cancel can show the box's value was
        // kept.
        w->SplitAmountCheckBox()->setChecked(true);

        // Cancel: flag false, values kept for the next showing.
        w->CancelButton()->click();
        QVERIFY(!w->OkButtonPressed());
        w->Event_Activated();
        QCOMPARE(w->SplitCountField()->text(), QString("12"));
        QCOMPARE(w->IncrementSegmentedButton()->SelectedSegmentIndex(), 0);
        // Calling the OK handler directly takes the same path as a click; the Request then carries
        // the count and box kept from the cancelled use.
        w->OkButton_Pressed();
        QCOMPARE(w->Request().count, int64_t(12));
        QVERIFY(w->Request().splitAmount);
        w->Event_Activated();
        // The next showing clears the flag again even after a successful OK.
        QVERIFY(!w->OkButtonPressed());
    }

    // The count is a whole number of rows, typed as every count is: what
    // is not one is refused at OK with the dialog's message, the dialog
    // staying open with the text as typed (nothing typed is dropped, cut
    // or filtered).
    void splitCountTyped_data()
    {
        QTest::addColumn<QString>("typed");
        // A count of 0 marks a row that OK must refuse; every accepted row has a count of at least
        // 1.
        QTest::addColumn<qlonglong>("count"); // 0: refused
        QTest::newRow("two digits") << "12" << 12LL;
        QTest::newRow("one row") << "1" << 1LL;
        QTest::newRow("five digits") << "99999" << 99999LL;
        // Full-width digits read as ordinary ones, so "１２" gives 12.
        QTest::newRow("full-width digits") << "１２" << 12LL;
        // Blanks around the number are ignored; the refusal message below quotes the trimmed text
        // for the same reason.
        QTest::newRow("blanks around") << " 4 " << 4LL;
        // 99999 is the largest accepted count, so six digits are always refused.
        QTest::newRow("six digits") << "100000" << 0LL;
        QTest::newRow("many digits") << "12345678901234567890" << 0LL;
        // The locale's grouped form (the C locale groups nothing).
        const QString grouped = QLocale().toString(10000LL);
        QTest::newRow("grouped") << grouped << (grouped == "10000" ? 10000LL : 0LL);
        QTest::newRow("an exponent") << "1e1" << 0LL;
        QTest::newRow("a point") << "2.5" << 0LL;
        QTest::newRow("a comma") << "2,5" << 0LL;
        QTest::newRow("full-width point") << "２．５" << 0LL;
        QTest::newRow("two numbers") << "1 0" << 0LL;
        QTest::newRow("zero") << "0" << 0LL;
        QTest::newRow("negative") << "-2" << 0LL;
        QTest::newRow("word") << "ten" << 0LL;
        QTest::newRow("empty") << "" << 0LL;
    }
    void splitCountTyped()
    {
        QFETCH(QString, typed);
        QFETCH(qlonglong, count);
        SplitWindow* w = SplitWindow::Instance();
        w->Event_Activated();
        // Cleared before typing so the row's text replaces the default "3" instead of being added
        // to it.
        w->SplitCountField()->clear();
        Fixture::TypeText(w->SplitCountField(), typed);
        // The field must hold exactly what was typed, so no validator or mask may filter, cut or
        // reformat it.
        QCOMPARE(w->SplitCountField()->text(), typed);
        // The live count is checked only for accepted rows; for refused text the test makes no
        // claim about SplitCount.
        if (count > 0)
            QCOMPARE(qlonglong(w->SplitCount()), count);
        w->OkButton_Pressed();
        if (count > 0) {
            QVERIFY(w->OkButtonPressed());
            QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
            QCOMPARE(qlonglong(w->Request().count), count);
            return;
        }
        // Told why, not only beeped at; the dialog stays with the text.
        QVERIFY(!w->OkButtonPressed());
        // Exactly one message, quoting the trimmed text: typing "-2" gives Rows: "-2" is not a
        // whole number between 1 and 99999.
        QCOMPARE(ScriptedDialogs::Instance().messages,
                 QStringList({"Rows: \"" + typed.trimmed() + "\" is not a whole number between 1 and 99999."}));
        QCOMPARE(w->SplitCountField()->text(), typed);
        // Corrected, OK goes through.
        w->SplitCountField()->setText("3");
        w->OkButton_Pressed();
        QVERIFY(w->OkButtonPressed());
        QCOMPARE(w->Request().count, int64_t(3));
    }

    // No field cuts what is typed or pasted without a sign: beyond the
    // toolkit's limit of a field (32767 characters) the user is told, once,
    // after the key or the paste; within it nothing is said.
    void textBeyondTheLimitIsTold_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("field");
        // True pastes 40000 characters; false fills the field to its maximum and presses one more
        // key.
        QTest::addColumn<bool>("paste"); // else one key at the limit
        QTest::newRow("split count, paste") << "split" << "SplitCountField" << true;
        QTest::newRow("split count, key") << "split" << "SplitCountField" << false;
        QTest::newRow("account, paste") << "multi" << "AccountTextField" << true;
        QTest::newRow("reference, key") << "multi" << "ReferenceTextField" << false;
        QTest::newRow("year, paste") << "multi" << "YearTextField" << true;
    }
    void textBeyondTheLimitIsTold()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, field);
        QFETCH(bool, paste);
        TellTextBeyondFieldLimits();
        // Both dialogs are handled as plain widgets here because only a QLineEdit found by object
        // name is used.
        QWidget* w = dialog == "split" ? static_cast<QWidget*>(SplitWindow::Instance())
                                       : static_cast<QWidget*>(MultiUpdateWindow::Instance());
        // Shown and exposed so the field receives real key and paste events.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // The guard hides the window on every way out of the test, including an early return from
        // a failed QVERIFY, so no window stays shown for the next row.
        const auto hide = qScopeGuard([w] { w->hide(); });
        // Looked up by objectName, so the field names in the data table must match the names the
        // dialogs give their fields.
        QLineEdit* f = w->findChild<QLineEdit*>(field);
        QVERIFY(f);
        auto& dialogs = ScriptedDialogs::Instance();
        f->clear();
        QTest::keyClicks(f, "12");
        QCoreApplication::processEvents();
        // Short text gives no message.
        QCOMPARE(dialogs.messages, QStringList());
        if (paste) {
            // 40000 characters is more than the field takes, so part of the paste must be dropped.
            QGuiApplication::clipboard()->setText(QString(40000, QLatin1Char('7')));
            f->paste();
        } else {
            // Filling to maxLength first makes the single key below the one that goes beyond the
            // limit.
            f->setText(QString(f->maxLength(), QLatin1Char('7')));
            QTest::keyClick(f, Qt::Key_7);
        }
        // The field keeps exactly 32767 characters; this assumes maxLength is 32767 for each field
        // listed.
        QCOMPARE(f->text().size(), 32767);
        // No message may be raised inside the field's own insert; it must arrive later through the
        // event loop.
        QCOMPARE(dialogs.messages, QStringList()); // not inside the field's own insert
        // QTRY_COMPARE keeps processing events until the one message arrives or the timeout
        // passes, so a message posted for later is seen.
        QTRY_COMPARE(dialogs.messages, QStringList({"This field holds at most 32767 characters: what was typed or "
                                                    "pasted beyond them was not taken."}));
    }

    void splitArrowsStopAtOne()
    {
        SplitWindow* w = SplitWindow::Instance();
        w->Event_Activated();
        // Set directly to the least count; one press of the down arrow must not take it to 0.
        w->SetSplitCount(1);
        w->DownArrow()->click();
        QCOMPARE(w->SplitCount(), int64_t(1));
        w->OkButton_Pressed();
        // A count of 1 passes OK, so the arrows never stop on a value that OK refuses.
        QVERIFY(w->OkButtonPressed());
    }

    // What the arrows write is read back as the same count, in any locale.
    void splitCountReadsBack_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("clicks"); // up arrow presses, negative for down
        QTest::addColumn<qlonglong>("count");
        QTest::newRow("typed range") << 12 << 0 << 12LL;
        // 999 up one gives 1000, the first count with four digits, where a grouping locale could
        // write a separator the parser then refuses.
        QTest::newRow("up to four digits") << 999 << 1 << 1000LL;
        // From 99998 two presses end at 99999: the first reaches the largest count and the second
        // leaves it there.
        QTest::newRow("up to the largest") << 99998 << 2 << 99999LL;
        QTest::newRow("down from four digits") << 1000 << -1 << 999LL;
    }
    void splitCountReadsBack()
    {
        QFETCH(int, start);
        QFETCH(int, clicks);
        QFETCH(qlonglong, count);
        SplitWindow* w = SplitWindow::Instance();
        // Written through SetSplitCount without activating the dialog; the field text follows it.
        w->SetSplitCount(start);
        for (int i = 0; i < std::abs(clicks); ++i)
            (clicks > 0 ? w->UpArrow() : w->DownArrow())->click();
        QCOMPARE(qlonglong(w->SplitCount()), count);
        // Written again from its own text, the count stays.
        w->SplitCountField()->setText(w->SplitCountField()->text());
        QCOMPARE(qlonglong(w->SplitCount()), count);
    }

    void splitClosedStartsAfresh()
    {
        SplitWindow* w = SplitWindow::Instance();
        // A count of 7 set before closing must not survive the close.
        w->SetSplitCount(7);
        w->show();
        w->close();
        // Lets pending events run before the next Instance() call.
        Flush();
        SplitWindow* again = SplitWindow::Instance();
        // The next window starts from the first-use default of 3, unlike Cancel, which keeps the
        // last values.
        QCOMPARE(again->SplitCount(), int64_t(3));
        QCOMPARE(again->SplitCountField()->text(), QString("3"));
    }

    // A series is made only when every copy's year is one a year field
    // takes (1 to 9999), for the cash date and the "date" alike: OK says
    // which year the series would reach and the dialog stays with what was
    // chosen. The last series of each step that fits goes through.
    void splitSeriesStaysWithinTheYears_data()
    {
        QTest::addColumn<QString>("start");  // the cash date, ISO
        QTest::addColumn<QString>("moment"); // the "date" (noon, local); empty: the cash date's
        // Index of the step, as in the dialog's segments: 0 year, 1 six months, 2 three months, 3
        // two months, 4 month, 5 day.
        QTest::addColumn<int>("increment");  // 0 year ... 5 day
        QTest::addColumn<int>("count");
        // The year named in the refusal message, which the rows show is the year of the last copy;
        // 0 means the series is made.
        QTest::addColumn<qlonglong>("refusedYear"); // 0: made
        // 9000 rows by year from 2024 end 8999 years on, in 11023.
        QTest::newRow("year, 9000 from 2024") << "2024-03-10" << "" << 0 << 9000 << 11023LL;
        // 7976 rows end 7975 years on, in 9999, the last year accepted.
        QTest::newRow("year, the last that fits") << "2024-03-10" << "" << 0 << 7976 << 0LL;
        QTest::newRow("year, one more") << "2024-03-10" << "" << 0 << 7977 << 10000LL;
        // 99999 rows step 99998 times six months, 599988 months or 49999 years, reaching 2024 +
        // 49999 = 52023.
        QTest::newRow("six months, the most rows") << "2024-01-15" << "" << 1 << 99999 << 52023LL;
        // 15951 steps of six months are 7975 years and six months: from January 2024 this reaches
        // July 9999, which fits.
        QTest::newRow("six months, last that fits") << "2024-01-15" << "" << 1 << 15952 << 0LL;
        QTest::newRow("six months, one more") << "2024-01-15" << "" << 1 << 15953 << 10000LL;
        // The same count from July 2024 reaches January 10000, so the starting month decides the
        // outcome.
        QTest::newRow("six months from July") << "2024-07-15" << "" << 1 << 15952 << 10000LL;
        QTest::newRow("three months, last that fits") << "2024-10-01" << "" << 2 << 31901 << 0LL;
        QTest::newRow("three months, one more") << "2024-10-01" << "" << 2 << 31902 << 10000LL;
        QTest::newRow("two months, last that fits") << "2024-11-30" << "" << 3 << 47851 << 0LL;
        QTest::newRow("two months, one more") << "2024-11-30" << "" << 3 << 47852 << 10000LL;
        QTest::newRow("month, last that fits") << "2024-12-31" << "" << 4 << 95701 << 0LL;
        QTest::newRow("month, one more") << "2024-12-31" << "" << 4 << 95702 << 10000LL;
        QTest::newRow("day, the most rows") << "2024-01-01" << "" << 5 << 99999 << 0LL;
        // 31 rows from 9999-12-01 step 30 days to 9999-12-31, the last day accepted.
        QTest::newRow("day, to the last day") << "9999-12-01" << "" << 5 << 31 << 0LL;
        QTest::newRow("day, one more") << "9999-12-01" << "" << 5 << 32 << 10000LL;
        // The "date" steps with the cash date and is held to the same years.
        QTest::newRow("date beyond, cash date within") << "2024-06-01" << "9999-06-01" << 0 << 2 << 10000LL;
        QTest::newRow("date within, by day") << "2024-06-01" << "9999-12-30" << 5 << 2 << 0LL;
        QTest::newRow("date beyond, by day") << "2024-06-01" << "9999-12-31" << 5 << 2 << 10000LL;
        // The lower end: a series of one makes no copy; a copy may be of
        // the year 1, never of a year before it.
        QTest::newRow("one row, even at 9999") << "9999-12-31" << "" << 0 << 1 << 0LL;
        QTest::newRow("two rows, the least") << "2024-03-10" << "" << 0 << 2 << 0LL;
        QTest::newRow("from the year 1") << "0001-01-01" << "" << 5 << 2 << 0LL;
        // Two rows by year from -5: the copy falls in -4, which is named in the refusal.
        QTest::newRow("a row before the year 1") << "-0005-01-01" << "" << 0 << 2 << -4LL;
        // The original row may be of the year 0; only its copy, in the year 1, is checked.
        QTest::newRow("a row of the year 0, into the year 1") << "0000-06-01" << "" << 0 << 2 << 0LL;
    }
    void splitSeriesStaysWithinTheYears()
    {
        QFETCH(QString, start);
        QFETCH(QString, moment);
        QFETCH(int, increment);
        QFETCH(int, count);
        QFETCH(qlonglong, refusedYear);
        // ISO with a sign for the years before 1 (the proleptic calendar
        // with a year 0, as the cash date counts).
        const bool negative = start.startsWith('-');
        const QStringList parts = start.mid(negative ? 1 : 0).split('-');
        Json::object row;
        row["year"] = (negative ? -1 : 1) * parts[0].toLongLong();
        row["month"] = parts[1].toLongLong();
        row["day"] = parts[2].toLongLong();
        // The "date" is the moment text, or the start when none is given; text QDate does not read
        // as a valid date, as with a signed year, falls back to 2024-06-01.
        const QDate date = QDate::fromString(moment.isEmpty() ? start : moment, Qt::ISODate);
        // Stored as seconds since the epoch for noon local time, as a double.
        row["date"] = double(QDateTime(date.isValid() ? date : QDate(2024, 6, 1), QTime(12, 0)).toSecsSinceEpoch());

        // The expected refusal is the same text a year field gives for that year.
        const QString message = refusedYear == 0 ? QString() : Utils::YearReadError(QString::number(refusedYear));
        // The series check is tested first on its own, without the dialog.
        QCOMPARE(Tools::SplitSeriesProblem(row, increment, count), message);

        // The dialog asks the same of its row at OK.
        SplitWindow* w = SplitWindow::Instance();
        w->Event_Activated();
        // The dialog calls this check with its Request at OK; the lambda captures the row by
        // value, so it stays valid after the test returns.
        w->SetSeriesCheck(
            [row](const Tools::SplitRequest& r) { return Tools::SplitSeriesProblem(row, r.increment, r.count); });
        // The guard removes the check on every way out, so later tests do not inherit it.
        const auto forget = qScopeGuard([w] { w->SetSeriesCheck({}); });
        w->SplitCountField()->setText(QString::number(count));
        w->IncrementSegmentedButton()->Press(increment);
        w->OkButton()->click();
        auto& dialogs = ScriptedDialogs::Instance();
        // Refused or not, at most one message, and the flag follows the outcome.
        QCOMPARE(dialogs.messages, message.isEmpty() ? QStringList() : QStringList({message}));
        QCOMPARE(w->OkButtonPressed(), message.isEmpty());
        // A refusal keeps the count and the step as chosen.
        QCOMPARE(w->SplitCountField()->text(), QString::number(count));
        QCOMPARE(w->Increment(), int64_t(increment));
        if (message.isEmpty())
            return;
        // A count that fits then goes through.
        w->SplitCountField()->setText("1");
        w->OkButton()->click();
        QVERIFY(w->OkButtonPressed());
        // Passing adds no message, so the list still holds only the refusal.
        QCOMPARE(dialogs.messages.size(), 1);
    }

    void multiUpdateFirstUse()
    {
        MultiUpdateWindow* w = MultiUpdateWindow::Instance();
        QCOMPARE(MultiUpdateWindow::Instance(), w);
        QCOMPARE(w->windowTitle(), QString("Multiple update"));
        // Set before activation so the provider supplies topic 1.
        g_topic = 1;
        w->Event_Activated();
        QCOMPARE(w->StageButtonLabel()->text(), QString("Shipped"));
        QCOMPARE(w->AddSubSetSegmentedButton()->SelectedSegmentIndex(), 0);
        // Stage defaults to segment 2, captioned "Same", and the operation to segment 0.
        QCOMPARE(w->StageSegmentedButton()->SelectedSegmentIndex(), 2);
        QCOMPARE(w->StageSegmentedButton()->SegmentCaption(2), QString("Same"));
        QVERIFY(w->UpdateActionsCheckBox()->isChecked());
        QVERIFY(w->UpdateActionsCheckBox()->isEnabled());
        const Tools::MultiUpdateValues v = w->Values();
        // With every field empty, no value is given and an empty date does not count as
        // unreadable.
        QVERIFY(!v.years && !v.months && !v.days && !v.account && !v.reference && !v.transactionId);
        QVERIFY(!v.date && !v.amount && !v.vat && !v.DateUnreadable());
        QCOMPARE(v.stage, 2);
        QCOMPARE(v.operation, 0);
        QVERIFY(v.updateActions);
        // Labels follow the shown topic; an unknown index keeps the text.
        for (auto [topic, label] : {std::pair{0, "Payed"}, {2, "Won"}, {3, "Reached"}, {-7, "Reached"}}) {
            w->Event_Activated(topic);
            QCOMPARE(w->StageButtonLabel()->text(), QString(label));
        }
    }

    void multiUpdateCollectsValues()
    {
        MultiUpdateWindow* w = MultiUpdateWindow::Instance();
        w->Event_Activated(0);
        w->YearTextField()->setText("1");
        // The add and subtract operations take signed counts, so -2 months and a trimmed 0 days
        // are accepted.
        w->MonthTextField()->setText("-2");
        w->DayTextField()->setText(" 0 ");
        w->AccountTextField()->setText(" Sales ");
        w->ReferenceTextField()->setText("ref");
        w->TransactionIdTextField()->setText("T-1");
        w->DateTextField()->setText("2024-05-07");
        // Read as 1234.5: the dot groups and the comma separates the decimals.
        w->AmountTextField()->setText("1.234,5");
        w->VatTextField()->setText("22");
        // Operation 1 is subtract, as the ranges in the refusal table show; stage segment 1 is
        // chosen with it.
        w->AddSubSetSegmentedButton()->Press(1);
        w->StageSegmentedButton()->Press(1);
        w->OkButton()->click();
        QVERIFY(w->OkButtonPressed());
        const Tools::MultiUpdateValues v = w->Values();
        QCOMPARE(v.operation, 1);
        QCOMPARE(*v.years, int64_t(1));
        QCOMPARE(*v.months, int64_t(-2));
        QCOMPARE(*v.days, int64_t(0));
        QCOMPARE(*v.account, QString("Sales")); // trimmed, as every account
        QVERIFY(v.problem.isEmpty());
        QCOMPARE(*v.reference, QString("ref"));
        QCOMPARE(*v.transactionId, QString("T-1"));
        // A date without a time is read as local midnight, in seconds since the epoch.
        QCOMPARE(*v.date, double(QDateTime(QDate(2024, 5, 7), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch()));
        QCOMPARE(*v.amount, 1234.5);
        QCOMPARE(*v.vat, 22.0);
        QCOMPARE(v.stage, 1);
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());

        // The next use: everything empty but the transaction id; the
        // operation and stage stay chosen.
        w->Event_Activated(0);
        for (QLineEdit* f : {w->YearTextField(), w->MonthTextField(), w->DayTextField(), w->AccountTextField(),
                             w->ReferenceTextField(), w->DateTextField(), w->AmountTextField(), w->VatTextField(),
                             w->TotalTextField()})
            QVERIFY2(f->text().isEmpty(), qPrintable(f->objectName()));
        QCOMPARE(w->TransactionIdTextField()->text(), QString("T-1"));
        QCOMPARE(w->AddSubSetSegmentedButton()->SelectedSegmentIndex(), 1);
        QCOMPARE(w->StageSegmentedButton()->SelectedSegmentIndex(), 1);
        // The flag from the last OK is cleared by the showing, and Cancel leaves it false.
        QVERIFY(!w->OkButtonPressed());
        w->CancelButton()->click();
        QVERIFY(!w->OkButtonPressed());
    }

    void setDisablesUpdateActions()
    {
        MultiUpdateWindow* w = MultiUpdateWindow::Instance();
        // Choosing Set (segment 2) both disables the box and clears it, and Values reports no
        // action update.
        w->AddSubSetSegmentedButton()->Press(2);
        QVERIFY(!w->UpdateActionsCheckBox()->isEnabled());
        QVERIFY(!w->UpdateActionsCheckBox()->isChecked());
        QVERIFY(!w->Values().updateActions);
        // Going back to segment 0 enables the box again but does not check it; nor does the next
        // showing.
        w->AddSubSetSegmentedButton()->Press(0);
        QVERIFY(w->UpdateActionsCheckBox()->isEnabled());
        QVERIFY(!w->UpdateActionsCheckBox()->isChecked());
        w->Event_Activated(0); // the box keeps its state across uses
        QVERIFY(!w->UpdateActionsCheckBox()->isChecked());
    }

    // Each field reads as the grid reads it; what does not read, or a
    // figure out of range, keeps the dialog open with a message naming it.
    void multiUpdateRefusesWhatDoesNotRead_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // empty: accepted
        // The add and subtract operations take signed counts in wide ranges, for example years
        // from -9999 to 9999; Set takes a month from 1 to 12, a day from 1 to 31 and a year from 1
        // to 9999.
        QTest::newRow("fraction of a month") << 0 << "MonthTextField" << "2.9"
                                             << "Month: \"2.9\" is not a whole number between -119988 and 119988.";
        QTest::newRow("word for days") << 1 << "DayTextField" << "x"
                                       << "Day: \"x\" is not a whole number between -3652059 and 3652059.";
        QTest::newRow("ten thousand years") << 0 << "YearTextField" << "10000"
                                            << "Year: \"10000\" is not a whole number between -9999 and 9999.";
        QTest::newRow("most years") << 0 << "YearTextField" << "-9999" << "";
        QTest::newRow("set month 13") << 2 << "MonthTextField" << "13"
                                      << "Month: \"13\" is not a whole number between 1 and 12.";
        QTest::newRow("set day 0") << 2 << "DayTextField" << "0"
                                   << "Day: \"0\" is not a whole number between 1 and 31.";
        QTest::newRow("set year -5") << 2 << "YearTextField" << "-5"
                                     << "Year: \"-5\" is not a whole number between 1 and 9999.";
        QTest::newRow("set day 31") << 2 << "DayTextField" << "31" << "";
        // Number fields name no field in their message; rows are matched on the start of the
        // message, so text after it is allowed.
        QTest::newRow("amount word") << 0 << "AmountTextField" << "12abc" << "\"12abc\" is not a number.";
        QTest::newRow("VAT word") << 0 << "VatTextField" << "abc" << "\"abc\" is not a number.";
        QTest::newRow("total word") << 0 << "TotalTextField" << "abc" << "\"abc\" is not a number.";
        QTest::newRow("date") << 0 << "DateTextField" << "31/31/2024" << "\"31/31/2024\" is not a valid date";
        // A date with a time of day is accepted.
        QTest::newRow("ISO date") << 0 << "DateTextField" << "2024-05-07 14:30" << "";
    }
    void multiUpdateRefusesWhatDoesNotRead()
    {
        QFETCH(int, operation);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        MultiUpdateWindow* w = MultiUpdateWindow::Instance();
        // Activating empties the fields, so the keys below make up the whole text.
        w->Event_Activated(0);
        w->AddSubSetSegmentedButton()->Press(operation);
        QLineEdit* f = w->findChild<QLineEdit*>(field);
        QVERIFY(f);
        // Typed key by key; reading a field never interrupts typing with a message.
        QTest::keyClicks(f, text);
        // Typing is not interrupted: nothing is said before OK.
        QVERIFY(ScriptedDialogs::Instance().messages.isEmpty());
        w->OkButton()->click();
        if (message.isEmpty()) {
            QVERIFY(w->OkButtonPressed());
            QVERIFY2(ScriptedDialogs::Instance().messages.isEmpty(),
                     qPrintable(ScriptedDialogs::Instance().messages.join('|')));
            QVERIFY(w->Values().problem.isEmpty());
        } else {
            QVERIFY(!w->OkButtonPressed());
            // One message per refused OK, even with the dialog staying open.
            QCOMPARE(ScriptedDialogs::Instance().messages.size(), 1);
            QVERIFY2(ScriptedDialogs::Instance().messages.first().startsWith(message),
                     qPrintable(ScriptedDialogs::Instance().messages.first()));
            QCOMPARE(f->text(), text); // kept as typed
        }
    }

    // The year that Set gives: one or two digits are a year of the nearest
    // century, as in every date; the years to add or subtract are a count.
    void multiUpdateYearTyped_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qlonglong>("years"); // 0: refused
        // For Set, one or two digits are read into a century: 27 gives 2027, 99 gives 1999, 00
        // gives 2000.
        QTest::newRow("set two digits") << 2 << "27" << 2027LL;
        QTest::newRow("set one digit") << 2 << "5" << 2005LL;
        QTest::newRow("set two digits of the past century") << 2 << "99" << 1999LL;
        QTest::newRow("set 00") << 2 << "00" << 2000LL;
        QTest::newRow("set full-width two digits") << 2 << "２７" << 2027LL;
        QTest::newRow("set four digits") << 2 << "2027" << 2027LL;
        QTest::newRow("set full-width four digits") << 2 << "２０２７" << 2027LL;
        // Three or four digits are taken as written, so 127 stays the year 127.
        QTest::newRow("set three digits as typed") << 2 << "127" << 127LL;
        QTest::newRow("set Arabic-Indic digits") << 2 << "٢٠٢٧" << 2027LL;
        QTest::newRow("set a fraction") << 2 << "27.5" << 0LL;
        QTest::newRow("set ten thousand") << 2 << "10000" << 0LL;
        // A lone 0 is refused, although 00 gives 2000 and 5 gives 2005.
        QTest::newRow("set a lone 0") << 2 << "0" << 0LL;
        QTest::newRow("set an exponent") << 2 << "1e3" << 0LL;
        // Grouped years are refused; the locale's form is accepted only when it has no separator.
        QTest::newRow("set grouped") << 2 << "2,027" << 0LL;
        const QString grouped = QLocale().toString(2027);
        QTest::newRow("set grouped in the locale") << 2 << grouped << (grouped == "2027" ? 2027LL : 0LL);
        // A sign is refused for Set, unlike the signed counts of add and subtract.
        QTest::newRow("set a sign") << 2 << "+2027" << 0LL;
        // Add and subtract take the digits as a count, with no century: 27 adds 27 years.
        QTest::newRow("add two digits is a count") << 0 << "27" << 27LL;
        QTest::newRow("subtract one digit is a count") << 1 << "5" << 5LL;
        QTest::newRow("add an exponent") << 0 << "1e1" << 0LL;
        QTest::newRow("add a whole fraction") << 0 << "2.0" << 0LL;
    }
    void multiUpdateYearTyped()
    {
        QFETCH(int, operation);
        QFETCH(QString, typed);
        QFETCH(qlonglong, years);
        MultiUpdateWindow* w = MultiUpdateWindow::Instance();
        w->Event_Activated(0);
        w->AddSubSetSegmentedButton()->Press(operation);
        Fixture::TypeText(w->YearTextField(), typed);
        // Values is read without OK and reports a problem for refused text, with no year.
        const Tools::MultiUpdateValues v = w->Values();
        QCOMPARE(v.years.has_value(), years != 0);
        QCOMPARE(v.problem.isEmpty(), years != 0);
        if (v.years)
            QCOMPARE(qlonglong(*v.years), years);
        w->OkButton()->click();
        QCOMPARE(w->OkButtonPressed(), years != 0);
        // Refused or not, the field keeps the text as typed.
        QCOMPARE(w->YearTextField()->text(), typed);
        // Refused as every year field refuses.
        if (!years && operation == 2)
            QCOMPARE(ScriptedDialogs::Instance().messages, QStringList({Utils::YearReadError(typed)}));
    }

    void totalGivesAmount_data()
    {
        QTest::addColumn<QString>("vat");
        QTest::addColumn<QString>("total");
        // The expected amount in C form, compared through Fixture::Num; the rows follow amount =
        // total / (1 + VAT/100), rounded to two places, so 122 at 22 gives 122 / 1.22 = 100.00.
        QTest::addColumn<QString>("amount"); // C form
        QTest::newRow("122 at 22%") << "22" << "122" << "100.00";
        QTest::newRow("no VAT") << "" << "122" << "122.00";
        QTest::newRow("VAT with a comma") << "7,5" << "107,5" << "100.00";
        // The total is read as amounts are, with dots grouping and a comma for decimals;
        // 1234567.891 at VAT 0 gives 1234567.89.
        QTest::newRow("total grouped as the amount is read") << "0" << "1.234.567,891" << "1234567.89";
        QTest::newRow("text VAT gives no amount") << "abc" << "50.5" << "";
        QTest::newRow("text total gives no amount") << "22" << "abc" << "";
        // At VAT -100 the divisor 1 + VAT/100 is zero, so the amount is left empty.
        QTest::newRow("VAT -100 leaves no amount") << "-100" << "10" << "";
        QTest::newRow("empty total empties amount") << "22" << "" << "";
    }

    void totalGivesAmount()
    {
        QFETCH(QString, vat);
        QFETCH(QString, total);
        QFETCH(QString, amount);
        MultiUpdateWindow* w = MultiUpdateWindow::Instance();
        w->Event_Activated(0);
        // A prior amount makes sure an empty expected result means the amount was cleared, not
        // left alone.
        w->AmountTextField()->setText("999");
        w->VatTextField()->setText(vat);
        // "1" is written first so the field really changes when the row's total is written, even
        // when that total is empty like the cleared field.
        w->TotalTextField()->setText("1");
        w->TotalTextField()->setText(total);
        QCOMPARE(w->AmountTextField()->text(), Fixture::Num(amount));
        // What is written reads back as the same amount.
        if (!amount.isEmpty())
            QCOMPARE(*w->Values().amount, amount.toDouble());
        // A later VAT change does not recompute.
        w->VatTextField()->setText("50");
        QCOMPARE(w->AmountTextField()->text(), Fixture::Num(amount));
    }

    void multiUpdateClosedStartsAfresh()
    {
        MultiUpdateWindow* w = MultiUpdateWindow::Instance();
        // The transaction id outlives each new showing, so it is the value used to show that a
        // close clears it.
        w->TransactionIdTextField()->setText("keep?");
        w->show();
        w->close();
        Flush();
        MultiUpdateWindow* again = MultiUpdateWindow::Instance();
        QVERIFY(again->TransactionIdTextField()->text().isEmpty());
        QVERIFY(!again->OkButtonPressed());
    }
};

// The generated moc file is included after the class because TestToolsDialogs uses Q_OBJECT inside
// this .cpp file; without it the meta-object for its slots is not built.
QM_TEST_MAIN(TestToolsDialogs)
#include "test_tools_dialogs.moc"
