// What a cell of the grid or the note of the row detail changes is all that
// a computer which has not synced since puts on top of the service's
// version: a total an earlier version stored (rounded otherwise than now)
// stays as it is until its amount or VAT changes, so an edit of another
// field never takes the amount unit with it, and the amount another
// computer typed stands.
#include "TestMain.h"

#include "DocFixture.h"
#include "FakeSyncService.h"
#include "SyncDevices.h"
#include "SyncFixture.h"
#include "UiFixture.h"
#include "data/DataLayer.h"
#include "data/RowMerge.h"
#include "data/RowVersion.h"
#include "data/Utils.h"
#include "grid/MainDataViewContainer.h"
#include "grid/MainDataViewModel.h"
#include "mainwindow/OperationsWindow.h"
#include "mainwindow/RowDetailContainer.h"

#include <QFocusEvent>
#include <QPlainTextEdit>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using Fixture::Device;
using Fixture::MakeDevice;
using Fixture::StoreRow;
using Fixture::SyncOn;
using Fixture::Warnings;
using Env = Fixture::DevicesEnv;

// A row whose total an earlier version stored, and what A edits in it: a
// cell of the grid (its column and the value given it) or, for the last
// one, its note in the row detail.
struct Case {
    const char* id;
    double amount, vat;
    int column; // -1: the note
    const char* typed;
};
constexpr int kPayed = 4, kAccount = 5, kReference = 6, kYear = 1, kTransactionId = 7, kAmount = 9;
const Case kCases[] = {{"r0", 13.75, 22, kPayed, nullptr},        {"r1", 1.75, 22, kReference, "typed here"},
                       {"r2", 4.30, 5, kAccount, "TYPED"},       {"r3", 1.15, 10, kYear, "2027"},
                       {"r4", 17.15, 10, kTransactionId, "TR-4"}, {"r5", 10.00, 22, -1, "noted here"}};
// The field each column edits.
const char* FieldOf(int column)
{
    switch (column) {
    case kPayed: return "stage";
    case kAccount: return "account";
    case kReference: return "reference";
    case kYear: return "year";
    case kTransactionId: return "transactionid";
    default: return "note";
    }
}

// The amount B types into row i.
double TypedAmount(std::size_t i) { return 101.5 + double(i); }

// As an earlier version rounded it: the amount with its VAT, times 100,
// rounded, divided by 100 (1.75 at 22 % gives 2.13, where the exact product
// 2.135 now gives 2.14; 13.75 gives 16.77 where 16.775 gives 16.78).
double EarlierTotal(double amount, double vat) { return std::round(amount * (1 + vat / 100) * 100) / 100; }

Json::object Document()
{
    Json::object rows;
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        Json::object r;
        r["number"] = int64_t(i + 1);
        r["year"] = 2090;
        r["month"] = 1;
        r["day"] = int64_t(i + 1);
        r["stage"] = false;
        r["account"] = "ACC";
        r["reference"] = "ref";
        r["transactionid"] = "";
        r["date"] = 4102444800.0;
        r["amount"] = c.amount;
        r["vat"] = c.vat;
        r["total"] = EarlierTotal(c.amount, c.vat);
        r["note"] = "";
        r["_lastSync"] = -1;
        r["lastedit"] = Utils::Now();
        rows[c.id] = std::move(r);
    }
    Json::object doc = Fixture::Object(Fixture::kEmptyRealmDocument);
    doc["actual"] = std::move(rows);
    return doc;
}

void Focus(QWidget* w, QEvent::Type type)
{
    QFocusEvent e(type, Qt::MouseFocusReason);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestSyncCellEdits : public QObject {
    Q_OBJECT

    // The edits of d's user, made in the main window on d's document.
    static void InWindow(Device& d, const std::function<void(OperationsWindow*)>& edit)
    {
        Fixture::InstallDocument(d.doc);
        OperationsWindow* w = OperationsWindow::Instance();
        w->TopicSelectByName("actual");
        edit(w);
        d.doc = DataLayer::Persistence();
        Fixture::CloseAll();
    }

    static void TypeAmounts(OperationsWindow* w)
    {
        MainDataViewContainer* grid = w->MainDataView();
        for (std::size_t i = 0; i < std::size(kCases); ++i) {
            const int line = grid->Model()->IndexOfId(kCases[i].id);
            QVERIFY(line >= 0);
            QVERIFY(grid->RowUpdate(line, kAmount, Fixture::Num(QString::number(TypedAmount(i), 'f', 2))));
        }
    }

    static void EditOtherFields(OperationsWindow* w)
    {
        MainDataViewContainer* grid = w->MainDataView();
        for (const Case& c : kCases) {
            const int line = grid->Model()->IndexOfId(c.id);
            QVERIFY(line >= 0);
            if (c.column == kPayed) {
                QVERIFY(grid->RowUpdate(line, c.column, QVariant(true)));
            } else if (c.column >= 0) {
                QVERIFY(grid->RowUpdate(line, c.column, QString::fromLatin1(c.typed)));
            } else {
                grid->SelectListRow(line);
                QPlainTextEdit* note = w->RowDetail()->NoteTextArea();
                Focus(note, QEvent::FocusIn);
                note->insertPlainText(QString::fromLatin1(c.typed));
                Focus(note, QEvent::FocusOut);
            }
        }
    }

private Q_SLOTS:
    void init() { Fixture::CloseAll(); }
    void cleanup()
    {
        Fixture::CloseAll();
        Fixture::WaitForSyncIdle();
    }

    // A and B hold rows whose totals an earlier version stored. B types new
    // amounts; A, not synced since, edits another field of each in the
    // grid (the note of the last one in the row detail). Whichever syncs
    // first, the service and both files end with B's amounts (their totals
    // computed with them) and A's edits, and no "???? " line is written:
    // nothing was lost. A notes only the field it edited.
    void anEditOfAnotherFieldKeepsTheAmountTypedElsewhere_data()
    {
        QTest::addColumn<bool>("amountsFirst");
        QTest::newRow("the amounts synced first") << true;
        QTest::newRow("the other fields synced first") << false;
    }
    void anEditOfAnotherFieldKeepsTheAmountTypedElsewhere()
    {
        QFETCH(bool, amountsFirst);
        FakeSyncService server;
        QVERIFY(server.Start());
        Fixture::ResetCoreAndSettings();
        Env env(server);
        OperationsWindow::InstallHooks();
        Device a = MakeDevice("deviceA", Fixture::kEmptyRealmDocument);
        Device b = MakeDevice("deviceB", Fixture::kEmptyRealmDocument);
        a.doc = Document();
        SyncOn(env, a);
        SyncOn(env, b);
        QVERIFY(RowVersion::SameContent(Fixture::Held(b, "r0"), Fixture::Held(a, "r0")));

        InWindow(b, TypeAmounts);
        InWindow(a, EditOtherFields);
        for (const Case& c : kCases) {
            const Json::object held = Fixture::Held(a, c.id);
            RowVersion::Fields unit = RowVersion::UnitOf(FieldOf(c.column));
            std::sort(unit.begin(), unit.end());
            QCOMPARE(RowVersion::ChangedFields(held), unit);
            QCOMPARE(Json::ReadDouble(held, "total", 0), EarlierTotal(c.amount, c.vat));
        }
        Device* order[] = {&b, &a, &b, &a};
        if (!amountsFirst)
            std::swap(order[0], order[1]);
        for (Device* d : order) {
            SyncOn(env, *d);
            QVERIFY2(Warnings(d->log).isEmpty(), qPrintable(d->log.join('\n')));
        }

        for (std::size_t i = 0; i < std::size(kCases); ++i) {
            const Case& c = kCases[i];
            const Json::object* stored = StoreRow(server, "actual", c.id);
            QVERIFY(stored);
            QCOMPARE(Json::ReadDouble(*stored, "amount", 0), TypedAmount(i));
            Json::object computed = *stored;
            DataLayer::RowCalculate(computed);
            QCOMPARE(Json::ReadDouble(*stored, "total", 0), Json::ReadDouble(computed, "total", -1));
            const Json::value* edited = Json::Find(*stored, FieldOf(c.column));
            QVERIFY(edited);
            if (c.column == kPayed)
                QCOMPARE(edited->as_bool(), true);
            else if (c.column == kYear)
                QCOMPARE(Json::ToDouble(*edited).value_or(0), 2027.0);
            else
                QCOMPARE(Json::ToQString(edited->as_string()), QString::fromLatin1(c.typed));
            for (Device* d : {&a, &b})
                QVERIFY2(RowVersion::SameContent(Fixture::Held(*d, c.id), *stored), c.id);
        }
    }
};

QM_TEST_MAIN(TestSyncCellEdits)
#include "test_sync_cell_edits.moc"
