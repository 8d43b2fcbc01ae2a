// The numbers of a topic's rows once a sync has put what two computers did
// to them together. A row's number is the user's order of the rows. A split
// moves the rows after the row it splits up and numbers its new rows right
// after it; a renumbering numbers every row by its date. Made on two
// computers before either synced, each kept its own numbers: the computer
// that syncs second takes the other's rows with its own numbers on top, so
// that two rows may end with one number (the row split on one computer and
// a new row of the split on the other) or out of the order both gave them.
//
// The rows stand in the order both computers gave them: the service's order
// of the rows both hold, and each row one side holds alone after the row
// both hold that it followed on that side (the service's rows, then this
// computer's: this computer's rows give way). Each row
// keeps its number unless it would share it with, or stand below, a row
// before it: then it takes the number after that row's, and the rows after
// it follow as far as they must. Numbers only grow, and no other field
// changes. Where the two computers put rows both hold in different orders
// (a renumbering reordered them), neither order is taken over the other:
// the rows keep the order of their numbers, and only rows that would share
// a number are moved apart, the one numbered here after the one that has
// its number from the service. Rows that shared a number on one side
// already (the grid does not keep numbers apart) keep it.
// A row that stays (held here, its number not changed here) and the rows
// the service holds alone after it keep their numbers: a row that must
// move takes the next number none of them holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace RowNumbers {

// A row of the topic, by its number on each side.
struct Placed {
    std::string id;
    // Its number now, after the sync put the two sides together.
    int64_t number = 0;
    // Its number on the service (none: a row the service does not hold, or
    // whose number there is not known here).
    std::optional<int64_t> there;
    // Its number here before the sync (none: a row the sync brought).
    std::optional<int64_t> here;
    // A row held here before the sync whose number is not this computer's
    // (not changed here, waiting to be sent): it stands by the number the
    // service gave it, which no number of this computer's moves.
    bool stays = false;
};

struct Renumbered {
    std::string id;
    int64_t number = 0;
};

struct Merged {
    // The rows both sides hold stand in one order on both.
    bool ordersAgree = true;
    // The rows numbered anew, in the order they stand.
    std::vector<Renumbered> moved;
};

Merged Merge(const std::vector<Placed>& rows);

} // namespace RowNumbers
