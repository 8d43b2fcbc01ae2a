/*
 * Builds the actions overview from the whole document and finds actions again after the document
 * changes. Run walks every topic and row, keeps the actions that pass the filters, and makes one
 * display Line per action together with per-owner sums. Each Line records its action's identity:
 * due time, owner, description and its place among alike actions. IdentityOf, FindActionIndex and
 * FindAction turn that identity back into an action, and FollowAction traces one index from an old
 * version of an actions array into a new one by a least-change alignment. The remaining functions
 * give the views labels, colours, sums and comparisons.
 */
#include "actions/ActionsOverviewQuery.h"

#include "data/DataLayer.h"
#include "data/Utils.h"
#include "data/AppLocalization.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ActionsOverview {

namespace {

// Indexed by the topic filter's segment; slot 0 stays unused, because Run only reads slots 1 to 4
// and otherwise keeps every topic.
constexpr std::string_view kTopicBySegment[5] = {"", "actual", "order", "prospect", "budget"};

// Folds only ASCII letters, so any other byte must match exactly; differing lengths fail at once.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// A value as text the way a cell shows it (numbers as numbers).
QString TextOf(const Json::object& o, std::string_view key)
{
    const Json::value* v = Json::Find(o, key);
    return v ? Json::ValueText(*v) : QString();
}

// The row's amount as a whole number for the direction test: toward zero,
// and bounded so that no amount can overflow the conversion.
int64_t WholeAmount(double amount)
{
    // Not-a-number and infinities become 0. The bounds sit just under the int64 range, where
    // converting a larger double would be undefined. Example: 0.7 becomes 0, so it fails the
    // positive direction and passes the other.
    if (!std::isfinite(amount))
        return 0;
    if (amount >= 9.0e18)
        return std::numeric_limits<int64_t>::max();
    if (amount <= -9.0e18)
        return std::numeric_limits<int64_t>::min();
    return int64_t(amount);
}

QString YearMonthDay(const Json::object& row)
{
    // Missing parts read as 0, and only month and day are padded: year 7, month 3, day 5 gives
    // "7-03-05".
    const int64_t y = Json::ReadInt(row, "year", 0);
    const int64_t m = Json::ReadInt(row, "month", 0);
    const int64_t d = Json::ReadInt(row, "day", 0);
    return QString::number(y) + '-' + QString::number(m).rightJustified(2, '0') + '-'
           + QString::number(d).rightJustified(2, '0');
}

int CompareDoubles(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

} // namespace

QString TopicLabel(std::string_view topic)
{
    if (topic == "actual")
        return AppLocalization::kActualLabel(QString());
    if (topic == "order")
        return AppLocalization::kOrderLabel(QString());
    if (topic == "prospect")
        return AppLocalization::kProspectLabel(QString());
    if (topic == "budget")
        return AppLocalization::kBudgetLabel(QString());
    // Any other topic key is shown as it stands.
    return Json::ToQString(topic);
}

bool IsSystemOwner(const QString& owner)
{
    // Besides the localized system name, two fixed spellings count whatever the current
    // localization is.
    return owner.compare(AppLocalization::kSystem(QString()), Qt::CaseInsensitive) == 0
           || owner.compare(QLatin1String("System"), Qt::CaseInsensitive) == 0
           || owner.compare(QLatin1String("Sistema"), Qt::CaseInsensitive) == 0;
}

Result Run(const Json::object& doc, const Filters& f, double now)
{
    Result result;
    // A topic filter outside 1 to 4 leaves chosenTopic empty, which turns the topic test off.
    const std::string_view chosenTopic = (f.topic >= 1 && f.topic <= 4) ? kTopicBySegment[f.topic] : "";
    const QString systemText = AppLocalization::kSystem(QString());
    // Looked up below with the upper-cased owner, by exact match.
    const std::unordered_set<QString> selectedOwners(f.selectedOwners.begin(), f.selectedOwners.end());

    // Owners in the order first met; each remembers the last row it summed,
    // so a row counts once per owner in one pass.
    std::unordered_map<QString, std::size_t> ownerIndex;
    // For each owner, the serial of the last row added to its sum. rowSerial goes up before a
    // row's actions are read, so the first row is 1 and a fresh owner's 0 never matches.
    std::vector<std::size_t> ownerLastRow;
    std::size_t rowSerial = 0;

    for (const auto& topicEntry : doc) {
        const std::string_view topicKey = topicEntry.key();
        // Keys containing an underscore are not topics and are skipped.
        if (topicKey.find('_') != std::string_view::npos)
            continue;
        if (!chosenTopic.empty() && !EqualsIgnoringCase(topicKey, chosenTopic))
            continue;
        const Json::object* rows = topicEntry.value().if_object();
        if (!rows)
            continue;
        const QString topicLabel = TopicLabel(topicKey);
        for (const auto& rowEntry : *rows) {
            const Json::object* row = rowEntry.value().if_object();
            // Rows marked as converted, and entries that are not objects, give no lines.
            if (!row || row->contains("converted"))
                continue;
            const Json::array* actions = Json::FindArray(*row, "actions");
            if (!actions)
                continue;
            ++rowSerial;

            // The row's next action: its not-completed action due first (the
            // earlier in the list on a tie). Found afresh at each run and
            // never written into the row: looking is not editing.
            std::optional<std::size_t> nextAction;
            if (f.nextOnly) {
                // Stands above any real due time, and the test below is strict, so on a tie the
                // earlier action stays. Example: due times 5, 3, 3 pick index 1.
                double earliest = 1e29;
                for (std::size_t i = 0; i < actions->size(); ++i) {
                    const Json::object* action = (*actions)[i].if_object();
                    if (!action)
                        continue;
                    const double dueon = Json::ReadDouble(*action, "dueon", 0);
                    if (!Json::ReadBool(*action, "completed", false) && earliest > dueon) {
                        nextAction = i;
                        earliest = dueon;
                    }
                }
            }

            const double amount = Json::ReadDouble(*row, "amount", 0);
            const int64_t wholeAmount = WholeAmount(amount);
            // The row's own texts are made once, when its first action needs them.
            bool rowTextsRead = false, rowCellsMade = false;
            QString ymd, account, reference, transactionId, dateText, amountText;
            const double date = Json::ReadDouble(*row, "date", 0);

            for (std::size_t i = 0; i < actions->size(); ++i) {
                const Json::object* action = (*actions)[i].if_object();
                if (!action)
                    continue;
                // Upper-cased for the owner filter, the owner cell and the owner sums; line.owner
                // below keeps the stored case so that identity lookups match.
                const QString owner = Json::ReadString(*action, "owner").toUpper();
                if (owner.compare(systemText, Qt::CaseInsensitive) == 0 || IsSystemOwner(owner))
                    continue;
                // An action carrying a "system" key is left out, whatever its owner.
                if (action->contains("system"))
                    continue;
                if (!selectedOwners.empty() && !selectedOwners.count(owner))
                    continue;
                // When the row has no uncompleted action, nextAction is empty and every action of
                // the row is skipped.
                if (f.nextOnly && nextAction != i)
                    continue;
                const bool completed = Json::ReadBool(*action, "completed", false);
                // completed 0 keeps only completed actions and 1 only open ones; any other value
                // keeps both. The due and direction filters below work the same way with their own
                // 0 and 1.
                if (f.completed == 0 && !completed)
                    continue;
                if (f.completed == 1 && completed)
                    continue;
                const double dueon = Json::ReadDouble(*action, "dueon", 0);
                // due 0 keeps actions due now or earlier; due 1 keeps those due later.
                if (f.due == 0 && now < dueon)
                    continue;
                if (f.due == 1 && now >= dueon)
                    continue;
                // direction 0 keeps rows whose whole amount is above zero; direction 1 keeps zero
                // and below.
                if (f.direction == 0 && wholeAmount <= 0)
                    continue;
                if (f.direction == 1 && wholeAmount > 0)
                    continue;
                // Read only once an action has passed the cheaper tests, since the search needs
                // them.
                if (!rowTextsRead) {
                    account = TextOf(*row, "account");
                    reference = TextOf(*row, "reference");
                    transactionId = TextOf(*row, "transactionid");
                    rowTextsRead = true;
                }
                const QString description = TextOf(*action, "description");
                // A hit in any of the five texts keeps the action, whatever the case.
                if (!f.search.isEmpty()) {
                    const bool hit = account.contains(f.search, Qt::CaseInsensitive)
                                     || reference.contains(f.search, Qt::CaseInsensitive)
                                     || transactionId.contains(f.search, Qt::CaseInsensitive)
                                     || owner.contains(f.search, Qt::CaseInsensitive)
                                     || description.contains(f.search, Qt::CaseInsensitive);
                    if (!hit)
                        continue;
                }
                // Formatting is done only for rows that give at least one line.
                if (!rowCellsMade) {
                    ymd = YearMonthDay(*row);
                    dateText = Utils::DateFormatShort(date);
                    amountText = Utils::AmountText(amount);
                    rowCellsMade = true;
                }

                Line line;
                line.rowid = std::string(rowEntry.key());
                line.topic = std::string(topicKey);
                line.action = int(i);
                line.amount = amount;
                line.dueon = dueon;
                line.completed = completed;
                // checked starts equal to completed; only the check box changes it afterwards.
                line.checked = completed;
                line.date = date;
                line.owner = Json::ReadString(*action, "owner");
                line.description = Json::ReadString(*action, "description");
                // The alike counts are worked out only when the row has more than one action.
                if (actions->size() > 1) {
                    const ActionIdentity id = IdentityOf(*actions, int(i));
                    line.alike = id.alike;
                    line.alikes = id.alikes;
                }
                // The blank second entry is the completed cell, which the model draws as a check
                // box.
                line.cells = {topicLabel, QString(), Utils::DateFormatShort(dueon), owner, description, ymd,
                              account, reference, transactionId, dateText, amountText};
                result.lines.push_back(std::move(line));

                // try_emplace gives a new owner the next place in result.owners, and a known owner
                // its existing place.
                auto [it, inserted] = ownerIndex.try_emplace(owner, result.owners.size());
                if (inserted) {
                    result.owners.push_back({owner, 0.0});
                    ownerLastRow.push_back(0);
                }
                // A row adds its amount once per owner. Example: a row of 100 with two actions by
                // A and one by B adds 100 to A and 100 to B, so the owner sums together can exceed
                // the rows' total.
                if (ownerLastRow[it->second] != rowSerial) {
                    ownerLastRow[it->second] = rowSerial;
                    result.owners[it->second].amount += amount;
                }
            }
        }
    }
    return result;
}

namespace {

// What an action is compared on, read once: every drawn cell of the
// actions grid looks its action up.
struct Likeness {
    double dueon;
    std::string owner, description;
};

bool HoldsIdentity(const Json::value& v, const Likeness& like)
{
    const Json::object* a = v.if_object();
    // Anything that is not an object never matches; the due times must be exactly equal.
    return a && Json::ReadDouble(*a, "dueon", 0) == like.dueon && Json::ReadStringView(*a, "owner") == like.owner
           && Json::ReadStringView(*a, "description") == like.description;
}

} // namespace

ActionIdentity IdentityOf(const Json::array& actions, int index)
{
    ActionIdentity id;
    id.index = index;
    // An index out of range, or an entry that is not an object, gives an identity with only its
    // index set.
    const Json::object* action =
        index >= 0 && std::size_t(index) < actions.size() ? actions[std::size_t(index)].if_object() : nullptr;
    if (!action)
        return id;
    const Likeness like{Json::ReadDouble(*action, "dueon", 0), std::string(Json::ReadStringView(*action, "owner")),
                        std::string(Json::ReadStringView(*action, "description"))};
    id.dueon = like.dueon;
    id.owner = Json::ToQString(like.owner);
    id.description = Json::ToQString(like.description);
    id.alikes = 0;
    // alike counts the matching actions before this one; alikes counts every matching action, this
    // one included. Example: for the last of three matching actions, alike is 2 and alikes is 3.
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (i == std::size_t(index))
            id.alike = id.alikes++;
        else if (HoldsIdentity(actions[i], like))
            ++id.alikes;
    }
    return id;
}

int FindActionIndex(const Json::array& actions, const ActionIdentity& identity)
{
    const Likeness like{identity.dueon, Json::ToStd(identity.owner), Json::ToStd(identity.description)};
    int place = 0, found = -1;
    // Every match is counted, even after the wanted one, so that the total can be checked against
    // alikes.
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (!HoldsIdentity(actions[i], like))
            continue;
        if (place == identity.alike)
            found = int(i);
        ++place;
    }
    // Alike ones gone or come meanwhile: which one is which is not known.
    return place == identity.alikes ? found : -1;
}

namespace {

// How far apart two versions of an action are: 0 when alike in everything,
// a little for a change outside the four fields shown, more for each of
// the due time, owner, description and completed mark that differs, and
// nothing (infinite) when three or more differ (another action then).
double ChangeCost(const Json::value& a, const Json::value& b)
{
    // Equal values cost nothing, whatever they hold.
    if (a == b)
        return 0;
    const Json::object* x = a.if_object();
    const Json::object* y = b.if_object();
    if (!x || !y)
        return std::numeric_limits<double>::infinity();
    int differ = 0;
    for (const char* key : {"dueon", "owner", "description", "completed"}) {
        const Json::value* u = Json::Find(*x, key);
        const Json::value* v = Json::Find(*y, key);
        // A key present on one side only counts as differing.
        if ((u == nullptr) != (v == nullptr) || (u && *u != *v))
            ++differ;
    }
    // Every finite cost stays under 2, the price of removing one action and adding another, so a
    // changed action is matched rather than replaced.
    switch (differ) {
    case 0: return 0.25;
    case 1: return 0.75;
    case 2: return 1.5;
    default: return std::numeric_limits<double>::infinity();
    }
}

} // namespace

// Returns where before's action at index stands in now, or -1 when it was removed or became
// another action.
int FollowAction(const Json::array& before, int index, const Json::array& now)
{
    if (index < 0 || std::size_t(index) >= before.size())
        return -1;
    const std::size_t n = before.size(), m = now.size();
    // The common case of an edit in place: same length and every other action unchanged keeps the
    // index.
    if (n == m) {
        bool othersAsBefore = true;
        for (std::size_t i = 0; i < n && othersAsBefore; ++i)
            othersAsBefore = i == std::size_t(index) || before[i] == now[i];
        // Unless what stands there now is another action altogether.
        if (othersAsBefore)
            return std::isfinite(ChangeCost(before[std::size_t(index)], now[std::size_t(index)])) ? index : -1;
    }
    // cost[i][j]: the least change that turns the first i actions of
    // before into the first j of now (a removal or an addition counts 1).
    const std::size_t width = m + 1;
    // An (n + 1) by (m + 1) table kept flat, row by row.
    std::vector<double> cost((n + 1) * width, 0.0);
    auto at = [&](std::size_t i, std::size_t j) -> double& { return cost[i * width + j]; };
    // Turning i actions into none costs i removals; making j from none costs j additions.
    for (std::size_t i = 1; i <= n; ++i)
        at(i, 0) = double(i);
    for (std::size_t j = 1; j <= m; ++j)
        at(0, j) = double(j);
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j)
            at(i, j) = std::min({at(i - 1, j - 1) + ChangeCost(before[i - 1], now[j - 1]), at(i - 1, j) + 1.0,
                                 at(i, j - 1) + 1.0});
    // Back from the end. Where two ways change as little, actions are added
    // last (as the program adds them), and kept rather than removed.
    std::size_t i = n, j = m;
    while (i > 0 && j > 0) {
        // Additions are tried first. Example: before A, now A then B, index 0: at(1, 2) is 1,
        // equal to at(1, 1) + 1, so B is taken as added; then A matches A and 0 is returned.
        if (at(i, j - 1) + 1.0 == at(i, j)) {
            --j;
        } else if (at(i - 1, j - 1) + ChangeCost(before[i - 1], now[j - 1]) == at(i, j)) {
            // The diagonal step consumes before's action at index, so now's action j - 1 is where
            // it went.
            if (i - 1 == std::size_t(index))
                return int(j - 1);
            --i;
            --j;
        } else {
            // A removal step consumes the followed action, so it is gone.
            if (i - 1 == std::size_t(index))
                return -1;
            --i;
        }
    }
    // The walk ended with before's actions still unconsumed, and these count as removed.
    return -1;
}

Json::object* FindAction(Json::object& doc, const Line& line)
{
    // The topic key is checked with DataLayer::IsTopicKey before any lookup; a missing topic, row
    // or actions array gives nullptr.
    Json::object* rows = DataLayer::IsTopicKey(line.topic) ? Json::FindObject(doc, line.topic) : nullptr;
    Json::object* row = rows ? Json::FindObject(*rows, line.rowid) : nullptr;
    Json::array* actions = row ? Json::FindArray(*row, "actions") : nullptr;
    if (!actions)
        return nullptr;
    const int at =
        FindActionIndex(*actions, {line.action, line.dueon, line.owner, line.description, line.alike, line.alikes});
    return at >= 0 ? (*actions)[std::size_t(at)].if_object() : nullptr;
}

bool SameAction(const Line& a, const Line& b)
{
    // Compares identity, not the index, amount or completed state, so a line rebuilt after its
    // action moved or was ticked still counts as the same.
    return a.rowid == b.rowid && a.topic == b.topic && a.dueon == b.dueon && a.owner == b.owner
           && a.description == b.description && a.alike == b.alike && a.alikes == b.alikes;
}

QColor LineTextColour(const Line& line, double now)
{
    // Red means overdue and open. Orange means the row's date has passed, which also covers
    // completed overdue actions. Otherwise an invalid colour is returned, and the model gives no
    // colour.
    if (now > line.dueon && !line.completed)
        return QColor(0xFF, 0x00, 0x00);
    if (now > line.date)
        return QColor(0xFF, 0x80, 0x00);
    return QColor();
}

Utils::MoneySum AmountSum(const std::vector<Line>& lines, const std::vector<int>& selectedRows)
{
    std::unordered_set<std::string> seen;
    Utils::MoneySum sum;
    auto count = [&](const Line& l) {
        // The newline separates topic from rowid, so topic "ab" with row "c" differs from topic
        // "a" with row "bc".
        std::string key = l.topic;
        key += '\n';
        key += l.rowid;
        if (seen.insert(std::move(key)).second)
            sum.Add(l.amount);
    };
    // With two or more rows selected only those are summed; with none or one, every line is.
    // Either way each topic and row is counted once, and selected rows out of range are ignored.
    if (selectedRows.size() >= 2) {
        std::vector<int> rows = selectedRows;
        std::sort(rows.begin(), rows.end());
        for (int r : rows)
            if (r >= 0 && std::size_t(r) < lines.size())
                count(lines[std::size_t(r)]);
    } else {
        for (const Line& l : lines)
            count(l);
    }
    return sum;
}

int CompareLines(const Line& a, const Line& b, int column)
{
    switch (column) {
    case ColCompleted:
        // Sorts by the completed value read from the document, not by the check box; open actions
        // come first in ascending order.
        return CompareDoubles(a.completed ? 1 : 0, b.completed ? 1 : 0);
    case ColDueOn:
        // The due time and the other number columns compare as numbers, not as their formatted
        // text.
        return CompareDoubles(a.dueon, b.dueon);
    case ColDate:
        return CompareDoubles(a.date, b.date);
    case ColAmount:
        return CompareDoubles(a.amount, b.amount);
    default:
        // A column out of range makes every line compare equal, so the stable sort keeps the
        // order.
        if (column < 0 || column >= ColumnCount)
            return 0;
        return a.cells[std::size_t(column)].compare(b.cells[std::size_t(column)], Qt::CaseInsensitive);
    }
}

} // namespace ActionsOverview
