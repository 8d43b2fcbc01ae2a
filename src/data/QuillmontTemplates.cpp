/*
 * Keeps action templates in the document's "_templates" array and converts between a row's dated
 * actions and a template's day offsets. TemplateCreateFromRow turns each action's due time into
 * whole local calendar days from the row's date. RowActionsFillWithTemplate does the reverse: it
 * adds those days to the row's local date and stores the result as seconds again. All template
 * access goes through TemplatesGet, which creates the array when needed, and adding or removing a
 * template sets the dirty flag. Filling a row places its change between PersistenceWillChange and
 * PersistenceMarkAsChanged.
 */
#include "data/QuillmontTemplates.h"

#include "data/DataLayer.h"

#include <QDateTime>

#include <cmath>
#include <optional>
#include <string>

namespace Quillmont {

namespace {

// Times beyond this many seconds from 1970 (about 300,000 years) are not
// turned into calendar dates.
constexpr double kMaxSeconds = 1e13;
// Offsets beyond this many days are not applied.
constexpr int64_t kMaxDays = 100'000'000;

// Reads seconds since 1970 (a number or numeric text) and shows them in local time. floor
// truncates toward earlier times, so -0.0005 s becomes -1 ms. Returns nullopt when the value is
// missing, unreadable, not finite, beyond kMaxSeconds or refused by Qt.
std::optional<QDateTime> LocalDateTime(const Json::object& o, std::string_view key)
{
    const Json::value* v = Json::Find(o, key);
    if (!v)
        return std::nullopt;
    std::optional<double> secs = Json::ToDouble(*v);
    if (!secs || !std::isfinite(*secs) || std::fabs(*secs) > kMaxSeconds)
        return std::nullopt;
    QDateTime dt = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(*secs * 1000.0)), Qt::LocalTime);
    if (!dt.isValid())
        return std::nullopt;
    return dt;
}

// Anything that is not text, a missing key included, becomes an empty string, so templates and
// actions always hold text here.
Json::value StringOrEmpty(const Json::object& o, std::string_view key)
{
    const Json::value* v = Json::Find(o, key);
    if (v && v->is_string())
        return *v;
    return Json::value(boost::json::string());
}

} // namespace

Json::array& TemplatesGet()
{
    Json::object& doc = DataLayer::Persistence();
    if (Json::array* a = Json::FindArray(doc, "_templates"))
        return *a;
    // operator[] either inserts the key or finds the non-array value already there, and that value
    // is then overwritten. No dirty flag is set by this step.
    Json::value& v = doc["_templates"];
    v = Json::array();
    return v.get_array();
}

void TemplatesAdd(Json::object tmpl)
{
    TemplatesGet().emplace_back(std::move(tmpl));
    DataLayer::SetPersistenceDirty(true);
}

Json::object* TemplateFind(std::string_view id)
{
    // Elements that are not objects or have no text "id" are passed over. With duplicate ids, the
    // earliest one wins.
    for (Json::value& v : TemplatesGet()) {
        Json::object* t = v.if_object();
        const Json::value* tid = t ? Json::Find(*t, "id") : nullptr;
        if (tid && tid->is_string() && std::string_view(tid->get_string()) == id)
            return t;
    }
    return nullptr;
}

QString TemplateCreateFromRow(const Json::object& row)
{
    Json::array elements;
    if (const Json::array* actions = Json::FindArray(row, "actions"); actions && !actions->empty()) {
        std::optional<QDateTime> d0 = LocalDateTime(row, "date");
        if (!d0)
            return QString();
        // Only the local calendar date counts: a row dated Mar 1 at 23:00 and an action due Mar 3
        // at 01:00 give day 2.
        const QDate day0 = d0->date();
        elements.reserve(actions->size());
        for (const Json::value& av : *actions) {
            const Json::object* action = av.if_object();
            // Any unreadable action ends the call before an id is generated or anything is added,
            // so no partial template is kept.
            if (!action)
                return QString();
            std::optional<QDateTime> d1 = LocalDateTime(*action, "dueon");
            if (!d1)
                return QString();
            Json::object element;
            element["day"] = day0.daysTo(d1->date());
            element["owner"] = StringOrEmpty(*action, "owner");
            element["description"] = StringOrEmpty(*action, "description");
            elements.emplace_back(std::move(element));
        }
    }
    const QString id = DataLayer::IdGenerate();
    Json::object tmpl;
    tmpl["id"] = Json::FromQString(id);
    tmpl["name"] = StringOrEmpty(row, "account");
    tmpl["elements"] = std::move(elements);
    TemplatesAdd(std::move(tmpl));
    return id;
}

bool TemplateDelete(std::string_view id)
{
    Json::array& templates = TemplatesGet();
    // erase invalidates it, which is why the loop returns right after erasing.
    for (auto it = templates.begin(); it != templates.end(); ++it) {
        const Json::object* t = it->if_object();
        if (!t)
            continue;
        const Json::value* tid = Json::Find(*t, "id");
        if (tid && tid->is_string() && std::string_view(tid->get_string()) == id) {
            templates.erase(it); // keeps the order of the others
            DataLayer::SetPersistenceDirty(true);
            return true;
        }
    }
    return false;
}

bool TemplateDelete(const Json::object& tmpl)
{
    const Json::value* tid = Json::Find(tmpl, "id");
    if (!tid || !tid->is_string())
        return false;
    // Copy the id first: tmpl may be an element of the array being changed.
    const std::string id(tid->get_string());
    return TemplateDelete(id);
}

int RowActionsFillWithTemplate(Json::object& row, const Json::object& tmpl)
{
    std::optional<QDateTime> d0 = LocalDateTime(row, "date");
    if (!d0)
        return 0;
    // The raw seconds keep any fraction the local time drops, so an offset of 0 days gives exactly
    // the row's "date". Example: +1 day across a spring-forward change is 23 h of msecsTo, so
    // "dueon" is date0 + 82800 and the wall-clock time stays.
    const double date0 = Json::ReadDouble(row, "date", 0);
    const Json::array* elements = Json::FindArray(tmpl, "elements");
    if (!elements || elements->empty())
        return 0;

    // This check comes before anything is built or marked, so a row whose "actions" is not an
    // array is never touched.
    if (const Json::value* existing = Json::Find(row, "actions"); existing && !existing->is_array())
        return 0; // not a list of actions: leave it as it is
    // Build the new actions first: tmpl may live in the same document, and
    // nothing of it is read once the row starts to change.
    Json::array added;
    added.reserve(elements->size());
    for (const Json::value& ev : *elements) {
        const Json::object* element = ev.if_object();
        if (!element)
            continue;
        const Json::value* dayValue = Json::Find(*element, "day");
        std::optional<int64_t> days = dayValue ? Json::ToInt(*dayValue) : std::nullopt;
        // Days beyond ±kMaxDays and dates Qt cannot represent skip only that element; the rest are
        // still added.
        if (!days || *days > kMaxDays || *days < -kMaxDays)
            continue;
        // Whole calendar days in local time: the wall-clock time stays.
        const QDateTime due = d0->addDays(*days);
        if (!due.isValid())
            continue;
        Json::object action;
        action["completed"] = false;
        action["dueon"] = date0 + double(d0->msecsTo(due)) / 1000.0;
        action["owner"] = StringOrEmpty(*element, "owner");
        action["description"] = StringOrEmpty(*element, "description");
        added.emplace_back(std::move(action));
    }
    if (added.empty())
        return 0; // the row stays exactly as it was (no empty list is added)
    // The change marks are set only once at least one action will be added. "actions" is looked up
    // again after PersistenceWillChange, which receives the row by reference.
    const std::vector<std::string> fields{"actions"};
    DataLayer::PersistenceWillChange(row, fields);
    Json::value* actionsValue = Json::Find(row, "actions");
    if (!actionsValue)
        actionsValue = &(row["actions"] = Json::array());
    Json::array& actions = actionsValue->get_array();
    actions.reserve(actions.size() + added.size());
    for (Json::value& a : added)
        actions.emplace_back(std::move(a));
    DataLayer::PersistenceMarkAsChanged(row, fields);
    return int(added.size());
}

} // namespace Quillmont
