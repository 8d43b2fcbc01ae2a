// The analytics window: initial state, the deferred run, the category and
// sub-category lists with their totals, the range buttons and the saved
// queries kept in the settings.
#include "TestMain.h"

#include "DocFixture.h"
#include "UiFixture.h"
#include "analytics/AnalyticsModels.h"
#include "analytics/AnalyticsWindow.h"
#include "data/AppLocalization.h"
#include "data/DataLayer.h"
#include "data/Utils.h"
#include "data/Settings.h"
#include "mainwindow/OperationsWindow.h"
#include "shell/MainToolBar.h"
#include "tools/ConfigWindow.h"
#include "shell/SegmentedButton.h"
#include "tools/Controls.h"
#include "tools/NumberText.h"

#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>

namespace {

using Fixture::Flush;

// "name=amount" per line, in list order.
QStringList Lines(const QTableView* view) { return Fixture::Rows(view, "=", 2); }

// Selects exactly the given list rows (by name).
void Select(QTableView* view, const QStringList& names) { Fixture::SelectByFirstCell(view, names); }

void SelectQuery(AnalyticsWindow* w, int row)
{
    QItemSelectionModel* s = w->SmartQueryListBox()->selectionModel();
    if (row < 0)
        s->clearSelection();
    else
        s->select(w->SmartQueryModel()->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

// A click as the user gives it: through the window, at the middle of w.
void ClickOn(QWidget* w)
{
    QWidget* top = w->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, w->rect().center()));
}

Json::array StoredQueriesOnDisk()
{
    // What a new start of the program would read.
    SettingsManagement::SettingsLoad();
    return SettingsManagement::SettingGet("smartqueries", Json::array()).as_array();
}

QStringList QueryNames(const Json::array& a)
{
    QStringList out;
    for (const Json::value& v : a)
        out << Json::ReadString(v.get_object(), "name");
    return out;
}

} // namespace

class TestAnalyticsWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        Fixture::ResetCoreAndSettings();
        QFile::remove(SettingsManagement::SettingsFolderItem());
        SettingsManagement::SettingsLoad();
        DataLayer::PersistenceReplace(Fixture::Load("analytics_rows.json"));
    }
    void cleanup()
    {
        if (AnalyticsWindow* w = AnalyticsWindow::Existing())
            w->close();
        Flush();
    }

    // A typed bound is checked once the field is left (or Return pressed),
    // never at each keystroke; a one- or two-digit year takes the nearest
    // century ("00" too), and the year 0 leaves the bound open, like an
    // empty field.
    void rangeCheckedWhenLeft_data()
    {
        QTest::addColumn<QString>("field");   // Year, Month or Day, From or To
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");   // the field's text afterwards
        QTest::addColumn<QString>("message"); // empty: none
        const int next = QDate::currentDate().year() + 1;
        QTest::newRow("year") << "YearFrom" << "2024" << "2024" << "";
        QTest::newRow("two-digit year") << "YearTo" << QString::number(next % 100) << QString::number(next) << "";
        QTest::newRow("one-digit year") << "YearFrom" << "7" << QString::number(Utils::NearestCenturyYear(7)) << "";
        QTest::newRow("year 0") << "YearFrom" << "0" << "0" << "";
        QTest::newRow("year 00") << "YearTo" << "00" << "2000" << "";
        // Refused as every year field refuses.
        for (const char* year : {"10000", "1e3", "2,027", "2.027", "2027.0", "-5"})
            QTest::newRow(qPrintable(QString("year ") + year))
                << "YearTo" << year << year << Utils::YearReadError(year);
        QTest::newRow("month as an exponent") << "MonthTo" << "1e1" << "1e1"
                                              << "Month: \"1e1\" is not a whole number between 1 and 12.";
        QTest::newRow("month 13") << "MonthFrom" << "13" << "13"
                                  << "Month: \"13\" is not a whole number between 1 and 12.";
        QTest::newRow("day as a word") << "DayTo" << "x" << "x" << "Day: \"x\" is not a whole number between 1 and 31.";
        QTest::newRow("31 April") << "DayFrom" << "31" << "31" << "Day has to be a value compatible with Month";
    }
    void rangeCheckedWhenLeft()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        AnalyticsWindow* w = AnalyticsWindow::Instance();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto& dialogs = ScriptedDialogs::Instance();
        dialogs.Reset();
        // Year and month of both bounds given, so that the day is checked
        // against its month (April 2023).
        w->YearFromSearchTextField()->setText("2023");
        w->MonthFromSearchTextField()->setText("4");
        w->YearToSearchTextField()->setText("2023");
        w->MonthToSearchTextField()->setText("4");
        QLineEdit* f = w->findChild<QLineEdit*>(field + "SearchTextField");
        QVERIFY(f);
        f->setFocus();
        f->clear();
        QTest::keyClicks(f, text);
        QVERIFY(dialogs.messages.isEmpty()); // typing is never interrupted
        QTest::keyClick(f, Qt::Key_Return);
        QCOMPARE(f->text(), shown);
        QCoreApplication::processEvents(); // the message waits for the event that left the field
        QCOMPARE(dialogs.messages, message.isEmpty() ? QStringList() : QStringList({message}));
        // Return again, or the field left, with the same fault tells nothing
        // more.
        QTest::keyClick(f, Qt::Key_Return);
        QCoreApplication::processEvents();
        w->DateRangeField_Left(f, w->SmartQueryAddButton());
        QCoreApplication::processEvents();
        QCOMPARE(dialogs.messages.size(), message.isEmpty() ? 0 : 1);
    }

    // A bad bound told when the field is left by a click: the click does
    // its work first ("+" saves the query), then the message shows, so a
    // modal box never takes the click's release.
    void clickThatLeavesABadBoundActs()
    {
        AnalyticsWindow* w = AnalyticsWindow::Instance();
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w));
        auto& dialogs = ScriptedDialogs::Instance();
        dialogs.Reset();
        QLineEdit* year = w->YearFromSearchTextField();
        year->setFocus();
        QTRY_VERIFY(year->hasFocus());
        QTest::keyClicks(year, "20x");
        int savedWhenTold = -1;
        dialogs.whileMessageShown = [&](const QString&) { savedWhenTold = w->SmartQueryModel()->rowCount(); };
        const auto cleanup = qScopeGuard([&] { dialogs.whileMessageShown = nullptr; });
        QTest::mouseClick(w->SmartQueryAddButton(), Qt::LeftButton);
        QVERIFY(!year->hasFocus());
        QTRY_COMPARE(dialogs.messages, QStringList({"Year: \"20x\" is not a whole number between 1 and 9999."}));
        QCOMPARE(savedWhenTold, 1);
        QCOMPARE(Json::ReadString(StoredQueriesOnDisk()[0].get_object(), "yearfrom"), QString("20x"));

        // A click that mends the bound ("Y" writes this year) tells nothing.
        dialogs.Reset();
        w->MonthToSearchTextField()->setFocus();
        QTRY_VERIFY(w->MonthToSearchTextField()->hasFocus());
        QTest::keyClicks(w->MonthToSearchTextField(), "13");
        QTest::mouseClick(w->findChild<QPushButton*>("YearToButton"), Qt::LeftButton);
        QCOMPARE(w->MonthToSearchTextField()->text(), QString());
        QTest::qWait(50);
        QCOMPARE(dialogs.messages, QStringList());
    }

    // Each range field, From and To: a refused value is told once, when the
    // field is left, and the box is closed. The keys that follow reach the
    // field with the focus whether or not the window system gives the window
    // its activation back after the box (an X server without a window
    // manager does not, and a sync brings its log in front): while they are
    // typed no message comes and the refused bound shows no figure. The
    // refused field corrected key by key, no message comes either, and the
    // run shows the bound the user meant.
    void aRefusalIsToldOnceAndCorrected_data()
    {
        QTest::addColumn<QString>("field");     // the range field typed into
        QTest::addColumn<QStringList>("given"); // its bound's year, month and day before
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("correction");
        QTest::addColumn<QString>("total"); // with the correction
        const QStringList none{"", "", ""};
        const auto month = [](const QString& t) { return Utils::WholeNumberError(AppLocalization::kMONTH(), t, 1, 12); };
        const auto day = [](const QString& t) { return Utils::WholeNumberError(AppLocalization::kDAY(), t, 1, 31); };
        QTest::newRow("From year") << "YearFrom" << none << "2,027" << Utils::YearReadError("2,027") << "2024"
                                   << "-121.80";
        QTest::newRow("From month") << "MonthFrom" << QStringList{"2023", "", ""} << "13" << month("13") << "12"
                                    << "-171.80";
        QTest::newRow("From day") << "DayFrom" << QStringList{"2023", "5", ""} << "x" << day("x") << "10"
                                  << "-171.80";
        QTest::newRow("To year") << "YearTo" << none << "2,027" << Utils::YearReadError("2,027") << "2023"
                                 << "316.00";
        QTest::newRow("To month") << "MonthTo" << QStringList{"2023", "", ""} << "1e1" << month("1e1") << "5"
                                  << "366.00";
        QTest::newRow("To day") << "DayTo" << QStringList{"2023", "5", ""} << "32" << day("32") << "6" << "244.00";
    }
    void aRefusalIsToldOnceAndCorrected()
    {
        QFETCH(QString, field);
        QFETCH(QStringList, given);
        QFETCH(QString, refused);
        QFETCH(QString, message);
        QFETCH(QString, correction);
        QFETCH(QString, total);
        AnalyticsWindow* w = AnalyticsWindow::Instance();
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        auto& dialogs = ScriptedDialogs::Instance();
        dialogs.Reset();
        const QString side = field.endsWith("From") ? "From" : "To";
        const QStringList parts{"Year", "Month", "Day"};
        for (int i = 0; i < 3; ++i)
            w->findChild<QLineEdit*>(parts[i] + side + "SearchTextField")->setText(given[i]);
        QTRY_VERIFY(!w->RunPending());
        QLineEdit* typed = w->findChild<QLineEdit*>(field + "SearchTextField");
        QVERIFY(typed);

        ClickOn(typed);
        QTRY_VERIFY(typed->hasFocus());
        QTest::keyClicks(typed, refused);
        QTest::keyClick(typed, Qt::Key_Tab);
        QTRY_COMPARE(dialogs.messages, QStringList({message}));
        QTRY_VERIFY(!w->RunPending());

        // Another window active; the keys go where the focus went.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QWidget* next = w->focusWidget();
        QVERIFY(next && next != typed);
        QTest::keyClick(next, Qt::Key_A, Qt::ControlModifier);
        for (const char* key : {"1", "2", "3"}) {
            QTest::keyClicks(next, key);
            QTRY_VERIFY(!w->RunPending());
            Flush();
        }
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(next, Qt::Key_Backspace);
            QTRY_VERIFY(!w->RunPending());
            Flush();
        }
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(w->CategoryTotalLabel()->text().isEmpty());
        QCOMPARE(w->CategoryModel()->rowCount(), 0);

        // The refused field corrected.
        other.hide();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        ClickOn(typed);
        QTRY_VERIFY(typed->hasFocus());
        QTest::keyClick(typed, Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : correction) {
            QTest::keyClicks(typed, QString(c));
            QTRY_VERIFY(!w->RunPending());
            Flush();
        }
        QTest::keyClick(typed, Qt::Key_Tab);
        QTRY_VERIFY(!w->RunPending());
        Flush();
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(typed->text(), correction);
        QCOMPARE(w->CategoryTotalLabel()->text(), Fixture::Num(total));
    }

    // A bound corrected field by field, in any order: going from one of its
    // fields to another tells no fault of another field (a day that does not
    // fit its month while the month is still to be corrected), and the keys
    // typed next reach their field. The bound left with a fault, that fault
    // is told once, and typing elsewhere brings it back no more.
    void aBoundIsCorrectedFieldByFieldInAnyOrder_data()
    {
        QTest::addColumn<bool>("from");
        QTest::addColumn<QString>("order");
        for (const bool from : {true, false})
            for (const char* order : {"year, then month", "month, then year", "year, the bound left, then month"})
                QTest::addRow("%s: %s", from ? "From" : "To", order) << from << order;
    }
    void aBoundIsCorrectedFieldByFieldInAnyOrder()
    {
        QFETCH(bool, from);
        QFETCH(QString, order);
        AnalyticsWindow* w = AnalyticsWindow::Instance();
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        auto& dialogs = ScriptedDialogs::Instance();
        dialogs.Reset();
        QLineEdit* year = from ? w->YearFromSearchTextField() : w->YearToSearchTextField();
        QLineEdit* month = from ? w->MonthFromSearchTextField() : w->MonthToSearchTextField();
        QLineEdit* day = from ? w->DayFromSearchTextField() : w->DayToSearchTextField();
        QLineEdit* elsewhere = from ? w->YearToSearchTextField() : w->YearFromSearchTextField();

        // The bound typed field after field, Tab between them: the year is
        // told when left, once.
        ClickOn(year);
        QTRY_VERIFY(year->hasFocus());
        QTest::keyClicks(year, "2,027");
        QTest::keyClick(year, Qt::Key_Tab);
        QTRY_VERIFY(month->hasFocus());
        QTest::keyClicks(month, "2");
        QTest::keyClick(month, Qt::Key_Tab);
        QTRY_VERIFY(day->hasFocus());
        QTest::keyClicks(day, "30");
        QTest::keyClick(day, Qt::Key_Tab);
        QTRY_VERIFY(!w->RunPending());
        Flush();
        QCOMPARE(dialogs.messages, QStringList({Utils::YearReadError("2,027")}));

        // A field corrected: clicked, all of it selected, typed over.
        const auto correct = [&](QLineEdit* f, const char* text) {
            ClickOn(f);
            QTRY_VERIFY(f->hasFocus());
            QTest::keyClick(f, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(f, text);
            QTRY_VERIFY(!w->RunPending());
            Flush();
        };
        const QString dayFault = AppLocalization::kDayHasToBeAValueCompatibleWithSelectedMonth();
        if (order == "month, then year") {
            correct(month, "3");
            correct(year, "2024");
        } else {
            correct(year, "2024");
            if (order == "year, the bound left, then month") {
                // 30 February 2024, left: told once; typing elsewhere
                // tells it no more.
                ClickOn(elsewhere);
                QTRY_COMPARE(dialogs.messages.size(), 2);
                QCOMPARE(dialogs.messages.last(), dayFault);
                QTRY_VERIFY(elsewhere->hasFocus());
                QTest::keyClicks(elsewhere, "2");
                QTRY_VERIFY(!w->RunPending());
                QTest::keyClick(elsewhere, Qt::Key_Backspace);
                QTRY_VERIFY(!w->RunPending());
                Flush();
                QCOMPARE(dialogs.messages.size(), 2);
                QVERIFY(w->CategoryTotalLabel()->text().isEmpty());
            }
            correct(month, "3");
        }
        QCOMPARE(year->text(), QString("2024"));
        QCOMPARE(month->text(), QString("3"));
        QCOMPARE(day->text(), QString("30"));
        QCOMPARE(dialogs.messages.size(), order == "year, the bound left, then month" ? 2 : 1);

        // Left corrected: nothing told, the bound read as it was meant
        // (30 March 2024).
        ClickOn(elsewhere);
        QTRY_VERIFY(elsewhere->hasFocus());
        QTRY_VERIFY(!w->RunPending());
        Flush();
        QTest::qWait(20);
        QCOMPARE(dialogs.messages.size(), order == "year, the bound left, then month" ? 2 : 1);
        QCOMPARE(w->CategoryTotalLabel()->text(), Fixture::Num(from ? "-487.80" : "682.00"));
    }

    // A year the program cannot read is never taken for an open bound,
    // whatever starts the run: typing in the field empties the lists and
    // totals without a word (the user is not done); a click anywhere else,
    // also on a control that takes no focus (a radio button, a segment), or
    // on a bound's step buttons (">>", "<<", which never read such a year
    // as 0 or 1), tells the fault once and shows no figure. Mended, the run
    // goes on; refused again, it is told again.
    void refusedYearIsNeverAnOpenBound_data()
    {
        QTest::addColumn<QString>("click");
        QTest::addColumn<bool>("from");   // the bound typed into
        QTest::addColumn<QString>("typedYear"); // what is typed
        QTest::newRow("Staged: Yes") << "staged" << true << "2,027";
        QTest::newRow("reference date") << "reference" << true << "2,027";
        QTest::newRow("category segment") << "category" << true << "2,027";
        QTest::newRow("direction segment") << "direction" << true << "2,027";
        QTest::newRow("sub-category segment") << "subcategory" << true << "2,027";
        QTest::newRow("check box") << "checkbox" << true << "2,027";
        for (const char* step : {">>", "<<"})
            for (const bool from : {true, false})
                for (const char* year : {"2,027", "abc", "2027.5"})
                    QTest::addRow("%s %s, %s", from ? "From" : "To", step, year) << step << from << year;
    }
    void refusedYearIsNeverAnOpenBound()
    {
        QFETCH(QString, click);
        QFETCH(bool, from);
        QFETCH(QString, typedYear);
        AnalyticsWindow* w = AnalyticsWindow::Instance();
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w));
        auto& dialogs = ScriptedDialogs::Instance();
        dialogs.Reset();
        w->Run();
        QCOMPARE(w->CategoryTotalLabel()->text(), Fixture::Num("194.20")); // every year
        QLineEdit* year = from ? w->YearFromSearchTextField() : w->YearToSearchTextField();
        const QString message = Utils::YearReadError(typedYear);
        const auto clickAway = [&](int pass) {
            QWidget* target = nullptr;
            if (click == "staged")
                target = w->StagedRadioGroup()->Button(pass == 0 ? 1 : 2);
            else if (click == "reference")
                target = w->ReferenceDateRadioGroup()->Button(pass == 0 ? 1 : 0);
            else if (click == "category")
                target = w->CategorizeBySegmentedButton()->Segment(pass == 0 ? 1 : 2);
            else if (click == "direction")
                target = w->DirectionSegmentedButton()->Segment(pass == 0 ? 0 : 1);
            else if (click == "subcategory")
                target = w->SubCategorizeBySegmentedButton()->Segment(pass == 0 ? 1 : 3);
            else if (click == ">>")
                target = from ? w->DateNextFromButton() : w->DateNextToButton();
            else if (click == "<<")
                target = from ? w->DatePrevFromButton() : w->DatePrevToButton();
            else
                target = w->OrderCheckBox();
            QTest::mouseClick(target, Qt::LeftButton);
        };
        // Told again when refused again: once is enough for the step buttons.
        const int passes = click == ">>" || click == "<<" ? 1 : 2;
        for (int pass = 0; pass < passes; ++pass) {
            year->setFocus();
            QTRY_VERIFY(year->hasFocus());
            year->clear();
            QTest::keyClicks(year, typedYear);
            QTRY_VERIFY(!w->RunPending());
            QVERIFY(w->CategoryTotalLabel()->text().isEmpty());
            QCOMPARE(w->CategoryModel()->rowCount(), 0);
            QCOMPARE(dialogs.messages.size(), pass);

            clickAway(pass);
            QTRY_COMPARE(dialogs.messages.size(), pass + 1);
            QCOMPARE(dialogs.messages.last(), message);
            QTRY_VERIFY(!w->RunPending());
            QTest::qWait(50);
            QCOMPARE(dialogs.messages.size(), pass + 1); // once
            QVERIFY(w->CategoryTotalLabel()->text().isEmpty());
            QVERIFY(w->SubCategoryTotalLabel()->text().isEmpty());
            QCOMPARE(w->CategoryModel()->rowCount(), 0);
            QVERIFY(w->RunRows().empty());
            QCOMPARE(year->text(), typedYear);

            // Mended, the run shows the bound the user meant.
            year->setText("2023");
            QTRY_VERIFY(!w->RunPending());
            QVERIFY(!w->CategoryTotalLabel()->text().isEmpty());
            QVERIFY(w->CategoryModel()->rowCount() > 0);
            for (const Json::value& row : w->RunRows()) {
                const int64_t y = Json::ReadInt(row.get_object(), "year", 0);
                QVERIFY(from ? y >= 2023 : y <= 2023);
            }
        }
    }

    // A run that stops on a row logs it as every line is logged: marked
    // and timed.
    void aFailedRunIsLoggedWithItsTime()
    {
        Utils::SetLogOn(true);
        const auto off = qScopeGuard([] { Utils::SetLogOn(false); });
        Json::EraseStable(*DataLayer::RowFind("actual", "a2"), "total");
        AnalyticsWindow* w = AnalyticsWindow::Instance();
        const QString before = Utils::LogTimeText();
        w->Run();
        const QString after = Utils::LogTimeText();
        QVERIFY(!w->LastRunError().isEmpty());
        const QStringList lines =
            QString::fromUtf8(Fixture::ReadFile(Utils::LogFilePath())).split('\n', Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        const QString tail = " : Analytics: " + w->LastRunError();
        QVERIFY2(lines.last() == "???? " + before + tail || lines.last() == "???? " + after + tail,
                 qPrintable(lines.last()));
    }

    void initialState()
    {
        AnalyticsWindow* w = AnalyticsWindow::Instance();
        QCOMPARE(AnalyticsWindow::Instance(), w); // one window
        QCOMPARE(w->windowTitle(), QString("Analytics"));
        QCOMPARE(w->minimumSize(), QSize(1024, 522));
        QCOMPARE(w->maximumSize(), QSize(1024, 32000));
        QCOMPARE(w->CategoryModel()->rowCount(), 0);
        QCOMPARE(w->SubCategoryModel()->rowCount(), 0);
        // Zero as every amount of the locale reads, before any run.
        QCOMPARE(w->CategoryTotalLabel()->text(), NumberText::FormatAmount(0));
        QCOMPARE(w->SubCategoryTotalLabel()->text(), NumberText::FormatAmount(0));
        for (QCheckBox* c : {w->ActualCheckBox(), w->OrderCheckBox(), w->ProspectCheckBox(), w->BudgetCheckBox(),
                             w->WithVATCheckBox()})
            QVERIFY(c->isChecked());
        QCOMPARE(w->DirectionSegmentedButton()->SelectedSegmentIndex(), 2);
        QCOMPARE(w->DirectionSegmentedButton()->SegmentCaption(0), QString("In"));
        QCOMPARE(w->StagedRadioGroup()->SelectedIndex(), 0);
        QCOMPARE(w->ReferenceDateRadioGroup()->SelectedIndex(), 0);
        QCOMPARE(w->CategorizeBySegmentedButton()->SelectedSegmentIndex(), 0);
        QCOMPARE(w->SubCategorizeBySegmentedButton()->SelectedSegmentIndex(), 2);
        QCOMPARE(w->SubCategorizeBySegmentedButton()->SegmentCaption(7), QString("Day"));
        QVERIFY(w->YearFromSearchTextField()->text().isEmpty());
        QCOMPARE(w->Label1()->text(), QString("Categorize by"));
        QCOMPARE(w->GroupBox4()->title(), QString("Reference date"));
        QCOMPARE(w->CategoryModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Category"));
        QCOMPARE(w->SubCategoryModel()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Amount"));
        // Building gave every control its value but scheduled no run, and
        // an empty saved-query list was put in the settings.
        QVERIFY(!w->RunPending());
        QCOMPARE(w->SmartQueryModel()->rowCount(), 0);
        QVERIFY(SettingsManagement::Settings().contains("smartqueries"));
    }

    void filterChangesGiveOneDeferredRun()
    {
        AnalyticsWindow* w = AnalyticsWindow::Instance();
        w->BudgetCheckBox()->setChecked(false);
        w->BudgetCheckBox()->setChecked(true);
        w->YearFromSearchTextField()->setText("2");
        w->YearFromSearchTextField()->setText("2023");
        QVERIFY(w->RunPending());
        QCOMPARE(w->CategoryModel()->rowCount(), 0); // nothing yet
        QTRY_VERIFY(!w->RunPending());
        // The run saw the box checked again and the whole year text.
        QCOMPARE(Lines(w->CategoryListBox()),
                 Fixture::Num(QStringList({"Prospects=366.00", "Orders=244.00", "Actual=84.20", "Budget=-500.00"})));
    }

    void categoriesAndTotals()
    {
        AnalyticsWindow* w = AnalyticsWindow::Instance();
        w->Run();
        QCOMPARE(Lines(w->CategoryListBox()),
                 Fixture::Num(QStringList({"Prospects=366.00", "Orders=244.00", "Actual=84.20", "Budget=-500.00"})));
        QCOMPARE(w->CategoryTotalLabel()->text(), Fixture::Num("194.20"));
        QCOMPARE(w->SubCategoryTotalLabel()->text(), Fixture::Num("0.00"));

        // One category: its rows by reference; the run's total stays.
        Select(w->CategoryListBox(), {"Actual"});
        QCOMPARE(Lines(w->SubCategoryListBox()), Fixture::Num(QStringList({"ACME=134.20", "ZERO=0.00", "LANDLORD=-50.00"})));
        QCOMPARE(w->SubCategoryTotalLabel()->text(), Fixture::Num("84.20"));
        QCOMPARE(w->CategoryTotalLabel()->text(), Fixture::Num("194.20"));

        // Two categories: both labels show their sum.
        Select(w->CategoryListBox(), {"Actual", "Orders"});
        QCOMPARE(w->CategoryTotalLabel()->text(), Fixture::Num("328.20"));
        QCOMPARE(w->SubCategoryTotalLabel()->text(), Fixture::Num("328.20"));
        QCOMPARE(Lines(w->SubCategoryListBox()),
                 Fixture::Num(QStringList({"BETA=244.00", "ACME=134.20", "ZERO=0.00", "LANDLORD=-50.00"})));

        // Selecting sub-categories: one leaves the label, two show their sum.
        Select(w->SubCategoryListBox(), {"ACME"});
        QCOMPARE(w->SubCategoryTotalLabel()->text(), Fixture::Num("328.20"));
        Select(w->SubCategoryListBox(), {"ACME", "LANDLORD"});
        QCOMPARE(w->SubCategoryTotalLabel()->text(), Fixture::Num("84.20"));

        // Back to one category: the category label keeps the two-category sum.
        Select(w->CategoryListBox(), {"Actual"});
        QCOMPARE(w->CategoryTotalLabel()->text(), Fixture::Num("328.20"));
        QCOMPARE(w->SubCategoryTotalLabel()->text(), Fixture::Num("84.20"));

        // A sub-category press regroups the selected categories at once.
        w->SubCategorizeBySegmentedButton()->Press(1);
        QCOMPARE(Lines(w->SubCategoryListBox()), Fixture::Num(QStringList({"Sales=134.20", "=0.00", "RENT=-50.00"})));

        // No category selected: empty sub-list, formatted zero, category label kept.
        w->CategoryListBox()->selectionModel()->clearSelection();
        QCOMPARE(w->SubCategoryModel()->rowCount(), 0);
        QCOMPARE(w->SubCategoryTotalLabel()->text(), Fixture::Num("0.00"));
        QCOMPARE(w->CategoryTotalLabel()->text(), Fixture::Num("328.20"));
    }

    void categoriesByEachCriterion_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<bool>("vat");
        QTest::addColumn<int>("ref");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("account, as stored")
            << 1 << true << 0
            << Fixture::Num(QStringList({"NEWACC=366.00", "SALES=244.00", "Sales=134.20", "=0.00", "RENT=-550.00"}));
        QTest::newRow("direction: unknown accounts share the empty name")
            << 3 << true << 0 << Fixture::Num(QStringList({"Income=378.20", "=366.00", "Outcome=-550.00"}));
        QTest::newRow("type without VAT") << 4 << false << 0 << Fixture::Num(QStringList({"Variable=310.00", "=300.00", "Fixed=-550.00"}));
        QTest::newRow("year") << 5 << true << 0
                              << Fixture::Num(QStringList({"2024=378.20", "2023=316.00", "2022=0.00", "2025=-500.00"}));
        QTest::newRow("month") << 6 << true << 0
                               << Fixture::Num(QStringList({"2024-02=366.00", "2023-02=244.00", "2023-05=122.00", "2024-04=12.20",
                                               "2022-01=0.00", "2023-12=-50.00", "2025-01=-500.00"}));
        QTest::newRow("day by time stamp") << 7 << true << 1
                                           << Fixture::Num(QStringList({"2023-05-07=122.00", "2020-01-01=72.20"}));
    }

    void categoriesByEachCriterion()
    {
        QFETCH(int, category);
        QFETCH(bool, vat);
        QFETCH(int, ref);
        QFETCH(QStringList, lines);
        AnalyticsWindow* w = AnalyticsWindow::Instance();
        w->CategorizeBySegmentedButton()->SetSelectedSegmentIndex(category);
        w->WithVATCheckBox()->setChecked(vat);
        w->ReferenceDateRadioGroup()->SetSelectedIndex(ref);
        w->Run();
        QCOMPARE(Lines(w->CategoryListBox()), lines);
    }

    // A run stopped by a row it cannot read leaves no results of other
    // filters on screen: both lists and totals are emptied and the user is
    // told, once for each failure in a row of failed runs.
    void aFailedRunEmptiesTheListsAndSaysSo()
    {
        auto& dialogs = ScriptedDialogs::Instance();
        AnalyticsWindow* w = AnalyticsWindow::Instance();
        w->Run();
        QVERIFY(!Lines(w->CategoryListBox()).isEmpty());
        Select(w->CategoryListBox(), {Lines(w->CategoryListBox()).first().section('=', 0, 0)});
        QVERIFY(!Lines(w->SubCategoryListBox()).isEmpty());
        Json::object* a2 = DataLayer::RowFind("actual", "a2");
        QVERIFY(a2);
        Json::EraseStable(*a2, "total");
        dialogs.Reset();
        w->Run();
        const QString message = "The analysis stopped: row #1 (LANDLORD) of Actual has no readable \"total\". "
                                "The lists stay empty until a run succeeds.";
        QCOMPARE(dialogs.messages, QStringList({message}));
        QCOMPARE(w->LastRunError(), message);
        QVERIFY(Lines(w->CategoryListBox()).isEmpty());
        QVERIFY(Lines(w->SubCategoryListBox()).isEmpty());
        QVERIFY(w->CategoryTotalLabel()->text().isEmpty());
        QVERIFY(w->SubCategoryTotalLabel()->text().isEmpty());
        QVERIFY(w->RunRows().empty());
        // every filter change runs again: the same failure is not told again
        w->DirectionSegmentedButton()->SetSelectedSegmentIndex(0);
        w->Run();
        QCOMPARE(dialogs.messages.size(), 1);
        // Without VAT and with every direction the row is not read for total.
        w->DirectionSegmentedButton()->SetSelectedSegmentIndex(2);
        w->WithVATCheckBox()->setChecked(false);
        w->Run();
        QVERIFY(w->LastRunError().isEmpty());
        QCOMPARE(w->CategoryTotalLabel()->text(), Fixture::Num("60.00"));
        QVERIFY(!Lines(w->CategoryListBox()).isEmpty());
        // after a run that worked, a failure is told again
        w->WithVATCheckBox()->setChecked(true);
        w->Run();
        QCOMPARE(dialogs.messages, QStringList({message, message}));
        QVERIFY(Lines(w->CategoryListBox()).isEmpty());
    }

    void rangeButtons()
    {
        AnalyticsWindow* w = AnalyticsWindow::Instance();
        const QDate today = QDate::currentDate();
        w->DayToButton_Pressed();
        QCOMPARE(w->DayToSearchTextField()->text(), QString::number(today.day()));
        QCOMPARE(w->MonthToSearchTextField()->text(), QString::number(today.month()));
        QCOMPARE(w->YearToSearchTextField()->text(), QString::number(today.year()));
        w->MonthToButton_Pressed();
        QVERIFY(w->DayToSearchTextField()->text().isEmpty());
        QCOMPARE(w->MonthToSearchTextField()->text(), QString::number(today.month()));
        w->YearToButton_Pressed();
        QVERIFY(w->MonthToSearchTextField()->text().isEmpty());
        QCOMPARE(w->YearToSearchTextField()->text(), QString::number(today.year()));
        // The From fields were never touched; a press schedules a run.
        QVERIFY(w->YearFromSearchTextField()->text().isEmpty());
        QVERIFY(w->RunPending());

        w->YearFromSearchTextField()->setText("2024");
        w->MonthFromSearchTextField()->setText("2");
        w->DayFromSearchTextField()->setText("28");
        w->DateNextFromButton()->click();
        w->DateNextFromButton()->click();
        QCOMPARE(w->DayFromSearchTextField()->text(), QString("1"));
        QCOMPARE(w->MonthFromSearchTextField()->text(), QString("3"));
        w->DatePrevFromButton()->click();
        QCOMPARE(w->DayFromSearchTextField()->text(), QString("29"));
        QCOMPARE(w->YearToSearchTextField()->text(), QString::number(today.year()));
    }

    void savedQueries()
    {
        AnalyticsWindow* w = AnalyticsWindow::Instance();
        w->SmartQueryAddButton()->click();
        QCOMPARE(w->SmartQueryModel()->rowCount(), 1);
        QCOMPARE(w->SmartQueryModel()->index(0, 0).data().toString(), QString("SmartQuery 0"));

        // A second query with other settings.
        w->OrderCheckBox()->setChecked(false);
        w->DirectionSegmentedButton()->Press(0);
        w->YearFromSearchTextField()->setText("abc");
        w->StagedRadioGroup()->SetSelectedIndex(2);
        w->CategorizeBySegmentedButton()->Press(5);
        w->SubCategorizeBySegmentedButton()->SetSelectedSegmentIndex(7);
        w->ReferenceDateRadioGroup()->SetSelectedIndex(1);
        w->WithVATCheckBox()->setChecked(false);
        w->SmartQueryAdd();
        QVERIFY(w->SmartQuerySelectedRow() < 0);

        Json::array disk = StoredQueriesOnDisk();
        QCOMPARE(QueryNames(disk), QStringList({"SmartQuery 0", "SmartQuery 1"}));
        const Json::object& q1 = disk[1].get_object();
        QStringList keys;
        for (const auto& kv : q1)
            keys << Json::ToQString(kv.key());
        QCOMPARE(keys, QStringList({"name", "_id", "actual", "order", "prospect", "budget", "withvat", "direction",
                                    "yearfrom", "monthfrom", "dayfrom", "yearto", "monthto", "dayto",
                                    "referencedate", "staged", "category", "subcategory"}));
        QCOMPARE(Json::ReadBool(q1, "order", true), false);
        QCOMPARE(Json::ReadInt(q1, "direction", -1), int64_t(0));
        QCOMPARE(Json::ReadString(q1, "yearfrom"), QString("abc"));
        QCOMPARE(Json::ReadInt(q1, "staged", -1), int64_t(2));
        QCOMPARE(Json::ReadInt(q1, "category", -1), int64_t(5));
        QCOMPARE(Json::ReadInt(q1, "subcategory", -1), int64_t(7));
        QCOMPARE(Json::ReadInt(q1, "referencedate", -1), int64_t(1));
        QVERIFY(Json::ReadString(disk[0].get_object(), "_id") != Json::ReadString(q1, "_id"));

        // Running query 0 restores every control and runs at once.
        SelectQuery(w, 0);
        QVERIFY(w->OrderCheckBox()->isChecked());
        QVERIFY(w->WithVATCheckBox()->isChecked());
        QCOMPARE(w->DirectionSegmentedButton()->SelectedSegmentIndex(), 2);
        QVERIFY(w->YearFromSearchTextField()->text().isEmpty());
        QCOMPARE(w->StagedRadioGroup()->SelectedIndex(), 0);
        QCOMPARE(w->ReferenceDateRadioGroup()->SelectedIndex(), 0);
        QCOMPARE(w->CategorizeBySegmentedButton()->SelectedSegmentIndex(), 0);
        QCOMPARE(w->SubCategorizeBySegmentedButton()->SelectedSegmentIndex(), 2);
        QCOMPARE(w->CategoryTotalLabel()->text(), Fixture::Num("194.20"));

        // Query 1 back, with its odd year text.
        SelectQuery(w, 1);
        QCOMPARE(w->YearFromSearchTextField()->text(), QString("abc"));
        QVERIFY(!w->OrderCheckBox()->isChecked());
        QCOMPARE(w->SubCategorizeBySegmentedButton()->SelectedSegmentIndex(), 7);

        // Deselecting changes nothing.
        w->OrderCheckBox()->setChecked(true);
        SelectQuery(w, -1);
        QVERIFY(w->OrderCheckBox()->isChecked());

        // Update: the selected query takes the controls, name and id stay.
        SelectQuery(w, 1);
        const QString id1 = Json::ReadString(StoredQueriesOnDisk()[1].get_object(), "_id");
        w->BudgetCheckBox()->setChecked(false);
        w->SmartQueryUpdateButton()->click();
        QCOMPARE(w->SmartQuerySelectedRow(), 1);
        disk = StoredQueriesOnDisk();
        QCOMPARE(Json::ReadBool(disk[1].get_object(), "budget", true), false);
        QCOMPARE(Json::ReadString(disk[1].get_object(), "_id"), id1);
        QCOMPARE(Json::ReadBool(disk[0].get_object(), "budget", false), true);

        // Rename in place, to the empty text too.
        QVERIFY(w->SmartQueryModel()->setData(w->SmartQueryModel()->index(1, 0), "Yearly", Qt::EditRole));
        QCOMPARE(QueryNames(StoredQueriesOnDisk()), QStringList({"SmartQuery 0", "Yearly"}));
        QCOMPARE(w->SmartQuerySelectedRow(), 1);
        w->SmartQueryListBox_CellAction(0, 0, QString());
        QCOMPARE(QueryNames(StoredQueriesOnDisk()), QStringList({"", "Yearly"}));

        // Remove the first; the next "+" is named after the count.
        SelectQuery(w, 0);
        w->SmartQueryRemoveButton()->click();
        QVERIFY(w->SmartQuerySelectedRow() < 0);
        w->SmartQueryAdd();
        QCOMPARE(QueryNames(StoredQueriesOnDisk()), QStringList({"Yearly", "SmartQuery 1"}));

        // "-" and "U" with no selection change nothing but still write.
        QFile::remove(SettingsManagement::SettingsFolderItem());
        w->SmartQueryRemove();
        QVERIFY(QFile::exists(SettingsManagement::SettingsFolderItem()));
        QFile::remove(SettingsManagement::SettingsFolderItem());
        w->SmartQueryUpdate();
        QCOMPARE(QueryNames(StoredQueriesOnDisk()), QStringList({"Yearly", "SmartQuery 1"}));

        // A new window lists the same queries, none selected, nothing run.
        w->close();
        Flush();
        QVERIFY(!AnalyticsWindow::Existing());
        AnalyticsWindow* again = AnalyticsWindow::Instance();
        QVERIFY(again->OrderCheckBox()->isChecked());
        QCOMPARE(again->SmartQueryModel()->rowCount(), 2);
        QCOMPARE(again->SmartQueryModel()->index(0, 0).data().toString(), QString("Yearly"));
        QCOMPARE(again->CategoryModel()->rowCount(), 0);
    }

    void handEditedQueries()
    {
        // Two queries sharing an id, one without a key the run reads.
        Json::array queries;
        queries.emplace_back(Fixture::Object("{\"name\": \"A\", \"_id\": \"same\", \"actual\": false}"));
        queries.emplace_back(Fixture::Object("{\"name\": 7, \"_id\": \"other\"}"));
        queries.emplace_back(Fixture::Object("{\"name\": \"B\", \"_id\": \"same\"}"));
        SettingsManagement::SettingPut("smartqueries", queries);
        AnalyticsWindow* w = AnalyticsWindow::Instance();
        QCOMPARE(w->SmartQueryModel()->index(1, 0).data().toString(), QString("7"));
        // The run stops at the first missing key: what was set stays, no run.
        SelectQuery(w, 0);
        QVERIFY(!w->ActualCheckBox()->isChecked());
        QCOMPARE(w->CategoryModel()->rowCount(), 0);
        // Removing one removes every query with its id.
        SelectQuery(w, 2);
        w->SmartQueryRemove();
        const Json::array left = StoredQueriesOnDisk();
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(Json::ReadString(left[0].get_object(), "_id"), QString("other"));
    }

    void reachedFromTheToolbar()
    {
        OperationsWindow* main = OperationsWindow::Instance();
        main->MainToolBar1_Pressed(main->MainToolBar1()->AnalyticsButton);
        AnalyticsWindow* w = AnalyticsWindow::Existing();
        QVERIFY(w);
        QVERIFY(w->isVisible());
        main->MainToolBar1_Pressed(main->MainToolBar1()->AnalyticsButton);
        QCOMPARE(AnalyticsWindow::Existing(), w);
        // No toolbar item bears the configuration's name; the name alone opens it.
        QAction config(QStringLiteral("Config"));
        config.setObjectName(QStringLiteral("ConfigButton"));
        main->MainToolBar1_Pressed(&config);
        QVERIFY(ConfigWindow::Existing());
        QVERIFY(ConfigWindow::Existing()->isVisible());
        ConfigWindow::Existing()->close();
        DataLayer::SetPersistenceDirty(false);
        main->close();
        Flush();
    }

    void pendingRunEndsWithTheWindow()
    {
        AnalyticsWindow* w = AnalyticsWindow::Instance();
        w->ActualCheckBox()->setChecked(false);
        QVERIFY(w->RunPending());
        w->close();
        Flush();
        QVERIFY(!AnalyticsWindow::Existing());
        QTest::qWait(1000); // well past the run's delay: a leftover run would touch a destroyed window
    }
};

QM_TEST_MAIN(TestAnalyticsWindow)
#include "test_analytics_window.moc"
