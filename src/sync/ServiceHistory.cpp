#include "sync/ServiceHistory.h"

#include "data/DataLayer.h"
#include "data/Utils.h"
#include "data/RowVersion.h"
#include "data/RowMerge.h"
#include "sync/SyncEngine.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <unordered_set>

namespace ServiceHistory {

namespace {

// "_syncState" in the document:
// - "seen": per topic, the highest stamp of the service whose record this
//   computer holds. A sync that ends with errors leaves its acknowledged
//   rows and deletions above the topic's stamp; the availability check
//   counts only what lies above them.
// - "wentBack", while the service's stamps may lie below those this
//   computer held: "givenSince", the highest stamp it is known to have
//   given since; "givenFrom", the stamp given again that showed it;
//   "heldUpTo", the highest stamp held here before; "keptUpTo", once the
//   fetch of every row after it went back is complete, the highest stamp
//   the service may give again.
// - "deleting": per topic and row id, the revision of the version deleted
//   here, while the deletion waits to be sent.
// - "undone": per topic and row id, the row deleted here because the
//   conversion that made it no longer stands (undone, or another
//   conversion of its row kept), as it was, while the deletion waits: a
//   change another computer made to it meanwhile reaches the row that
//   stands.
// - "deleted": per topic and row id, [the sync time, the revision of the
//   version deleted] of the deletions the service acknowledged (an entry of
//   an earlier version, [stamp, time], is read as [time]).
// - "removed": per topic and row id, [the sync time, the revision of the
//   version held here] of the removals by the service taken here.
//   An entry of either holds a third value, the stamp of the row's deletion
//   record as the service gave it or last listed it, while the service's
//   stamps since are known (the revision is then null when unknown).
// - "wholeListedOn": when every topic was last listed from the start.
// - "counted": per topic, the service's count of its rows from the start
//   at the end of the last sync.
constexpr std::string_view kStateKey = "_syncState";
constexpr std::string_view kTopicStampsKey = "_lastSyncByTopic";
// The most numbers tried for a row deleted here that comes back moved: far
// beyond the rows of any topic, and a moment's work.
constexpr int64_t kNumbersTried = int64_t(1) << 18;

void Log(const QString& mark, const QString& text) { Utils::LogToWindow(mark + Utils::LogTimeText() + text); }

std::optional<double> Stamp(const Json::value* v)
{
    if (!v || !v->is_number())
        return std::nullopt;
    const std::optional<double> d = Json::ToDouble(*v);
    if (!d || !std::isfinite(*d) || *d < -1 || *d > SyncEngine::kStampMax)
        return std::nullopt;
    return d;
}

std::optional<double> Number(const Json::value* v)
{
    if (!v || !v->is_number())
        return std::nullopt;
    const std::optional<double> d = Json::ToDouble(*v);
    return d && std::isfinite(*d) ? d : std::nullopt;
}

// A number of rows: a whole number, not below zero.
std::optional<int64_t> RowCount(const Json::value* v)
{
    const std::optional<double> d = Number(v);
    if (!d || *d < 0 || *d != std::floor(*d) || *d > SyncEngine::kStampMax)
        return std::nullopt;
    return int64_t(*d);
}

const Json::object* StateFind(std::string_view part)
{
    if (const Json::object* state = Json::FindObject(DataLayer::Persistence(), kStateKey))
        return Json::FindObject(*state, part);
    return nullptr;
}

Json::object* StateFindMutable(std::string_view part)
{
    if (Json::object* state = Json::FindObject(DataLayer::Persistence(), kStateKey))
        return Json::FindObject(*state, part);
    return nullptr;
}

Json::object& StateObject()
{
    Json::value& state = DataLayer::Persistence()[kStateKey];
    if (!state.is_object())
        state = Json::object();
    return state.as_object();
}

Json::object& StatePart(std::string_view part)
{
    Json::value& v = StateObject()[part];
    if (!v.is_object())
        v = Json::object();
    return v.as_object();
}

void StateErase(std::string_view part)
{
    if (Json::object* state = Json::FindObject(DataLayer::Persistence(), kStateKey))
        Json::EraseStable(*state, part);
}

std::optional<double> StateStamp(std::string_view part, std::string_view key)
{
    if (const Json::object* map = StateFind(part))
        return Stamp(Json::Find(*map, key));
    return std::nullopt;
}

// The entry of a per-topic, per-row part, removing what it empties.
void EraseRowEntry(std::string_view part, std::string_view topic, std::string_view id)
{
    Json::object* map = StateFindMutable(part);
    Json::object* rows = map ? Json::FindObject(*map, topic) : nullptr;
    if (!rows || !Json::EraseStable(*rows, id))
        return;
    if (rows->empty())
        Json::EraseStable(*map, topic);
    if (map->empty())
        StateErase(part);
}

bool IsTopicOf(const Json::object& doc, std::string_view key)
{
    return DataLayer::IsTopicKey(key) && Json::FindObject(doc, key) != nullptr;
}

// Keeps the last n entries of an object. The others go at once: removing
// them one by one rebuilds the object each time, which a file holding far
// too many entries would pay for with every one of them.
void KeepLast(Json::object& o, std::size_t n)
{
    if (o.size() <= n)
        return;
    std::unordered_set<std::string> oldest;
    for (auto it = o.begin(); oldest.size() < o.size() - n; ++it)
        oldest.emplace(it->key());
    Json::EraseStable(o, oldest);
}

// Drops the keys from o at once, noting each as prefix + key.
void DropKeys(Json::object& o, const std::vector<std::string>& keys, const QString& prefix, QStringList& dropped)
{
    if (keys.empty())
        return;
    Json::EraseStable(o, std::unordered_set<std::string>(keys.begin(), keys.end()));
    for (const std::string& k : keys)
        dropped << prefix + Json::ToQString(k);
}

// A part of the record that holds, per topic, an entry per row id
// ("deleted", "deleting"): drops the topics the file does not have, the
// entries sound() refuses, and the oldest entries beyond most. sound() may
// shorten an entry it keeps (and say so in dropped).
void SanitizeRowEntries(const Json::object& doc, Json::object& topics, std::string_view part, std::size_t most,
                        const std::function<bool(std::string_view topic, std::string_view id, Json::value& entry)>& sound,
                        QStringList& dropped)
{
    const QString prefix = "_syncState/" + Json::ToQString(part) + "/";
    std::vector<std::string> badTopics;
    for (auto& t : topics) {
        Json::object* ids = t.value().if_object();
        if (!ids || !IsTopicOf(doc, t.key())) {
            badTopics.emplace_back(t.key());
            continue;
        }
        const QString topicPrefix = prefix + Json::ToQString(t.key());
        std::vector<std::string> bad;
        for (auto& e : *ids)
            if (!sound(t.key(), e.key(), e.value()))
                bad.emplace_back(e.key());
        DropKeys(*ids, bad, topicPrefix + "/", dropped);
        if (ids->size() > most) {
            KeepLast(*ids, most);
            dropped << topicPrefix + " (too many)";
        }
        if (ids->empty())
            badTopics.emplace_back(t.key());
    }
    DropKeys(topics, badTopics, prefix, dropped);
}

} // namespace

Json::value StampValue(double stamp)
{
    if (stamp == std::floor(stamp) && std::fabs(stamp) <= SyncEngine::kStampMax)
        return Json::value(int64_t(stamp));
    return Json::value(stamp);
}

// ---------------------------------------------------------------- the record

QStringList Sanitize(Json::object& doc, double now)
{
    QStringList dropped;
    // No stamp of the service this computer saw lies above every stamp the
    // file holds (its rows', the document's). The topics' own stamps are
    // no witness of themselves: one above the others would hide every row
    // written below it.
    double highest = -1;
    for (const auto& kv : doc) {
        if (kv.key() == "_lastSync") {
            highest = std::max(highest, Stamp(&kv.value()).value_or(-1));
        } else if (DataLayer::IsTopicKey(kv.key())) {
            if (const Json::object* rows = kv.value().if_object())
                for (const auto& r : *rows)
                    if (const Json::object* row = r.value().if_object())
                        highest = std::max(highest, Stamp(Json::Find(*row, "_lastSync")).value_or(-1));
        }
    }
    if (Json::value* stamps = doc.if_contains(kTopicStampsKey)) {
        if (!stamps->is_object()) {
            Json::EraseStable(doc, kTopicStampsKey);
            dropped << QStringLiteral("_lastSyncByTopic (not an object)");
        } else {
            Json::object& map = stamps->as_object();
            std::vector<std::string> bad;
            for (const auto& kv : map) {
                const std::optional<double> stamp = Stamp(&kv.value());
                if (!IsTopicOf(doc, kv.key()) || !stamp || *stamp > highest)
                    bad.emplace_back(kv.key());
            }
            DropKeys(map, bad, QStringLiteral("_lastSyncByTopic/"), dropped);
        }
    }
    Json::value* stateValue = doc.if_contains(kStateKey);
    if (!stateValue)
        return dropped;
    if (!stateValue->is_object()) {
        Json::EraseStable(doc, kStateKey);
        dropped << QStringLiteral("_syncState (not an object)");
        return dropped;
    }
    auto stampHeld = [highest](const Json::value* v) {
        const std::optional<double> s = Stamp(v);
        return s && *s <= highest;
    };
    Json::object& state = stateValue->as_object();
    std::vector<std::string> parts;
    for (const auto& kv : state)
        parts.emplace_back(kv.key());
    // Parts that cannot be true go together after the walk: removing one
    // rebuilds the record, and moves the parts still to be looked at.
    std::unordered_set<std::string> gone;
    auto drop = [&](const std::string& part, const QString& why) {
        gone.insert(part);
        if (!why.isNull())
            dropped << "_syncState/" + Json::ToQString(part) + (why.isEmpty() ? QString() : " (" + why + ")");
    };
    for (const std::string& part : parts) {
        Json::value& v = state.at(part);
        if (part == "wholeListedOn") {
            const std::optional<double> t = Number(&v);
            if (!t || *t < 0 || *t > now)
                drop(part, t && *t > now ? QStringLiteral("a time to come") : QStringLiteral("not a time"));
            continue;
        }
        if (part == "unanswered") {
            drop(part, QString()); // kept by an earlier version, not needed
            continue;
        }
        Json::object* o = v.if_object();
        if (!o) {
            drop(part, QStringLiteral("not an object"));
            continue;
        }
        if (part == "seen" || part == "counted") {
            // Per topic, a stamp ("seen") or a number of rows ("counted").
            std::vector<std::string> bad;
            for (const auto& kv : *o) {
                const bool sound = part == "seen" ? stampHeld(&kv.value()) : RowCount(&kv.value()).has_value();
                if (!sound || !IsTopicOf(doc, kv.key()))
                    bad.emplace_back(kv.key());
            }
            DropKeys(*o, bad, "_syncState/" + Json::ToQString(part) + "/", dropped);
        } else if (part == "wentBack") {
            // A state that cannot be read whole is no state: the sync then
            // goes by the topics' own stamps, as before the service went back.
            bool sound = Stamp(Json::Find(*o, "givenSince")).has_value();
            for (const auto& kv : *o) {
                const std::string_view k = kv.key();
                if (k == "held" || k == "keptLow")
                    continue; // kept by an earlier version, not needed
                if ((k != "givenSince" && k != "givenFrom" && k != "heldUpTo" && k != "keptUpTo") || !Stamp(&kv.value()))
                    sound = false;
            }
            if (!sound) {
                drop(part, QStringLiteral(""));
                continue;
            }
            Json::EraseStable(*o, std::unordered_set<std::string>{"held", "keptLow"});
        } else if (part == "deleted" || part == "removed") {
            // [time, revision] or [time, revision or null, stamp]; an entry
            // of an earlier version, [stamp, time], is read as [time]. A
            // stamp of the deletion record that cannot be true goes alone.
            SanitizeRowEntries(doc, *o, part, kDeletionsPerTopic,
                               [&](std::string_view topic, std::string_view id, Json::value& entry) {
                                   Json::array* a = entry.if_array();
                                   if (!a || a->empty() || a->size() > 3)
                                       return false;
                                   if (a->size() == 2 && (*a)[1].is_number()) {
                                       if (!stampHeld(&(*a)[0]))
                                           return false;
                                       a->erase(a->begin());
                                   }
                                   const std::optional<double> time = Number(&(*a)[0]);
                                   if (!time || *time < 0 || *time > now)
                                       return false;
                                   if (a->size() == 1)
                                       return true;
                                   const Json::value& rev = (*a)[1];
                                   const bool revSound = rev.is_string() && RowVersion::Parse(rev.get_string());
                                   if (a->size() == 2)
                                       return revSound;
                                   if (!revSound && !rev.is_null())
                                       return false;
                                   if (!stampHeld(&(*a)[2])) {
                                       dropped << "_syncState/" + Json::ToQString(part) + "/" + Json::ToQString(topic)
                                                      + "/" + Json::ToQString(id) + " (the stamp of its deletion)";
                                       a->resize(revSound ? 2 : 1);
                                   }
                                   return true;
                               },
                               dropped);
        } else if (part == "deleting") {
            // The revision of a row waiting to be deleted.
            SanitizeRowEntries(doc, *o, part, kDeletingPerTopic,
                               [&](std::string_view topic, std::string_view id, Json::value& entry) {
                                   const Json::object* waiting = Json::FindObject(doc, "_deleted_" + std::string(topic));
                                   return entry.is_string() && RowVersion::Parse(entry.get_string()) && waiting
                                          && Json::Find(*waiting, id);
                               },
                               dropped);
        } else if (part == "undone") {
            // The row of a deletion that waits.
            SanitizeRowEntries(doc, *o, part, kDeletingPerTopic,
                               [&](std::string_view topic, std::string_view id, Json::value& entry) {
                                   const Json::object* waiting = Json::FindObject(doc, "_deleted_" + std::string(topic));
                                   return entry.is_object() && waiting && Json::Find(*waiting, id);
                               },
                               dropped);
        } else {
            drop(part, QStringLiteral("not kept by this program"));
        }
    }
    Json::EraseStable(state, gone);
    // Parts left empty say nothing.
    for (const char* part : {"seen", "deleted", "deleting", "undone", "removed", "counted"})
        if (const Json::object* o = Json::FindObject(state, part); o && o->empty())
            Json::EraseStable(state, part);
    return dropped;
}

std::string RecordText()
{
    std::string text;
    const Json::object& doc = DataLayer::Persistence();
    for (std::string_view key : {kStateKey, kTopicStampsKey, std::string_view("_lastSync")}) {
        if (const Json::value* v = Json::Find(doc, key))
            text += Json::WriteCompact(*v);
        text += '\n';
    }
    return text;
}

// ---------------------------------------------------------------- stamps seen

double SeenStamp(std::string_view topic) { return StateStamp("seen", topic).value_or(-1); }

void NoteSeen(std::string_view topic, double stamp)
{
    if (stamp > SeenStamp(topic))
        StatePart("seen")[topic] = StampValue(stamp);
}

// ---------------------------------------------------------------- the day's whole listing

std::optional<double> WholeListedOn()
{
    if (const Json::object* state = Json::FindObject(DataLayer::Persistence(), kStateKey))
        return Number(Json::Find(*state, "wholeListedOn"));
    return std::nullopt;
}

bool WholeListingDue(double now)
{
    // A document that has no time of its last listing lists every row.
    const std::optional<double> last = WholeListedOn();
    return !last || !(now - *last < kWholeListingEvery);
}

void NoteWholeListed(double now) { StateObject()["wholeListedOn"] = now; }

// ---------------------------------------------------------------- rows held

std::vector<HeldRow> NewestHeldRows(std::string_view topic, int n)
{
    std::vector<HeldRow> newest;
    const Json::object* rows = Json::FindObject(DataLayer::Persistence(), topic);
    if (!rows || n <= 0)
        return newest;
    auto later = [](const HeldRow& a, const HeldRow& b) { return a.stamp > b.stamp; };
    for (const auto& r : *rows) {
        const Json::object* row = r.value().if_object();
        if (!row || DataLayer::RowAwaitsSync(*row))
            continue;
        const std::optional<double> stamp = SyncEngine::ServiceStamp(Json::Find(*row, "_lastSync"));
        if (!stamp || (int(newest.size()) == n && *stamp <= newest.back().stamp))
            continue;
        HeldRow held{std::string(r.key()), *stamp};
        newest.insert(std::upper_bound(newest.begin(), newest.end(), held, later), std::move(held));
        if (int(newest.size()) > n)
            newest.pop_back();
    }
    return newest;
}

double HeldUpTo()
{
    double upTo = std::max(-1.0, DataLayer::PersistenceLastSync());
    for (const QString& topicName : DataLayer::TopicNames()) {
        const std::string topic = Json::ToStd(topicName);
        upTo = std::max(upTo, SeenStamp(topic));
        if (const Json::object* stamps = Json::FindObject(DataLayer::Persistence(), kTopicStampsKey))
            if (const std::optional<double> s = Stamp(Json::Find(*stamps, topic)))
                upTo = std::max(upTo, *s);
        for (const HeldRow& row : NewestHeldRows(topic, 1))
            upTo = std::max(upTo, row.stamp);
    }
    return upTo;
}

// ---------------------------------------------------------------- after the service went back

bool WentBack() { return StateFind("wentBack") != nullptr; }
double GivenSince() { return StateStamp("wentBack", "givenSince").value_or(-1); }
std::optional<double> KeptUpTo() { return StateStamp("wentBack", "keptUpTo"); }

namespace {
// The service's counter has passed every stamp it may give again: the
// topics go by their own stamps again.
void OverIfPassed()
{
    const std::optional<double> kept = KeptUpTo();
    const double given = GivenSince();
    if (!kept || given < *kept)
        return;
    StateErase("wentBack");
    Log("==== ", " : The sync service's stamps have reached those it kept (" + SyncEngine::StampText(given)
                     + "): each topic is asked from its own stamp again");
}
} // namespace

void Begin(double givenSince, double heldUpTo)
{
    // What was seen of the service before says nothing about it now: the
    // stamps of the deletion records neither (the fetch of every row that
    // follows lists the records it still has).
    StateErase("seen");
    for (std::string_view part : {"deleted", "removed"})
        if (Json::object* map = StateFindMutable(part))
            for (auto& t : *map)
                if (Json::object* ids = t.value().if_object())
                    for (auto& e : *ids)
                        if (Json::array* entry = e.value().if_array(); entry && entry->size() == 3) {
                            entry->pop_back();
                            if ((*entry)[1].is_null())
                                entry->pop_back();
                        }
    StateErase("wentBack");
    Json::object& part = StatePart("wentBack");
    part["givenSince"] = StampValue(std::max(givenSince, -1.0));
    part["givenFrom"] = StampValue(std::max(givenSince, -1.0));
    part["heldUpTo"] = StampValue(std::max(heldUpTo, -1.0));
}

void NoteGiven(double stamp)
{
    if (!WentBack() || stamp <= GivenSince())
        return;
    StatePart("wentBack")["givenSince"] = StampValue(stamp);
    OverIfPassed();
}

bool BeforeGivenAgain(double stamp)
{
    const std::optional<double> from = StateStamp("wentBack", "givenFrom");
    return !from || *from < 0 || stamp < *from;
}

void FetchedAgain(double newest)
{
    if (!WentBack())
        return;
    Json::object& part = StatePart("wentBack");
    // Unless the service showed that its counter went back below stamps it
    // kept (it gave a stamp again), its counter went back with its rows:
    // it has given every stamp it listed.
    if (GivenSince() < 0)
        part["givenSince"] = StampValue(std::max(newest, -1.0));
    // Up to the stamps held here before, the service may give a stamp again.
    const double held = StateStamp("wentBack", "heldUpTo").value_or(-1);
    StatePart("wentBack")["keptUpTo"] = StampValue(std::max({newest, held, -1.0}));
    OverIfPassed();
}

bool StampsGivenAgain()
{
    const std::optional<double> from = StateStamp("wentBack", "givenFrom");
    return WentBack() && from && *from >= 0;
}

// ---------------------------------------------------------------- the service's count of rows

int64_t RowsKnown(std::string_view topic)
{
    const Json::object& doc = DataLayer::Persistence();
    const Json::object* rows = Json::FindObject(doc, topic);
    int64_t n = rows ? int64_t(rows->size()) : 0;
    // A row deleted here and kept (changed on the service) is counted once.
    if (const Json::object* deleted = Json::FindObject(doc, "_deleted_" + std::string(topic)))
        for (const auto& d : *deleted)
            if (!rows || !Json::Find(*rows, d.key()))
                ++n;
    return n;
}

std::optional<int64_t> Counted(std::string_view topic)
{
    if (const Json::object* map = StateFind("counted"))
        return RowCount(Json::Find(*map, topic));
    return std::nullopt;
}

void NoteCounted(std::string_view topic, int64_t rows) { StatePart("counted")[topic] = rows; }

void ForgetCounted() { StateErase("counted"); }

// ---------------------------------------------------------------- deletions

namespace {
// The revision of the version deleted here, the time the deletion was
// acknowledged (none while it waits), and the stamp of the row's deletion
// record on the service, while known.
struct Deletion {
    std::optional<RowVersion::Rev> rev;
    std::optional<double> time;
    std::optional<double> stamp;
};

// A deletion made here (waiting, or acknowledged: part "deleted"), or a
// removal taken (part "removed").
std::optional<Deletion> DeletionFind(std::string_view topic, std::string_view id, std::string_view part = "deleted")
{
    if (part == "deleted")
        if (const Json::object* map = StateFind("deleting"))
            if (const Json::object* ids = Json::FindObject(*map, topic))
                if (const Json::value* v = Json::Find(*ids, id); v && v->is_string())
                    return Deletion{RowVersion::Parse(v->get_string()), std::nullopt, std::nullopt};
    const Json::object* map = StateFind(part);
    const Json::object* ids = map ? Json::FindObject(*map, topic) : nullptr;
    const Json::array* entry = ids ? Json::FindArray(*ids, id) : nullptr;
    if (!entry || entry->empty())
        return std::nullopt;
    Deletion d{std::nullopt, Number(&(*entry)[0]), std::nullopt};
    if (entry->size() > 1 && (*entry)[1].is_string())
        d.rev = RowVersion::Parse((*entry)[1].get_string());
    if (entry->size() > 2)
        d.stamp = Stamp(&(*entry)[2]);
    return d;
}

// An entry of "deleted" or "removed".
Json::array DeletionEntry(double seconds, const std::optional<std::string>& version, std::optional<double> stamp)
{
    Json::array entry;
    entry.emplace_back(seconds);
    if (version)
        entry.emplace_back(*version);
    if (stamp) {
        if (!version)
            entry.emplace_back(nullptr);
        entry.emplace_back(StampValue(*stamp));
    }
    return entry;
}

Json::object& TopicEntries(std::string_view part, std::string_view topic)
{
    Json::value& v = StatePart(part)[topic];
    if (!v.is_object())
        v = Json::object();
    return v.as_object();
}
} // namespace

void NoteDeletedHere(std::string_view topic, std::string_view id, const Json::object& row)
{
    // Read before the record is written: writing it may add to the document.
    std::string version = RowVersion::Text(RowVersion::Current(row).rev);
    // A row made by a conversion that no longer stands: its row names
    // another, or none.
    std::optional<Json::object> undone;
    const std::string_view fatherTopic = Json::ReadStringView(row, "fathertopic");
    const std::string_view fatherId = Json::ReadStringView(row, "fatherrowid");
    if (const Json::object* father =
            DataLayer::IsTopicKey(fatherTopic) && !fatherId.empty() ? DataLayer::RowFind(fatherTopic, fatherId) : nullptr;
        father && Json::ReadStringView(*father, "childrowid") != id) {
        undone = row;
        RowVersion::ForgetChanges(*undone);
    }
    Json::object& ids = TopicEntries("deleting", topic);
    Json::EraseStable(ids, id); // the newest last
    ids[id] = std::move(version);
    KeepLast(ids, kDeletingPerTopic);
    EraseRowEntry("undone", topic, id);
    if (undone) {
        Json::object& rows = TopicEntries("undone", topic);
        rows[id] = std::move(*undone);
        KeepLast(rows, kDeletingPerTopic);
    }
}

std::optional<Json::object> UndoneRow(std::string_view topic, std::string_view id)
{
    const Json::object* map = StateFind("undone");
    const Json::object* rows = map ? Json::FindObject(*map, topic) : nullptr;
    const Json::object* row = rows ? Json::FindObject(*rows, id) : nullptr;
    const Json::object* waiting = Json::FindObject(DataLayer::Persistence(), "_deleted_" + std::string(topic));
    if (!row || !waiting || !Json::Find(*waiting, id))
        return std::nullopt;
    return *row;
}

namespace {
void NoteDeleted(std::string_view topic, std::string_view id, const std::optional<RowVersion::Rev>& version,
                 double seconds, double stamp)
{
    EraseRowEntry("deleting", topic, id);
    EraseRowEntry("undone", topic, id);
    Json::array entry = DeletionEntry(seconds, version ? std::optional<std::string>(RowVersion::Text(*version))
                                                       : std::nullopt, stamp);
    Json::object& ids = TopicEntries("deleted", topic);
    Json::EraseStable(ids, id); // the newest last
    ids[id] = std::move(entry);
    KeepLast(ids, kDeletionsPerTopic);
}
} // namespace

void DeletionKeptOver(std::string_view topic, std::string_view id, const Json::object& listed)
{
    // The deletion waits (its id is in the topic's map of deletions); the
    // version it was made on is the one noted when it was made, or, for a
    // deletion the sync sent again, the one remembered of it.
    const RowVersion::Version version = RowVersion::Listed(listed);
    const std::optional<Deletion> made = DeletionFind(topic, id);
    if (const std::optional<RowVersion::Rev> rev = RowVersion::KeptOver(made ? made->rev : std::nullopt, version))
        TopicEntries("deleting", topic)[id] = RowVersion::Text(*rev);
}

void NoteDeletionAcknowledged(std::string_view topic, std::string_view id, double seconds, double stamp)
{
    const std::optional<Deletion> waiting = DeletionFind(topic, id);
    NoteDeleted(topic, id, waiting ? waiting->rev : std::nullopt, seconds, stamp);
}

void NoteRemovalTaken(std::string_view topic, std::string_view id, const Json::object& row, double seconds,
                      double stamp)
{
    // Read before the record is written: writing it may add to the document.
    Json::array entry = DeletionEntry(seconds, RowVersion::Text(RowVersion::Current(row).rev), stamp);
    Json::object& ids = TopicEntries("removed", topic);
    Json::EraseStable(ids, id); // the newest last
    ids[id] = std::move(entry);
    KeepLast(ids, kDeletionsPerTopic);
}

void ForgetDeletion(std::string_view topic, std::string_view id)
{
    EraseRowEntry("deleted", topic, id);
    EraseRowEntry("deleting", topic, id);
    EraseRowEntry("undone", topic, id);
    EraseRowEntry("removed", topic, id);
}

namespace {
// The latest of the deletions this computer made of the row (waiting or
// acknowledged) and the removals by the service it took, which it
// remembers alike; removal (when given) tells whether it is a removal.
std::optional<Deletion> LatestDeletion(std::string_view topic, std::string_view id, bool* removal = nullptr)
{
    std::optional<Deletion> d = DeletionFind(topic, id);
    const bool taken = [&] {
        std::optional<Deletion> t = DeletionFind(topic, id, "removed");
        if (!t || (d && d->time.value_or(0) > t->time.value_or(0)))
            return false;
        d = std::move(t);
        return true;
    }();
    if (removal)
        *removal = taken;
    return d;
}
} // namespace

void NoteDeletionListed(std::string_view topic, std::string_view id, double stamp)
{
    bool removal = false;
    const std::optional<Deletion> d = LatestDeletion(topic, id, &removal);
    if (!d || !d->time || d->stamp == stamp)
        return; // none remembered, or one still waiting
    Json::object* map = StateFindMutable(removal ? "removed" : "deleted");
    Json::object* ids = map ? Json::FindObject(*map, topic) : nullptr;
    Json::value* v = ids ? ids->if_contains(id) : nullptr;
    if (!v || !v->is_array())
        return;
    Json::array& entry = v->as_array();
    if (entry.size() == 1)
        entry.emplace_back(nullptr);
    if (entry.size() == 2)
        entry.emplace_back(StampValue(stamp));
    else
        entry[2] = StampValue(stamp);
}

bool DeletionRemembered(std::string_view topic, std::string_view id)
{
    const std::optional<Deletion> d = LatestDeletion(topic, id);
    return d && d->time;
}

bool RemovedByTheService(std::string_view topic, std::string_view id)
{
    bool removal = false;
    return LatestDeletion(topic, id, &removal) && removal;
}

namespace {
// Whether the version is newer than the latest deletion this computer
// remembers of the row; nullopt: none is remembered, or the versions
// cannot tell and the deletion's time is not known.
std::optional<bool> NewerThanDeletion(std::string_view topic, std::string_view id, const Json::object& row, bool held,
                                      bool serviceOrderHolds)
{
    const std::optional<Deletion> d = LatestDeletion(topic, id);
    if (!d)
        return std::nullopt;
    // Digested only for a row of which a deletion is remembered.
    const RowVersion::Version version = held ? RowVersion::Held(row) : RowVersion::Listed(row);
    if (d->rev)
        return RowVersion::NewerThanDeletion(*d->rev, d->time, version, serviceOrderHolds);
    // An entry without revision (of an earlier version, or made by hand):
    // a version the service stored above the stamp of the row's deletion
    // record is newer, whatever its edit time; otherwise one edited after
    // the deletion was acknowledged.
    if (d->stamp)
        if (const std::optional<double> stamp = SyncEngine::ServiceStamp(Json::Find(row, "_lastSync"));
            stamp && *stamp > *d->stamp)
            return true;
    if (!d->time)
        return std::nullopt;
    return version.lastedit && *version.lastedit >= *d->time;
}
} // namespace

bool MadeOnDeletedVersion(std::string_view topic, std::string_view id, const Json::object& listed)
{
    const std::optional<Deletion> d = LatestDeletion(topic, id);
    return d && d->rev && RowVersion::Compare(*d->rev, RowVersion::Listed(listed)) == RowVersion::Order::ListedNewer;
}

std::optional<RowVersion::Rev> DeletedVersion(std::string_view topic, std::string_view id)
{
    const std::optional<Deletion> d = LatestDeletion(topic, id);
    return d ? d->rev : std::nullopt;
}

bool DeletionIsNewer(std::string_view topic, std::string_view id, const Json::object& listed, bool serviceOrderHolds)
{
    return !NewerThanDeletion(topic, id, listed, false, serviceOrderHolds).value_or(true);
}

bool HeldAfterDeletion(std::string_view topic, std::string_view id, const Json::object& held)
{
    return NewerThanDeletion(topic, id, held, true, false).value_or(false);
}

bool DeletedVersionOrOlder(std::string_view topic, std::string_view id, const Json::object& listed)
{
    const std::optional<Deletion> d = DeletionFind(topic, id);
    if (!d || !d->rev)
        return false;
    const RowVersion::Order order =
        RowVersion::Compare(*d->rev, RowVersion::Listed(listed));
    return order == RowVersion::Order::Same || order == RowVersion::Order::HeldNewer;
}

bool DeletedContentListed(std::string_view topic, std::string_view id, const Json::object& listed)
{
    const std::optional<Deletion> d = DeletionFind(topic, id);
    if (!d || !d->rev)
        return false;
    const std::string content = RowVersion::Digest(listed);
    if (d->rev->digest == content
        || std::any_of(d->rev->lineage.begin(), d->rev->lineage.end(),
                       [&](const RowVersion::Ancestor& a) { return a.digest == content; }))
        return true;
    // The record keeps the digest of the version deleted, its number in it:
    // each number the row can have had is tried, up to the highest the
    // topic or the row holds (rows are numbered from 0, and no tool numbers
    // a row beyond the rows of its topic and the numbers they hold).
    int64_t highest = Json::ReadInt(listed, "number", 0);
    if (const Json::object* rows = Json::FindObject(DataLayer::Persistence(), topic)) {
        highest = std::max(highest, int64_t(rows->size()) + 1); // the row deleted among them
        for (const auto& kv : *rows)
            if (const Json::object* row = kv.value().if_object())
                highest = std::max(highest, Json::ReadInt(*row, "number", 0));
    }
    return RowVersion::NumberForDigest(listed, d->rev->digest, std::min(highest, kNumbersTried)).has_value();
}

std::vector<HeldRow> NewestRowsAskedAgain(std::string_view topic, int n)
{
    const Json::object& doc = DataLayer::Persistence();
    const Json::object* rows = Json::FindObject(doc, topic);
    const Json::object* waiting = Json::FindObject(doc, "_deleted_" + std::string(topic));
    std::vector<std::string> ids;
    std::unordered_set<std::string> seen;
    for (std::string_view part : {"deleted", "removed"})
        if (const Json::object* map = StateFind(part))
            if (const Json::object* entries = Json::FindObject(*map, topic))
                for (const auto& e : *entries)
                    if (seen.emplace(e.key()).second)
                        ids.emplace_back(e.key());
    auto later = [](const HeldRow& a, const HeldRow& b) { return a.stamp > b.stamp; };
    // The newest deletions come besides the newest rows held, not in their
    // place: each shows what the other cannot.
    std::vector<HeldRow> deletions;
    for (const std::string& id : ids) {
        // A row held again, or deleted again and waiting, is asked for as
        // it is now.
        if ((rows && Json::Find(*rows, id)) || (waiting && Json::Find(*waiting, id)))
            continue;
        const std::optional<Deletion> d = LatestDeletion(topic, id);
        if (!d || !d->stamp || (int(deletions.size()) == n && *d->stamp <= deletions.back().stamp))
            continue;
        HeldRow deleted{id, *d->stamp};
        deletions.insert(std::upper_bound(deletions.begin(), deletions.end(), deleted, later), std::move(deleted));
        if (int(deletions.size()) > n)
            deletions.pop_back();
    }
    std::vector<HeldRow> newest = NewestHeldRows(topic, n);
    std::vector<HeldRow> merged;
    merged.reserve(newest.size() + deletions.size());
    std::merge(newest.begin(), newest.end(), deletions.begin(), deletions.end(), std::back_inserter(merged), later);
    return merged;
}

} // namespace ServiceHistory
