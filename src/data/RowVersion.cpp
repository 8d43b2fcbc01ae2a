#include "data/RowVersion.h"

#include "data/DataLayer.h"
#include "data/RowMerge.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace RowVersion {

namespace {

constexpr std::string_view kRevKey = "_rev";
constexpr std::string_view kMarkKeys[] = {"_lastSync", "lastedit",   "receivedon", "senton",
                                          "_deleted",  "_sentStamp", "_rev",       kToolKey, kChangedKey};

// FNV-1a over the content written in one form whatever the order of its
// keys or the JSON type of its numbers, so that every computer (and the
// service's copy of the row) gives one content the same digest.
struct Hasher {
    uint64_t h = 14695981039346656037ull;
    void Bytes(std::string_view s)
    {
        for (unsigned char c : s) {
            h ^= c;
            h *= 1099511628211ull;
        }
    }
    void Tag(char c) { Bytes(std::string_view(&c, 1)); }
    void Text(std::string_view s)
    {
        Tag('s');
        Number(double(s.size()));
        Bytes(s);
    }
    void Number(double d)
    {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, d);
        Tag('n');
        Bytes(std::string_view(buf, std::size_t(r.ptr - buf)));
        Tag(';');
    }
    void Value(const Json::value& v)
    {
        switch (v.kind()) {
        case boost::json::kind::null: Tag('z'); break;
        case boost::json::kind::bool_: Tag(v.get_bool() ? 't' : 'f'); break;
        case boost::json::kind::int64:
        case boost::json::kind::uint64:
        case boost::json::kind::double_: Number(Json::ToDouble(v).value_or(0)); break;
        case boost::json::kind::string: Text(v.get_string()); break;
        case boost::json::kind::array:
            Tag('[');
            for (const Json::value& x : v.get_array())
                Value(x);
            Tag(']');
            break;
        case boost::json::kind::object: Object(v.get_object(), false); break;
        }
    }
    void Object(const Json::object& o, bool withoutMarks)
    {
        std::vector<std::string_view> keys;
        keys.reserve(o.size());
        for (const auto& kv : o)
            if (!withoutMarks || !IsMarkKey(kv.key()))
                keys.emplace_back(kv.key());
        std::sort(keys.begin(), keys.end());
        Tag('{');
        for (std::string_view k : keys) {
            Text(k);
            Value(o.at(k));
        }
        Tag('}');
    }
};

// The row without the keys this program completes at open that hold the
// value they are completed with: the content the service may hold of it.
Json::object AsListed(Json::object row)
{
    for (const Quillmont::KeyCompletedAtOpen& k : Quillmont::kKeysCompletedAtOpen)
        if (const Json::value* v = Json::Find(row, k.key); v && Quillmont::AsCompletedAtOpen(k.key, *v))
            Json::EraseStable(row, k.key);
    return row;
}

std::optional<double> LastEdit(const Json::object& row)
{
    const Json::value* v = Json::Find(row, "lastedit");
    const std::optional<double> d = v && v->is_number() ? Json::ToDouble(*v) : std::nullopt;
    return d && std::isfinite(*d) ? d : std::nullopt;
}

} // namespace

bool IsMarkKey(std::string_view key)
{
    return std::find(std::begin(kMarkKeys), std::end(kMarkKeys), key) != std::end(kMarkKeys);
}

bool SameContent(const Json::object& a, const Json::object& b)
{
    std::size_t keys = 0;
    for (const auto& kv : a) {
        if (IsMarkKey(kv.key()))
            continue;
        ++keys;
        const Json::value* other = b.if_contains(kv.key());
        if (!other || *other != kv.value())
            return false;
    }
    for (const auto& kv : b)
        if (!IsMarkKey(kv.key()) && keys-- == 0)
            return false;
    return keys == 0;
}

std::string Digest(const Json::object& row)
{
    Hasher h;
    h.Object(row, true);
    static const char* const hex = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i) {
        out[std::size_t(i)] = hex[h.h & 15];
        h.h >>= 4;
    }
    return out;
}

std::optional<int64_t> NumberForDigest(const Json::object& row, std::string_view digest, int64_t upTo)
{
    constexpr std::string_view kNumber = "number";
    uint64_t wanted = 0;
    const auto parsed = std::from_chars(digest.data(), digest.data() + digest.size(), wanted, 16);
    if (digest.size() != 16 || parsed.ec != std::errc() || parsed.ptr != digest.data() + digest.size()
        || !row.contains(kNumber))
        return std::nullopt;
    std::vector<std::string_view> keys;
    for (const auto& kv : row)
        if (!IsMarkKey(kv.key()))
            keys.emplace_back(kv.key());
    std::sort(keys.begin(), keys.end());
    // The keys before the number are hashed once, those after it for each
    // number tried.
    const auto at = std::find(keys.begin(), keys.end(), kNumber);
    Hasher before;
    before.Tag('{');
    for (auto k = keys.begin(); k != at; ++k) {
        before.Text(*k);
        before.Value(row.at(*k));
    }
    for (int64_t n = 0; n <= upTo; ++n) {
        Hasher h = before;
        h.Text(kNumber);
        h.Number(double(n));
        for (auto k = at + 1; k != keys.end(); ++k) {
            h.Text(*k);
            h.Value(row.at(*k));
        }
        h.Tag('}');
        if (h.h == wanted)
            return n;
    }
    return std::nullopt;
}

namespace {

std::optional<Rev> Stored(const Json::object& row)
{
    const Json::value* v = Json::Find(row, kRevKey);
    if (!v || !v->is_string())
        return std::nullopt;
    return Parse(v->get_string());
}

int64_t After(int64_t generation) { return std::min(generation + 1, kGenerationMax); }

bool Due(const Json::object& row) { return DataLayer::RowAwaitsSync(row); }

Version With(Rev rev, const Json::object& row, bool drift = false)
{
    Version v;
    v.rev = std::move(rev);
    v.drift = drift;
    v.lastedit = LastEdit(row);
    return v;
}

Rev Make(int64_t generation, std::string digest, bool revised, std::vector<Ancestor> lineage = {})
{
    Rev rev;
    rev.generation = generation;
    rev.digest = std::move(digest);
    rev.revised = revised;
    rev.lineage = std::move(lineage);
    return rev;
}

// The versions a revision names, from a list of the nearest first: the
// first kLineage, then the versions of generation 0 further back (where a
// chain of revisions started), at most kRoots. Never `self`, never one
// twice.
std::vector<Ancestor> Trimmed(const std::vector<Ancestor>& nearestFirst, const Ancestor& self = {-1, {}})
{
    std::vector<Ancestor> out;
    std::size_t roots = 0;
    for (const Ancestor& a : nearestFirst) {
        if (a == self || a.digest.empty() || std::find(out.begin(), out.end(), a) != out.end())
            continue;
        if (out.size() < kLineage)
            out.push_back(a);
        else if (a.generation == 0 && roots < kRoots) {
            out.push_back(a);
            ++roots;
        }
    }
    return out;
}

// The versions a version made on `base` is made from, the nearest first:
// base itself, then the ones it was made from.
std::vector<Ancestor> LineageAfter(const Rev& base)
{
    if (base.Origin().empty())
        return {};
    std::vector<Ancestor> all{{base.generation, base.Origin()}};
    all.insert(all.end(), base.lineage.begin(), base.lineage.end());
    return Trimmed(all);
}

} // namespace

bool Rev::Names(const Ancestor& a, const Rev& o)
{
    if (a.digest != o.Origin() && a.digest != o.digest)
        return false;
    if (o.revised)
        return a.generation == o.generation;
    // A version of a writer without revisions is counted a generation that
    // depends on what each computer held before it (and one listed without
    // "_rev" none at all); but one counted above another is never the row a
    // chain started from (generation 0).
    return o.generation == 0 || a.generation > 0;
}

bool Rev::MadeOn(const Rev& o) const { return !lineage.empty() && Names(lineage.front(), o); }

bool Rev::MadeFrom(const Rev& o) const
{
    return std::any_of(lineage.begin(), lineage.end(), [&](const Ancestor& a) {
        if (!Names(a, o))
            return false;
        // A version of a writer without revisions is named by its content
        // alone. When this lineage names the version it was made from at or
        // above that name, the name is of an earlier version with that
        // content (the writer put it back), not of this one.
        if (o.revised || o.lineage.empty())
            return true;
        const Ancestor& before = o.lineage.front();
        return std::none_of(lineage.begin(), lineage.end(), [&](const Ancestor& b) {
            return b.digest == before.digest && b.generation >= a.generation;
        });
    });
}

std::optional<Rev> Parse(std::string_view text)
{
    auto isDigest = [](std::string_view d) {
        return d.size() == 16
               && std::all_of(d.begin(), d.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    };
    Rev rev;
    if (!text.empty() && text.front() == '~') {
        rev.revised = false;
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '!') {
            rev.withoutRev = true;
            text.remove_prefix(1);
        }
    }
    const std::size_t dash = text.find('-');
    const std::string_view gen = text.substr(0, dash);
    int64_t g = 0;
    const auto r = std::from_chars(gen.data(), gen.data() + gen.size(), g);
    if (gen.empty() || r.ec != std::errc() || r.ptr != gen.data() + gen.size() || g < 0 || g > kGenerationMax)
        return std::nullopt;
    rev.generation = g;
    if (dash == std::string_view::npos)
        return rev.revised ? std::optional<Rev>(rev) : std::nullopt;
    // "<digest>", then "=<origin>" for a variant, then "-<generation>:<digest>"
    // for each version it was made from, the nearest first. Revisions
    // written before versions were named with their generation hold
    // "-<digest>": the nearest first, one generation each.
    std::string_view rest = text.substr(dash + 1);
    auto digestAt = [&](std::string_view& out) {
        if (rest.size() < 16 || !isDigest(rest.substr(0, 16)))
            return false;
        out = rest.substr(0, 16);
        rest.remove_prefix(16);
        return true;
    };
    std::string_view digest, origin;
    if (!digestAt(digest))
        return std::nullopt;
    if (!rest.empty() && rest.front() == '=') {
        rest.remove_prefix(1);
        if (!digestAt(origin))
            return std::nullopt;
    }
    while (!rest.empty() && rest.front() == '-' && rev.lineage.size() < kLineage + kRoots) {
        rest.remove_prefix(1);
        Ancestor a;
        const std::size_t colon = rest.find(':');
        if (colon != std::string_view::npos && colon < 17) {
            const auto n = std::from_chars(rest.data(), rest.data() + colon, a.generation);
            if (colon == 0 || n.ec != std::errc() || n.ptr != rest.data() + colon || a.generation < 0
                || a.generation > kGenerationMax)
                return std::nullopt;
            rest.remove_prefix(colon + 1);
        } else {
            a.generation = std::max<int64_t>(0, g - 1 - int64_t(rev.lineage.size()));
        }
        std::string_view d;
        if (!digestAt(d))
            return std::nullopt;
        a.digest = std::string(d);
        rev.lineage.push_back(std::move(a));
    }
    if (!rest.empty())
        return std::nullopt;
    rev.digest = std::string(digest);
    rev.origin = std::string(origin);
    return rev;
}

std::string Text(const Rev& rev)
{
    std::string text = rev.revised ? std::string() : std::string(rev.withoutRev ? "~!" : "~");
    text += std::to_string(std::clamp<int64_t>(rev.generation, 0, kGenerationMax));
    if (rev.digest.empty())
        return text;
    text += '-';
    text += rev.digest;
    if (!rev.origin.empty()) {
        text += '=';
        text += rev.origin;
    }
    for (std::size_t i = 0; i < rev.lineage.size() && i < kLineage + kRoots; ++i) {
        text += '-';
        text += std::to_string(rev.lineage[i].generation);
        text += ':';
        text += rev.lineage[i].digest;
    }
    return text;
}

Version Listed(const Json::object& row)
{
    std::string digest = Digest(row);
    const std::optional<Rev> stored = Stored(row);
    if (!stored || stored->digest.empty()) {
        Version v = With(Make(0, std::move(digest), false), row);
        // Its writer writes no "_rev" at all (it drops the key, or keeps
        // only the row's fields).
        const Json::value* kept = Json::Find(row, kRevKey);
        v.rev.withoutRev = !kept || !kept->is_string();
        return v;
    }
    if (stored->digest == digest) {
        // No revision of this program names a version it comes from of its
        // own generation or above: another writer's, made on the versions
        // it names.
        int64_t named = -1;
        for (const Ancestor& a : stored->lineage)
            named = std::max(named, a.generation);
        if (stored->revised && named >= stored->generation)
            return With(Make(After(named), std::move(digest), false, Trimmed(stored->lineage)), row);
        Version v = With(*stored, row);
        v.copy = !stored->revised;
        return v;
    }
    // Changed by a writer that sent the key back as it found it: made on
    // the version it names. Its generation is one above the newest version
    // of this program it comes from (the one it names, or the one that one
    // comes from).
    const int64_t generation = stored->revised ? After(stored->generation) : stored->generation;
    return With(Make(generation, std::move(digest), false, LineageAfter(*stored)), row);
}

namespace {
// An action with nothing of the user's in it: not done, no owner, no
// description (its due date is set when it is added).
bool BlankAction(const Json::value& action)
{
    const Json::object* a = action.if_object();
    if (!a)
        return false;
    for (const auto& kv : *a) {
        const std::string_view key = kv.key();
        if (key == "dueon")
            continue;
        if (key == "completed" && kv.value().is_bool() && !kv.value().get_bool())
            continue;
        if ((key == "owner" || key == "description") && kv.value().is_string() && kv.value().get_string().empty())
            continue;
        return false;
    }
    return true;
}

// The row without the empty actions at the end of its list, when that is
// the content of the digest.
std::optional<Json::object> BlankActionsLeftOut(const Json::object& row, std::string_view digest)
{
    const Json::array* actions = Json::FindArray(row, "actions");
    if (!actions || actions->empty() || !BlankAction(actions->back()))
        return std::nullopt;
    Json::object copy = row;
    Json::array& list = copy["actions"].as_array();
    while (!list.empty() && BlankAction(list.back()))
        list.pop_back();
    if (Digest(copy) == digest)
        return copy;
    if (!list.empty())
        return std::nullopt;
    Json::EraseStable(copy, "actions");
    if (Digest(copy) == digest)
        return copy;
    return std::nullopt;
}

// Whether the row holds the content of the digest once the empty actions
// at the end of its list are left out.
bool DriftIsBlankActions(const Json::object& row, std::string_view digest)
{
    return BlankActionsLeftOut(row, digest).has_value();
}
} // namespace

std::optional<Json::object> VersionWithoutBlankActions(const Json::object& row, const Json::object& base)
{
    const std::optional<Rev> stored = Stored(row);
    if (!stored || stored->digest.empty() || Digest(base) == stored->digest)
        return std::nullopt;
    return BlankActionsLeftOut(base, stored->digest);
}

Version Held(const Json::object& row)
{
    std::string digest = Digest(row);
    const std::optional<Rev> stored = Stored(row);
    // A row of a file without revisions is the version "0-<digest>".
    if (!stored || stored->digest.empty())
        return With(Make(0, std::move(digest), true), row);
    const bool drift = stored->digest != digest;
    Version v = With(*stored, row, drift);
    v.driftBlank = drift && DriftIsBlankActions(row, stored->digest);
    return v;
}

Rev Next(const Json::object& row)
{
    std::string digest = Digest(row);
    const std::optional<Rev> stored = Stored(row);
    if (!stored)
        return Make(0, std::move(digest), true);
    if (stored->digest.empty())
        return Make(1, std::move(digest), true);
    if (stored->digest == digest)
        return *stored;
    return Make(After(stored->generation), std::move(digest), true, LineageAfter(*stored));
}

Version Current(const Json::object& row)
{
    if (Due(row) && Changed(row))
        return With(Next(row), row);
    return Held(row);
}

bool Changed(const Json::object& row)
{
    const std::optional<Rev> stored = Stored(row);
    return !stored || stored->digest.empty() || stored->digest != Digest(row);
}

namespace {
// A change made on base meets a version listed: the version it was made
// from, or an older one (no news).
bool FromBase(const std::optional<Rev>& base, const Version& listed, bool listedBefore, bool serviceOrderHolds)
{
    if (base && !base->digest.empty()) {
        const Order order = Compare(*base, listed);
        // Only the very version it was made from, or one listed before, is
        // no news: another write of a writer without revisions may hold an
        // earlier content again.
        if (serviceOrderHolds && ServiceDecides(*base, listed))
            return order == Order::Same || listedBefore;
        if (order == Order::Same || order == Order::HeldNewer)
            return true;
        if (order == Order::ListedNewer)
            return false;
    }
    return listed.rev.generation == 0 && listedBefore;
}
} // namespace

bool ChangedFrom(const Json::object& changed, const Version& listed, bool listedBefore, bool serviceOrderHolds)
{
    return FromBase(Stored(changed), listed, listedBefore, serviceOrderHolds);
}

Order Compare(const Version& held, const Version& listed)
{
    const Rev& h = held.rev;
    const Rev& l = listed.rev;
    if (h.digest.empty() || l.digest.empty())
        return Order::Unordered;
    const bool byGeneration = h.revised && l.revised && (h.generation > 0 || l.generation > 0);
    // One content, or one version with content nobody marked changed.
    if (h.digest == l.digest || h.Origin() == l.Origin()) {
        if (held.drift)
            return Order::ListedNewer;
        if (byGeneration && h.generation != l.generation)
            return h.generation > l.generation ? Order::HeldNewer : Order::ListedNewer;
        return Order::Same;
    }
    const bool listedFromHeld = l.MadeFrom(h);
    const bool heldFromListed = h.MadeFrom(l);
    // Each names the other: a version of a writer without revisions is
    // named by its content alone, which an undo brings back. The one named
    // at its very generation is the older.
    if (listedFromHeld && heldFromListed && h.revised != l.revised)
        return l.revised ? Order::HeldNewer : Order::ListedNewer;
    if (listedFromHeld)
        return Order::ListedNewer;
    if (heldFromListed)
        return Order::HeldNewer;
    // A version of a program without revisions comes from a version of
    // this program one generation below its own: like a version of this
    // program made on that one, it is newer than any version of this
    // program of a lower generation than its own (a version beside the one
    // it comes from among them). Generation 0 names no place in the row's
    // history: the row as users had it, or one a writer that drops "_rev"
    // sent through this program.
    if (!h.revised && l.revised && l.generation > 0 && h.generation > l.generation)
        return Order::HeldNewer;
    if (!l.revised && h.revised && h.generation > 0 && l.generation > h.generation)
        return Order::ListedNewer;
    if (!byGeneration)
        return Order::Unordered;
    if (h.generation != l.generation)
        return h.generation > l.generation ? Order::HeldNewer : Order::ListedNewer;
    return h.Origin() > l.Origin() ? Order::HeldNewer : Order::ListedNewer;
}

Order Compare(const Rev& held, const Version& listed)
{
    Version v;
    v.rev = held;
    return Compare(v, listed);
}

bool ServiceDecides(const Rev& held, const Version& listed)
{
    if (listed.copy || (held.revised && listed.rev.revised))
        return false;
    // A version of this program coming back that a version of a writer
    // writing no "_rev" comes from: no undo of that writer carries it.
    return !(held.withoutRev && listed.rev.revised && held.MadeFrom(listed.rev));
}

bool HeldIsNewer(const Version& held, const Version& listed, bool serviceOrderHolds)
{
    if (serviceOrderHolds && ServiceDecides(held.rev, listed))
        return false;
    switch (Compare(held, listed)) {
    case Order::HeldNewer: return true;
    case Order::Same:
    case Order::ListedNewer: return false;
    case Order::Unordered: break;
    }
    if (serviceOrderHolds && !listed.copy)
        return false;
    return held.lastedit && (!listed.lastedit || *held.lastedit > *listed.lastedit);
}

bool LostWhenReplaced(const Version& held, const Version& listed, bool serviceOrderHolds, bool writtenHere,
                      bool heldStoredLater)
{
    // Content never sent; empty actions at the end of the list hold nothing
    // to lose, and the row is the version it names.
    if (held.drift && !held.driftBlank)
        return true;
    // Newer by what the revisions name, replaced by the service's order: an
    // older copy come back, or another program's undo, which no clock tells
    // apart.
    if (Compare(held, listed) == Order::HeldNewer)
        return true;
    // Made from that content, but edited before the version held, which the
    // service stored after it: the content written again later.
    if (listed.rev.MadeFrom(held.rev))
        return heldStoredLater && held.lastedit && listed.lastedit && *held.lastedit > *listed.lastedit;
    // A version of a writer without revisions replaced by one of this
    // program that was not made on it: the computer that wrote it over did
    // not hold it, and that writer tells nothing. (A row sent without the
    // revision it had names no place in the row's history.)
    if (!held.rev.revised && listed.rev.revised && listed.rev.generation > 0)
        return true;
    // A version of a writer without revisions that the computer which took
    // it found over the very version the one held was made on: it was
    // written beside the one held, never on it, whatever the edit times say
    // (a clock behind among them). The computer that wrote the one held
    // takes the version that replaces it as made from it and tells nothing.
    if (!listed.rev.revised && held.rev.revised && !held.rev.lineage.empty() && !listed.rev.lineage.empty()
        && listed.rev.lineage.front() == held.rev.lineage.front())
        return true;
    // Written after the version held was stored, as the service's order
    // tells, and edited after it (or with its edit time as it was): made on
    // it. Without edit times nothing tells.
    const bool byServiceOrder = serviceOrderHolds && ServiceDecides(held.rev, listed) && held.lastedit && listed.lastedit;
    // Another computer's version replaced by a newer one is told by the
    // computer that wrote it; not so one a writer without revisions wrote
    // over with an older edit (its old copy sent again, or its undo): that
    // writer may never have held it.
    if (!writtenHere)
        return byServiceOrder && *listed.lastedit < *held.lastedit;
    return !(byServiceOrder && *listed.lastedit >= *held.lastedit);
}

std::optional<bool> NewerThanDeletion(const Rev& deleted, std::optional<double> deletedAt, const Version& listed,
                                      bool serviceOrderHolds)
{
    const Order order = Compare(deleted, listed);
    // A version that is neither the one deleted, nor one it was made from,
    // nor made on it (a row made again by a writer without revisions): the
    // service's later write.
    if (serviceOrderHolds && ServiceDecides(deleted, listed) && order != Order::Same && !listed.rev.MadeFrom(deleted)
        && !deleted.MadeFrom(listed.rev))
        return true;
    switch (order) {
    case Order::Same:
    case Order::HeldNewer: return false;
    case Order::ListedNewer:
        // The deletion is the next version of the one deleted: a version
        // made on the one deleted, or of the deletion's generation, is not
        // newer than it.
        return !listed.rev.MadeOn(deleted) && listed.rev.generation > deleted.generation + 1;
    case Order::Unordered: break;
    }
    if (!deletedAt)
        return std::nullopt;
    return listed.lastedit && *listed.lastedit >= *deletedAt;
}

void NoteBase(Json::object& row)
{
    if (!Stored(row) && !Due(row))
        row[kRevKey] = Text(Make(0, Digest(row), true));
}

void MarkEdited(Json::object& row)
{
    if (!Stored(row))
        row[kRevKey] = "0";
}

void MarkToSendAgain(Json::object& row)
{
    if (const std::optional<Rev> stored = Stored(row); stored && !stored->digest.empty() && !Due(row)) {
        std::string digest = Digest(row);
        if (digest != stored->digest) {
            Rev variant = *stored;
            variant.origin = stored->Origin();
            variant.digest = std::move(digest);
            row[kRevKey] = Text(variant);
        }
    }
    row["_lastSync"] = int64_t(-1);
}

void Settle(Json::object& row) { row[kRevKey] = Text(Next(row)); }

namespace {
std::vector<std::string> StoredToolFields(const Json::object& row)
{
    std::vector<std::string> fields;
    if (const Json::array* noted = Json::FindArray(row, kToolKey))
        for (const Json::value& f : *noted)
            if (f.is_string() && !f.get_string().empty() && !IsMarkKey(f.get_string()))
                fields.emplace_back(f.get_string());
    return fields;
}
} // namespace

bool HoldsChange(const Json::object& changed, const Version& listed)
{
    const Rev made = Next(changed);
    return !made.digest.empty() && (listed.rev == made || listed.rev.MadeFrom(made));
}

bool MadeOnContentListed(const Json::object& changed, const Json::object& listed)
{
    const std::optional<Rev> base = Stored(changed);
    return base && !base->digest.empty() && base->digest == Digest(listed);
}

void ForgetToolChange(Json::object& row) { Json::EraseStable(row, kToolKey); }

bool EditedByUser(const Json::object& row)
{
    return Due(row) && Changed(row) && (StoredToolFields(row).empty() || !NoteAccounts(row));
}

bool ToolChanges(std::string_view field) { return field == "number"; }

void NoteToolChange(Json::object& row, std::string_view field, bool userEdited)
{
    if (userEdited || !Changed(row)) {
        ForgetToolChange(row);
        return;
    }
    std::vector<std::string> fields = StoredToolFields(row);
    if (std::find(fields.begin(), fields.end(), field) == fields.end())
        fields.emplace_back(field);
    Json::array noted;
    for (const std::string& f : fields)
        noted.emplace_back(Json::value(f));
    row[kToolKey] = std::move(noted);
}

std::vector<std::string> ToolFields(const Json::object& row)
{
    return Due(row) && row.contains(kToolKey) && NoteAccounts(row) ? StoredToolFields(row)
                                                                   : std::vector<std::string>();
}

bool IsChangeBase(const Json::object& row, const Json::object& base)
{
    const std::optional<Rev> stored = Stored(row);
    if (!stored || stored->digest.empty())
        return true;
    std::vector<std::string_view> versions{stored->digest};
    if (!stored->lineage.empty())
        versions.push_back(stored->lineage.front().digest);
    const auto holds = [&](const Json::object& content) {
        const std::string digest = Digest(content);
        return std::any_of(versions.begin(), versions.end(), [&](std::string_view v) {
            return v == digest || DriftIsBlankActions(content, v);
        });
    };
    if (holds(base))
        return true;
    const Json::object before = AsListed(base);
    return before.size() != base.size() && holds(before);
}

std::optional<Rev> ChangeBase(const Json::object& row)
{
    const std::optional<Rev> stored = Stored(row);
    if (!FieldsKnown(row) || !stored || stored->Origin().empty())
        return std::nullopt;
    if (Changed(row))
        return stored;
    if (stored->lineage.empty())
        return std::nullopt;
    return Make(stored->lineage.front().generation, stored->lineage.front().digest, true,
                std::vector<Ancestor>(stored->lineage.begin() + 1, stored->lineage.end()));
}

bool ChangesGoOnTop(const Json::object& row, const Version& listed, bool listedBefore, bool serviceOrderHolds)
{
    const std::optional<Rev> base = ChangeBase(row);
    // The version made here (as it goes out, or went out without an
    // answer), or one made from it, holds the change.
    return base && !HoldsChange(row, listed) && !FromBase(base, listed, listedBefore, serviceOrderHolds);
}

namespace {
// The versions two lineages name, the nearest of each first, without
// `self` (the version they are the lineage of).
std::vector<Ancestor> Interleave(const std::vector<Ancestor>& a, const std::vector<Ancestor>& b, const Ancestor& self)
{
    std::vector<Ancestor> both;
    for (std::size_t i = 0; i < a.size() || i < b.size(); ++i)
        for (const std::vector<Ancestor>* from : {&a, &b})
            if (i < from->size())
                both.push_back((*from)[i]);
    return Trimmed(both, self);
}
} // namespace

void Take(Json::object& row, const Json::object* replaced)
{
    Take(row, replaced ? std::optional<Rev>(Held(*replaced).rev) : std::nullopt);
}

void Take(Json::object& row, const std::optional<Rev>& replaced)
{
    Rev rev = Listed(row).rev;
    // A version of a program without revisions replaced the one held here:
    // that one is older than it, and so is every one it came from.
    if (!rev.revised && replaced && !replaced->Origin().empty() && replaced->Origin() != rev.Origin()) {
        rev.generation = std::max(rev.generation, After(replaced->generation));
        rev.lineage = Interleave(rev.lineage, LineageAfter(*replaced), {rev.generation, rev.Origin()});
    }
    row[kRevKey] = Text(rev);
}

void RaiseAbove(Json::object& row, const Version& listed)
{
    const std::optional<Rev> held = Stored(row);
    if (!held || held->digest.empty() || !held->origin.empty() || held->digest != Digest(row)
        || listed.rev.Origin().empty() || listed.rev.generation < held->generation || !held->MadeFrom(listed.rev))
        return;
    Rev raised = *held;
    raised.generation = After(listed.rev.generation);
    raised.lineage = Interleave(held->lineage, LineageAfter(listed.rev), {raised.generation, raised.Origin()});
    row[kRevKey] = Text(raised);
}

std::optional<Rev> KeptOver(const std::optional<Rev>& made, const Version& listed)
{
    if (!made || made->Origin().empty())
        return listed.rev;
    if (const Order order = Compare(*made, listed); order == Order::HeldNewer || order == Order::Same)
        return std::nullopt;
    // What is made on top of both is newer than both: never of a generation
    // below the one made here, and made from both.
    Rev base = listed.rev;
    base.generation = std::max(base.generation, made->generation);
    base.lineage = Interleave(LineageAfter(*made), listed.rev.lineage, {base.generation, base.Origin()});
    return base;
}

void MadeOnTopOf(Json::object& row, const Version& listed)
{
    if (const std::optional<Rev> rev = KeptOver(Stored(row), listed))
        row[kRevKey] = Text(*rev);
}

bool IsHeldVersion(const Json::object& held, const Json::object& listed)
{
    const Json::value* heldText = Json::Find(held, kRevKey);
    const Json::value* listedText = Json::Find(listed, kRevKey);
    // The same values, also where a writer wrote a number in another form
    // (999.0 for 999), which the digest reads alike.
    const bool sameContent = SameContent(held, listed) || Digest(held) == Digest(listed);
    // Most of a listing of every row: the row as the service gave it.
    if (sameContent && heldText && listedText && *heldText == *listedText)
        return true;
    const std::optional<Rev> stored = Stored(held);
    if (!stored || stored->digest.empty()) {
        // No revision names the content held: the content is the version,
        // whatever the edit time says (another program writes a change with
        // the edit time it listed). A key this program completed at open is
        // no content of it.
        return sameContent || Digest(AsListed(held)) == Digest(AsListed(listed));
    }
    // The revision held, written in another form (an earlier form of
    // revision, a version of a writer without revisions held here as
    // counted here): the same version unless both name versions of this
    // program that differ.
    const auto sameRevision = [&] {
        if (!listedText || (heldText && *heldText == *listedText))
            return true;
        const std::optional<Rev> other = Stored(listed);
        return !other || !other->revised || !stored->revised || other->digest.empty() || *other == *stored;
    };
    if (sameContent)
        return sameRevision();
    // Drift: the content the held revision names, listed under it.
    return stored->digest != Digest(held) && Digest(listed) == stored->Origin() && sameRevision();
}

} // namespace RowVersion
