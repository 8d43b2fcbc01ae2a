// Account and reference catalogs.
#include "TestMain.h"

#include "DocFixture.h"
#include "data/Catalogs.h"
#include "data/DataLayer.h"

using namespace Quillmont;

class TestCatalogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        Fixture::ResetCore();
        // The rows hold an account with a trailing blank, a row without an account and a numeric
        // account. The catalog holds ODD, with a type and direction outside the named values; OLD,
        // with no direction; and GONE, which no row uses.
        DataLayer::PersistenceReplace(Fixture::Object(
            R"({"actual":{"a":{"account":"Rent","amount":-5,"reference":"inv-1"},)"
            R"("b":{"account":"Old ","amount":1,"reference":" "},"c":{"amount":2}},)"
            R"("budget":{"d":{"account":7,"reference":null}},)"
            R"("_accounts":{"CASH FLOW ADJUST":{"type":1,"direction":2},"FIX":{"type":0,"direction":1},)"
            R"("ODD":{"type":5,"direction":9},"OLD":{"type":1},"GONE":{"type":1}}})"));
    }

    void addingAccounts()
    {
        // Names are trimmed and upper-cased, so "  rent " is stored as RENT. This call stores type
        // 1 and no direction key.
        AccountAddToCatalog("  rent ", 0);
        const Json::object* e = Json::FindObject(Accounts(), "RENT");
        QVERIFY(e);
        QCOMPARE(Json::ReadInt(*e, "type", -1), int64_t(1));
        QVERIFY(!Json::Find(*e, "direction"));
        QVERIFY(DataLayer::PersistenceDirty());
        DataLayer::SetPersistenceDirty(false);
        // An existing key in any case, a blank name or an empty name changes nothing, so the
        // document stays clean.
        AccountAddToCatalog("Rent", 3);
        AccountAddToCatalog("   ", 3);
        AccountAddToCatalog("", 3);
        AccountAddToCatalog("fix", 3); // keeps the values set in the configuration
        QVERIFY(!DataLayer::PersistenceDirty());
        QCOMPARE(Json::ReadInt(*Json::FindObject(Accounts(), "FIX"), "type", -1), int64_t(0));
        QCOMPARE(Json::ReadInt(*Json::FindObject(Accounts(), "FIX"), "direction", -1), int64_t(1));
    }

    void loadingFromRowsMarksTheDocumentDirty()
    {
        // Adding an account taken from the rows marks the document dirty.
        AccountsCatalogLoad(); // rows with a missing or non-text account are skipped
        QVERIFY(Json::FindObject(Accounts(), "RENT"));
        QVERIFY(DataLayer::PersistenceDirty());
        ReferencesCatalogLoad();
        QCOMPARE(ReferenceSearch("inv"), QStringList({"INV-1"}));
        // A blank reference is kept as it is, not trimmed away.
        QCOMPARE(ReferenceSearch(" "), QStringList({" "}));
    }

    void namesAndQueries()
    {
        // Type 0 names Fixed and 1 names Variable. An unknown type or an account missing from the
        // catalog gives empty text, while a missing or unknown direction names None.
        QCOMPARE(AccountTypeAsName("fix"), QString("Fixed"));
        QCOMPARE(AccountTypeAsName("old"), QString("Variable"));
        QCOMPARE(AccountTypeAsName("odd"), QString());
        QCOMPARE(AccountTypeAsName("nowhere"), QString());
        QCOMPARE(AccountDirectionAsName("fix"), QString("Outcome"));
        QCOMPARE(AccountDirectionAsName("old"), QString("None"));
        QCOMPARE(AccountDirectionAsName("odd"), QString("None"));
        QCOMPARE(AccountDirectionAsName("nowhere"), QString());
        // Lookups ignore case. An empty account passes any type check, and an account missing from
        // the catalog passes none.
        QVERIFY(AccountIsType("", 2));
        QVERIFY(!AccountIsType("nowhere", 1));
        QVERIFY(AccountIsType("Fix", 0));
        QVERIFY(!AccountIsType("odd", 1));
        QVERIFY(!AccountDirectionMatches(0, 0));
        QVERIFY(AccountDirectionMatches(0, 1));
        QVERIFY(AccountDirectionMatches(-5, 2));
        QVERIFY(!AccountDirectionMatches(3, 7));
        QVERIFY(AccountDirectionMatches(3, 0));
    }

    void searchTakesTheFirstFivePrefixMatchesInCatalogOrder()
    {
        // XCA contains CA but does not start with it. Eight keys start with CA; only the first
        // five in catalog order are returned, so CAP, CAN and CAZ are cut.
        for (const char* n : {"CASH", "CAR", "XCA", "CAB", "CAT", "CAP", "CAN", "CAZ"})
            AccountAddToCatalog(n, 0);
        QCOMPARE(AccountsSearch("ca"), QStringList({"CASH FLOW ADJUST", "CASH", "CAR", "CAB", "CAT"}));
        QVERIFY(!AccountsSearch("ash").contains("CASH"));
        QVERIFY(ReferenceSearch("x").isEmpty()); // nothing loaded yet
    }

    void cleaningRemovesOnlyUnusedAccounts()
    {
        DataLayer::SetPersistenceDirty(false);
        // CASH FLOW ADJUST is kept though no row uses it, while the unused FIX and GONE are
        // removed.
        AccountCleanUnused();
        QVERIFY(Json::FindObject(Accounts(), "CASH FLOW ADJUST"));
        QVERIFY(!Json::FindObject(Accounts(), "GONE"));
        QVERIFY(!Json::FindObject(Accounts(), "FIX"));
        // A row's "Old " (with a blank) is the account OLD: still in use.
        QVERIFY(Json::FindObject(Accounts(), "OLD"));
        QVERIFY(DataLayer::PersistenceDirty());
        // order of the kept keys is unchanged
        QCOMPARE(Accounts().begin()->key(), std::string_view("CASH FLOW ADJUST"));
        DataLayer::SetPersistenceDirty(false);
        AccountCleanUnused();
        // A second clean with nothing left to remove leaves the document clean.
        QVERIFY(!DataLayer::PersistenceDirty());
    }

    // The suggestions of the reference and account cells: the first five
    // that start with what was typed, compared without case, each once, in
    // the order the rows (or the accounts) first give them.
    void searchFindsEachNameOnceInOrder_data()
    {
        QTest::addColumn<bool>("accounts");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        // inv-7 appears three times in differing case but is offered once, as INV-7, at its first
        // position.
        QTest::newRow("repeats skipped") << false << "inv" << QStringList{"INV-7", "INV-8", "INV-9", "INV-10", "INV-11"};
        QTest::newRow("longer prefix") << false << "INV-1" << QStringList{"INV-10", "INV-11"};
        QTest::newRow("nothing typed") << false << "" << QStringList{"INV-7", "INV-8", "PO 1", "INV-9", "INV-10"};
        QTest::newRow("no match") << false << "zz" << QStringList{};
        QTest::newRow("longer than any") << false << "inv-100000" << QStringList{};
        // Comparison does not ignore accents: e does not find ÉTÉ, but été does.
        QTest::newRow("accented typed plain") << false << "e" << QStringList{};
        QTest::newRow("accented typed") << false << "été" << QStringList{"ÉTÉ"};
        // The Kelvin sign upper-cases to itself but case-folds to k, so typing k finds it.
        QTest::newRow("Kelvin sign folds onto k") << false << "k" << QStringList{QString::fromUtf8("\u212AELVIN")};
        // Account keys are matched without case but returned as stored, while references are
        // stored upper-cased.
        QTest::newRow("account key kept as stored") << true << "mi" << QStringList{"Mixed Case"};
        QTest::newRow("account upper") << true << "CA" << QStringList{"CASH FLOW ADJUST"};
    }
    void searchFindsEachNameOnceInOrder()
    {
        QFETCH(bool, accounts);
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        Json::object rows;
        int i = 0;
        for (const char* r : {"inv-7", "INV-7", "Inv-8", "po 1", "inv-7", "inv-9", "inv-10", "inv-11", "été",
                              "\u212Aelvin", "inv-8"})
            rows["r" + std::to_string(i++)] = Json::object{{"reference", r}};
        Json::object doc;
        doc["actual"] = std::move(rows);
        doc["_accounts"] = Fixture::Object(R"({"CASH FLOW ADJUST":{"type":1,"direction":2},"Mixed Case":{"type":1}})");
        DataLayer::PersistenceReplace(std::move(doc));
        ReferencesCatalogLoad();
        QCOMPARE(accounts ? AccountsSearch(typed) : ReferenceSearch(typed), found);
        // A reference added again is still there once.
        ReferenceAddToCatalog("inv-9");
        // Adding a reference that is already present does not duplicate it.
        QCOMPARE(References().count("INV-9"), 1);
    }
};

QM_TEST_MAIN(TestCatalogs)
#include "test_catalogs.moc"
