#include "data/RowMerge.h"

#include "data/DataLayer.h"
#include "data/QuillmontConvert.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace RowVersion {

namespace {

// The fields computed from one another, each group going as one.
const std::vector<std::vector<std::string>>& Units()
{
    static const std::vector<std::vector<std::string>> units{
        {"amount", "vat", "total"}, {"year", "month", "day"}, Quillmont::FatherMarks()};
    return units;
}

// A field's value in the version a change was made on, as noted.
struct Noted {
    bool known = false;
    std::optional<Json::value> value; // none: the field was absent
};

Fields Expanded(const Fields& fields)
{
    Fields out;
    for (const std::string& f : fields)
        for (std::string& u : UnitOf(f))
            if (std::find(out.begin(), out.end(), u) == out.end())
                out.push_back(std::move(u));
    return out;
}

Fields StoredTools(const Json::object& row)
{
    Fields fields;
    if (const Json::array* noted = Json::FindArray(row, kToolKey))
        for (const Json::value& f : *noted)
            if (f.is_string() && !f.get_string().empty() && !IsMarkKey(f.get_string()))
                fields.emplace_back(f.get_string());
    return fields;
}

// The note read: the fields changed here and their values noted, those of
// an earlier tools' note (and unit members a note lacks) of unknown value.
std::map<std::string, Noted> ReadNote(const Json::object& row)
{
    std::map<std::string, Noted> notes;
    if (const Json::object* note = Json::FindObject(row, kChangedKey))
        for (const auto& kv : *note) {
            if (IsMarkKey(kv.key()) || kv.key().empty())
                continue;
            Noted n;
            if (const Json::array* a = kv.value().if_array(); a && a->size() <= 1) {
                n.known = true;
                if (!a->empty())
                    n.value = a->front();
            }
            notes.emplace(std::string(kv.key()), std::move(n));
        }
    Fields named;
    for (const auto& kv : notes)
        named.push_back(kv.first);
    for (std::string& f : StoredTools(row))
        named.push_back(std::move(f));
    for (const std::string& f : Expanded(named))
        notes.emplace(f, Noted{});
    return notes;
}

constexpr std::string_view kEditTime = "lastedit";

// The row with the fields a note names put back to their values noted (a
// field noted without its value stays as it is).
Json::object PutBack(const Json::object& row, const Json::object& note)
{
    Json::object base = row;
    for (const auto& kv : note) {
        const Json::array* a = kv.value().if_array();
        if (kv.key() == kEditTime || !a || a->size() > 1)
            continue;
        if (a->empty())
            Json::EraseStable(base, kv.key());
        else
            base[kv.key()] = a->front();
    }
    return base;
}

// A key a note of what changed here may name: a field of a row this program
// knows, or the version's edit time.
const KnownKey* NotedKey(std::string_view key)
{
    if (IsMarkKey(key) && key != kEditTime)
        return nullptr;
    const auto it = std::find_if(std::begin(kKnownKeys), std::end(kKnownKeys),
                                 [&](const KnownKey& k) { return k.key == key; });
    return it != std::end(kKnownKeys) ? &*it : nullptr;
}

Json::value NoteOf(const Json::value* v)
{
    Json::array a;
    if (v)
        a.push_back(*v);
    return a;
}

bool Whole(const Json::object& row)
{
    return DataLayer::RowAwaitsSync(row) && Changed(row) && !Json::FindObject(row, kChangedKey)
           && StoredTools(row).empty();
}

const Json::value* ValueOf(const Noted& n) { return n.value ? &*n.value : nullptr; }

// How another list of actions came from the base list: where each base
// action went (-1: removed), and the actions added, each with the base
// action it follows (its slot: 0 before the first, k after the k-th).
struct Matching {
    std::vector<long> at;
    std::vector<std::pair<std::size_t, std::size_t>> added; // (slot, index in the other list)
};

// The most pairs of actions compared to find those kept alike between the
// actions the two lists share at their ends; beyond it, the actions in
// between are matched by place.
constexpr std::size_t kMatchCells = std::size_t(1) << 20;

// The actions kept alike are the longest run of actions the two lists
// hold in one order; between two of them, the actions left of each list
// are matched by place (an action changed), the rest of the base list's
// removed and the rest of the other's added.
Matching Match(const Json::array& base, const Json::array& other)
{
    const std::size_t nb = base.size(), no = other.size();
    Matching m;
    m.at.assign(nb, -1);
    std::size_t head = 0;
    while (head < nb && head < no && SameValue(&base[head], &other[head]))
        ++head;
    std::size_t tail = 0;
    while (tail < nb - head && tail < no - head && SameValue(&base[nb - 1 - tail], &other[no - 1 - tail]))
        ++tail;
    // The pairs kept alike, in order, the ends included.
    std::vector<std::pair<std::size_t, std::size_t>> kept;
    for (std::size_t i = 0; i < head; ++i)
        kept.emplace_back(i, i);
    const std::size_t rb = nb - head - tail, ro = no - head - tail;
    if (rb > 0 && ro > 0 && rb * ro <= kMatchCells) {
        // The longest common run of the middles, from their ends.
        std::vector<uint32_t> run((rb + 1) * (ro + 1), 0);
        auto cell = [&](std::size_t i, std::size_t j) -> uint32_t& { return run[i * (ro + 1) + j]; };
        for (std::size_t i = rb; i-- > 0;)
            for (std::size_t j = ro; j-- > 0;)
                cell(i, j) = SameValue(&base[head + i], &other[head + j]) ? cell(i + 1, j + 1) + 1
                                                                          : std::max(cell(i + 1, j), cell(i, j + 1));
        std::size_t i = 0, j = 0;
        while (i < rb && j < ro) {
            if (SameValue(&base[head + i], &other[head + j]) && cell(i, j) == cell(i + 1, j + 1) + 1) {
                kept.emplace_back(head + i, head + j);
                ++i;
                ++j;
            } else if (cell(i + 1, j) >= cell(i, j + 1)) {
                ++i;
            } else {
                ++j;
            }
        }
    }
    for (std::size_t k = 0; k < tail; ++k)
        kept.emplace_back(nb - tail + k, no - tail + k);
    kept.emplace_back(nb, no); // the end of both lists
    std::size_t bi = 0, oj = 0;
    for (const auto& [kb, ko] : kept) {
        // The gap before this pair: matched by place, then removed or added.
        while (bi < kb && oj < ko)
            m.at[bi++] = long(oj++);
        bi = kb;
        for (; oj < ko; ++oj)
            m.added.emplace_back(kb, oj);
        if (kb < nb)
            m.at[kb] = long(ko);
        bi = kb + 1;
        oj = ko + 1;
    }
    // An action added follows the last base action found before it in its
    // list (kept, or changed in place): the base actions keep their order.
    std::size_t slot = 0, i = 0;
    for (auto& [at, j] : m.added) {
        for (; i < nb && (m.at[i] < 0 || std::size_t(m.at[i]) < j); ++i)
            if (m.at[i] >= 0)
                slot = i + 1;
        at = slot;
    }
    return m;
}

// The actions changed here on top of those of the other version, action by
// action against the base list: actions added on either side are all kept
// (the other version's first where both added at one place, one added alike
// on both counting once); an action removed on one side and left as it was
// on the other goes; an action changed on one side only takes that change.
// conflict: an action changed on both sides to different ends (removed on
// one side and changed on the other among them): this computer's stands.
Json::value MergeActions(const Json::value* base, const Json::value* here, const Json::value* there, bool& conflict)
{
    const Json::array empty;
    const Json::array* b = base && base->is_array() ? &base->get_array() : (base ? nullptr : &empty);
    const Json::array* h = here && here->is_array() ? &here->get_array() : (here ? nullptr : &empty);
    const Json::array* s = there && there->is_array() ? &there->get_array() : (there ? nullptr : &empty);
    if (!b || !h || !s) {
        // Not lists: one value.
        if (SameValue(there, base))
            return here ? *here : Json::value(nullptr);
        if (SameValue(here, base))
            return there ? *there : Json::value(nullptr);
        conflict = conflict || !SameValue(here, there);
        return here ? *here : Json::value(nullptr);
    }
    const Matching mh = Match(*b, *h);
    const Matching ms = Match(*b, *s);
    Json::array out;
    std::size_t nextHere = 0, nextThere = 0;
    for (std::size_t slot = 0; slot <= b->size(); ++slot) {
        // The actions added at this place: the other version's, then this
        // computer's, less those added alike there.
        std::vector<const Json::value*> addedThere;
        for (; nextThere < ms.added.size() && ms.added[nextThere].first == slot; ++nextThere) {
            addedThere.push_back(&(*s)[ms.added[nextThere].second]);
            out.push_back(*addedThere.back());
        }
        for (; nextHere < mh.added.size() && mh.added[nextHere].first == slot; ++nextHere) {
            const Json::value* added = &(*h)[mh.added[nextHere].second];
            const auto alike = std::find_if(addedThere.begin(), addedThere.end(),
                                            [&](const Json::value* v) { return v && SameValue(v, added); });
            if (alike != addedThere.end())
                *alike = nullptr;
            else
                out.push_back(*added);
        }
        if (slot == b->size())
            break;
        // The base action as both sides left it.
        const long hi = mh.at[slot], si = ms.at[slot];
        const Json::value* hv = hi >= 0 ? &(*h)[std::size_t(hi)] : nullptr;
        const Json::value* sv = si >= 0 ? &(*s)[std::size_t(si)] : nullptr;
        const bool hereChanged = !SameValue(hv, &(*b)[slot]);
        const bool thereChanged = !SameValue(sv, &(*b)[slot]);
        if (hereChanged && thereChanged && !SameValue(hv, sv))
            conflict = true;
        if (const Json::value* v = hereChanged ? hv : sv)
            out.push_back(*v);
    }
    return out;
}

// Drops from the note the fields whose value is back to the one noted,
// unit by unit.
void Prune(Json::object& row, Json::object& note)
{
    Fields drop;
    for (const auto& kv : note) {
        const std::string field(kv.key());
        if (field == kEditTime || std::find(drop.begin(), drop.end(), field) != drop.end())
            continue;
        const Fields unit = UnitOf(field);
        const bool back = std::all_of(unit.begin(), unit.end(), [&](const std::string& u) {
            const Json::value* n = Json::Find(note, u);
            const Json::array* a = n ? n->if_array() : nullptr;
            if (!a || a->size() > 1)
                return false;
            return SameValue(a->empty() ? nullptr : &a->front(), Json::Find(row, u));
        });
        if (back)
            drop.insert(drop.end(), unit.begin(), unit.end());
    }
    for (const std::string& f : drop)
        Json::EraseStable(note, f);
    // A tool's change put back is no change either.
    if (Json::value* tools = Json::Find(row, kToolKey); tools && tools->is_array() && !drop.empty()) {
        Json::array& names = tools->as_array();
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [&](const Json::value& f) {
                                       return f.is_string()
                                              && std::find(drop.begin(), drop.end(), std::string(f.get_string()))
                                                     != drop.end();
                                   }),
                    names.end());
        if (names.empty())
            Json::EraseStable(row, kToolKey);
    }
}

} // namespace

bool Fits(const KnownKey& key, const Json::value& value)
{
    switch (value.kind()) {
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_: return (key.types & kNumber) != 0;
    case boost::json::kind::string: return (key.types & kText) != 0;
    case boost::json::kind::bool_: return (key.types & kBool) != 0;
    case boost::json::kind::array: return (key.types & kList) != 0;
    case boost::json::kind::null: return (key.types & kNull) != 0;
    case boost::json::kind::object: break;
    }
    return false;
}

Fields UnitOf(std::string_view field)
{
    for (const auto& unit : Units())
        if (std::find(unit.begin(), unit.end(), field) != unit.end())
            return unit;
    return {std::string(field)};
}

bool SameValue(const Json::value* a, const Json::value* b)
{
    if (!a || !b)
        return !a && !b;
    if (a->is_number() && b->is_number())
        return Json::ToDouble(*a) == Json::ToDouble(*b);
    if (a->kind() != b->kind())
        return false;
    if (const Json::array* x = a->if_array()) {
        const Json::array& y = b->get_array();
        if (x->size() != y.size())
            return false;
        for (std::size_t i = 0; i < x->size(); ++i)
            if (!SameValue(&(*x)[i], &y[i]))
                return false;
        return true;
    }
    if (const Json::object* x = a->if_object()) {
        const Json::object& y = b->get_object();
        if (x->size() != y.size())
            return false;
        for (const auto& kv : *x)
            if (!SameValue(&kv.value(), y.if_contains(kv.key())))
                return false;
        return true;
    }
    return *a == *b;
}

void NoteFieldsBefore(Json::object& row, const Fields& fields)
{
    // A note that does not account for the row counts for nothing: the row
    // is this computer's whole.
    if ((row.contains(kChangedKey) || row.contains(kToolKey)) && !NoteAccounts(row))
        ForgetChanges(row);
    if (fields.empty() || Whole(row))
        return;
    Json::object note;
    if (const Json::object* held = Json::FindObject(row, kChangedKey))
        note = *held;
    // A tools' note of an earlier version names fields whose value there is
    // not known.
    for (const std::string& f : Expanded(StoredTools(row)))
        if (!note.contains(f))
            note[f] = nullptr;
    bool actionsNoted = false;
    for (const std::string& f : Expanded(fields))
        if (!note.contains(f) && !IsMarkKey(f)) {
            note[f] = NoteOf(Json::Find(row, f));
            actionsNoted = actionsNoted || f == "actions";
        }
    // Empty actions at the end of the list that nobody marked changed (one
    // being entered, "+" and left) are no part of the version noted: what is
    // typed into them is an action added.
    if (actionsNoted)
        if (const std::optional<Json::object> version = VersionWithoutBlankActions(row, PutBack(row, note)))
            note["actions"] = NoteOf(Json::Find(*version, "actions"));
    // The version's edit time, which the sync weighs it by.
    if (!note.contains(kEditTime))
        note[kEditTime] = NoteOf(Json::Find(row, kEditTime));
    row[kChangedKey] = std::move(note);
}

void NoteFieldsAfter(Json::object& row, const Fields& fields)
{
    Json::value* held = Json::Find(row, kChangedKey);
    Json::object* note = held ? held->if_object() : nullptr;
    const Fields all = Expanded(fields);
    if (fields.empty() || !note
        || std::any_of(all.begin(), all.end(), [&](const std::string& f) { return !note->contains(f); })) {
        ForgetChanges(row);
        return;
    }
    Prune(row, *note);
    if (!Changed(row))
        ForgetChanges(row);
}

void ForgetChanges(Json::object& row)
{
    Json::EraseStable(row, std::unordered_set<std::string>{std::string(kChangedKey), std::string(kToolKey)});
}

bool FieldsKnown(const Json::object& row)
{
    return DataLayer::RowAwaitsSync(row) && (row.contains(kChangedKey) || row.contains(kToolKey))
           && NoteAccounts(row) && (Json::FindObject(row, kChangedKey) || !StoredTools(row).empty());
}

bool NoteAccounts(const Json::object& row)
{
    if (!DataLayer::RowAwaitsSync(row))
        return false;
    Fields tools;
    if (const Json::value* names = Json::Find(row, kToolKey)) {
        const Json::array* a = names->if_array();
        if (!a)
            return false;
        for (const Json::value& f : *a) {
            if (!f.is_string() || !ToolChanges(f.get_string()))
                return false;
            tools.emplace_back(f.get_string());
        }
    }
    const Json::value* held = Json::Find(row, kChangedKey);
    if (!held)
        return true; // a tools' note of an earlier version
    const Json::object* note = held->if_object();
    if (!note)
        return false;
    // A field a tools' note of an earlier version named, noted since
    // without its value.
    const Fields unknown = Expanded(tools);
    bool valuesKnown = true;
    for (const auto& kv : *note) {
        const std::string_view field = kv.key();
        const KnownKey* known = NotedKey(field);
        if (!known)
            return false;
        if (field != kEditTime && kv.value().is_null()
            && std::find(unknown.begin(), unknown.end(), field) != unknown.end()) {
            valuesKnown = false;
            continue;
        }
        const Json::array* a = kv.value().if_array();
        if (!a || a->size() > 1 || (a->size() == 1 && !Fits(*known, a->front())))
            return false;
        if (field != kEditTime)
            for (const std::string& u : UnitOf(field))
                if (!note->contains(u))
                    return false;
    }
    return !valuesKnown || IsChangeBase(row, PutBack(row, *note));
}

QStringList DropNotesOfUnknownFields(Json::object& doc)
{
    QStringList dropped;
    for (auto& topic : doc) {
        Json::object* rows = DataLayer::IsTopicKey(topic.key()) ? topic.value().if_object() : nullptr;
        if (!rows)
            continue;
        for (auto& r : *rows) {
            Json::object* row = r.value().if_object();
            if (!row)
                continue;
            bool unknown = false;
            if (const Json::object* note = Json::FindObject(*row, kChangedKey))
                unknown = std::any_of(note->begin(), note->end(), [](const auto& kv) { return !NotedKey(kv.key()); });
            if (const Json::array* names = Json::FindArray(*row, kToolKey); names && !unknown)
                unknown = std::any_of(names->begin(), names->end(), [](const Json::value& f) {
                    return !f.is_string() || !NotedKey(f.get_string());
                });
            if (!unknown)
                continue;
            ForgetChanges(*row);
            dropped << Json::ToQString(topic.key()) + "/" + Json::ToQString(r.key());
        }
    }
    return dropped;
}

Fields ChangedFields(const Json::object& row)
{
    Fields out;
    if (FieldsKnown(row))
        for (const auto& kv : ReadNote(row))
            out.push_back(kv.first);
    return out;
}

Json::object BaseContent(const Json::object& row)
{
    Json::object base = row;
    if (FieldsKnown(row)) {
        for (const auto& [field, noted] : ReadNote(row)) {
            if (!noted.known)
                continue;
            if (noted.value)
                base[field] = *noted.value;
            else
                Json::EraseStable(base, field);
        }
        if (const std::optional<Rev> rev = ChangeBase(row))
            base["_rev"] = Text(*rev);
        const Json::object* note = Json::FindObject(row, kChangedKey);
        const Json::value* edited = note ? Json::Find(*note, kEditTime) : nullptr;
        if (const Json::array* a = edited ? edited->if_array() : nullptr; a && a->size() == 1)
            base[kEditTime] = a->front();
    }
    ForgetChanges(base);
    return base;
}

OnTop PutOnTop(Json::object& taken, const Json::object& here)
{
    OnTop out;
    const std::map<std::string, Noted> notes = ReadNote(here);
    const Fields tools = StoredTools(here);
    const Json::object there = taken;
    Fields clashed;
    // The marks of a conversion go as one. Changed on both sides: a row
    // converted on both, each to a row of its own, keeps the marks of the
    // conversion that stands; a conversion undone on one side and a row
    // converted anew on the other keep the new conversion (the undo was of
    // the conversion before).
    auto childOf = [](const Json::object& row) {
        return Json::ReadBool(row, "converted", false) ? Json::ReadStringView(row, "childrowid") : std::string_view();
    };
    const std::string_view childHere = childOf(here);
    const std::string_view childThere = childOf(taken);
    std::optional<bool> conversionFromHere;
    if (const auto noted = notes.find("childrowid"); noted != notes.end() && noted->second.known) {
        const Json::value* base = ValueOf(noted->second);
        const std::string_view childBase = base && base->is_string() ? std::string_view(base->get_string()) : "";
        if (childHere != childBase && childThere != childBase && childHere != childThere) {
            out.convertedTwice = !childHere.empty() && !childThere.empty();
            conversionFromHere = out.convertedTwice ? ConversionStands(childHere, childThere) : !childHere.empty();
        }
    }
    Json::object note;
    for (const auto& [field, noted] : notes) {
        const Json::value* h = Json::Find(here, field);
        const Json::value* s = Json::Find(taken, field);
        // Noted anew on the version taken.
        note[field] = NoteOf(s);
        bool conflict = false;
        std::optional<Json::value> result;
        if (conversionFromHere && Quillmont::FatherMarkKey(field)) {
            if (const Json::value* kept = *conversionFromHere ? h : s)
                result = *kept;
        } else if (field == "actions" && noted.known) {
            Json::value merged = MergeActions(ValueOf(noted), h, s, conflict);
            if (h || !merged.is_null())
                result = std::move(merged);
        } else {
            conflict = noted.known && !SameValue(s, ValueOf(noted)) && !SameValue(s, h);
            if (h)
                result = *h;
        }
        if (conflict)
            clashed.push_back(field);
        if (result)
            taken[field] = std::move(*result);
        else
            Json::EraseStable(taken, field);
    }
    // A unit that clashed is named by what each side changed of it.
    for (const auto& [field, noted] : notes) {
        const bool inClash = std::any_of(clashed.begin(), clashed.end(), [&](const std::string& c) {
            const Fields unit = UnitOf(c);
            return std::find(unit.begin(), unit.end(), field) != unit.end();
        });
        const bool changedHere = !SameValue(Json::Find(here, field), ValueOf(noted));
        const bool changedThere = !SameValue(Json::Find(there, field), ValueOf(noted));
        if (inClash && noted.known && (changedHere || changedThere))
            out.conflicts.push_back(field);
    }
    ForgetChanges(taken);
    if (!Changed(taken))
        return out;
    Prune(taken, note);
    note[kEditTime] = NoteOf(Json::Find(taken, kEditTime));
    taken[kChangedKey] = std::move(note);
    if (!tools.empty()) {
        Json::array names;
        for (const std::string& f : tools)
            names.emplace_back(Json::value(f));
        taken[kToolKey] = std::move(names);
    }
    return out;
}

std::optional<Json::value> MergeField(std::string_view field, const Json::value* base, const Json::value* here,
                                      const Json::value* there, bool& conflict)
{
    if (field == "actions") {
        Json::value merged = MergeActions(base, here, there, conflict);
        if (!here && !there && merged.is_null())
            return std::nullopt;
        return merged;
    }
    const bool hereChanged = !SameValue(here, base);
    if (hereChanged && !SameValue(there, base) && !SameValue(here, there))
        conflict = true;
    const Json::value* kept = hereChanged ? here : there;
    return kept ? std::optional<Json::value>(*kept) : std::nullopt;
}

bool ConversionStands(std::string_view id, std::string_view other) { return id < other; }

Fields NamesForTheUser(const Fields& fields)
{
    const bool computed = std::any_of(fields.begin(), fields.end(), DataLayer::TotalFollows);
    Fields names;
    for (const std::string& f : fields) {
        if (f == "total" && computed)
            continue; // computed with the amount or VAT named
        names.push_back(f == "vat" ? "VAT" : f == "transactionid" ? "transaction id" : f);
    }
    return names;
}

bool ConversionCopies(std::string_view field)
{
    return !IsMarkKey(field) && field != kChangedKey && field != "number" && field != "stage"
           && !Quillmont::ConversionMarkKey(field);
}

Fields ChangedThere(const Json::object& here, const Json::object& listed)
{
    const Json::object base = BaseContent(here);
    Fields out;
    for (const Json::object* side : {&base, &listed})
        for (const auto& kv : *side) {
            const std::string field(kv.key());
            if (IsMarkKey(field) || field == kChangedKey || std::find(out.begin(), out.end(), field) != out.end())
                continue;
            if (!SameValue(Json::Find(base, field), Json::Find(listed, field)))
                out.push_back(field);
        }
    return out;
}

} // namespace RowVersion
