#include "data/RowMerge.h"

#include "data/DataLayer.h"
#include "data/QuillmontConvert.h"

#include <algorithm>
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

// Where each action of the base list is in another list (-1: removed).
// A list as long as the base list: by place (actions changed in place). A
// shorter one: the base list less some actions, the others as they were.
// A longer one: the base list with actions added anywhere, the others as
// they were, or, failing that, changed in place with actions added at the
// end. nullopt: the lists cannot be matched.
std::optional<std::vector<long>> Align(const Json::array& base, const Json::array& other)
{
    std::vector<long> at(base.size(), -1);
    if (other.size() != base.size()) {
        std::size_t j = 0;
        for (std::size_t i = 0; i < base.size(); ++i) {
            while (other.size() > base.size() && j < other.size() && !SameValue(&other[j], &base[i]))
                ++j; // an action added
            if (j < other.size() && SameValue(&other[j], &base[i]))
                at[i] = long(j++);
        }
        const std::size_t kept = std::size_t(std::count_if(at.begin(), at.end(), [](long x) { return x >= 0; }));
        if (other.size() < base.size() ? kept == other.size() : kept == base.size())
            return at;
        if (other.size() < base.size())
            return std::nullopt;
    }
    for (std::size_t i = 0; i < base.size(); ++i)
        at[i] = long(i);
    return at;
}

// The actions changed here on top of those of the other version, action by
// action against the base list. conflict: an action changed on both sides
// to different ends, or lists that cannot be matched changed on both.
Json::value MergeActions(const Json::value* base, const Json::value* here, const Json::value* there, bool& conflict)
{
    const Json::array empty;
    const Json::array* b = base && base->is_array() ? &base->get_array() : (base ? nullptr : &empty);
    const Json::array* h = here && here->is_array() ? &here->get_array() : (here ? nullptr : &empty);
    const Json::array* s = there && there->is_array() ? &there->get_array() : (there ? nullptr : &empty);
    auto asField = [&]() -> Json::value {
        if (SameValue(there, base))
            return here ? *here : Json::value(nullptr);
        if (SameValue(here, base))
            return there ? *there : Json::value(nullptr);
        conflict = conflict || !SameValue(here, there);
        return here ? *here : Json::value(nullptr);
    };
    if (!b || !h || !s || (h->size() != b->size() && s->size() != b->size()))
        return asField();
    const std::optional<std::vector<long>> mh = Align(*b, *h);
    const std::optional<std::vector<long>> ms = Align(*b, *s);
    if (!mh || !ms)
        return asField();
    // The action of the base list at i as both sides left it (null: removed).
    auto merged = [&](std::size_t i) -> const Json::value* {
        const long hi = (*mh)[i], si = (*ms)[i];
        const Json::value* hv = hi >= 0 ? &(*h)[std::size_t(hi)] : nullptr;
        const Json::value* sv = si >= 0 ? &(*s)[std::size_t(si)] : nullptr;
        const bool hereChanged = !SameValue(hv, &(*b)[i]);
        const bool thereChanged = !SameValue(sv, &(*b)[i]);
        if (hereChanged && thereChanged && !SameValue(hv, sv))
            conflict = true;
        return hereChanged ? hv : sv;
    };
    Json::array out;
    // The list that has actions added (one side at most) gives the order.
    const Json::array* grown = h->size() > b->size() ? h : s->size() > b->size() ? s : nullptr;
    if (!grown) {
        for (std::size_t i = 0; i < b->size(); ++i)
            if (const Json::value* v = merged(i))
                out.push_back(*v);
        return out;
    }
    const std::vector<long>& at = grown == h ? *mh : *ms;
    std::vector<long> baseAt(grown->size(), -1);
    for (std::size_t i = 0; i < at.size(); ++i)
        if (at[i] >= 0)
            baseAt[std::size_t(at[i])] = long(i);
    for (std::size_t k = 0; k < grown->size(); ++k) {
        if (baseAt[k] < 0)
            out.push_back((*grown)[k]);
        else if (const Json::value* v = merged(std::size_t(baseAt[k])))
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
    for (const std::string& f : Expanded(fields))
        if (!note.contains(f) && !IsMarkKey(f))
            note[f] = NoteOf(Json::Find(row, f));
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
    return DataLayer::RowAwaitsSync(row) && (Json::FindObject(row, kChangedKey) || !StoredTools(row).empty());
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
            out.conflicts.push_back(field);
        if (result)
            taken[field] = std::move(*result);
        else
            Json::EraseStable(taken, field);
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
