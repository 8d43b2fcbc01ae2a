// Action templates: named lists of actions with a due offset in days from a
// row's date, kept in the document's "_templates" array.
//
// A template is addressed by its "id"; pointers handed out are valid only
// for the current call (the array moves its elements when it grows).
#pragma once

#include "data/Json.h"

#include <QString>

#include <string_view>

namespace Quillmont {

// The "_templates" array of the current document itself (created empty when
// the document has none or holds something else under the key).
Json::array& TemplatesGet();

// Appends the template at the end of "_templates" and sets the dirty flag.
void TemplatesAdd(Json::object tmpl);

// The first template whose "id" equals id, or nullptr.
Json::object* TemplateFind(std::string_view id);

// Makes a template from the row's actions and adds it: "id" a new RowId,
// "name" the row's "account", one element per action in order, with "day"
// the number of calendar days from the row's local date to the action's
// local due date, and "owner" and "description" copied. Returns the new
// template's id, or an empty text when the row's actions cannot be read
// (an action without a readable "dueon", a row with actions but without a
// readable "date"); nothing is added then.
QString TemplateCreateFromRow(const Json::object& row);

// Removes the first template whose "id" equals id and sets the dirty flag.
// Returns false (and changes nothing) when no template has that id.
bool TemplateDelete(std::string_view id);
bool TemplateDelete(const Json::object& tmpl);

// Appends one new action per element of the template to the row's
// "actions": not completed, due at the row's local date plus the element's
// whole days (the row's time of day is kept across daylight-saving changes),
// owner and description from the element. Elements without a readable
// "day" are skipped. When at least one action was added the row is marked
// changed (sync mark and dirty flag), so the new actions are saved and sent.
// Returns the number of actions added; 0 when the row has no readable
// "date" or its "actions" is not an array.
int RowActionsFillWithTemplate(Json::object& row, const Json::object& tmpl);

} // namespace Quillmont
