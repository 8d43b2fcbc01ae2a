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

#include <QGuiApplication>
#include <QHeaderView>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QScopeGuard>
#include <QScreen>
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

// Every shown column of view is as wide as the figures of the rows on
// screen need (figure columns named in figures, all when empty) and, unless
// headings may elide (the columns need more than the list's width), as its
// heading.
void VerifyNothingCut(QTableView* view, const QList<int>& figures = {}, bool headingsWhole = true)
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
        if (!header->isHidden() && headingsWhole)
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

// A paint device that keeps the texts painted on it, for seeing what a
// widget shows whatever its style draws around them.
class TextsPainted : public QPaintDevice {
public:
    explicit TextsPainted(QSize size) : m_size(size) {}
    QStringList Texts() const { return m_engine.texts; }
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    struct Engine : QPaintEngine {
        QStringList texts;
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
        Type type() const override { return User; }
    };
    QSize m_size;
    mutable Engine m_engine;
};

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
        // The account names in the headings elide down to the figures
        // before the list scrolls; no figure is cut.
        VerifyNothingCut(list, {}, false);
        QHeaderView* header = list->horizontalHeader();
        QVERIFY(header->sectionSize(1) < header->sectionSizeHint(1));
        QCOMPARE(header->sectionSize(1), std::max(ColumnFit::CellWidth(list, 0, 1), ColumnFit::CellWidth(totals, 0, 1)));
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
        // Amounts in the millions need more than the design width: the
        // headings give way first, the figures never.
        VerifyNothingCut(list, {}, false);
        QVERIFY(list->columnWidth(0) >= list->fontMetrics().horizontalAdvance(QStringLiteral("2026-12-13")));
        for (int c = 0; c < list->model()->columnCount(); ++c)
            QCOMPARE(w->FooterListBox()->columnWidth(c), list->columnWidth(c));
    }

    // The cash-flow window opens at its design size, 992 x 478 (no wider
    // than the screen), whatever its widest view would need. There every
    // figure stays whole, in the default view and in the widest, in English
    // and in Italian; a view wider than the list scrolls sideways to the
    // flow and its bars.
    void cashflowAtItsDesignSizeReachesTheFlow_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("view");
        for (const char* language : {"en", "it"})
            for (int view : {2, 3})
                QTest::addRow("%s, view %d", language, view) << QString::fromLatin1(language) << view;
    }
    void cashflowAtItsDesignSizeReachesTheFlow()
    {
        QFETCH(QString, language);
        QFETCH(int, view);
        AppLocalization::InstallTranslations(language);
        const auto english = qScopeGuard([] { AppLocalization::InstallTranslations(QStringLiteral("en")); });
        // Amounts up to the hundreds of thousands, every day a period.
        QStringList rows;
        const char* topics[4] = {"a", "o", "p", "b"};
        for (int i = 0; i < 40; ++i)
            rows << Row(i, topics[i % 4], 2026, 12, 1 + i % 28, QStringLiteral("RENT"), (i % 3 ? -1 : 1) * 765.43 * (i + 1));
        QString doc = QStringLiteral("{\"actual\":{%1},\"order\":{%2},\"prospect\":{%3},\"budget\":{%4}}");
        for (int t = 0; t < 4; ++t) {
            QStringList mine;
            for (const QString& r : rows)
                if (r.startsWith(QStringLiteral("\"%1").arg(QLatin1String(topics[t]))))
                    mine << r;
            doc = doc.arg(mine.join(','));
        }
        Fixture::InstallDocument(Fixture::Object(doc));
        CashflowWindow* w = CashflowWindow::Instance();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(w->size(), QSize(std::min(992, screen.width()), 478));
        // As it opens on a screen that holds it.
        w->resize(992, 478);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->PastAllFutureSegmentedButton()->Press(1);
        w->ForecastAtButton()->Press(view);
        QTableView* list = w->SummaryListBox();
        const int columns = list->model()->columnCount();
        QCOMPARE(columns, 3 * view + 7);
        QCOMPARE(list->model()->headerData(columns - 2, Qt::Horizontal).toString(), AppLocalization::kFlow());
        Flush();
        ColumnFit::Of(list)->Refit();
        Flush();
        VerifyNothingCut(list, {}, false);
        for (int c : {columns - 2, columns - 1}) {
            list->scrollTo(list->model()->index(0, c));
            Flush();
            const QRect cell = list->visualRect(list->model()->index(0, c));
            QVERIFY2(cell.left() >= 0 && cell.right() < list->viewport()->width(),
                     qPrintable(QStringLiteral("column %1 at %2..%3 of %4").arg(c).arg(cell.left()).arg(cell.right())
                                    .arg(list->viewport()->width())));
        }
    }

    // Room short: free-text columns give up width first, then the headings
    // of the figure columns, down to their figures; then the list scrolls.
    // Headings are measured as the header measures them.
    void columnsGiveUpWidthInOrder()
    {
        QStandardItemModel model(1, 3);
        model.setHorizontalHeaderLabels({QStringLiteral("Description of the operation"),
                                         QStringLiteral("Amount of the first quarter"),
                                         QStringLiteral("Amount of the second quarter")});
        model.setItem(0, 0, new QStandardItem(QStringLiteral("a rather long free text that elides")));
        model.setItem(0, 1, new QStandardItem(QStringLiteral("-1,234.56")));
        model.setItem(0, 2, new QStandardItem(QStringLiteral("99.00")));
        QTableView view;
        view.setModel(&model);
        view.verticalHeader()->hide();
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        new ColumnFit(&view, {{0, 1, false}, {0, 1, true}, {0, 1, true}});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QHeaderView* header = view.horizontalHeader();
        for (int c = 0; c < 3; ++c)
            QCOMPARE(ColumnFit::HeadingWidth(&view, model.headerData(c, Qt::Horizontal).toString()),
                     header->sectionSizeHint(c));
        QCOMPARE(ColumnFit::TextCellWidth(&view, QStringLiteral("-1,234.56")), ColumnFit::CellWidth(&view, 0, 1));
        const int h1 = header->sectionSizeHint(1), h2 = header->sectionSizeHint(2);
        const int f1 = ColumnFit::CellWidth(&view, 0, 1), f2 = ColumnFit::CellWidth(&view, 0, 2);
        auto fitTo = [&](int viewport) {
            view.resize(viewport + 2 * view.frameWidth(), 150);
            Flush();
            ColumnFit::Of(&view)->Refit();
            Flush();
        };
        auto painted = [header] {
            TextsPainted device(header->size());
            header->render(&device);
            return device.Texts();
        };
        // Room for the figure headings but not for the text's heading.
        fitTo(h1 + h2 + 80);
        QCOMPARE(header->sectionSize(1), h1);
        QCOMPARE(header->sectionSize(2), h2);
        QCOMPARE(header->sectionSize(0), 80);
        QCOMPARE(view.horizontalScrollBar()->maximum(), 0);
        for (int c : {1, 2})
            QVERIFY(painted().contains(model.headerData(c, Qt::Horizontal).toString()));
        // Less: the text is down to a few letters, the figure headings elide.
        fitTo((f1 + f2) + (h1 - f1 + h2 - f2) / 2 + 20);
        const int text = header->sectionSize(0);
        QVERIFY(text < 80);
        QVERIFY(header->sectionSize(1) < h1 && header->sectionSize(1) >= f1);
        QVERIFY(header->sectionSize(2) < h2 && header->sectionSize(2) >= f2);
        QCOMPARE(text + header->sectionSize(1) + header->sectionSize(2), view.viewport()->width());
        // The headings elide at their end, not cut at one edge: each shows
        // its beginning and an ellipsis.
        const QStringList shown = painted();
        for (int c = 0; c < 3; ++c) {
            const QString heading = model.headerData(c, Qt::Horizontal).toString();
            const auto it = std::find_if(shown.begin(), shown.end(), [&heading](const QString& s) {
                return s.endsWith(QChar(0x2026)) && heading.startsWith(s.chopped(1)) && s.size() > 1;
            });
            QVERIFY2(it != shown.end(), qPrintable(heading + QStringLiteral(" painted as: ") + shown.join('|')));
        }
        // Less than the figures: they stay whole and the list scrolls.
        fitTo(f1 + f2 - 10);
        QCOMPARE(header->sectionSize(1), f1);
        QCOMPARE(header->sectionSize(2), f2);
        QCOMPARE(header->sectionSize(0), text);
        QVERIFY(view.horizontalScrollBar()->maximum() > 0);
        // A heading is measured in bold (for when it is highlighted) but
        // drawn plain: a section a little narrower than that still shows
        // it whole.
        view.resize(h1 + h2 + 200, 150);
        header->resizeSection(1, h1 - 3);
        QVERIFY(painted().contains(model.headerData(1, Qt::Horizontal).toString()));
    }

    void overviewFiguresFitTheirHeadings()
    {
        Fixture::InstallDocument(Fixture::Object(
            "{\"actual\":{\"a\":{\"number\":1,\"year\":2026,\"month\":12,\"day\":13,\"account\":\"RENT\","
            "\"amount\":-123456789.5,\"date\":1797120000,\"actions\":[{\"completed\":false,\"dueon\":1797120000,"
            "\"owner\":\"ANN\",\"description\":\"call\"}]}},\"order\":{},\"prospect\":{},\"budget\":{}}"));
        ActionsWindow* w = ActionsWindow::Instance();
        w->resize(1134, 514);
        w->show();
        QTRY_VERIFY(w->OperationsListBox()->model()->rowCount() > 0);
        QTableView* list = w->OperationsListBox();
        ColumnFit::Of(list)->Refit();
        Flush();
        // The free-text columns (owner, description, account, reference,
        // transaction id) give up width first: every figure and its heading
        // stay whole and in view.
        VerifyNothingCut(list, {0, 1, 2, 5, 9, 10}, false);
        for (int c : {0, 1, 2, 5, 9, 10})
            QVERIFY(list->horizontalHeader()->sectionSize(c) >= list->horizontalHeader()->sectionSizeHint(c));
        QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
        ColumnFit::Of(w->OwnersListBox())->Refit();
        VerifyNothingCut(w->OwnersListBox(), {1});
    }
};

QM_TEST_MAIN(TestListLayout)
#include "test_list_layout.moc"
