// The conversion of a row to the next topic and its undo, as the grid's
// Convert command and the row detail's Undo convert do them, and what a
// conversion leaves in the rows it touches.
//
// A conversion copies a row (the father) into the next topic of budget,
// prospect, order and actual as a new row (the child): the child names its
// father ("fathertopic", "fatherrowid", "fatherconvertedon") and gets a
// completed action of the owner "System" appended to its actions; the
// father is marked converted and names its child ("childrowid",
// "childtopic", "childconvertedon", "converted"), with its stage cleared.
// The undo takes those marks off the father and deletes the child.
#pragma once

#include "data/Json.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quillmont {

// Where the rows of a topic are converted to, and the label that names the
// topic in the conversion's action.
struct ConversionStep {
    std::string target;
    QString label;
};
// nullopt for "actual" and for keys that are no topic.
std::optional<ConversionStep> ConversionTarget(std::string_view topic);

// Converts the row id of topic: its child, numbered number, is stored in
// the next topic and both rows are marked changed. Returns the child's id;
// empty when the row is missing, already converted or of a topic that is
// not converted.
std::string RowConvert(std::string_view topic, std::string_view id, int64_t number);

enum class UndoResult {
    Done,
    // The row was made by no conversion: nothing changes.
    NotConverted,
    // The row its links name is no longer stored: nothing changes.
    FatherGone,
};
// Undoes the conversion that made the row id of topic: the father loses
// its conversion marks and is marked changed, the row is deleted (recorded
// in the topic's deletions).
UndoResult RowConvertUndo(std::string_view topic, std::string_view id);

// The marks a conversion writes on the father: "childrowid", "childtopic",
// "childconvertedon" and "converted" (its stage aside).
const std::vector<std::string>& FatherMarks();
bool FatherMarkKey(std::string_view key);
// Those and the marks it writes on the child ("fatherrowid", "fathertopic",
// "fatherconvertedon"): what each row of a conversion holds of its own.
bool ConversionMarkKey(std::string_view key);

// Where, in a child's actions, the action its conversion appended is: the
// last action of the system that the father's actions (as the child was
// made from them) do not hold. nullopt when there is none.
std::optional<std::size_t> ConversionActionAt(const Json::array& childActions, const Json::array* fatherActions);

} // namespace Quillmont
