// The template editor and its dialog: the list sorted by name, create from
// a row, rename, delete, the element operations, day texts, Use and Close,
// and the dialog keeping its state between openings.
#include "TestMain.h"

#include "DocFixture.h"
#include "ScriptedDialogs.h"
#include "UiFixture.h"
#include "actions/TemplateContainer.h"
#include "actions/TemplatesWindow.h"
#include "data/DataLayer.h"
#include "data/QuillmontTemplates.h"
#include "data/AppLocalization.h"
#include "data/Utils.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QPushButton>
#include <QTableView>

namespace {

// Installed before each test. Row r1 has one action and r2 has none. The three templates are
// stored out of name order (b, A, c), so the list's ordering is visible. A has a negative-day and
// a positive-day element, and c has no elements. r1's dueon lies 172800 seconds after its date,
// which is two days of 86400 seconds, so a template made from r1 shows day 2.
const char* kDoc =
    "{\"actual\":{\"r1\":{\"date\":1700000000.0,\"account\":\"Rent\",\"actions\":["
    "{\"completed\":false,\"dueon\":1700172800.0,\"owner\":\"ANNA\",\"description\":\"pay\"}]},"
    "\"r2\":{\"date\":1700000000.0,\"account\":\"Fees\",\"actions\":[]}},"
    "\"order\":{},\"prospect\":{},\"budget\":{},\"_templates\":["
    "{\"id\":\"tb\",\"name\":\"b\",\"elements\":[{\"day\":1,\"owner\":\"X\",\"description\":\"bx\"}]},"
    "{\"id\":\"tA\",\"name\":\"A\",\"elements\":[{\"day\":-2,\"owner\":\"Y\",\"description\":\"ay\"},"
    "{\"day\":5,\"owner\":\"Z\",\"description\":\"az\"}]},"
    "{\"id\":\"tc\",\"name\":\"c\",\"elements\":[]}]}";

// The template names, in list order.
QStringList Names(const TemplateContainer& c) { return Fixture::Rows(c.TemplatesListBox(), "|", 1); }

// "day|owner|description" per element line.
QStringList Elements(const TemplateContainer& c) { return Fixture::Rows(c.TemplateElementsListBox(), "|", 3); }

// Gives a mutable reference into the installed document's element array, so tests can inspect or
// alter stored data directly. It dereferences the lookup result, so pass only ids present in the
// current document.
Json::array& ElementsOf(const char* id) { return Quillmont::TemplateFind(id)->at("elements").as_array(); }

} // namespace

// Each private slot is a QtTest case, and init and cleanup run around every one.
class TestActionsTemplates : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // The dialog is a single shared instance that keeps state between openings, so it is
        // destroyed first to stop one test's selections reaching the next.
        TemplatesWindow::DestroyForTests();
        Fixture::ResetCore();
        // Every test starts from kDoc's three templates with the dirty flag clear, which the
        // asserts right after construction rely on.
        Fixture::InstallDocument(Fixture::Object(kDoc));
    }
    void cleanup() { TemplatesWindow::DestroyForTests(); }

    void listedByNameFirstSelected()
    {
        TemplateContainer c;
        // Stored order b, A, c is listed as A, b, c, and the first row is selected on
        // construction, so Master is tA.
        QCOMPARE(Names(c), QStringList({"A", "b", "c"}));
        QCOMPARE(c.Master(), QStringLiteral("tA"));
        QCOMPARE(Elements(c), QStringList({"-2|Y|ay", "5|Z|az"}));
        QVERIFY(c.TemplateUseThisButton()->isEnabled() && c.TemplateDeleteButton()->isEnabled());
        QCOMPARE(c.TemplateElementsListBox()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Day"));
        // Filling the lists must not mark the document changed.
        QVERIFY(!DataLayer::PersistenceDirty());

        c.TemplatesListBox()->selectRow(1);
        QCOMPARE(c.Master(), QStringLiteral("tb"));
        QCOMPARE(Elements(c), QStringList({"1|X|bx"}));
        // Clearing the selection disables Use and Delete but leaves Master on the template last
        // selected.
        c.TemplatesListBox()->clearSelection();
        QVERIFY(!c.TemplateUseThisButton()->isEnabled() && !c.TemplateDeleteButton()->isEnabled());
        QCOMPARE(c.Master(), QStringLiteral("tb"));
    }

    void emptyTemplates()
    {
        Quillmont::TemplatesGet().clear();
        TemplateContainer c;
        QVERIFY(Names(c).isEmpty());
        QVERIFY(!c.TemplateUseThisButton()->isEnabled());
        QVERIFY(!c.TemplateDeleteButton()->isEnabled());
        // The delete handler is called directly because a click on the disabled button would not
        // reach it. Together with the clicks below, this checks that nothing is added or marked
        // when no template exists.
        c.TemplateDeleteButton_Pressed();
        c.TemplateElementCreateAtEndButton()->click();
        c.TemplateElementCreateInsideButton()->click();
        QVERIFY(Elements(c).isEmpty());
        QVERIFY(!DataLayer::PersistenceDirty());
    }

    void createFromRow()
    {
        TemplateContainer c;
        c.SetRow("actual", "r1");
        c.TemplateCreateButton()->click();
        const Json::array& templates = Quillmont::TemplatesGet();
        // The new template is appended to the stored array, making four.
        QCOMPARE(templates.size(), std::size_t(4));
        const Json::object& made = templates.back().as_object();
        QCOMPARE(Json::ReadString(made, "name"), QStringLiteral("Rent"));
        QCOMPARE(Names(c).last(), QStringLiteral("Rent"));
        QCOMPARE(c.Master(), Json::ReadString(made, "id"));
        // The day comes from dueon minus the row date (172800 s → 2), and owner and description
        // are copied from the action.
        QCOMPARE(Elements(c), QStringList({"2|ANNA|pay"}));
        QVERIFY(DataLayer::PersistenceDirty());
        // The selection (and Use) stay on the selected template.
        QVERIFY(c.TemplatesListBox()->selectionModel()->isRowSelected(0, QModelIndex()));

        // Adding an element goes into the new template only.
        c.TemplateElementCreateAtEndButton()->click();
        // The element went to Master's template (1 → 2) although list row 0 is still selected, and
        // tA keeps its two elements.
        QCOMPARE(made.at("elements").as_array().size(), std::size_t(2));
        QCOMPARE(ElementsOf("tA").size(), std::size_t(2));

        // A row without actions gives a template without elements.
        c.SetRow("actual", "r2");
        c.TemplateCreateButton()->click();
        // Row r2's empty action list yields an empty elements array, and the element list follows
        // Master to it.
        QCOMPARE(Quillmont::TemplatesGet().back().as_object().at("elements").as_array().size(), std::size_t(0));
        QVERIFY(Elements(c).isEmpty());
    }

    void editElements_data()
    {
        // A day offset is whole days typed in digits, stored, shown and
        // applied as the same days.
        QTest::addColumn<QString>("typed");
        // The stored day must be an integer that also reads back as the equal double, checked
        // below.
        QTest::addColumn<qlonglong>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("12") << "12" << 12LL << "12";
        QTest::newRow("minus 3") << "-3" << -3LL << "-3";
        // Surrounding blanks and a leading plus sign are accepted for the day, unlike owner and
        // description, which keep blanks.
        QTest::newRow("plus 4, blanks around") << " +4 " << 4LL << "4";
        QTest::newRow("full-width") << QString::fromUtf8("\uFF10\uFF17") << 7LL << "7";
        // -99999 is the lower bound of the range passed to WholeNumberError in refusedDayTexts.
        QTest::newRow("the most days") << "-99999" << -99999LL << "-99999";
    }
    void editElements()
    {
        QFETCH(QString, typed);
        QFETCH(qlonglong, stored);
        QFETCH(QString, shown);
        TemplateContainer c;
        QAbstractItemModel* m = c.TemplateElementsListBox()->model();
        // Row 0 is tA's first element because tA is selected on construction, and setData returns
        // true when the text is accepted.
        QVERIFY(m->setData(m->index(0, 0), typed, Qt::EditRole));
        const Json::value& day = ElementsOf("tA")[0].as_object().at("day");
        QCOMPARE(qlonglong(*Json::ToInt(day)), stored);
        QCOMPARE(*Json::ToDouble(day), double(stored));
        QVERIFY(DataLayer::PersistenceDirty());
        // Reshowing Master rebuilds the rows from the document, so the checked text is the stored
        // value, not the typed one.
        c.TemplateShow(c.Master());
        QCOMPARE(m->index(0, 0).data().toString(), shown);

        // Applied to a row, the due time lies the shown days after its date.
        Json::object row = Fixture::Object("{\"date\":1700000000.0}");
        // A one-element template applied to a bare row shows that the stored day drives the due
        // time. RowActionsFillWithTemplate returns the number of actions added.
        Json::object one = Fixture::Object("{\"id\":\"x\",\"name\":\"x\",\"elements\":[]}");
        one["elements"].as_array().emplace_back(ElementsOf("tA")[0]);
        QCOMPARE(Quillmont::RowActionsFillWithTemplate(row, one), 1);
        const double due = row.at("actions").as_array()[0].as_object().at("dueon").to_number<double>();
        // Calendar dates are compared instead of seconds, so the check counts days as the list
        // shows them.
        QCOMPARE(QDateTime::fromSecsSinceEpoch(1700000000).date().daysTo(QDateTime::fromSecsSinceEpoch(qint64(due)).date()),
                 qint64(shown.toLongLong()));

        // Entering a cell and leaving it with its text writes nothing.
        DataLayer::SetPersistenceDirty(false);
        QVERIFY(m->setData(m->index(0, 0), shown, Qt::EditRole));
        QVERIFY(m->setData(m->index(1, 2), QStringLiteral("az"), Qt::EditRole));
        QVERIFY(!DataLayer::PersistenceDirty());

        // Owner and description are stored exactly as typed.
        m->setData(m->index(1, 1), QStringLiteral(" eva "), Qt::EditRole);
        m->setData(m->index(1, 2), QStringLiteral("Call "), Qt::EditRole);
        QCOMPARE(Json::ReadString(ElementsOf("tA")[1].as_object(), "owner"), QStringLiteral(" eva "));
        QCOMPARE(Json::ReadString(ElementsOf("tA")[1].as_object(), "description"), QStringLiteral("Call "));
    }

    // A day text that is no whole number of days is refused with the
    // message every whole-number field gives, never cut to its first digits
    // or read as 0; nothing is written or marked.
    void refusedDayTexts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("12 with letters") << "12abc";
        QTest::newRow("letters") << "abc";
        QTest::newRow("empty") << "";
        QTest::newRow("a fraction") << "2.6";
        QTest::newRow("a decimal comma") << "-2,7";
        QTest::newRow("an exponent") << "1e3";
        QTest::newRow("grouped") << "1,000";
        // One past the 99999 upper bound.
        QTest::newRow("beyond the most days") << "100000";
    }
    void refusedDayTexts()
    {
        QFETCH(QString, typed);
        TemplateContainer c;
        QAbstractItemModel* m = c.TemplateElementsListBox()->model();
        // A compact JSON snapshot proves the elements are unchanged byte for byte.
        const std::string before = Json::WriteCompact(ElementsOf("tA"));
        // Cleared so that exactly one message from this refusal is counted.
        ScriptedDialogs::Instance().messages.clear();
        QVERIFY(!m->setData(m->index(0, 0), typed, Qt::EditRole));
        QCOMPARE(Json::WriteCompact(ElementsOf("tA")), before);
        QVERIFY(!DataLayer::PersistenceDirty());
        QCOMPARE(ScriptedDialogs::Instance().messages.size(), 1);
        // The message is the shared whole-number text, built from the day label, the typed text
        // and the -99999..99999 range.
        QCOMPARE(ScriptedDialogs::Instance().messages[0],
                 Utils::WholeNumberError(AppLocalization::kDAY(), typed, -99999, 99999));
    }

    void fractionalDayOfAnOldFileShowsAsApplied()
    {
        // Fractional days are written straight into the document before the container reads it.
        ElementsOf("tA")[0].as_object()["day"] = 2.6;
        ElementsOf("tA")[1].as_object()["day"] = -1.5;
        TemplateContainer c;
        // 2.6 shows as 2 and -1.5 as -1. That is cut toward zero, not rounded (which would give 3)
        // or floored (which would give -2). Only showing them writes nothing back.
        QCOMPARE(Elements(c), QStringList({"2|Y|ay", "-1|Z|az"}));
        QVERIFY(!DataLayer::PersistenceDirty());
    }

    void elementOperations()
    {
        TemplateContainer c;
        // Insert before the selected element; it stays selected.
        c.TemplateElementsListBox()->selectRow(1);
        c.TemplateElementCreateInsideButton()->click();
        // The blank element (day 0, empty owner and description) takes row 1, and the element that
        // was there moves to row 2 and stays selected.
        QCOMPARE(Elements(c), QStringList({"-2|Y|ay", "0||", "5|Z|az"}));
        QVERIFY(c.TemplateElementsListBox()->selectionModel()->isRowSelected(2, QModelIndex()));
        // Add at the end.
        c.TemplateElementCreateAtEndButton()->click();
        QCOMPARE(ElementsOf("tA").size(), std::size_t(4));
        // The default of -1 makes a missing day fail this check.
        QCOMPARE(Json::ReadInt(ElementsOf("tA")[3].as_object(), "day", -1), int64_t(0));
        // Delete the selected element; no selection does nothing.
        c.TemplateElementsListBox()->selectRow(0);
        c.TemplateElementDeleteButton()->click();
        QCOMPARE(Elements(c), QStringList({"0||", "5|Z|az", "0||"}));
        c.TemplateElementsListBox()->clearSelection();
        // With no element selected, delete leaves the three elements in place.
        c.TemplateElementDeleteButton()->click();
        QCOMPARE(ElementsOf("tA").size(), std::size_t(3));
        QVERIFY(DataLayer::PersistenceDirty());

        // Deleting the only element of a template leaves an empty array.
        c.TemplatesListBox()->selectRow(1); // b
        c.TemplateElementsListBox()->selectRow(0);
        // Deleting b's only element leaves an empty elements array in the template.
        c.TemplateElementDeleteButton()->click();
        QVERIFY(ElementsOf("tb").empty());
    }

    void renameAndDelete()
    {
        TemplateContainer c;
        QAbstractItemModel* m = c.TemplatesListBox()->model();
        // An empty name is accepted and stored, and the "x" default below makes an absent name
        // fail. The row stays third, so the list is not reordered on rename, though "" would sort
        // first.
        m->setData(m->index(2, 0), QString(), Qt::EditRole); // c -> ""
        QCOMPARE(Json::ReadString(*Quillmont::TemplateFind("tc"), "name", "x"), QString());
        QCOMPARE(Names(c), QStringList({"A", "b", ""}));
        QVERIFY(DataLayer::PersistenceDirty());

        DataLayer::SetPersistenceDirty(false);
        c.TemplatesListBox()->selectRow(1);
        // Deleting b clears the selection, disables Use and empties the element list.
        c.TemplateDeleteButton()->click();
        QVERIFY(!Quillmont::TemplateFind("tb"));
        QCOMPARE(Names(c), QStringList({"A", ""}));
        QVERIFY(!c.TemplatesListBox()->selectionModel()->hasSelection());
        QVERIFY(!c.TemplateUseThisButton()->isEnabled());
        QVERIFY(Elements(c).isEmpty());
        QVERIFY(DataLayer::PersistenceDirty());
        // The deleted template is no longer edited: the element buttons do nothing.
        DataLayer::SetPersistenceDirty(false);
        // With its template gone, Master no longer edits anything, so this adds nothing, marks
        // nothing, and two templates remain.
        c.TemplateElementCreateAtEndButton()->click();
        QVERIFY(Elements(c).isEmpty());
        QVERIFY(!DataLayer::PersistenceDirty());
        QCOMPARE(Quillmont::TemplatesGet().size(), std::size_t(2));
    }

    void dialogKeepsItsState()
    {
        TemplatesWindow* w = TemplatesWindow::Instance();
        // Instance returns the same dialog until it is destroyed.
        QCOMPARE(TemplatesWindow::Instance(), w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Templates"));
        QVERIFY(w->Button1()->isDefault());
        TemplateContainer* c = w->TemplateContainer1();
        c->SetRow("actual", "r1");
        // Clearing TemplateToUse ensures the id checked below comes from this Use press.
        c->SetTemplateToUse(QString());
        w->show();
        c->TemplatesListBox()->selectRow(2);
        // Use records the selected template's id and hides the dialog.
        c->TemplateUseThisButton()->click();
        QVERIFY(w->isHidden());
        QCOMPARE(c->TemplateToUse(), QStringLiteral("tc"));

        // Each opening lists the document's templates: one added since is
        // listed, the selection stays on the template chosen before.
        Json::object extra = Fixture::Object("{\"id\":\"td\",\"name\":\"0 first\",\"elements\":[]}");
        Quillmont::TemplatesGet().emplace_back(std::move(extra));
        QStringList shown;
        // ShowModal hands the dialog to this runner instead of waiting for the user. It records
        // the listed names and presses Use as the user would.
        TemplatesWindow::SetModalRunner([&](TemplatesWindow* d) {
            shown = Names(*d->TemplateContainer1());
            d->TemplateContainer1()->TemplateUseThisButton()->click();
        });
        TemplatesWindow::ShowModal(w);
        QCOMPARE(shown, QStringList({"0 first", "A", "b", "c"}));
        // Still tc, because the selection was restored to tc in the rebuilt list even though tc
        // moved to row 3.
        QCOMPARE(c->TemplateToUse(), QStringLiteral("tc"));

        // Another document (Open, New): its templates, none of the old one.
        Fixture::InstallDocument(Fixture::Object(
            "{\"actual\":{},\"order\":{},\"prospect\":{},\"budget\":{},\"_templates\":["
            "{\"id\":\"tz\",\"name\":\"Other\",\"elements\":[{\"day\":3,\"owner\":\"Q\",\"description\":\"q\"}]}]}"));
        TemplatesWindow::ShowModal(w);
        QCOMPARE(shown, QStringList({"Other"}));
        // A new document moves Master to its first template, tz.
        QCOMPARE(c->Master(), QStringLiteral("tz"));
        QCOMPARE(Elements(*c), QStringList({"3|Q|q"}));
        // A document without _templates gives an empty list, no Master and a disabled Use.
        Fixture::InstallDocument(Fixture::Object("{\"actual\":{},\"order\":{},\"prospect\":{},\"budget\":{}}"));
        TemplatesWindow::ShowModal(w);
        QVERIFY(shown.isEmpty());
        QVERIFY(c->Master().isEmpty());
        QVERIFY(Elements(*c).isEmpty());
        QVERIFY(!c->TemplateUseThisButton()->isEnabled());
        // Dropped before the test ends, because the runner captures the local shown by reference.
        TemplatesWindow::SetModalRunner(nullptr);
        w->show();
        // Button1 closes the dialog by hiding it.
        w->Button1()->click();
        QVERIFY(w->isHidden());
    }
};

QM_TEST_MAIN(TestActionsTemplates)
#include "test_actions_templates.moc"
