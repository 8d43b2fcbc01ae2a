// The query of the actions overview: one pass over the data document that
// lists the actions of every live row with the window's filters, sums the
// amounts by owner and, with "next actions" on, marks each row's next action.
//
// Lines hold the topic, the RowId and the action's index, never a pointer
// into the document.
#pragma once

#include "data/Json.h"
#include "data/Utils.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <string>
#include <vector>

namespace ActionsOverview {

struct Filters {
    int topic = 0;      // 0 every topic, 1 actual, 2 order, 3 prospect, 4 budget
    int completed = 2;  // 0 completed only, 1 not completed only, 2 all
    int due = 2;        // 0 due (now >= dueon), 1 not yet due, 2 all
    int direction = 2;  // 0 In, 1 Out, 2 All
    bool nextOnly = false;
    QString search;              // used as typed; empty = no text filter
    QStringList selectedOwners;  // upper case; empty = every owner
};

enum Column { ColTopic, ColCompleted, ColDueOn, ColOwner, ColDescription, ColYMD, ColAccount, ColReference,
              ColTransId, ColDate, ColAmount, ColumnCount };

// One overview line: the cells and the tag (rowid, topic, action, amount,
// dueon, completed, date as the query read them).
struct Line {
    std::string rowid;
    std::string topic;
    int action = 0;
    double amount = 0;
    double dueon = 0;
    bool completed = false;
    double date = 0;
    // The check box of the line; follows the user's clicks while the tag
    // keeps the value the query read.
    bool checked = false;
    // The action's owner and description as stored (its identity with the
    // row, the due time and its place among the actions alike).
    QString owner, description;
    // Actions of one row alike in due time, owner and description are told
    // apart by their order: this one is the alike-th (from 0) of alikes.
    int alike = 0;
    int alikes = 1;
    std::array<QString, ColumnCount> cells;
};

struct OwnerLine {
    QString owner;   // upper case
    double amount = 0;
};

struct Result {
    std::vector<Line> lines;
    std::vector<OwnerLine> owners; // in the order owners were first met
};

// The label of a topic key for column 0.
QString TopicLabel(std::string_view topic);

// True for the owners the overview never lists ("System" in any case,
// "Sistema", the current text of kSystem).
bool IsSystemOwner(const QString& ownerUpper);

// Runs the query over doc. Writes nothing: with filters.nextOnly each row's
// next action is found afresh (stored "nextaction" marks are left as they are).
Result Run(const Json::object& doc, const Filters& filters, double now);

// The colour of a line's text (invalid = the list's default); selected
// lines are drawn in the selection's own text colour.
QColor LineTextColour(const Line& line, double now);

// What tells an action apart in its row's "actions" when it is looked up
// again: what it held when it was read (its due time, owner and
// description) and, among the actions of the row that held the same (alike
// ones, such as a template applied twice), its place in their order and how
// many they were. Where it stood (index) does not tell it apart: an action
// removed or added before it moves it, and a twin may stand there then.
struct ActionIdentity {
    int index = -1;
    double dueon = 0;
    QString owner, description;
    int alike = 0;
    int alikes = 1;
};
// The identity of the action at index in actions.
ActionIdentity IdentityOf(const Json::array& actions, int index);
// The index in actions of the action identity names: the alike-th of the
// actions that have its due time, owner and description, while there are
// still as many of them; -1 when there are none, or more or fewer than
// there were (which one was meant is no longer known).
int FindActionIndex(const Json::array& actions, const ActionIdentity& identity);

// Where the action that stood at index in before stands in now, the same
// row's actions after another device stored its version of them: the index
// in now, or -1 when it is gone. It looks for the action where it stood,
// changed or not (an action moved elsewhere unchanged is found by its
// identity, FindActionIndex). So the action keeps its place when as many
// actions are there and every other one is as it was (unless another
// action altogether stands there now); otherwise the two
// lists are laid side by side in order, each action of before either kept
// (as it was, or with one or two of its due time, owner, description and
// completed mark changed) or removed, each of now either kept or added, in
// the way that changes least. Unlike FindActionIndex it also follows an
// action whose content changed, or whose alike ones did.
int FollowAction(const Json::array& before, int index, const Json::array& now);

// The action a line shows, looked up again in doc by its identity (the row,
// by topic and RowId, then FindActionIndex). nullptr when the row or the
// action is gone or the action can no longer be told apart.
Json::object* FindAction(Json::object& doc, const Line& line);

// Whether two lines show the same action: the same row, due time, owner
// and description, and the same place among as many alike actions.
bool SameAction(const Line& a, const Line& b);

// The sum of the amounts of the distinct rows behind the given lines.
Utils::MoneySum AmountSum(const std::vector<Line>& lines, const std::vector<int>& selectedRows);

// Orders two lines on a column: the numeric columns (completed, due on,
// date, amount) by the tag's values, the others by their text.
int CompareLines(const Line& a, const Line& b, int column);

} // namespace ActionsOverview
