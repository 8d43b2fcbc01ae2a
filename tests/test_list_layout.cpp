// Lists that never cut a figure or a heading: the operations grid, the
// report lists with many accounts, their totals rows, and a wide figure
// scrolled into view. Widths are measured with the list's own font, so the
// tests hold in any locale (they run in C, en_US and it_IT).
#include "TestMain.h"

#include "DocFixture.h"
#include "UiFixture.h"
#include "WindowsByName.h"
#include "actions/ActionsWindow.h"
#include "data/DataLayer.h"
#include "grid/MainDataViewContainer.h"
#include "mainwindow/OperationsWindow.h"
#include "reports/CashflowWindow.h"
#include "reports/PivotWindow.h"
#include "shell/ColumnFit.h"
#include "shell/SegmentedButton.h"
#include "data/AppLocalization.h"
#include "actions/TemplatesWindow.h"
#include "analytics/AnalyticsWindow.h"
#include "shell/SyncLogWindow.h"
#include "tools/ConfigWindow.h"
#include "tools/MultiUpdateWindow.h"
#include "tools/SplitWindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

namespace {

using Fixture::CloseAll;
using Fixture::Flush;

QString Row(int n, const char* topic, int year, int month, int day, const QString& account, double amount)
{
    return QStringLiteral("\"%1%2\":{\"number\":%2,\"year\":%3,\"month\":%4,\"day\":%5,\"stage\":false,"
                          "\"account\":\"%6\",\"reference\":\"ref %2\",\"transactionid\":\"\",\"date\":%7,"
                          "\"amount\":%8,\"vat\":22,\"total\":%9}")
        .arg(QLatin1String(topic))
        .arg(n)
        .arg(year)
        .arg(month)
        .arg(day)
        .arg(account)
        .arg(Fixture::LocalSeconds(year, month, day), 0, 'f', 0)
        .arg(amount, 0, 'f', 2)
        .arg(amount * 1.22, 0, 'f', 2);
}

// A document of `accounts` accounts with long names and large amounts, one
// row per account and month over two years.
Json::object ManyAccounts(int accounts)
{
    QStringList rows;
    int n = 0;
    for (int a = 0; a < accounts; ++a) {
        const QString name = QStringLiteral("SUPPLIER ACCOUNT NUMBER %1").arg(a, 3, 10, QLatin1Char('0'));
        for (int m = 1; m <= 24; m += 5)
            rows << Row(n++, "a", 2025 + (m - 1) / 12, (m - 1) % 12 + 1, 28, name, (a % 2 ? -1 : 1) * 987654.32 * (a + 1));
    }
    return Fixture::Object(QStringLiteral("{\"actual\":{") + rows.join(',') + "},\"order\":{},\"prospect\":{},\"budget\":{}}");
}

// Every shown column of view is as wide as its heading and the figures of
// the rows on screen need (figure columns named in figures, all when empty).
void VerifyNothingCut(QTableView* view, const QList<int>& figures = {})
{
    QHeaderView* header = view->horizontalHeader();
    const int columns = view->model()->columnCount();
    int first = view->rowAt(0);
    int last = view->rowAt(view->viewport()->height() - 1);
    if (first < 0)
        first = 0;
    if (last < 0)
        last = view->model()->rowCount() - 1;
    for (int c = 0; c < columns; ++c) {
        if (view->isColumnHidden(c))
            continue;
        const int width = header->sectionSize(c);
        if (!header->isHidden())
            QVERIFY2(width >= header->sectionSizeHint(c),
                     qPrintable(QStringLiteral("heading of column %1 (%2) cut: %3 < %4")
                                    .arg(c)
                                    .arg(view->model()->headerData(c, Qt::Horizontal).toString())
                                    .arg(width)
                                    .arg(header->sectionSizeHint(c))));
        if (!figures.isEmpty() && !figures.contains(c))
            continue;
        for (int r = first; r <= last; ++r) {
            const int need = ColumnFit::CellWidth(view, r, c);
            QVERIFY2(width >= need, qPrintable(QStringLiteral("cell %1,%2 \"%3\" cut: %4 < %5")
                                                   .arg(r)
                                                   .arg(c)
                                                   .arg(view->model()->index(r, c).data().toString())
                                                   .arg(width)
                                                   .arg(need)));
        }
    }
}

// The captions of window's buttons, labels and group boxes that are cut.
QStringList CutCaptions(QWidget* window)
{
    QStringList cut;
    auto note = [&cut](QWidget* w, const QString& text, int have, int need) {
        if (have < need)
            cut << QStringLiteral("%1 \"%2\" %3<%4").arg(w->objectName(), text).arg(have).arg(need);
    };
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(window) || b->text().isEmpty() || b->inherits("QToolButton"))
            continue;
        const QString text = QString(b->text()).remove(QLatin1Char('&'));
        int need = b->fontMetrics().horizontalAdvance(text) + 6;
        if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
            need = b->sizeHint().width() - 2;
        note(b, text, b->width(), need);
    }
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(window) || l->text().isEmpty() || l->wordWrap())
            continue;
        note(l, l->text(), l->width(), l->fontMetrics().horizontalAdvance(l->text()));
    }
    for (QGroupBox* g : window->findChildren<QGroupBox*>())
        if (g->isVisibleTo(window) && !g->title().isEmpty())
            note(g, g->title(), g->width(), g->fontMetrics().horizontalAdvance(g->title()) + 8);
    return cut;
}

} // namespace

class TestListLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        CloseAll();
        Fixture::ResetCoreAndSettings();
        OperationsWindow::InstallHooks();
    }
    void cleanup() { CloseAll(); }

    void captionsWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("window");
        for (const char* language : {"en", "it"})
            for (const char* window : {"main", "overview", "cashflow", "pivot", "analytics", "configuration",
                                       "split", "multiple update", "templates", "sync log"})
                QTest::addRow("%s, %s", window, language) << QString::fromLatin1(language) << QString::fromLatin1(window);
    }
    void captionsWhole()
    {
        QFETCH(QString, language);
        QFETCH(QString, window);
        AppLocalization::InstallTranslations(language);
        Fixture::InstallDocument(ManyAccounts(2));
        QWidget* w = Fixture::WindowNamed(window);
        if (window == "main") {
            OperationsWindow::Instance()->ActionsViewToggle();
            OperationsWindow::Instance()->TopicSelectByName(QStringLiteral("budget"));
        }
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        Flush();
        const QStringList cut = CutCaptions(w);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        w->close();
        Flush();
        AppLocalization::InstallTranslations(QStringLiteral("en"));
    }

    void gridFiguresAndHeadingsWhole_data()
    {
        QTest::addColumn<int>("topic");
        QTest::addColumn<QString>("stageCaption");
        QTest::newRow("actual") << 0 << "Payed";
        QTest::newRow("order") << 1 << "Shipped";
        QTest::newRow("prospect") << 2 << "Won";
        QTest::newRow("budget") << 3 << "Reached";
    }
    void gridFiguresAndHeadingsWhole()
    {
        QFETCH(int, topic);
        QFETCH(QString, stageCaption);
        static const char* const topics[4] = {"a", "o", "p", "b"};
        QStringList rows;
        for (int t = 0; t < 4; ++t)
            rows << Row(12345, topics[t], 2026, 12, 13, "RENT", -123456789.12) + ","
                        + Row(7, topics[t], 2026, 1, 2, "SALES", 5);
        const QString doc = QStringLiteral("{\"actual\":{%1},\"order\":{%2},\"prospect\":{%3},\"budget\":{%4}}")
                                .arg(rows[0], rows[1], rows[2], rows[3]);
        Fixture::InstallDocument(Fixture::Object(doc));
        OperationsWindow* w = OperationsWindow::Instance();
        w->resize(1144, 652); // the design size
        w->show();
        w->TopicSelectByName(QString::fromLatin1(std::array{"actual", "order", "prospect", "budget"}[topic]));
        QTableView* grid = w->MainDataView()->DataViewListBox();
        QTRY_COMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(grid->model()->headerData(4, Qt::Horizontal).toString(), stageCaption);
        ColumnFit::Of(grid)->Refit();
        // Account, reference and transaction id are free text; every other
        // column holds figures.
        VerifyNothingCut(grid, {0, 1, 2, 3, 4, 8, 9, 10, 11});
        // The free-text columns still show their headings whole.
        for (int c : {5, 6, 7})
            QVERIFY(grid->horizontalHeader()->sectionSize(c) >= grid->horizontalHeader()->sectionSizeHint(c));
        // The stage caption beside its filter too.
        QVERIFY(w->MainDataView()->StagedFilterLabel()->width()
                >= w->MainDataView()->StagedFilterLabel()->sizeHint().width());
    }

    // A hidden list is not measured; it fits its figures once it shows.
    void aHiddenListFitsWhenShown()
    {
        QStandardItemModel model(1, 2);
        model.setItem(0, 0, new QStandardItem(QStringLiteral("1")));
        model.setItem(0, 1, new QStandardItem(QStringLiteral("x")));
        QTableView view;
        view.setModel(&model);
        view.resize(200, 120);
        new ColumnFit(&view, {{30, 1, true}, {30, 1, true}});
        Flush();
        const int before = view.columnWidth(0);
        model.item(0, 0)->setText(QStringLiteral("-98,765,432,109.99"));
        ColumnFit::Of(&view)->Refit();
        Flush();
        QCOMPARE(view.columnWidth(0), before);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(view.columnWidth(0) >= ColumnFit::CellWidth(&view, 0, 0));
        QVERIFY(view.columnWidth(0) > before);
    }

    void aWideFigureScrolledIntoViewWidensItsColumn()
    {
        QStringList rows;
        for (int i = 0; i < 200; ++i)
            rows << Row(i, "a", 2026, 1, 1 + i % 28, "RENT", i == 199 ? -98765432109.99 : 1.5);
        Fixture::InstallDocument(Fixture::Object(QStringLiteral("{\"actual\":{") + rows.join(',') + "}}"));
        OperationsWindow* w = OperationsWindow::Instance();
        w->resize(1144, 652);
        w->show();
        QTableView* grid = w->MainDataView()->DataViewListBox();
        QTRY_COMPARE(grid->model()->rowCount(), 200);
        ColumnFit::Of(grid)->Refit();
        const int before = grid->columnWidth(9);
        grid->scrollToBottom();
        Flush();
        ColumnFit::Of(grid)->Refit();
        QVERIFY(grid->columnWidth(9) > before);
        VerifyNothingCut(grid, {9, 11});
        // Back at the top the column keeps its width (no jumping).
        grid->scrollToTop();
        Flush();
        ColumnFit::Of(grid)->Refit();
        QVERIFY(grid->columnWidth(9) > before);
    }

    void pivotWithThreeHundredAccountsReachesEveryColumn()
    {
        DataLayer::PersistenceReplace(ManyAccounts(300));
        PivotWindow* w = PivotWindow::Instance();
        w->resize(992, 478);
        w->show();
        QTableView* list = w->SummaryListBox();
        QTableView* totals = w->FooterListBox();
        QCOMPARE(list->model()->columnCount(), 302);
        ColumnFit::Of(list)->Refit();
        VerifyNothingCut(list);
        // The totals row has the same columns, none cut either.
        for (int c = 0; c < 302; ++c) {
            QCOMPARE(totals->columnWidth(c), list->columnWidth(c));
            QVERIFY(totals->columnWidth(c) >= ColumnFit::CellWidth(totals, 0, c));
        }
        // The list scrolls sideways to the last account and the row total,
        // and the totals row follows.
        Flush(); // the list lays out its new widths
        QScrollBar* bar = list->horizontalScrollBar();
        QVERIFY(bar->maximum() > 0);
        list->scrollTo(list->model()->index(0, 301));
        Flush();
        QCOMPARE(bar->value(), bar->maximum());
        const QRect total = list->visualRect(list->model()->index(0, 301));
        QVERIFY(list->viewport()->rect().contains(total));
        QCOMPARE(totals->horizontalScrollBar()->value(), bar->value());
        QCOMPARE(list->model()->headerData(301, Qt::Horizontal).toString(), QStringLiteral("Amount"));
    }

    void reportPeriodsShowWhole()
    {
        DataLayer::PersistenceReplace(ManyAccounts(3));
        CashflowWindow* w = CashflowWindow::Instance();
        w->resize(992, 478);
        w->show();
        w->ResolutionSegmentedButton()->Press(2); // days
        w->PastAllFutureSegmentedButton()->Press(1);
        w->ForecastAtButton()->Press(3);
        QTableView* list = w->SummaryListBox();
        QVERIFY(list->model()->rowCount() > 0);
        ColumnFit::Of(list)->Refit();
        VerifyNothingCut(list);
        QVERIFY(list->columnWidth(0) >= list->fontMetrics().horizontalAdvance(QStringLiteral("2026-12-13")));
        for (int c = 0; c < list->model()->columnCount(); ++c)
            QCOMPARE(w->FooterListBox()->columnWidth(c), list->columnWidth(c));
    }

    void overviewColumnsFitTheirHeadings()
    {
        Fixture::InstallDocument(Fixture::Object(
            "{\"actual\":{\"a\":{\"number\":1,\"year\":2026,\"month\":12,\"day\":13,\"account\":\"RENT\","
            "\"amount\":-123456789.5,\"date\":1797120000,\"actions\":[{\"completed\":false,\"dueon\":1797120000,"
            "\"owner\":\"ANN\",\"description\":\"call\"}]}},\"order\":{},\"prospect\":{},\"budget\":{}}"));
        ActionsWindow* w = ActionsWindow::Instance();
        w->resize(1134, 514);
        w->show();
        QTRY_VERIFY(w->OperationsListBox()->model()->rowCount() > 0);
        ColumnFit::Of(w->OperationsListBox())->Refit();
        VerifyNothingCut(w->OperationsListBox(), {0, 1, 2, 5, 9, 10});
        ColumnFit::Of(w->OwnersListBox())->Refit();
        VerifyNothingCut(w->OwnersListBox(), {1});
    }
};

QM_TEST_MAIN(TestListLayout)
#include "test_list_layout.moc"
