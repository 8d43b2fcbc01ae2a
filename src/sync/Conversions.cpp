// The sync engine and the rows of a conversion (what the engine's files
// share is in SyncEngineState.h).
//
// A conversion is a pair: the row converted, which names the row it made
// ("childrowid"), and that row, which names it ("fatherrowid"). The pair
// goes as one:
// - A row converted on two computers before either synced has two rows
//   made from it. Once every topic is listed, the conversion that stands
//   (RowVersion::ConversionStands: the same on every computer, whatever
//   order they sync in, also on a computer that made neither) keeps its
//   row; what was changed in the other row since its conversion goes on
//   top of it (a field both changed keeps the values of the row that
//   stays, the other row is written whole with a "???? " line), the other
//   row is deleted and the row converted names the one that stays. One
//   line says what was done.
// - A row made by a conversion that no longer stands (undone on another
//   computer, or made by the conversion that did not stand) and changed
//   here gives its change to the row that stands instead (the row it was
//   made from, which came back, or the row the conversion that stands
//   made) and goes; one deleted here for that reason that another computer
//   changed meanwhile gives that computer's change to it.
#include "sync/SyncEngine.h"

#include "sync/ServiceHistory.h"
#include "sync/SyncEngineState.h"

#include "data/DataLayer.h"
#include "data/QuillmontConvert.h"
#include "data/RowMerge.h"
#include "data/RowVersion.h"
#include "data/Utils.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace SyncEngine::Internal {

std::vector<ConversionMet> g_conversionsMet;

Json::object* ConversionCopy(const Json::object& converted)
{
    const std::string topic(Json::ReadStringView(converted, "childtopic"));
    const std::string id(Json::ReadStringView(converted, "childrowid"));
    if (topic.empty() || id.empty() || !DataLayer::IsTopicKey(topic))
        return nullptr;
    Json::object* rows = Json::FindObject(DataLayer::Persistence(), topic);
    return rows ? Json::FindObject(*rows, id) : nullptr;
}

QString CopyPlace(const Json::object& converted)
{
    return Json::ToQString(Json::ReadStringView(converted, "childtopic")) + "/"
           + Json::ToQString(Json::ReadStringView(converted, "childrowid"));
}

void SetAsChangedHere(Json::object& row, const FieldValues& values, bool byTool)
{
    RowVersion::Fields fields;
    for (const auto& [field, value] : values)
        fields.push_back(field);
    const bool userEdited = RowVersion::EditedByUser(row);
    DataLayer::PersistenceWillChange(row, fields);
    for (const auto& [field, value] : values)
        if (value)
            row[field] = *value;
        else
            Json::EraseStable(row, field);
    row["_lastSync"] = int64_t(-1);
    if (!byTool || !row.contains("lastedit"))
        row["lastedit"] = Utils::Now();
    RowVersion::MarkEdited(row);
    if (byTool)
        for (const std::string& field : fields)
            RowVersion::NoteToolChange(row, field, userEdited);
    else
        RowVersion::ForgetToolChange(row);
    RowVersion::NoteFieldsAfter(row, fields);
}

bool MadeByConversion(const Json::object& row)
{
    return !Json::ReadStringView(row, "fathertopic").empty() && !Json::ReadStringView(row, "fatherrowid").empty();
}

bool StillStands(const Json::object& child, std::string_view id)
{
    if (!MadeByConversion(child))
        return true;
    const std::string_view fatherTopic = Json::ReadStringView(child, "fathertopic");
    const Json::object* father = DataLayer::IsTopicKey(fatherTopic)
                                     ? DataLayer::RowFind(fatherTopic, Json::ReadStringView(child, "fatherrowid"))
                                     : nullptr;
    if (!father)
        return true;
    const std::string_view named = Json::ReadStringView(*father, "childrowid");
    if (!Json::ReadBool(*father, "converted", false) || named.empty())
        return false; // undone
    const std::string_view namedTopic = Json::ReadStringView(*father, "childtopic");
    return named == id || !DataLayer::IsTopicKey(namedTopic) || !DataLayer::RowFind(namedTopic, named);
}

void NoteConversionListed(std::string_view topic, std::string_view id)
{
    const Json::object* row = DataLayer::RowFind(topic, id);
    if (row && (MadeByConversion(*row) || Json::ReadBool(*row, "converted", false)))
        MeetConversion(ConversionMet::Kind::Listed, topic, id);
}

ConversionMet& MeetConversion(ConversionMet::Kind kind, std::string_view topic, std::string_view id)
{
    ConversionMet& met = g_conversionsMet.emplace_back();
    met.kind = kind;
    met.topic = std::string(topic);
    met.id = std::string(id);
    return met;
}

} // namespace SyncEngine::Internal

using namespace SyncEngine::Internal;

namespace {

QString Place(std::string_view topic, std::string_view id) { return Json::ToQString(topic) + "/" + Json::ToQString(id); }

// A row's actions without the one its own conversion appended (a system
// action the actions of the row it was made from lack), and where that
// one was.
struct OwnActions {
    Json::array list;
    std::optional<std::size_t> conversionAt;
    Json::value conversion;
};
OwnActions WithoutConversionAction(const Json::object& row, const Json::array* fatherActions)
{
    OwnActions own;
    if (const Json::array* actions = Json::FindArray(row, "actions"))
        own.list = *actions;
    own.conversionAt = Quillmont::ConversionActionAt(own.list, fatherActions);
    if (own.conversionAt) {
        own.conversion = own.list[*own.conversionAt];
        own.list.erase(own.list.begin() + std::ptrdiff_t(*own.conversionAt));
    }
    return own;
}

// What one row holds that another should hold too.
struct Carried {
    FieldValues values;
    // The fields both rows changed to different values.
    QStringList both;
};

// What the row `from` changed against base, for the row `onto` to hold as
// well: each field it changed (fields computed together as one) that onto
// did not change takes from's value; one both changed to different values
// is named in both and keeps onto's value, or from's when fromWins. The
// fields of a row's own (its number, stage and conversion marks) are not
// carried. The actions are matched without the action each row's own
// conversion appended (fatherActions: those of the row they were made
// from); onto keeps its own.
Carried CarryEdits(const Json::object& from, const Json::object& base, const Json::object& onto,
                   const Json::array* fatherActions, bool fromWins)
{
    Carried out;
    std::vector<std::string> fields;
    for (const Json::object* side : {&from, &base, &onto})
        for (const auto& kv : *side) {
            const std::string field(kv.key());
            if (field != "actions" && RowVersion::ConversionCopies(field)
                && std::find(fields.begin(), fields.end(), field) == fields.end())
                fields.push_back(field);
        }
    std::set<std::string> done;
    for (const std::string& field : fields) {
        if (done.count(field))
            continue;
        RowVersion::Fields unit;
        for (std::string& f : RowVersion::UnitOf(field))
            if (RowVersion::ConversionCopies(f))
                unit.push_back(std::move(f));
        done.insert(unit.begin(), unit.end());
        auto differs = [&](const Json::object& a, const Json::object& b) {
            return std::any_of(unit.begin(), unit.end(), [&](const std::string& f) {
                return !RowVersion::SameValue(Json::Find(a, f), Json::Find(b, f));
            });
        };
        if (!differs(from, base) || !differs(from, onto))
            continue;
        if (differs(onto, base)) {
            QStringList names;
            for (const std::string& f : unit)
                names << Json::ToQString(f);
            out.both << names.join(", ");
            if (!fromWins)
                continue;
        }
        for (const std::string& f : unit) {
            const Json::value* v = Json::Find(from, f);
            out.values.emplace_back(f, v ? std::optional<Json::value>(*v) : std::nullopt);
        }
    }
    const OwnActions f = WithoutConversionAction(from, fatherActions);
    const OwnActions b = WithoutConversionAction(base, fatherActions);
    const OwnActions o = WithoutConversionAction(onto, fatherActions);
    const Json::value fv(f.list), bv(b.list), ov(o.list);
    bool conflict = false;
    std::optional<Json::value> merged =
        RowVersion::MergeField("actions", &bv, fromWins ? &fv : &ov, fromWins ? &ov : &fv, conflict);
    if (conflict)
        out.both << QStringLiteral("actions");
    if (merged && merged->is_array() && !RowVersion::SameValue(&*merged, &ov)) {
        Json::array& list = merged->as_array();
        if (o.conversionAt)
            list.insert(list.begin() + std::ptrdiff_t(std::min(*o.conversionAt, list.size())), o.conversion);
        out.values.emplace_back("actions", std::move(*merged));
    }
    return out;
}

// The row that stands for the conversion that made the row topic/id (held
// as child) when that conversion no longer does: the row it was made from
// when the conversion was undone (that row names no row made), or the row
// another conversion of it made, when that row is held.
struct Standing {
    std::string topic;
    std::string id;
    bool undone = false;
    // The actions of the row converted, as the rows made were made from
    // them.
    Json::array fatherActions;
    // The row converted as both conversions were made on.
    Json::object fatherBase;
};
std::optional<Standing> StandsInstead(const Json::object& child, std::string_view id)
{
    if (StillStands(child, id))
        return std::nullopt;
    const std::string fatherTopic(Json::ReadStringView(child, "fathertopic"));
    const std::string fatherId(Json::ReadStringView(child, "fatherrowid"));
    const Json::object& father = *DataLayer::RowFind(fatherTopic, fatherId);
    Standing s;
    s.fatherBase = RowVersion::BaseContent(father);
    if (const Json::array* a = Json::FindArray(s.fatherBase, "actions"))
        s.fatherActions = *a;
    if (!Json::ReadBool(father, "converted", false) || Json::ReadStringView(father, "childrowid").empty()) {
        s.topic = fatherTopic;
        s.id = fatherId;
        s.undone = true;
        return s;
    }
    s.topic = std::string(Json::ReadStringView(father, "childtopic"));
    s.id = std::string(Json::ReadStringView(father, "childrowid"));
    return s;
}

QString WhyNoLonger(const Standing& s)
{
    return s.undone ? QStringLiteral("its conversion was undone") : QStringLiteral("its row was converted twice");
}

QString NameOf(const Standing& s)
{
    return s.undone ? "the row it was made from (" + Place(s.topic, s.id) + ")"
                    : "the row the conversion that stands made (" + Place(s.topic, s.id) + ")";
}

// The row of a conversion that no longer stands, converted further here,
// hands that conversion to the row that stands (topic/id): the row it made
// names that row, which is converted too when it was not; when it was, the
// row it made is made from it twice over, which settles as any such row.
// Returns whether the row that stands was converted before.
bool HandOnConversion(const Json::object& converted, const std::string& topic, const std::string& id)
{
    Json::object* stays = DataLayer::RowFind(topic, id);
    if (!stays)
        return false;
    const bool wasConverted = Json::ReadBool(*stays, "converted", false);
    if (!wasConverted) {
        FieldValues marks;
        for (const std::string& key : Quillmont::FatherMarks())
            if (const Json::value* v = Json::Find(converted, key))
                marks.emplace_back(key, *v);
        marks.emplace_back("stage", Json::value(false));
        SetAsChangedHere(*stays, marks);
    }
    if (Json::object* made = ConversionCopy(converted))
        SetAsChangedHere(*made, {{"fatherrowid", Json::FromQString(Json::ToQString(id))},
                                 {"fathertopic", Json::FromQString(Json::ToQString(topic))}});
    return wasConverted;
}

// The rows of topic made from each row of another topic, by that row's
// topic and id; built on first use, again after a topic changed.
class Children {
public:
    // Rows the service removed whose removal waits to be settled: no longer
    // rows of a conversion.
    std::set<std::pair<std::string, std::string>> removed;

    std::vector<std::string> Of(const std::string& topic, const std::string& fatherTopic, const std::string& fatherId)
    {
        auto it = m_byTopic.find(topic);
        if (it == m_byTopic.end()) {
            std::unordered_map<std::string, std::vector<std::string>> index;
            if (const Json::object* rows = Json::FindObject(DataLayer::Persistence(), topic))
                for (const auto& kv : *rows)
                    if (const Json::object* row = kv.value().if_object();
                        row && MadeByConversion(*row) && !removed.count({topic, std::string(kv.key())}))
                        index[std::string(Json::ReadStringView(*row, "fathertopic")) + '\n'
                              + std::string(Json::ReadStringView(*row, "fatherrowid"))]
                            .emplace_back(kv.key());
            it = m_byTopic.emplace(topic, std::move(index)).first;
        }
        const auto found = it->second.find(fatherTopic + '\n' + fatherId);
        return found == it->second.end() ? std::vector<std::string>() : found->second;
    }
    void Changed(const std::string& topic) { m_byTopic.erase(topic); }

private:
    std::map<std::string, std::unordered_map<std::string, std::vector<std::string>>> m_byTopic;
};

// A row converted on two computers (or more): the conversion that stands
// keeps its row, the others' rows give it what was changed in them and
// are deleted. Returns whether rows were changed.
bool SettleConvertedTwice(const std::string& fatherTopic, const std::string& fatherId, Children& children)
{
    const Json::object* father = DataLayer::RowFind(fatherTopic, fatherId);
    const std::optional<Quillmont::ConversionStep> step = Quillmont::ConversionTarget(fatherTopic);
    if (!father || !step || !Json::ReadBool(*father, "converted", false))
        return false;
    const std::string& topic = step->target;
    std::vector<std::string> made = children.Of(topic, fatherTopic, fatherId);
    const std::string named(Json::ReadStringView(*father, "childrowid"));
    if (made.size() == 1 && named != made.front() && Json::ReadStringView(*father, "childtopic") == topic
        && !DataLayer::RowFind(topic, named)) {
        // The conversion it names made a row that is gone (deleted where it
        // was made): the one whose row is held stands.
        const Json::object* kept = DataLayer::RowFind(topic, made.front());
        FieldValues marks{{"childrowid", Json::FromQString(Json::ToQString(made.front()))}};
        if (const Json::value* when = Json::Find(*kept, "fatherconvertedon"))
            marks.emplace_back("childconvertedon", *when);
        SetAsChangedHere(*DataLayer::RowFind(fatherTopic, fatherId), marks);
        Log("==== ", " : Row converted on two computers, the row one conversion made (" + Place(topic, named)
                         + ") is gone, the conversion that made " + Place(topic, made.front()) + " stands, for"
                         + Utils::LogRowPlace(Json::ToQString(fatherTopic), Json::ToQString(fatherId)));
        return true;
    }
    if (made.size() < 2)
        return false;
    std::sort(made.begin(), made.end(),
              [](const std::string& a, const std::string& b) { return RowVersion::ConversionStands(a, b); });
    const std::string stays = made.front();
    const Json::object fatherBase = RowVersion::BaseContent(*father);
    const Json::array* fatherActions = Json::FindArray(fatherBase, "actions");
    const QString where = Utils::LogRowPlace(Json::ToQString(fatherTopic), Json::ToQString(fatherId));
    // The row converted names the row that stays.
    const Json::object* kept = DataLayer::RowFind(topic, stays);
    if (!kept)
        return false;
    FieldValues marks;
    if (Json::ReadStringView(*father, "childrowid") != stays || Json::ReadStringView(*father, "childtopic") != topic) {
        marks.emplace_back("childrowid", Json::FromQString(Json::ToQString(stays)));
        marks.emplace_back("childtopic", Json::FromQString(Json::ToQString(topic)));
        if (const Json::value* when = Json::Find(*kept, "fatherconvertedon"))
            marks.emplace_back("childconvertedon", *when);
    }
    if (!marks.empty())
        SetAsChangedHere(*DataLayer::RowFind(fatherTopic, fatherId), marks);
    bool furtherTwice = false;
    for (std::size_t i = 1; i < made.size(); ++i) {
        const std::string& goes = made[i];
        const Json::object* row = DataLayer::RowFind(topic, goes);
        const Json::object* stay = DataLayer::RowFind(topic, stays);
        if (!row || !stay)
            continue;
        const Json::object gone = *row;
        const Carried carried = CarryEdits(gone, fatherBase, *stay, fatherActions, false);
        if (!carried.values.empty())
            SetAsChangedHere(*DataLayer::RowFind(topic, stays), carried.values);
        if (Json::ReadBool(gone, "converted", false) && ConversionCopy(gone))
            furtherTwice = HandOnConversion(gone, topic, stays) || furtherTwice;
        DataLayer::PersistenceMarkAsDeleted(Json::ToQString(topic), Json::ToQString(goes));
        Json::EraseStable(Quillmont::TopicItemsGet(topic), goes);
        // What the line says of the numbers: the row that goes frees its
        // own; another row left with the number of the row that stays is
        // named.
        const Json::value* number = Json::Find(*DataLayer::RowFind(topic, stays), "number");
        QStringList sameNumber;
        if (number)
            for (const auto& kv : Quillmont::TopicItemsGet(topic))
                if (const Json::object* other = kv.value().if_object();
                    other && kv.key() != stays && !Json::ReadBool(*other, "converted", false)
                    && RowVersion::SameValue(Json::Find(*other, "number"), number))
                    sameNumber << Place(topic, kv.key());
        QString text = " : Row converted on two computers"
                       + (carried.both.isEmpty() ? QString() : " (" + Place(fatherTopic, fatherId) + ")")
                       + ", the conversion that stands made " + Place(topic, stays) + ", the row the other made ("
                       + Place(topic, goes) + ") is deleted";
        if (!carried.values.empty())
            text += ", what was changed in it reaches " + Place(topic, stays);
        if (!sameNumber.isEmpty())
            text += ", whose number " + Json::ToQString(Json::WriteCompact(*number)) + " " + sameNumber.join(", ")
                    + (sameNumber.size() == 1 ? " has" : " have") + " too";
        if (carried.both.isEmpty()) {
            Log("==== ", text + ", for" + where);
        } else {
            Log("???? ", text + ", the fields changed in both keep the values of the row that stays ("
                             + carried.both.join(", ") + "), the row deleted was, for"
                             + Utils::LogRowPlace(Json::ToQString(topic), Json::ToQString(goes)) + " | " + RowText(gone));
        }
    }
    children.Changed(topic);
    if (furtherTwice)
        SettleConvertedTwice(topic, stays, children);
    return true;
}

// A row made by a conversion, removed on the service and changed here:
// when its conversion no longer stands, its change goes to the row that
// stands and the removal is taken; otherwise it is kept and sent again.
// Returns whether rows were changed.
bool SettleRemovedChanged(const ConversionMet& met, Children& children)
{
    const QString where = Utils::LogRowPlace(Json::ToQString(met.topic), Json::ToQString(met.id));
    const Json::object* row = DataLayer::RowFind(met.topic, met.id);
    if (!row)
        return false;
    const std::optional<Standing> s = StandsInstead(*row, met.id);
    const bool furtherHere = Json::ReadBool(*row, "converted", false) && ConversionCopy(*row);
    if (!s || (s->undone && furtherHere)) {
        if (s) {
            // Converted further here: that conversion outlives the undo of
            // the one before it, whose row is converted again.
            FieldValues marks{{"childrowid", Json::FromQString(Json::ToQString(met.id))},
                              {"childtopic", Json::FromQString(Json::ToQString(met.topic))},
                              {"converted", Json::value(true)},
                              {"stage", Json::value(false)}};
            if (const Json::value* when = Json::Find(*row, "fatherconvertedon"))
                marks.emplace_back("childconvertedon", *when);
            SetAsChangedHere(*DataLayer::RowFind(s->topic, s->id), marks);
            Log("???? ", " : Row removed on the service, its conversion was undone there, but it was converted "
                         "further here: it is kept and sent again, and " + NameOf(*s) + " is converted again, for"
                             + where);
            return true;
        }
        Log("???? ", " : Row removed on the service but changed here, kept and sent again, for" + where);
        return true;
    }
    const Json::object here = *row;
    const Json::object* stands = DataLayer::RowFind(s->topic, s->id);
    const Json::object before = *stands;
    const Carried carried = CarryEdits(here, RowVersion::BaseContent(here), before, &s->fatherActions, true);
    if (!carried.values.empty())
        SetAsChangedHere(*DataLayer::RowFind(s->topic, s->id), carried.values);
    if (furtherHere && HandOnConversion(here, s->topic, s->id))
        SettleConvertedTwice(s->topic, s->id, children);
    ServiceHistory::NoteRemovalTaken(met.topic, met.id, here, met.received, met.stamp);
    Json::EraseStable(Quillmont::TopicItemsGet(met.topic), met.id);
    children.Changed(met.topic);
    Log("<<<< ", " : Row removed from topic : " + Json::ToQString(met.topic) + ", id: " + Json::ToQString(met.id));
    if (carried.both.isEmpty())
        Log("==== ", " : Row removed on the service but changed here, " + WhyNoLonger(*s)
                         + " on another computer, the change made here reaches " + NameOf(*s) + ", for" + where);
    else
        Log("???? ", " : Row removed on the service but changed here (" + Place(met.topic, met.id) + "), "
                         + WhyNoLonger(*s) + " on another computer, the change made here reaches " + NameOf(*s)
                         + " with this computer's values of the fields changed on both sides ("
                         + carried.both.join(", ") + "), the version it replaces was, for"
                         + Utils::LogRowPlace(Json::ToQString(s->topic), Json::ToQString(s->id)) + " | "
                         + RowText(before));
    return true;
}

// A row made by a conversion, removed on the service and taken: its line,
// when its removal loses a version, unless the row that stands instead
// holds what it held.
void SettleRemoved(const ConversionMet& met)
{
    if (met.line.isEmpty())
        return;
    const std::optional<Standing> s = StandsInstead(met.row, met.id);
    const Json::object* stands = s ? DataLayer::RowFind(s->topic, s->id) : nullptr;
    if (stands) {
        const Json::object& base = s->undone ? *stands : s->fatherBase;
        const Carried carried = CarryEdits(met.row, base, *stands, &s->fatherActions, false);
        if (carried.values.empty() && carried.both.isEmpty()) {
            Log("==== ", " : Row removed on the service, " + WhyNoLonger(*s) + " on another computer, "
                             + NameOf(*s) + " holds what it held, for"
                             + Utils::LogRowPlace(Json::ToQString(met.topic), Json::ToQString(met.id)));
            return;
        }
    }
    Log(met.mark, met.line);
}

// A row deleted here because its conversion no longer stands, changed on
// the service meanwhile: the deletion is sent, the change reaches the row
// that stands. Returns whether rows were changed.
bool SettleDeletedChanged(const ConversionMet& met)
{
    const QString where = Utils::LogRowPlace(Json::ToQString(met.topic), Json::ToQString(met.id));
    const std::optional<Json::object> deleted = ServiceHistory::UndoneRow(met.topic, met.id);
    const std::optional<Standing> s = deleted ? StandsInstead(*deleted, met.id) : std::nullopt;
    const Json::object* stands = s ? DataLayer::RowFind(s->topic, s->id) : nullptr;
    if (!stands) {
        Log("???? ", " : Row deleted here and changed on the service, the deletion is kept and sent, "
                     "the service's version was, for" + where + " | " + RowText(met.row));
        return false;
    }
    const Carried carried = CarryEdits(met.row, *deleted, *stands, &s->fatherActions, false);
    if (!carried.values.empty())
        SetAsChangedHere(*DataLayer::RowFind(s->topic, s->id), carried.values);
    const QString text = " : Row deleted here, " + WhyNoLonger(*s) + ", and changed on the service: the deletion is "
                         "sent, the change reaches " + NameOf(*s);
    if (carried.both.isEmpty())
        Log("==== ", text + ", for" + where);
    else
        Log("???? ", text + " but for the fields changed on both sides, which keep this computer's values ("
                         + carried.both.join(", ") + "), the service's version was, for" + where + " | "
                         + RowText(met.row));
    return !carried.values.empty();
}

} // namespace

bool SyncEngine::Internal::SettleConversions()
{
    std::vector<ConversionMet> met;
    met.swap(g_conversionsMet);
    if (met.empty())
        return false;
    bool changed = false;
    Children children;
    for (const ConversionMet& m : met)
        if (m.kind == ConversionMet::Kind::RemovedChanged)
            children.removed.emplace(m.topic, m.id);
    // Rows converted twice first: the rows that stand are known after.
    std::set<std::pair<std::string, std::string>> fathers;
    for (const ConversionMet& m : met) {
        if (m.kind != ConversionMet::Kind::Listed)
            continue;
        const Json::object* row = DataLayer::RowFind(m.topic, m.id);
        if (!row)
            continue;
        if (Json::ReadBool(*row, "converted", false))
            fathers.emplace(m.topic, m.id);
        if (MadeByConversion(*row))
            fathers.emplace(Json::ReadStringView(*row, "fathertopic"), Json::ReadStringView(*row, "fatherrowid"));
    }
    for (const auto& [topic, id] : fathers)
        changed = SettleConvertedTwice(topic, id, children) || changed;
    for (const ConversionMet& m : met)
        switch (m.kind) {
        case ConversionMet::Kind::Listed: break;
        case ConversionMet::Kind::RemovedChanged: changed = SettleRemovedChanged(m, children) || changed; break;
        case ConversionMet::Kind::Removed: SettleRemoved(m); break;
        case ConversionMet::Kind::DeletedChanged: changed = SettleDeletedChanged(m) || changed; break;
        }
    if (changed)
        DataLayer::SetPersistenceDirty(true);
    return changed;
}
