#include "shell/ColumnFit.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionHeader>
#include <QStyleOptionHeaderV2>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace {

// Rows measured when the list is not on screen yet (no height to go by).
constexpr int kRowsBeforeShown = 40;

// The rows of view on screen now.
std::pair<int, int> RowsOnScreen(const QTableView* view)
{
    const int count = view->model() ? view->model()->rowCount() : 0;
    if (count <= 0)
        return {0, -1};
    int first = view->rowAt(0);
    if (first < 0)
        first = 0;
    const int height = view->viewport()->height();
    const int rowHeight = std::max(1, view->verticalHeader()->defaultSectionSize());
    const int rows = height > 0 ? height / rowHeight + 2 : kRowsBeforeShown;
    return {first, std::min(count - 1, first + rows)};
}

// The style of a fitted list's header: the style the header had, except
// that a heading wider than its section is drawn elided at its end.
class ElidedHeadingStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* heading = qstyleoption_cast<const QStyleOptionHeader*>(option);
        if (element != CE_HeaderLabel || !heading || !heading->icon.isNull()) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QFont font = painter->font();
        if (heading->state & State_On)
            font.setBold(true); // a highlighted heading is drawn in bold
        const QString text = QFontMetrics(font).elidedText(heading->text, Qt::ElideRight, heading->rect.width());
        if (const auto* v2 = qstyleoption_cast<const QStyleOptionHeaderV2*>(option)) {
            QStyleOptionHeaderV2 elided(*v2);
            elided.text = text;
            QProxyStyle::drawControl(element, &elided, painter, widget);
        } else {
            QStyleOptionHeader elided(*heading);
            elided.text = text;
            QProxyStyle::drawControl(element, &elided, painter, widget);
        }
    }
};

} // namespace

ColumnFit::ColumnFit(QTableView* view, std::vector<Column> columns, Column others)
    : QObject(view), m_view(view), m_columns(std::move(columns)), m_others(others)
{
    setObjectName(QStringLiteral("ColumnFit"));
    QHeaderView* header = view->horizontalHeader();
    header->setStretchLastSection(false);
    // A heading that gives up width elides like the texts under it; the
    // styles would cut it at one edge ("rders In" for "Orders In").
    auto* headingStyle = new ElidedHeadingStyle(QStyleFactory::create(header->style()->name()));
    headingStyle->setParent(header);
    header->setStyle(headingStyle);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setWordWrap(false);
    m_viewport = view->viewport();
    view->viewport()->installEventFilter(this);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { Schedule(false); });
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // A column the user dragged keeps that width from now on (never
        // narrower than its figures).
        if (m_applying || column < 0 || m_view->horizontalHeader()->sectionResizeMode(column) != QHeaderView::Interactive)
            return;
        if (m_userWidths.size() <= std::size_t(column))
            m_userWidths.resize(std::size_t(column) + 1, 0);
        m_userWidths[std::size_t(column)] = size;
    });
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this] { Schedule(false); });
    if (QAbstractItemModel* model = view->model()) {
        connect(model, &QAbstractItemModel::modelReset, this, [this] { Schedule(true); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { Schedule(true); });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { Schedule(true); });
        connect(model, &QAbstractItemModel::columnsInserted, this, [this] { Schedule(true); });
        connect(model, &QAbstractItemModel::columnsRemoved, this, [this] { Schedule(true); });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { Schedule(false); });
        connect(model, &QAbstractItemModel::dataChanged, this, [this] { Schedule(false); });
        connect(model, &QAbstractItemModel::headerDataChanged, this, [this] { Schedule(false); });
    }
    Schedule(true);
}

ColumnFit* ColumnFit::Of(const QTableView* view)
{
    return view ? view->findChild<ColumnFit*>(QStringLiteral("ColumnFit"), Qt::FindDirectChildrenOnly) : nullptr;
}

void ColumnFit::Follow(QTableView* follower)
{
    m_followers.push_back(follower);
    follower->horizontalHeader()->setStretchLastSection(false);
    follower->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    follower->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    follower->setWordWrap(false);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, follower->horizontalScrollBar(),
            &QScrollBar::setValue);
    if (QAbstractItemModel* model = follower->model()) {
        connect(model, &QAbstractItemModel::modelReset, this, [this] { Schedule(true); });
        connect(model, &QAbstractItemModel::dataChanged, this, [this] { Schedule(false); });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { Schedule(false); });
    }
    Schedule(true);
}

void ColumnFit::SetColumns(std::vector<Column> columns)
{
    m_columns = std::move(columns);
    Schedule(true);
}

ColumnFit::Column ColumnFit::ColumnAt(int column) const
{
    return column >= 0 && std::size_t(column) < m_columns.size() ? m_columns[std::size_t(column)] : m_others;
}

int ColumnFit::CellWidth(const QTableView* view, int row, int column)
{
    const QModelIndex index = view->model()->index(row, column);
    // The delegate's own size (text, margins, check box), and the grid line.
    return view->sizeHintForIndex(index).width() + (view->showGrid() ? 1 : 0);
}

int ColumnFit::HeadingWidth(const QTableView* view, const QString& text)
{
    // Measured as the header measures its sections: in bold, so that a
    // highlighted heading fits too.
    const QHeaderView* header = view->horizontalHeader();
    QStyleOptionHeader option;
    option.initFrom(header);
    option.text = text;
    QFont bold = header->font();
    bold.setBold(true);
    option.fontMetrics = QFontMetrics(bold);
    return header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
}

int ColumnFit::TextCellWidth(const QTableView* view, const QString& text)
{
    // The margins of the item delegate's text, and the grid line.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return view->fontMetrics().horizontalAdvance(text) + 2 * margin + (view->showGrid() ? 1 : 0);
}

int ColumnFit::MeasureFigures(const QTableView* view, int column) const
{
    int width = 0;
    if (ColumnAt(column).figures) {
        const auto [first, last] = RowsOnScreen(view);
        for (int row = first; row <= last; ++row)
            width = std::max(width, CellWidth(view, row, column));
    }
    return width;
}

void ColumnFit::Schedule(bool fresh)
{
    if (fresh)
        m_fresh = true;
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        Refit();
    });
}

void ColumnFit::Refit()
{
    // A list not on screen is fitted when it shows (its viewport's Show
    // event schedules the fit); until then a refill costs nothing here.
    QAbstractItemModel* model = m_view->model();
    if (!model || !m_view->isVisible())
        return;
    const int n = model->columnCount();
    std::vector<int> figures(std::size_t(std::max(n, 0)), 0);
    std::vector<int> headings(std::size_t(std::max(n, 0)), 0);
    for (int c = 0; c < n; ++c) {
        if (m_view->isColumnHidden(c))
            continue;
        int w = MeasureFigures(m_view, c);
        for (const QTableView* f : m_followers)
            if (f->model() && c < f->model()->columnCount())
                w = std::max(w, MeasureFigures(f, c));
        if (!m_fresh && std::size_t(c) < m_needed.size())
            w = std::max(w, m_needed[std::size_t(c)]);
        figures[std::size_t(c)] = w;
        const QHeaderView* header = m_view->horizontalHeader();
        headings[std::size_t(c)] = header->isHidden() ? 0 : header->sectionSizeHint(c);
    }
    m_needed = figures;
    m_fresh = false;
    std::vector<int> needed(figures.size(), 0);
    for (std::size_t c = 0; c < needed.size(); ++c)
        needed[c] = std::max(figures[c], headings[c]);

    // Design widths first, then the stretching columns share the rest,
    // each at least its need: a column that needs more than its share takes
    // its need and the others share what is left.
    std::vector<int> widths(needed.size(), 0);
    std::vector<int> stretching;
    std::vector<bool> designed(needed.size(), false);
    const int viewport = m_view->viewport()->width();
    int available = viewport;
    for (int c = 0; c < n; ++c) {
        if (m_view->isColumnHidden(c))
            continue;
        const Column col = ColumnAt(c);
        int design = col.width;
        if (std::size_t(c) < m_userWidths.size() && m_userWidths[std::size_t(c)] > 0)
            design = m_userWidths[std::size_t(c)];
        if (design > 0) {
            widths[std::size_t(c)] = std::max(design, needed[std::size_t(c)]);
            designed[std::size_t(c)] = true;
            available -= widths[std::size_t(c)];
        } else {
            stretching.push_back(c);
        }
    }
    bool settled = false;
    while (!settled && !stretching.empty()) {
        settled = true;
        int weights = 0;
        for (int c : stretching)
            weights += std::max(1, ColumnAt(c).stretch);
        for (auto it = stretching.begin(); it != stretching.end(); ++it) {
            const double share = double(std::max(available, 0)) * std::max(1, ColumnAt(*it).stretch) / weights;
            if (needed[std::size_t(*it)] > share) {
                widths[std::size_t(*it)] = needed[std::size_t(*it)];
                available -= needed[std::size_t(*it)];
                stretching.erase(it);
                settled = false;
                break;
            }
        }
    }
    if (!stretching.empty()) {
        int weights = 0;
        for (int c : stretching)
            weights += std::max(1, ColumnAt(c).stretch);
        int left = std::max(available, 0);
        for (std::size_t i = 0; i < stretching.size(); ++i) {
            const int c = stretching[i];
            const int w = i + 1 == stretching.size() ? left
                                                     : int(double(std::max(available, 0)) * std::max(1, ColumnAt(c).stretch) / weights);
            widths[std::size_t(c)] = std::max(w, needed[std::size_t(c)]);
            left -= w;
        }
    }

    // Columns that need more than the list's width give up width before
    // the list scrolls sideways: first the free-text columns (their texts
    // and headings elide, down to a few letters), then the headings of
    // the figure columns (down to their figures). A figure, a design width
    // of a figure column and a width the user dragged are never given up.
    int excess = -viewport;
    for (int c = 0; c < n; ++c)
        if (!m_view->isColumnHidden(c))
            excess += widths[std::size_t(c)];
    const int fewLetters = m_view->fontMetrics().horizontalAdvance(QStringLiteral("MMMM")) + 8;
    for (const bool freeText : {true, false}) {
        if (excess <= 0)
            break;
        std::vector<int> floors = widths; // a column left out gives nothing
        int slack = 0;
        for (int c = 0; c < n; ++c) {
            const std::size_t i = std::size_t(c);
            const bool dragged = i < m_userWidths.size() && m_userWidths[i] > 0;
            if (m_view->isColumnHidden(c) || dragged || ColumnAt(c).figures == freeText)
                continue;
            floors[i] = freeText ? std::min(widths[i], fewLetters)
                                 : std::max(figures[i], designed[i] ? ColumnAt(c).width : 0);
            floors[i] = std::min(widths[i], std::max(floors[i], m_view->horizontalHeader()->minimumSectionSize()));
            slack += widths[i] - floors[i];
        }
        if (slack <= 0)
            continue;
        // Each gives up in proportion to what it can give; the pixels the
        // rounding leaves go one by one from the left.
        const int take = std::min(excess, slack);
        int taken = 0;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const int give = int(double(take) * (widths[i] - floors[i]) / slack);
            widths[i] -= give;
            taken += give;
        }
        for (std::size_t i = 0; i < widths.size() && taken < take; ++i) {
            if (widths[i] > floors[i]) {
                --widths[i];
                ++taken;
            }
        }
        excess -= taken;
    }

    // The cell the user is at stays in view when its column or the ones
    // before it widen.
    const QModelIndex current = m_view->currentIndex();
    const bool currentShown = current.isValid() && m_view->viewport()->rect().intersects(m_view->visualRect(current));
    bool changed = false;

    m_applying = true;
    auto apply = [&](QTableView* view) {
        QHeaderView* header = view->horizontalHeader();
        const int count = view->model() ? std::min(view->model()->columnCount(), n) : 0;
        for (int c = 0; c < count; ++c) {
            const QHeaderView::ResizeMode mode = header->sectionResizeMode(c);
            if (mode == QHeaderView::Stretch || mode == QHeaderView::ResizeToContents)
                header->setSectionResizeMode(c, QHeaderView::Interactive);
            if (header->sectionSize(c) != widths[std::size_t(c)] && !view->isColumnHidden(c)) {
                header->resizeSection(c, widths[std::size_t(c)]);
                changed = true;
            }
        }
    };
    apply(m_view);
    for (QTableView* f : m_followers) {
        apply(f);
        f->horizontalScrollBar()->setValue(m_view->horizontalScrollBar()->value());
    }
    m_applying = false;

    if (changed && currentShown) {
        // After the list has laid out its new widths.
        QTimer::singleShot(0, m_view, [view = m_view, cell = QPersistentModelIndex(current)] {
            if (cell.isValid())
                view->scrollTo(cell);
        });
    }
}

bool ColumnFit::eventFilter(QObject* watched, QEvent* event)
{
    // (compared by address only: the list may be half destroyed here)
    if (watched == m_viewport && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        Schedule(false);
    return QObject::eventFilter(watched, event);
}
