// The row operations of the operations grid: new row, conversion and its
// undo, multiple update, split, renumbering, reordering and deletion.
#include "grid/MainDataViewContainer.h"

#include "data/DataLayer.h"
#include "data/Dialogs.h"
#include "data/QuillmontAccountLookup.h"
#include "data/QuillmontConvert.h"
#include "data/QuillmontRows.h"
#include "data/RowMerge.h"
#include "data/Utils.h"
#include "grid/MainDataViewModel.h"
#include "tools/SplitSeries.h"
#include "data/AppLocalization.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>
#include <utility>

namespace {

struct Ymd {
    int64_t y = 0, m = 0, d = 0;
};

Ymd ReadYmd(const Json::object& row)
{
    return {Json::ReadInt(row, "year", 0), Json::ReadInt(row, "month", 0), Json::ReadInt(row, "day", 0)};
}

void WriteYmd(Json::object& row, const Ymd& v)
{
    row["year"] = v.y;
    row["month"] = v.m;
    row["day"] = v.d;
}

// The cash date advanced by steps of the split's increment, as the split's
// series steps it.
Ymd Advance(Ymd v, int increment, int64_t steps)
{
    const Tools::CashDate d = Tools::SplitStep({v.y, v.m, v.d}, increment, steps);
    return {d.year, d.month, d.day};
}

// The money of a row in units of its last decimal (hundredths at least),
// when it is small enough to count in whole units exactly.
std::optional<int64_t> Units(double amount, int64_t scale)
{
    if (!std::isfinite(amount) || std::fabs(amount) * double(scale) > 1e15)
        return std::nullopt;
    const double units = std::round(amount * double(scale));
    if (std::fabs(units - amount * double(scale)) > 1e-3)
        return std::nullopt; // more decimals than the scale holds
    return int64_t(units);
}

// The parts of a split amount: count - 1 equal parts rounded to cents and
// a last part that takes what the rounding left, so that the parts add up
// to the amount itself.
std::pair<double, double> SplitParts(double amount, int64_t count)
{
    if (count <= 1)
        return {amount, amount};
    const double part = Utils::RoundAtDecimalPlaces(amount / double(count));
    for (int64_t scale = 100; scale <= 1'000'000'000; scale *= 10) {
        const std::optional<int64_t> whole = Units(amount, scale);
        const std::optional<int64_t> each = Units(part, scale);
        if (whole && each)
            return {part, double(*whole - *each * (count - 1)) / double(scale)};
    }
    return {part, amount - part * double(count - 1)};
}

} // namespace

// ---------------------------------------------------------------- new row

void MainDataViewContainer::RowInsertNew()
{
    const int n = m_model->rowCount();
    if (n > 0)
        m_list->scrollTo(m_model->index(n - 1, 0), QAbstractItemView::PositionAtTop);
    m_insertMode = true;
    const std::string id = RowAppend(std::string());
    // Listed, whatever the filters, while the user enters it.
    m_enteredRowId = id;
    const int at = m_model->IndexOfId(id);
    // The new row is the selected row: the detail views show it and the
    // toolbar commands act on it.
    SelectEditedRow(at);
    EditCell(at, 1);
    Q_EMIT RowInserted(m_topic, Json::ToQString(id));
}

// ---------------------------------------------------------------- conversion

void MainDataViewContainer::RowConvert()
{
    const std::vector<int> selected = SelectedListRows();
    if (selected.empty()) {
        Dialogs::MessageBox(AppLocalization::kYOUMUSTSELECTATATLEASTONEROW());
        return;
    }
    const std::string source = Json::ToStd(m_topic);
    const std::optional<Quillmont::ConversionStep> step = Quillmont::ConversionTarget(source);
    if (!step) {
        Dialogs::MessageBox(AppLocalization::kCANNOTCONVERTACTUAL());
        return;
    }
    std::vector<std::string> ids;
    for (int r : selected)
        ids.push_back(m_model->RowTag(r));

    // The highest number of the target topic, read once and carried along
    // (each child takes the highest number so far plus 1).
    int64_t lastNumber = Quillmont::GetMaxRowNumber(Quillmont::TopicItemsGet(step->target));
    for (const std::string& id : ids) {
        const Json::object* father = FindRow(id);
        if (!father || father->contains("converted"))
            continue;
        Quillmont::RowConvert(source, id, ++lastNumber);
    }
    DataViewListBoxRowsPresent();
}

void MainDataViewContainer::RowConvertUndo()
{
    const std::vector<int> selected = SelectedListRows();
    if (selected.empty()) {
        Dialogs::MessageBox(AppLocalization::kYOUMUSTSELECTATATLEASTONEROW());
        return;
    }
    std::vector<std::string> ids;
    for (int r : selected)
        ids.push_back(m_model->RowTag(r));
    const std::string topic = Json::ToStd(m_topic);
    for (const std::string& id : ids)
        if (Quillmont::RowConvertUndo(topic, id) == Quillmont::UndoResult::FatherGone)
            Dialogs::MessageBox(AppLocalization::kFatherRowNoMorePresent());
    DataViewListBoxRowsPresent();
}

// ---------------------------------------------------------------- multiple update

namespace {

// The new cash dates of the rows ids of the grid, in their order:
// calendar arithmetic in constant time, a day the month lacks capped at the
// month's end. Values that do not read, figures out of range, or a result
// outside the years 1 to 9999 refuse the whole update: nullopt, with why in
// problem.
std::optional<std::vector<Ymd>> MultiUpdateDates(MainDataViewContainer& grid, const MultiUpdateValues& v,
                                                 const std::vector<std::string>& ids, QString& problem)
{
    if (!v.problem.isEmpty() || v.DateUnreadable()) {
        problem = !v.problem.isEmpty() ? v.problem : Utils::DateReadError(v.dateText);
        return std::nullopt;
    }
    const int64_t years = v.years.value_or(0), months = v.months.value_or(0), days = v.days.value_or(0);
    const bool datesMove = v.years || v.months || v.days;
    std::vector<Ymd> dates;
    dates.reserve(ids.size());
    for (const std::string& id : ids) {
        const Json::object* row = grid.FindRow(id);
        Ymd ymd = row ? ReadYmd(*row) : Ymd{};
        if (row && datesMove) {
            if (v.operation == 0 || v.operation == 1) {
                const int64_t sign = v.operation == 0 ? 1 : -1;
                Utils::AddMonths(ymd.y, ymd.m, ymd.d, sign * (years * 12 + months));
                if (v.days)
                    Utils::AddDays(ymd.y, ymd.m, ymd.d, sign * days);
            } else if (v.operation == 2) {
                if (v.years)
                    ymd.y = years;
                if (v.months)
                    ymd.m = months;
                if (v.days)
                    ymd.d = days;
                Utils::AddMonths(ymd.y, ymd.m, ymd.d, 0);
            }
            if (ymd.y < 1 || ymd.y > Tools::kMultiUpdateMaxYears) {
                problem = AppLocalization::kWholeNumberBetween().arg(AppLocalization::kYEAR(), QString::number(ymd.y),
                                                                     QStringLiteral("1"),
                                                                     QString::number(Tools::kMultiUpdateMaxYears));
                return std::nullopt;
            }
        }
        dates.push_back(ymd);
    }
    return dates;
}

} // namespace

QString MainDataViewContainer::RowMultiUpdateProblem(const MultiUpdateValues& v)
{
    QString problem;
    MultiUpdateDates(*this, v, SelectedIds(), problem);
    return problem;
}

void MainDataViewContainer::RowMultiUpdate(const MultiUpdateValues& v)
{
    const int64_t years = v.years.value_or(0), months = v.months.value_or(0), days = v.days.value_or(0);
    const bool datesMove = v.years || v.months || v.days;
    std::vector<std::string> ids = SelectedIds();

    // The new cash dates first: what is refused changes no row.
    QString problem;
    const std::optional<std::vector<Ymd>> moved = MultiUpdateDates(*this, v, ids, problem);
    if (!moved) {
        Dialogs::MessageBox(problem);
        return;
    }
    const std::vector<Ymd>& dates = *moved;

    const QString account = v.account ? Quillmont::AccountName(*v.account) : QString();
    const QString reference = v.reference ? v.reference->trimmed() : QString();
    const QString transactionId = v.transactionId ? v.transactionId->trimmed() : QString();
    for (size_t i = 0; i < ids.size(); ++i) {
        Json::object* row = FindRow(ids[i]);
        if (!row)
            continue;
        // Taken before the edit: an account filled in makes a row never
        // sent count, and it must count once.
        const bool countedBefore = DataLayer::RowChangedLocally(*row);
        // The fields the update sets (a field it leaves as it was is no
        // change of it): the cash date is always written; the total is
        // computed when the amount or the VAT changes.
        const Json::value amount = v.amount ? Json::value(*v.amount) : Json::value();
        const Json::value vat = v.vat ? Json::value(*v.vat) : Json::value();
        const bool figures = (v.amount && !RowVersion::SameValue(Json::Find(*row, "amount"), &amount))
                             || (v.vat && !RowVersion::SameValue(Json::Find(*row, "vat"), &vat));
        std::vector<std::string> fields{"year", "month", "day"};
        if (figures)
            fields.emplace_back("total");
        if (!account.isEmpty())
            fields.emplace_back("account");
        if (!reference.isEmpty())
            fields.emplace_back("reference");
        if (!transactionId.isEmpty())
            fields.emplace_back("transactionid");
        if (v.date)
            fields.emplace_back("date");
        if (v.stage == 0 || v.stage == 1)
            fields.emplace_back("stage");
        if (v.updateActions && datesMove && (v.operation == 0 || v.operation == 1))
            fields.emplace_back("actions");
        DataLayer::PersistenceWillChange(*row, fields);
        if (!account.isEmpty())
            (*row)["account"] = Json::FromQString(account);
        if (!reference.isEmpty())
            (*row)["reference"] = Json::FromQString(reference);
        if (!transactionId.isEmpty())
            (*row)["transactionid"] = Json::FromQString(transactionId);
        if (v.date)
            (*row)["date"] = *v.date;
        if (figures) {
            if (v.amount)
                (*row)["amount"] = amount;
            if (v.vat)
                (*row)["vat"] = vat;
        }
        if (v.stage == 0)
            (*row)["stage"] = false;
        else if (v.stage == 1)
            (*row)["stage"] = true;
        WriteYmd(*row, dates[i]);

        if (v.updateActions && datesMove && (v.operation == 0 || v.operation == 1)) {
            if (Json::array* actions = Json::FindArray(*row, "actions")) {
                const int sign = v.operation == 0 ? 1 : -1;
                for (Json::value& a : *actions) {
                    Json::object* action = a.if_object();
                    if (!action)
                        continue;
                    const Json::value* due = Json::Find(*action, "dueon");
                    const std::optional<double> seconds = due ? Json::ToDouble(*due) : std::nullopt;
                    if (!seconds || !std::isfinite(*seconds) || std::fabs(*seconds) > 1e13)
                        continue;
                    QDateTime t = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*seconds * 1000.0)));
                    t = t.addMonths(int(sign * (years * 12 + months))).addDays(sign * days);
                    if (t.isValid())
                        (*action)["dueon"] = double(t.toMSecsSinceEpoch()) / 1000.0;
                }
            }
        }
        if (figures)
            DataLayer::RowCalculate(*row);
        DataLayer::PersistenceMarkAsChanged(*row, countedBefore, fields);
    }
    DataViewListBoxRowsPresent();
}

// ---------------------------------------------------------------- split, renumber, reorder, delete

void MainDataViewContainer::RowSplit(int64_t count, int increment, bool splitAmount, bool copyActions)
{
    const std::vector<int> selected = SelectedListRows();
    if (selected.size() != 1) {
        Dialogs::MessageBox(AppLocalization::kYOUMUSTSELECTONEROW());
        return;
    }
    // A count below 1 would renumber onto numbers in use and divide by zero;
    // one beyond what the split dialog offers would fill the memory.
    if (count < 1 || count > Tools::kSplitCountMax) {
        Dialogs::MessageBox(AppLocalization::kSplitCountOutOfRange().arg(Tools::kSplitCountMax));
        return;
    }
    // A series of one is the row itself: nothing to change.
    if (count == 1)
        return;
    const int listIndex = selected.front();
    const std::string id = m_model->RowTag(listIndex);
    Json::object* row = FindRow(id);
    if (!row)
        return;
    // A series that would reach a year no field takes is refused whole,
    // before anything changes.
    if (const QString problem = Tools::SplitSeriesProblem(*row, increment, count); !problem.isEmpty()) {
        Dialogs::MessageBox(problem);
        return;
    }
    const int64_t number = Json::ReadInt(*row, "number", 0);

    // Make room for the copies after the row: every row of the topic
    // numbered above it, listed or not.
    std::vector<std::string> later;
    for (const auto& kv : DataModel())
        if (const Json::object* r = kv.value().if_object();
            r && kv.key() != id && Json::ReadInt(*r, "number", 0) > number)
            later.emplace_back(kv.key());
    for (const std::string& other : later)
        if (Json::object* r = FindRow(other))
            DataLayer::PersistenceToolSet(*r, "number", Json::ReadInt(*r, "number", 0) + (count - 1));

    row = FindRow(id);
    if (!row)
        return;
    bool rowEdited = false;
    const Json::value* dated = Json::Find(*row, "date");
    // The amount divided (its total with it) and a date filled in.
    const std::vector<std::string> splitFields{"amount", "date"};
    if (splitAmount || !dated || !Json::ToDouble(*dated)) {
        DataLayer::PersistenceWillChange(*row, splitFields); // before the row changes below
        row = FindRow(id);
    }
    double amount = Json::ReadDouble(*row, "amount", 0.0);
    double lastAmount = amount;
    if (splitAmount) {
        std::tie(amount, lastAmount) = SplitParts(amount, count);
        (*row)["amount"] = amount;
        DataLayer::RowCalculate(*row);
        rowEdited = true;
    }
    // The series is stepped from the row's date (now when it has none, which
    // the row keeps: an edit like any other).
    const Json::value* storedDate = Json::Find(*row, "date");
    if (!storedDate || !Json::ToDouble(*storedDate)) {
        (*row)["date"] = Utils::Now();
        rowEdited = true;
    }
    const double startSeconds = Json::ReadDouble(*row, "date", Utils::Now());
    Json::object original = *row;
    // The mark comes after the last use of the row: its listeners may
    // change the document.
    if (rowEdited)
        DataLayer::PersistenceMarkAsChanged(*row, splitFields);
    row = nullptr;

    // The copies are rows of their own: no sync marks and no conversion
    // links (an undo on a copy would bring the father back beside the row).
    Json::EraseStable(original, std::unordered_set<std::string>{"_lastSync", "lastedit", "_rev", "_sentStamp",
                                                                "fatherrowid", "fathertopic", "fatherconvertedon",
                                                                "childrowid", "childtopic", "childconvertedon",
                                                                "converted"});
    if (!copyActions)
        original["actions"] = Json::array();
    const Ymd start = ReadYmd(original);
    for (int64_t k = 1; k < count; ++k) {
        Json::object copy = original;
        copy["number"] = number + k;
        copy["amount"] = k == count - 1 ? lastAmount : amount;
        if (increment >= 0 && increment <= 5) {
            WriteYmd(copy, Advance(start, increment, k));
            copy["date"] = Tools::SplitStepMoment(startSeconds, increment, k);
        }
        if (splitAmount)
            DataLayer::RowCalculate(copy);
        Json::object& topic = DataModel();
        const std::string newId = Json::ToStd(DataLayer::IdGenerateUniqueIn(topic));
        DataLayer::PersistenceMarkAsChanged((topic[newId] = std::move(copy)).as_object(), false); // a new row
    }
    DataViewListBoxRowsPresent();
    if (listIndex < m_model->rowCount())
        m_list->scrollTo(m_model->index(listIndex, 0), QAbstractItemView::PositionAtTop);
}

void MainDataViewContainer::RowReNumber()
{
    struct Entry {
        std::string id;
        const Json::object* row;
    };
    std::vector<Entry> entries;
    for (const auto& kv : DataModel())
        if (const Json::object* r = kv.value().if_object())
            entries.push_back({std::string(kv.key()), r});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return Quillmont::RecordCompareYMDOnField(*a.row, *b.row) < 0;
    });
    std::vector<std::string> order;
    order.reserve(entries.size());
    for (Entry& e : entries)
        order.push_back(std::move(e.id));
    entries.clear();
    for (size_t i = 0; i < order.size(); ++i) {
        Json::object* r = FindRow(order[i]);
        if (!r)
            continue;
        const Json::value* n = Json::Find(*r, "number");
        const std::optional<int64_t> old = n ? Json::ToInt(*n) : std::nullopt;
        if (old && *old == int64_t(i))
            continue;
        DataLayer::PersistenceToolSet(*r, "number", int64_t(i));
    }
    DataViewListBoxRowsPresent();
}

bool MainDataViewContainer::RowReOrder(int64_t number)
{
    const std::vector<int> selected = SelectedListRows();
    if (selected.size() != 1)
        return false;
    const std::string id = m_model->RowTag(selected.front());
    std::vector<std::string> raise;
    for (const auto& kv : DataModel())
        if (const Json::object* r = kv.value().if_object(); r && kv.key() != id && Json::ReadInt(*r, "number", 0) >= number)
            raise.emplace_back(kv.key());
    for (const std::string& other : raise)
        if (Json::object* r = FindRow(other))
            DataLayer::PersistenceToolSet(*r, "number", Json::ReadInt(*r, "number", 0) + 1);
    // The row moved is the user's choice: an edit of it.
    if (Json::object* r = FindRow(id)) {
        const std::vector<std::string> fields{"number"};
        DataLayer::PersistenceWillChange(*r, fields);
        (*r)["number"] = number;
        DataLayer::PersistenceMarkAsChanged(*r, fields);
    }
    DataViewListBoxRowsPresent();
    // Its result is false in every case.
    return false;
}

void MainDataViewContainer::SeletectedRowsDelete()
{
    const std::vector<int> selected = SelectedListRows();
    if (selected.empty())
        return;
    std::unordered_set<std::string> ids;
    for (int r : selected) {
        const std::string& id = m_model->RowTag(r);
        DataLayer::PersistenceMarkAsDeleted(m_topic, Json::ToQString(id));
        ids.insert(id);
    }
    Json::EraseStable(DataModel(), ids);
    m_model->RemoveRows(selected);
    // Nothing is selected now: the sums and the detail views follow.
    DataViewListBox_SelectionChanged();
}
