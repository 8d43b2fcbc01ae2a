/*
 * Converts a row one step along budget, prospect, order and actual by copying it into the next
 * topic and writing link marks on both rows, and undoes such a conversion. RowConvert finds the
 * step and the father and builds the child from a deep copy. It stores the child under a new id,
 * then finds the father again and writes its marks between PersistenceWillChange and
 * PersistenceMarkAsChanged. RowConvertUndo reverses this: it clears the father's marks and marks
 * the child deleted before erasing it. The mark-list helpers and ConversionActionAt let other code
 * tell conversion fields and the appended action apart.
 */
#include "data/QuillmontConvert.h"

#include "data/AppLocalization.h"
#include "data/DataLayer.h"
#include "data/QuillmontRows.h"
#include "data/RowMerge.h"
#include "data/Utils.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace Quillmont {

std::optional<ConversionStep> ConversionTarget(std::string_view topic)
{
    if (topic == "budget")
        return ConversionStep{"prospect", AppLocalization::kBudgetLabel()};
    if (topic == "prospect")
        return ConversionStep{"order", AppLocalization::kProspectLabel()};
    if (topic == "order")
        return ConversionStep{"actual", AppLocalization::kOrderLabel()};
    return std::nullopt;
}

std::string RowConvert(std::string_view topic, std::string_view id, int64_t number)
{
    const std::optional<ConversionStep> step = ConversionTarget(topic);
    // The father is only looked up when its topic has a next step.
    const Json::object* father = step ? DataLayer::RowFind(topic, id) : nullptr;
    // A father already holding "converted" is refused, whatever that value is, and the empty
    // string is returned.
    if (!father || father->contains("converted"))
        return {};
    // One time for the conversion: the row made and the row converted
    // tell it alike, so that a computer that holds only the row made can
    // write the marks the row converted holds elsewhere.
    const double now = Utils::Now();
    Json::object child = *father; // a deep copy
    // A row of its own: no version of the father's.
    Json::EraseStable(child, std::unordered_set<std::string>{"_rev", "_sentStamp"});
    child["stage"] = false;
    child["number"] = number;
    child["fatherrowid"] = Json::FromQString(Json::ToQString(id));
    child["fathertopic"] = Json::FromQString(Json::ToQString(topic));
    child["fatherconvertedon"] = now;
    // operator[] creates "actions" when it is missing. A value that is not an array is replaced,
    // and its content is lost.
    Json::value& actions = child["actions"];
    if (!actions.is_array())
        actions = Json::array();
    Json::object action;
    action["completed"] = true;
    action["dueon"] = now;
    action["owner"] = Json::FromQString(AppLocalization::kSystem());
    action["system"] = true;
    action["description"] = Json::FromQString(AppLocalization::kConvertedFrom() + " " + step->label);
    actions.as_array().emplace_back(std::move(action));

    // childId is generated unique within the target topic's items before the child is stored
    // there.
    Json::object& targetRows = TopicItemsGet(step->target);
    const std::string childId = Json::ToStd(DataLayer::IdGenerateUniqueIn(targetRows));
    // A new row of the target topic: it counts, whatever mark the father
    // had (the copy may carry the father's -1).
    DataLayer::PersistenceMarkAsChanged((targetRows[childId] = std::move(child)).as_object(), false);

    // The father is looked up again through a mutable lookup. If it is not found, the child stays
    // stored and its id is returned, with no marks on the father.
    Json::object* src = DataLayer::RowFind(topic, id);
    if (!src)
        return childId;
    // The same list, the father marks plus "stage", is given to both PersistenceWillChange and
    // PersistenceMarkAsChanged.
    std::vector<std::string> marks = FatherMarks();
    marks.emplace_back("stage");
    DataLayer::PersistenceWillChange(*src, marks);
    (*src)["childrowid"] = Json::FromQString(Json::ToQString(childId));
    (*src)["childtopic"] = Json::FromQString(Json::ToQString(step->target));
    (*src)["childconvertedon"] = now;
    (*src)["converted"] = true;
    (*src)["stage"] = false;
    DataLayer::PersistenceMarkAsChanged(*src, marks);
    return childId;
}

UndoResult RowConvertUndo(std::string_view topic, std::string_view id)
{
    const Json::object* child = DataLayer::RowFind(topic, id);
    if (!child)
        return UndoResult::NotConverted;
    const std::string fatherTopic(Json::ReadStringView(*child, "fathertopic"));
    const std::string fatherId(Json::ReadStringView(*child, "fatherrowid"));
    // Both links must be non-empty, or nothing is touched.
    if (fatherTopic.empty() || fatherId.empty())
        return UndoResult::NotConverted;
    Json::object* father =
        DataLayer::IsTopicKey(fatherTopic) ? RowGetFromTopicWithId(fatherTopic, fatherId) : nullptr;
    if (!father)
        return UndoResult::FatherGone;
    DataLayer::PersistenceWillChange(*father, FatherMarks());
    // The marks are erased only when "childrowid" is present. The father's cleared stage is not
    // restored.
    if (father->contains("childrowid"))
        Json::EraseStable(*father, std::unordered_set<std::string>(FatherMarks().begin(), FatherMarks().end()));
    DataLayer::PersistenceMarkAsChanged(*father, FatherMarks());
    // Marked while the child is still in the document, so that a child
    // counted as changed leaves the count.
    DataLayer::PersistenceMarkAsDeleted(Json::ToQString(topic), Json::ToQString(id));
    Json::EraseStable(TopicItemsGet(topic), id);
    return UndoResult::Done;
}

const std::vector<std::string>& FatherMarks()
{
    // Built once, on first call, and shared by every caller.
    static const std::vector<std::string> keys{"childrowid", "childtopic", "childconvertedon", "converted"};
    return keys;
}

bool FatherMarkKey(std::string_view key)
{
    return std::find(FatherMarks().begin(), FatherMarks().end(), key) != FatherMarks().end();
}

bool ConversionMarkKey(std::string_view key)
{
    return FatherMarkKey(key) || key == "fatherrowid" || key == "fathertopic" || key == "fatherconvertedon";
}

std::optional<std::size_t> ConversionActionAt(const Json::array& childActions, const Json::array* fatherActions)
{
    // Walks backwards so that the last qualifying action wins. The i-- > 0 form runs no iteration
    // on an empty array.
    for (std::size_t i = childActions.size(); i-- > 0;) {
        const Json::object* a = childActions[i].if_object();
        if (!a || !Json::ReadBool(*a, "system", false))
            continue;
        // With no father actions, the last action marked "system" is returned.
        const bool fathers = fatherActions && std::any_of(fatherActions->begin(), fatherActions->end(),
                                                          [&](const Json::value& f) {
                                                              return RowVersion::SameValue(&f, &childActions[i]);
                                                          });
        if (!fathers)
            return i;
    }
    return std::nullopt;
}

} // namespace Quillmont
