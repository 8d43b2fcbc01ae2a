#include "grid/MainDataViewContainer.h"

#include "data/Catalogs.h"
#include "data/DataLayer.h"
#include "data/Dialogs.h"
#include "data/QuillmontRows.h"
#include "data/Utils.h"
#include "grid/GridFormat.h"
#include "grid/MainDataViewModel.h"
#include "shell/CellEditDelegate.h"
#include "shell/ColumnFit.h"
#include "shell/PendingEdits.h"
#include "shell/RecentSearches.h"
#include "shell/RowDrag.h"
#include "shell/RowInView.h"
#include "shell/SegmentedButton.h"
#include "data/AppLocalization.h"

#include <QDate>
#include <QDateTime>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

namespace {

// The cell editor of the grid: Tab and Return end the edit and move on
// (the grid decides where); account and reference cells report every
// typed text for the suggestions. An editor left with the text it was
// opened with writes nothing (CellEditDelegate). However a cell opens (a
// click, Tab, Return, a typed key, a double click), its row becomes the
// selected row.
class GridDelegate : public CellEditDelegate {
public:
    explicit GridDelegate(MainDataViewContainer* grid) : CellEditDelegate(grid), m_grid(grid) {}

    // The cell an editor is open on, followed wherever a refill puts its row.
    static QPersistentModelIndex CellOf(const QWidget* editor)
    {
        return editor ? editor->property("gridCell").value<QPersistentModelIndex>() : QPersistentModelIndex();
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_grid->SelectEditedRow(index.row());
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        editor->setProperty("gridCell", QVariant::fromValue(QPersistentModelIndex(index)));
        editor->setProperty("gridColumn", index.column());
        if (index.column() == 5 || index.column() == 6) {
            MainDataViewContainer* grid = m_grid;
            QObject::connect(editor, &QLineEdit::textEdited, grid, [grid, editor](const QString& text) {
                const QPersistentModelIndex cell = CellOf(editor);
                if (cell.isValid())
                    grid->DataViewListBox_CellTextTyped(cell.row(), cell.column(), text);
            });
        }
        return editor;
    }

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        CellEditDelegate::initStyleOption(option, index);
        if (option->state & QStyle::State_Selected) {
            const QVariant c = index.data(MainDataViewModel::SelectedForegroundRole);
            if (c.isValid())
                option->palette.setColor(QPalette::HighlightedText, c.value<QColor>());
        }
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            auto* editor = qobject_cast<QLineEdit*>(object);
            const bool tab = key->key() == Qt::Key_Tab;
            const bool ret = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (editor && (tab || ret)) {
                // A refused value keeps its cell: the editor stays with the
                // text and the key moves nothing.
                QPointer<QLineEdit> guard(editor);
                if (!KeepRefused(editor) || !guard)
                    return true;
                const QPersistentModelIndex cell = CellOf(editor);
                Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
                if (cell.isValid())
                    m_grid->DataViewListBox_CellKeyDown(cell.row(), cell.column(), tab ? 9 : 13);
                return true;
            }
        }
        return CellEditDelegate::eventFilter(object, event);
    }

private:
    MainDataViewContainer* m_grid;
};

const QString kListenerEdited = QStringLiteral("MainDataViewContainer.HeldRowsEdited");

const char* const kFields[12] = {"number", "year", "month", "day", "stage", "account",
                                 "reference", "transactionid", "date", "amount", "vat", "total"};

std::optional<double> NumberOf(const Json::object& row, std::string_view key)
{
    const Json::value* v = Json::Find(row, key);
    return v ? Json::ToDouble(*v) : std::nullopt;
}

QString TextOf(const Json::object& row, std::string_view key)
{
    const Json::value* v = Json::Find(row, key);
    return v ? Json::ValueText(*v) : QString();
}

void StoreDate(QLineEdit* field, int64_t value) { field->setText(QString::number(value)); }

int64_t FieldNumber(const QLineEdit* field)
{
    const double v = Utils::ValFromStringWithDecimals(field->text());
    if (!std::isfinite(v))
        return 0;
    // A date part far out of range must not overflow the conversion.
    return int64_t(std::trunc(std::clamp(v, -1e9, 1e9)));
}

bool IsAscii(std::string_view s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

// Whether lowerNeedle (lower case, not empty) occurs in text, ASCII letters
// compared without case.
bool AsciiContainsNoCase(std::string_view text, std::string_view lowerNeedle)
{
    const std::size_t n = lowerNeedle.size();
    if (n > text.size())
        return false;
    const char first = lowerNeedle.front();
    for (std::size_t i = 0; i + n <= text.size(); ++i) {
        if (AsciiLower(text[i]) != first)
            continue;
        std::size_t k = 1;
        while (k < n && AsciiLower(text[i + k]) == lowerNeedle[k])
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

// The filter strip as it stands, read once for a whole refill. A row's
// field is matched as the text a cell shows for it; where both sides are
// plain ASCII the match runs on the stored bytes, which gives the same
// answer (ASCII letters have no other case forms) without making a text
// per row. Anything else takes the QString route.
// The new row being entered passes whatever the filters say.
class RowFilter {
public:
    explicit RowFilter(const MainDataViewContainer& grid)
        : m_insertMode(grid.InsertMode()),
          m_entered(grid.EnteredRowId()),
          m_editedOut(grid.EditedOutRowId()),
          m_staged(grid.StagedFilterSegmentedButton()->SelectedSegmentIndex()),
          m_expired(grid.ExpiredFilterSegmentedButton()->SelectedSegmentIndex()),
          m_direction(grid.PositiveNegativeAllSegmentedButton()->SelectedSegmentIndex()),
          m_text(grid.FreeTextSearchField()->text())
    {
        const QLineEdit* dates[3] = {grid.YearSearchTextField(), grid.MonthSearchTextField(),
                                     grid.DaySearchTextField()};
        for (int i = 0; i < 3; ++i) {
            m_date[i] = dates[i]->text();
            m_dateStd[i] = Json::ToStd(m_date[i]);
            m_dateAscii[i] = IsAscii(m_dateStd[i]);
        }
        const std::string text = Json::ToStd(m_text);
        m_textAscii = IsAscii(text);
        if (m_textAscii)
            for (const char c : text)
                m_textLower.push_back(AsciiLower(c));
    }

    bool Passes(const Json::object& row, double now, std::string_view id = {}) const
    {
        if (Json::ReadBool(row, "converted", false))
            return false;
        if (m_insertMode || (!id.empty() && (id == m_entered || id == m_editedOut)))
            return true;
        static const char* const kDateKeys[3] = {"year", "month", "day"};
        for (int i = 0; i < 3; ++i)
            if (!m_date[i].isEmpty() && !DateMatches(Json::Find(row, kDateKeys[i]), i))
                return false;
        if (m_staged == 0 && !Json::ReadBool(row, "stage", false))
            return false;
        if (m_expired == 0 || m_expired == 1) {
            const bool isExpired = Quillmont::RecordIsExpired(row, now);
            if ((m_expired == 0) != isExpired)
                return false;
        }
        if (m_staged == 1 && Json::ReadBool(row, "stage", false))
            return false;
        if (!m_text.isEmpty()) {
            bool found = false;
            for (const char* key : {"account", "reference", "transactionid", "note"}) {
                // Taken as text, whatever the stored type.
                if (TextMatches(Json::Find(row, key))) {
                    found = true;
                    break;
                }
            }
            if (!found)
                return false;
        }
        if (m_direction == 0 || m_direction == 1) {
            const double total = Json::ReadDouble(row, "total", 0.0);
            const int64_t whole = std::isfinite(total) ? int64_t(std::trunc(total)) : 0;
            if (m_direction == 0 && !(whole > 0))
                return false;
            if (m_direction == 1 && !(whole < 0))
                return false;
        }
        return true;
    }

private:
    // The cell text of the date part equals the typed text.
    bool DateMatches(const Json::value* v, int part) const
    {
        if (!v)
            return false; // an empty text never equals a typed one
        if (m_dateAscii[part]) {
            if (const boost::json::string* s = v->if_string())
                return std::string_view(*s) == m_dateStd[part];
            if (v->is_int64()) {
                char buf[24];
                const auto end = std::to_chars(buf, buf + sizeof buf, v->get_int64()).ptr;
                return std::string_view(buf, std::size_t(end - buf)) == m_dateStd[part];
            }
        }
        return Json::ValueText(*v) == m_date[part];
    }

    // The cell text of the field holds the typed text, in any case.
    bool TextMatches(const Json::value* v) const
    {
        if (!v)
            return false; // an empty text holds no typed text
        if (m_textAscii)
            if (const boost::json::string* s = v->if_string(); s && IsAscii(*s))
                return AsciiContainsNoCase(*s, m_textLower);
        return Json::ValueText(*v).contains(m_text, Qt::CaseInsensitive);
    }

    bool m_insertMode;
    std::string m_entered, m_editedOut;
    int m_staged, m_expired, m_direction;
    QString m_date[3];
    std::string m_dateStd[3];
    bool m_dateAscii[3] = {};
    QString m_text;
    bool m_textAscii = false;
    std::string m_textLower;
};

} // namespace

MainDataViewContainer::MainDataViewContainer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainDataView"));
    m_model = new MainDataViewModel(this);
    BuildControls();

    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(300);
    connect(m_searchTimer, &QTimer::timeout, this, &MainDataViewContainer::DataViewListBoxRowsPresent);
    m_calcTimer = new QTimer(this);
    m_calcTimer->setSingleShot(true);
    m_calcTimer->setInterval(300);
    connect(m_calcTimer, &QTimer::timeout, this, &MainDataViewContainer::Calculate);
    DataLayer::PersistenceDocumentEditedRegister({this, kListenerEdited, [this] { NoteHeldRowsEdited(); }});
}

MainDataViewContainer::~MainDataViewContainer()
{
    DataLayer::PersistenceDocumentEditedRegisterUndo(this, kListenerEdited);
}

void MainDataViewContainer::BuildControls()
{
    auto label = [this](const QString& text, const char* name) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedWidth(42);
        return b;
    };
    auto field = [this](const char* name, int width) {
        auto* f = new QLineEdit(this);
        f->setObjectName(QString::fromLatin1(name));
        if (width > 0)
            f->setFixedWidth(width);
        return f;
    };

    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("DataViewListBox"));
    m_list->setModel(m_model);
    auto* delegate = new GridDelegate(this);
    m_list->setItemDelegate(delegate);
    // The suggestions belong to the open account or reference cell: they
    // go when it closes, whatever closed it.
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this](QWidget* editor) {
        if (editor && editor->property("gridColumn").toInt() == m_suggestedColumn)
            HideSuggestions();
    });
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed);
    m_list->setShowGrid(true);
    // Tab leaves the list for the filters (an edited cell passes Tab on
    // itself, see GridDelegate).
    m_list->setTabKeyNavigation(false);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->verticalHeader()->hide();
    m_list->setSortingEnabled(false);
    // The list stands by number, ascending, before any refill too (a topic
    // without rows lists its blank row without one): the header says so,
    // and what keeps the order shown across a refill keeps that one.
    m_list->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    m_list->horizontalHeader()->setSortIndicatorShown(true);
    m_list->horizontalHeader()->setSectionsClickable(true);
    // A click on a header has already turned its arrow (ascending on a new
    // column, the other way on the same one): the list follows the arrow.
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        m_model->sort(column, m_list->horizontalHeader()->sortIndicatorOrder());
    });
    // Figures and headings are never cut; account, reference and
    // transaction id share the rest of the width.
    m_list->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    new ColumnFit(m_list, {{50, 1, true}, {45, 1, true}, {30, 1, true}, {30, 1, true}, {45, 1, true},
                           {0, 1, false}, {0, 1, false}, {0, 1, false}, {70, 1, true}, {80, 1, true},
                           {30, 1, true}, {100, 1, true}});
    // The user drags rows to another place: only the order shown changes.
    RowDrag::Enable(m_list, [this](const std::vector<int>& rows, int before) { m_model->MoveRows(rows, before); });
    const QString headers[12] = {QStringLiteral("#"), AppLocalization::kY(), AppLocalization::kM(),
                                 AppLocalization::kD(), AppLocalization::kSTAGED(), AppLocalization::kAccount(),
                                 AppLocalization::kReference(), AppLocalization::kTransId(), AppLocalization::kDate(),
                                 AppLocalization::kAmount(), AppLocalization::kVat(), AppLocalization::kTotal()};
    for (int c = 0; c < 12; ++c)
        m_model->SetHeader(c, headers[c]);
    // A click with Ctrl or Shift adds to the selection or takes a range:
    // it opens no cell, so the rows stay selected together.
    connect(m_list, &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (QGuiApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier))
            return;
        DataViewListBox_CellPressed(i.row(), i.column());
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainDataViewContainer::DataViewListBox_SelectionChanged);
    // The new row is entered while it is the current row: moving to another
    // row leaves it.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& now) {
        if (!m_enteredRowId.empty() && (!now.isValid() || m_model->RowTag(now.row()) != m_enteredRowId))
            m_enteredRowId.clear();
        if (!m_editedOutRowId.empty() && (!now.isValid() || m_model->RowTag(now.row()) != m_editedOutRowId))
            m_editedOutRowId.clear();
        NoteHeldRows();
    });

    m_freeText = field("FreeTextSearchField", 0);
    m_freeText->setClearButtonEnabled(true);
    new RecentSearches(m_freeText);
    m_year = field("YearSearchTextField", 64);
    m_month = field("MonthSearchTextField", 64);
    m_day = field("DaySearchTextField", 64);
    QLabel* searchLabel = label(AppLocalization::kSEARCH(), "Label1");
    m_amountSum = label(QStringLiteral("0"), "AmountSum");
    m_totalSum = label(QStringLiteral("0"), "TotalSum");
    m_amountSum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_totalSum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_amountSum->setMinimumWidth(117);
    m_totalSum->setMinimumWidth(114);
    // Segments at their own widths, growing into the spare width.
    const SegmentSizing sizing{.expanding = true, .stretch = 0};
    m_suggestions = new SegmentedButton({QStringLiteral("Test")}, sizing, this);
    m_suggestions->setObjectName(QStringLiteral("SuggestionsSegmentedButton"));
    // A suggestion is picked for the cell being typed: the click leaves it open.
    m_suggestions->setProperty(PendingEdits::kKeepsTyping, true);
    m_suggestions->hide();
    m_direction = new SegmentedButton({AppLocalization::kIn(), AppLocalization::kOut(), AppLocalization::kAll()}, sizing, this);
    m_direction->setObjectName(QStringLiteral("PositiveNegativeAllSegmentedButton"));
    m_direction->SetSelectedSegmentIndex(2);
    m_staged = new SegmentedButton({AppLocalization::kYes(), AppLocalization::kNo(), AppLocalization::kAll()}, sizing, this);
    m_staged->setObjectName(QStringLiteral("StagedFilterSegmentedButton"));
    m_staged->SetSelectedSegmentIndex(2);
    m_stagedLabel = label(AppLocalization::kSTAGED(), "StagedFilterLabel");
    m_expired = new SegmentedButton({AppLocalization::kYes(), AppLocalization::kNo(), AppLocalization::kAll()}, sizing, this);
    m_expired->setObjectName(QStringLiteral("ExpiredFilterSegmentedButton"));
    m_expired->SetSelectedSegmentIndex(2);
    m_expiredLabel = label(AppLocalization::kEXPIRED(), "ExpiredFilterLabel");
    m_curYear = button(AppLocalization::kY(), "CurrentYearButton");
    m_curMonth = button(AppLocalization::kM(), "CurrentMonthButton");
    m_curDay = button(AppLocalization::kD(), "CurrentDayButton");
    m_prev = button(QStringLiteral("<<"), "DatePrevButton");
    m_next = button(QStringLiteral(">>"), "DateNextButton");
    QLabel* directionLabel = label(AppLocalization::kDIRECTION(), "Label2");
    m_clear = button(QStringLiteral("X"), "ClearFilterButton");
    m_clear->setFixedWidth(35);

    // The filter strip: captions and date buttons above, fields and selectors below.
    auto* strip = new QGridLayout();
    strip->setContentsMargins(0, 0, 0, 0);
    auto* dateButtons = new QHBoxLayout();
    for (QPushButton* b : {m_prev, m_curYear, m_curMonth, m_curDay, m_next})
        dateButtons->addWidget(b);
    strip->addLayout(dateButtons, 0, 0, 1, 3);
    strip->addWidget(m_year, 1, 0);
    strip->addWidget(m_month, 1, 1);
    strip->addWidget(m_day, 1, 2);
    strip->addWidget(m_expiredLabel, 0, 3);
    strip->addWidget(m_expired, 1, 3);
    strip->addWidget(m_stagedLabel, 0, 4);
    strip->addWidget(m_staged, 1, 4);
    strip->addWidget(searchLabel, 0, 5);
    strip->addWidget(m_freeText, 1, 5);
    strip->addWidget(directionLabel, 0, 6);
    strip->addWidget(m_direction, 1, 6);
    strip->addWidget(m_clear, 1, 7);
    strip->setColumnStretch(5, 1);
    // Their design widths, wider when the captions need it.
    m_expired->SetDesignWidth(118);
    m_staged->SetDesignWidth(118);
    m_direction->SetDesignWidth(135);

    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("Rectangle1"));
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, QColor(0xEC, 0xEC, 0xEC));
    pal.setColor(QPalette::WindowText, Qt::black);
    bar->setPalette(pal);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 7, 0);
    barLayout->addWidget(m_suggestions, 1);
    barLayout->addStretch(0);
    barLayout->addWidget(m_amountSum);
    barLayout->addSpacing(24);
    barLayout->addWidget(m_totalSum);
    bar->setFixedHeight(25);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addLayout(strip);
    layout->addWidget(m_list, 1);
    layout->addWidget(bar);

    for (QLineEdit* f : {m_freeText, m_year, m_month, m_day})
        connect(f, &QLineEdit::textChanged, this, &MainDataViewContainer::SearchTimerStart);
    for (SegmentedButton* s : {m_direction, m_staged, m_expired})
        connect(s, &SegmentedButton::Pressed, this, &MainDataViewContainer::SearchTimerStart);
    connect(m_suggestions, &SegmentedButton::Pressed, this, &MainDataViewContainer::SuggestionsSegmentedButton_Pressed);
    connect(m_curYear, &QPushButton::clicked, this, &MainDataViewContainer::CurrentYearButton_Pressed);
    connect(m_curMonth, &QPushButton::clicked, this, &MainDataViewContainer::CurrentMonthButton_Pressed);
    connect(m_curDay, &QPushButton::clicked, this, &MainDataViewContainer::CurrentDayButton_Pressed);
    connect(m_prev, &QPushButton::clicked, this, &MainDataViewContainer::DatePrevButton_Pressed);
    connect(m_next, &QPushButton::clicked, this, &MainDataViewContainer::DateNextButton_Pressed);
    connect(m_clear, &QPushButton::clicked, this, &MainDataViewContainer::ClearFilterButton_Pressed);

    setTabOrder(m_list, m_freeText);
    setTabOrder(m_freeText, m_year);
    setTabOrder(m_year, m_month);
    setTabOrder(m_month, m_day);
    setTabOrder(m_day, m_curYear);
    setTabOrder(m_curYear, m_curMonth);
    setTabOrder(m_curMonth, m_curDay);
    setTabOrder(m_curDay, m_prev);
    setTabOrder(m_prev, m_next);
    setTabOrder(m_next, m_clear);
}

// ---------------------------------------------------------------- column model

void MainDataViewContainer::ColumnConfigReset() { m_columns.emplace(); }

void MainDataViewContainer::ColumnConfigAdd(const QString& fieldname, bool writable)
{
    if (!m_columns)
        m_columns.emplace();
    m_columns->push_back({fieldname, writable});
}

QString MainDataViewContainer::ColumnFieldNameAt(int column) const
{
    if (!m_columns || column < 0 || size_t(column) >= m_columns->size())
        return QString();
    return (*m_columns)[size_t(column)].fieldname;
}

bool MainDataViewContainer::ColumnIsWritableAt(int column) const
{
    if (!m_columns || column < 0 || size_t(column) >= m_columns->size())
        return false;
    return (*m_columns)[size_t(column)].writable;
}

int MainDataViewContainer::ColumnConfigCount() const { return m_columns ? int(m_columns->size()) : 0; }

void MainDataViewContainer::CustomizeStageHeader(const QString& caption)
{
    m_stagedLabel->setText(caption);
    m_model->SetHeader(4, caption);
}

// ---------------------------------------------------------------- rows

void MainDataViewContainer::SetTopic(const QString& topic)
{
    // Committed into the topic it was typed in.
    const CellEditDelegate::KeepAcrossRefill keep(m_list);
    m_topic = topic;
    m_enteredRowId.clear();
    m_editedOutRowId.clear();
    if (!topic.isEmpty())
        DataLoad();
}

Json::object& MainDataViewContainer::DataModel()
{
    if (m_topic.isEmpty())
        return m_ownModel;
    return Quillmont::TopicItemsGet(Json::ToStd(m_topic));
}

Json::object* MainDataViewContainer::FindRow(std::string_view id) { return Json::FindObject(DataModel(), id); }

QString MainDataViewContainer::CellText(const Json::object& row, int column)
{
    if (column < 0 || column > 11 || column == 4)
        return QString();
    const char* key = kFields[column];
    const Json::value* v = Json::Find(row, key);
    if (!v || v->is_null())
        return QString();
    switch (column) {
    case 5: case 6: case 7:
        return Json::ValueText(*v);
    case 8: {
        const std::optional<double> d = Json::ToDouble(*v);
        return d ? Utils::DateFormatShort(*d) : QString();
    }
    default:
        break;
    }
    const std::optional<double> d = Json::ToDouble(*v);
    if (!d)
        return Json::ValueText(*v);
    // An amount or a VAT shows every decimal it holds, so that the text
    // never rounds a stored value away; an amount at least two, a VAT none
    // beyond those it holds ("22", "5.5"). The computed total is money.
    if (column == 9)
        return Utils::DecimalText(*d, 2);
    if (column == 10)
        return Utils::DecimalText(*d, 0);
    if (column == 11)
        return GridFormat::Amount(*d);
    return GridFormat::Whole(*d);
}

QStringList MainDataViewContainer::RowCreateItems(const Json::object& row)
{
    QStringList out;
    for (int c = 0; c < 12; ++c)
        out << CellText(row, c);
    return out;
}

void MainDataViewContainer::DataLoad()
{
    // Runs inside SetTopic, whose editor guard spans the change of topic.
    if (!DataModel().empty() && !m_preventRowPresent) {
        DataViewListBoxRowsPresent(); // clears, lists and sums
        return;
    }
    DataViewListBoxClear();
    if (DataModel().empty()) {
        RowAppend(std::string());
        HideSuggestions();
        RestoreSelection({});
    }
    Calculate();
}

void MainDataViewContainer::DataViewListBoxClear()
{
    m_model->ResetIds({});
    m_amountSum->setText(GridFormat::OneDecimal(0));
    m_totalSum->setText(GridFormat::OneDecimal(0));
}

bool MainDataViewContainer::RowRender(const Json::object& row, double now) const
{
    return RowFilter(*this).Passes(row, now);
}

void MainDataViewContainer::DataViewListBoxRowsPresent() { RowsPresent(false); }

void MainDataViewContainer::RowsPresentKeepingOrder() { RowsPresent(true); }

void MainDataViewContainer::RowsPresent(bool keepOrder)
{
    if (m_preventRowPresent)
        return;
    // Never under the message of a value being written (a refusal waiting
    // for the user): the list changes once it is closed.
    if (CellEditDelegate::Committing()) {
        CellEditDelegate::AfterCommit(this, [this, keepOrder] { RowsPresent(keepOrder); });
        return;
    }
    // A refill the user asked for writes what is typed first; the open
    // editor and the current cell stay on their row.
    const CellEditDelegate::KeepAcrossRefill editing(m_list);
    if (!keepOrder) {
        m_searchTimer->stop();
        // The user's own refill lists what the filters say (and insert mode).
        m_enteredRowId.clear();
        m_editedOutRowId.clear();
    }
    std::vector<std::string> keep = SelectedIds();
    const QModelIndex current = m_list->currentIndex();
    const std::string currentId = current.isValid() ? m_model->RowTag(current.row()) : std::string();
    m_amountSum->setText(GridFormat::OneDecimal(0));
    m_totalSum->setText(GridFormat::OneDecimal(0));
    const double now = Utils::Now();
    const RowFilter filter(*this);
    std::vector<std::string> ids;
    std::vector<uint32_t> at; // where each listed row sits in the topic
    const Json::object& rows = DataModel();
    ids.reserve(rows.size());
    at.reserve(rows.size());
    uint32_t i = 0;
    for (auto kv = rows.begin(); kv != rows.end(); ++kv, ++i) {
        const Json::object* row = kv->value().if_object();
        if (row && filter.Passes(*row, now, kv->key())) {
            ids.emplace_back(kv->key());
            at.push_back(i);
        }
    }
    // Why the rows the user is at leave the list, if they do: this
    // computer's own version of a row that the filters drop now is dropped
    // by them too when the row left for a reason of this computer's own
    // (the user's change, the user's filters), not for another device's
    // version of it or its removal.
    m_leftHere.clear();
    for (const auto& [id, held] : m_heldRows) {
        const Json::object* row = FindRow(id);
        if (row && !filter.Passes(*row, now, id) && !filter.Passes(held, now, id))
            m_leftHere.push_back(id);
    }
    // An editor on a row that leaves the list closes, writing nothing (see
    // KeepAcrossRefill for what becomes of its text).
    if (current.isValid()) {
        const Json::object* row = FindRow(currentId);
        if (!row || !filter.Passes(*row, now, currentId))
            CellEditDelegate::CloseEditorUnwritten(m_list, current);
    }
    QHeaderView* header = m_list->horizontalHeader();
    int column = 0;
    Qt::SortOrder order = Qt::AscendingOrder;
    if (keepOrder && header->sortIndicatorSection() >= 0 && header->sortIndicatorSection() < m_model->columnCount()) {
        column = header->sortIndicatorSection();
        order = header->sortIndicatorOrder();
    } else {
        header->setSortIndicator(0, Qt::AscendingOrder);
    }
    {
        // The user's place stays on screen: the row being edited, else the
        // rows read.
        const KeepRowInView place(m_list);
        m_model->Refill(std::move(ids), std::move(at), column, order);
    }
    m_insertMode = false;
    // The suggestions go; a sync's refill leaves them to the cell they were
    // found for while it is still open.
    const int suggested = !keepOrder || m_suggestions->isHidden() || m_suggestedRowId.empty()
                              ? -1
                              : m_model->IndexOfId(m_suggestedRowId);
    if (suggested < 0 || !m_list->indexWidget(m_model->index(suggested, m_suggestedColumn)))
        HideSuggestions();
    if (!keepOrder && !m_rowIdToShow.isEmpty()) {
        // Consumed here: a row that no refill can list (converted, gone)
        // is not chased again.
        const QString id = m_rowIdToShow;
        m_rowIdToShow.clear();
        if (m_model->IndexOfId(Json::ToStd(id)) >= 0)
            keep = {Json::ToStd(id)};
    }
    // The rows selected before the refill stay selected while they are
    // listed; the detail views follow what is selected now.
    RestoreSelection(keep, currentId, !keepOrder);
}

std::vector<std::string> MainDataViewContainer::SelectedIds() const
{
    std::vector<std::string> ids;
    for (int r : SelectedListRows())
        ids.push_back(m_model->RowTag(r));
    return ids;
}

void MainDataViewContainer::RestoreSelection(const std::vector<std::string>& ids, const std::string& current,
                                             bool scroll)
{
    const int lastColumn = m_model->columnCount() - 1;
    QItemSelection selection;
    int first = -1;
    if (ids.size() == 1) {
        first = m_model->IndexOfId(ids.front());
        if (first >= 0)
            selection.select(m_model->index(first, 0), m_model->index(first, lastColumn));
    } else if (!ids.empty()) {
        // One pass over the list, runs of neighbouring rows as one range: a
        // refill with every row of a large topic selected stays quick.
        const std::unordered_set<std::string_view> wanted(ids.begin(), ids.end());
        const std::vector<std::string>& listed = m_model->Ids();
        for (int r = 0; r < int(listed.size()); ++r) {
            if (!wanted.count(listed[size_t(r)]))
                continue;
            int end = r;
            while (end + 1 < int(listed.size()) && wanted.count(listed[size_t(end + 1)]))
                ++end;
            selection.select(m_model->index(r, 0), m_model->index(end, lastColumn));
            if (first < 0)
                first = r;
            r = end;
        }
    }
    // The current row stays current while it is selected.
    if (first >= 0 && !current.empty()) {
        const int at = m_model->IndexOfId(current);
        if (at >= 0 && selection.contains(m_model->index(at, 0)))
            first = at;
    }
    m_restoringSelection = true;
    if (first >= 0) {
        // The current cell stays where it is on that row: moving it would
        // close an editor open there.
        // A refill the user did not ask for leaves it wherever the user put
        // it, also away from the selected rows (Ctrl+End, Ctrl+Down): the
        // view is not pulled back to them.
        const QModelIndex now = m_list->currentIndex();
        if (!now.isValid() || (now.row() != first && scroll))
            m_list->selectionModel()->setCurrentIndex(m_model->index(first, 0), QItemSelectionModel::NoUpdate);
        m_list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        if (scroll && ids.size() == 1)
            m_list->scrollTo(m_model->index(first, 0), QAbstractItemView::PositionAtTop);
    } else {
        m_list->selectionModel()->clearSelection();
    }
    m_restoringSelection = false;
    DataViewListBox_SelectionChanged();
}

void MainDataViewContainer::NoteHeldRows()
{
    m_heldRows.clear();
    const auto note = [this](const std::string& id) {
        for (const auto& held : m_heldRows)
            if (held.first == id)
                return;
        if (const Json::object* row = FindRow(id))
            m_heldRows.emplace_back(id, *row);
    };
    const QModelIndex current = m_list->currentIndex();
    if (current.isValid() && current.row() < m_model->rowCount())
        note(m_model->RowTag(current.row()));
    const QItemSelection selected = m_list->selectionModel()->selection();
    if (selected.size() == 1 && selected.front().top() == selected.front().bottom()
        && selected.front().top() < m_model->rowCount())
        note(m_model->RowTag(selected.front().top()));
}

void MainDataViewContainer::NoteHeldRowsEdited()
{
    // An edit made here leaves the row waiting to be sent; a version the
    // sync took from the service does not.
    if (m_topic.isEmpty())
        return;
    const std::string topic = Json::ToStd(m_topic);
    for (auto& [id, held] : m_heldRows)
        if (const Json::object* row = DataLayer::RowFind(topic, id); row && DataLayer::RowAwaitsSync(*row))
            held = *row;
}

bool MainDataViewContainer::LeftTheListHere(const std::string& rowId) const
{
    return std::find(m_leftHere.begin(), m_leftHere.end(), rowId) != m_leftHere.end();
}

void MainDataViewContainer::HideSuggestions()
{
    m_suggestions->hide();
    m_suggestedRowId.clear();
}

std::string MainDataViewContainer::RowAppend(const std::string& id)
{
    if (!id.empty()) {
        const Json::object* row = FindRow(id);
        if (row && RowRender(*row, Utils::Now()))
            m_model->AppendId(id);
        return id;
    }
    const QDateTime now = QDateTime::currentDateTime();
    Json::object& topic = DataModel();
    const std::string newId = Json::ToStd(DataLayer::IdGenerateUniqueIn(topic));
    Json::object row;
    row["number"] = int64_t(topic.size());
    row["year"] = int64_t(now.date().year());
    row["month"] = int64_t(now.date().month());
    row["day"] = int64_t(now.date().day());
    row["stage"] = false;
    row["account"] = "";
    row["reference"] = "";
    row["transactionid"] = "";
    row["date"] = double(now.toMSecsSinceEpoch()) / 1000.0;
    row["amount"] = int64_t(0);
    row["vat"] = int64_t(0);
    row["total"] = int64_t(0);
    topic[newId] = std::move(row);
    return RowAppend(newId);
}

bool MainDataViewContainer::ValidateAndConvert(const Json::object& row, const QString& field, const QVariant& value,
                                               Json::value& out)
{
    const QString text = value.toString().trimmed();
    if (field == QLatin1String("stage")) {
        out = value.toBool();
        return true;
    }
    if (field == QLatin1String("year") || field == QLatin1String("month") || field == QLatin1String("day")) {
        // Whole numbers in digits, read as every year and whole-number field
        // reads them; a year typed with one or two digits is read as in a
        // date.
        const std::optional<int64_t> v = field == QLatin1String("year")
                                             ? std::optional<int64_t>(Utils::YearRead(text))
                                             : Utils::WholeNumberRead(text);
        const bool whole = v && *v > -1'000'000'000 && *v < 1'000'000'000;
        const int64_t n = whole ? *v : 0;
        // A year or month that leaves the stored day outside its month (31
        // January with the month set to 2) is refused like an impossible day.
        const int64_t storedDay = Json::ReadInt(row, "day", 0);
        if (field == QLatin1String("year")) {
            if (!whole) {
                Dialogs::MessageBox(Utils::YearReadError(text));
                return false;
            }
            const int64_t month = Json::ReadInt(row, "month", 0);
            if (month >= 1 && month <= 12 && storedDay > Utils::DaysInMonth(n, month)) {
                Dialogs::MessageBox(AppLocalization::kDayHasToBeAValueCompatibleWithSelectedMonth());
                return false;
            }
        } else if (field == QLatin1String("month")) {
            if (!whole || n < 1 || n > 12) {
                Dialogs::MessageBox(AppLocalization::kMonthHasToBeAValueBetweenOneAndTwelve());
                return false;
            }
            if (storedDay > Utils::DaysInMonth(Json::ReadInt(row, "year", 0), n)) {
                Dialogs::MessageBox(AppLocalization::kDayHasToBeAValueCompatibleWithSelectedMonth());
                return false;
            }
        } else {
            const int days = Utils::DaysInMonth(Json::ReadInt(row, "year", 0), Json::ReadInt(row, "month", 0));
            if (!whole || n < 1 || n > days) {
                Dialogs::MessageBox(AppLocalization::kDayHasToBeAValueCompatibleWithSelectedMonth());
                return false;
            }
        }
        out = n;
        return true;
    }
    if (field == QLatin1String("date")) {
        // The text as shown stands for the stored moment itself.
        if (const Json::value* old = Json::Find(row, "date"); old && text == CellText(row, 8).trimmed()) {
            out = *old;
            return true;
        }
        const std::optional<QDate> d = Utils::DateRead(text);
        if (!d) {
            Dialogs::MessageBox(Utils::DateReadError(text));
            return false;
        }
        // The time of day of the stored moment is kept.
        QTime time(0, 0);
        if (const std::optional<double> old = NumberOf(row, "date"); old && std::isfinite(*old))
            time = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*old * 1000.0))).time();
        out = double(QDateTime(*d, time).toMSecsSinceEpoch()) / 1000.0;
        return true;
    }
    if (field == QLatin1String("amount") || field == QLatin1String("vat")) {
        if (text.isEmpty()) {
            out = 0.0;
            return true;
        }
        const std::optional<double> v = Utils::ValFromStringChecked(text);
        if (!v) {
            Dialogs::MessageBox(AppLocalization::kNotANumber().arg(text));
            return false;
        }
        out = *v;
        return true;
    }
    out = Json::FromQString(text);
    return true;
}

bool MainDataViewContainer::RowUpdate(int listRow, int column, const QVariant& value)
{
    m_workingRowNumber = listRow;
    if (listRow < 0 || listRow >= m_model->rowCount())
        return true;
    const std::string id = m_model->RowTag(listRow);
    const QString field = ColumnFieldNameAt(column);
    if (field.isEmpty() || !ColumnIsWritableAt(column))
        return true;
    const std::string key = Json::ToStd(field);
    Json::value converted;
    {
        const Json::object* row = FindRow(id);
        if (!row)
            return true;
        if (!ValidateAndConvert(*row, field, value, converted))
            return false; // a message was shown; the row keeps its value
    }
    Json::object* row = FindRow(id); // the message box ran an event loop
    if (!row)
        return true;
    // A converted row keeps its stage (it has left the lists and sums).
    if (key == "stage" && row->contains("converted"))
        return true;
    // Taken before the edit: typing the account of a new row makes it count.
    const bool countedBefore = DataLayer::RowChangedLocally(*row);
    if (const Json::value* old = Json::Find(*row, key)) {
        bool same = false;
        if (old->is_string() && converted.is_string())
            same = Json::ToQString(old->get_string()).compare(Json::ToQString(converted.get_string()),
                                                              Qt::CaseInsensitive) == 0;
        else if (old->is_bool() && converted.is_bool())
            same = old->get_bool() == converted.get_bool();
        else if (old->is_number() && converted.is_number())
            same = Json::ToDouble(*old) == Json::ToDouble(converted);
        else if (old->is_string() && converted.is_number())
            same = Json::ToDouble(*old) == Json::ToDouble(converted) && Json::ToDouble(*old).has_value()
                   && (key == "year" || key == "month" || key == "day");
        if (same)
            return true;
    }
    // Whether the filters listed the row before this edit (see EditedOutRowId).
    const double now = Utils::Now();
    const RowFilter filter(*this);
    const bool listedBefore = filter.Passes(*row, now);
    // The field edited (with the total when it follows the field).
    const std::vector<std::string> fields = DataLayer::PersistenceFieldSet(*row, key, converted);
    if (listedBefore && !filter.Passes(*row, now)) {
        const QModelIndex current = m_list->currentIndex();
        if (current.isValid() && m_model->RowTag(current.row()) == id)
            m_editedOutRowId = id;
    }
    // An accepted amount or total brings the row's account and reference
    // into the catalogs.
    const bool toCatalogs = key == "amount" || key == "total";
    const QString account = toCatalogs ? TextOf(*row, "account") : QString();
    const QString reference = toCatalogs ? TextOf(*row, "reference") : QString();
    const double number = toCatalogs ? Json::ToDouble(converted).value_or(0.0) : 0.0;
    DataLayer::PersistenceMarkAsChanged(*row, countedBefore, fields); // last use of row
    if (toCatalogs) {
        Quillmont::AccountAddToCatalog(account, number);
        Quillmont::ReferenceAddToCatalog(reference);
    }
    const int at = m_model->IndexOfId(id);
    m_model->RowChanged(at >= 0 ? at : listRow);
    CalculateLater();
    return true;
}

void MainDataViewContainer::RowShow(const QString& rowId)
{
    const int at = m_model->IndexOfId(Json::ToStd(rowId));
    if (at >= 0) {
        m_list->scrollTo(m_model->index(at, 0), QAbstractItemView::PositionAtTop);
        SelectListRow(at);
        return;
    }
    m_rowIdToShow = rowId;
    FilterClear();
}

void MainDataViewContainer::SearchTimerStart() { m_searchTimer->start(); }

void MainDataViewContainer::Calculate()
{
    // Exact sums, rounded once when shown, as the reports' figures are.
    Utils::MoneySum amount, total;
    const std::vector<int> selected = SelectedListRows();
    const Json::object& topic = DataModel();
    auto add = [&](const Json::object* row) {
        if (row) {
            amount.Add(Json::ReadDouble(*row, "amount", 0.0));
            total.Add(Json::ReadDouble(*row, "total", 0.0));
        }
    };
    if (selected.size() >= 2) {
        for (int r : selected)
            add(m_model->Record(topic, r));
    } else {
        for (const Json::object* row : m_model->Records(topic))
            add(row);
    }
    m_totalSum->setText(total.Text());
    m_amountSum->setText(amount.Text());
}

void MainDataViewContainer::CalculateLater() { m_calcTimer->start(); }

void MainDataViewContainer::FilterClear()
{
    m_preventRowPresent = true;
    m_day->clear();
    m_freeText->clear();
    m_month->clear();
    m_year->clear();
    m_expired->SetSelectedSegmentIndex(2);
    m_direction->SetSelectedSegmentIndex(2);
    m_staged->SetSelectedSegmentIndex(2);
    m_preventRowPresent = false;
    SearchTimerStart();
}

// ---------------------------------------------------------------- selection

std::vector<int> MainDataViewContainer::SelectedListRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& i : m_list->selectionModel()->selectedRows())
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

int MainDataViewContainer::SelectedCount() const { return int(m_list->selectionModel()->selectedRows().size()); }

void MainDataViewContainer::SelectListRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex idx = m_model->index(row, 0);
    m_list->selectionModel()->setCurrentIndex(
        idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MainDataViewContainer::SelectEditedRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const std::vector<int> selected = SelectedListRows();
    if (selected.size() == 1 && selected.front() == row)
        return;
    // The current cell stays where the editor opens: only the selection
    // moves (moving the current cell would close the editor).
    m_list->selectionModel()->select(
        QItemSelection(m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1)),
        QItemSelectionModel::ClearAndSelect);
}

void MainDataViewContainer::EditCell(int row, int column)
{
    const QModelIndex idx = m_model->index(row, column);
    if (!idx.isValid())
        return;
    m_list->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
    m_list->edit(idx);
}

// ---------------------------------------------------------------- handlers

void MainDataViewContainer::DataViewListBox_CellPressed(int row, int column)
{
    if (column == 4)
        return; // the check box toggles itself and reports through CellAction
    if (ColumnIsWritableAt(column))
        EditCell(row, column);
}

bool MainDataViewContainer::DataViewListBox_CellAction(int row, int column, const QVariant& value)
{
    // A message box inside RowUpdate may end the editor once more: that
    // second report is not a new edit.
    if (m_inUpdate)
        return true;
    m_inUpdate = true;
    const bool taken = RowUpdate(row, column, value);
    m_inUpdate = false;
    Calculate();
    return taken;
}

bool MainDataViewContainer::DataViewListBox_CellKeyDown(int row, int column, int key)
{
    if (key == 9) {
        int next = column + 1;
        if (next > m_model->columnCount() - 2)
            next = 1;
        if (next == 4)
            next = 5;
        EditCell(row, next);
        return true;
    }
    if (key == 13) {
        if (row == m_model->rowCount() - 1) {
            m_insertMode = true;
            m_enteredRowId = RowAppend(std::string());
        }
        EditCell(row + 1, column);
        return true;
    }
    return false;
}

void MainDataViewContainer::DataViewListBox_CellTextTyped(int row, int column, const QString& text)
{
    if (column != 5 && column != 6)
        return;
    m_typedText = text;
    if (text.size() <= 2)
        return;
    m_possibleValues = column == 5 ? Quillmont::AccountsSearch(text) : Quillmont::ReferenceSearch(text);
    m_suggestedColumn = column;
    m_suggestedRowId = (row >= 0 && row < m_model->rowCount()) ? m_model->RowTag(row) : std::string();
    m_suggestions->RemoveAllSegments();
    for (const QString& v : m_possibleValues)
        m_suggestions->AddSegment(v);
    m_suggestions->show();
}

void MainDataViewContainer::DataViewListBox_SelectionChanged()
{
    if (m_restoringSelection)
        return;
    NoteHeldRows();
    Calculate();
    const std::vector<int> selected = SelectedListRows();
    if (selected.size() == 1)
        Q_EMIT RowSelected(m_topic, Json::ToQString(m_model->RowTag(selected.front())));
    else
        Q_EMIT RowUnselected();
}

void MainDataViewContainer::SuggestionsSegmentedButton_Pressed(int index)
{
    // A suggestion belongs to the cell whose text the search read: it goes
    // into that cell of that row, or nowhere.
    const int row = m_suggestedRowId.empty() ? -1 : m_model->IndexOfId(m_suggestedRowId);
    const int column = m_suggestedColumn;
    if (row >= 0 && index >= 0 && index < m_possibleValues.size() && (column == 5 || column == 6)) {
        const QString value = m_possibleValues.at(index);
        const QModelIndex cell = m_model->index(row, column);
        if (auto* editor = qobject_cast<QLineEdit*>(m_list->indexWidget(cell))) {
            // The cell is still open: the pick becomes its text, and moving
            // on to the next cell writes it like any typed text.
            editor->setText(value);
            EditCell(row, column + 1);
        } else {
            RowUpdate(row, column, value);
            EditCell(row, column + 1);
        }
    }
    HideSuggestions();
}

void MainDataViewContainer::CurrentYearButton_Pressed()
{
    const QDate today = QDate::currentDate();
    m_day->clear();
    m_month->clear();
    StoreDate(m_year, today.year());
}

void MainDataViewContainer::CurrentMonthButton_Pressed()
{
    const QDate today = QDate::currentDate();
    m_day->clear();
    StoreDate(m_month, today.month());
    StoreDate(m_year, today.year());
}

void MainDataViewContainer::CurrentDayButton_Pressed()
{
    const QDate today = QDate::currentDate();
    StoreDate(m_day, today.day());
    StoreDate(m_month, today.month());
    StoreDate(m_year, today.year());
}

void MainDataViewContainer::DatePrevButton_Pressed() { DateStep(-1); }
void MainDataViewContainer::DateNextButton_Pressed() { DateStep(1); }

void MainDataViewContainer::DateStep(int direction)
{
    const bool dayFilled = !m_day->text().isEmpty();
    const bool monthFilled = !m_month->text().isEmpty();
    const bool yearFilled = !m_year->text().isEmpty();
    int64_t d = FieldNumber(m_day), m = FieldNumber(m_month), y = FieldNumber(m_year);
    if (dayFilled && monthFilled && yearFilled) {
        Utils::StepDay(y, m, d, direction > 0);
        StoreDate(m_day, d);
        StoreDate(m_month, m);
        StoreDate(m_year, y);
    } else if (!dayFilled && monthFilled && yearFilled) {
        Utils::StepMonth(y, m, direction > 0);
        StoreDate(m_month, m);
        StoreDate(m_year, y);
    } else if (!dayFilled && !monthFilled && yearFilled) {
        StoreDate(m_year, y + direction);
    }
}
