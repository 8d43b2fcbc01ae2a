// Rows the user drags to another place in a list. Only the order shown
// changes: the rows keep what they show, nothing is written into the data
// and nothing is marked for the next sync.
//
// The list's model lets its rows be dragged (Qt::ItemIsDragEnabled on the
// rows, Qt::ItemIsDropEnabled on the list itself, a move among its
// supported drop actions) and reorders its rows in the function given to
// Enable. The drop is answered as a copy, so the view never removes or
// clears the dragged rows itself.
//
// Only rows dragged out of the list itself are taken: text, rows of another
// list and whatever another program drags over it are refused.
#pragma once

#include <functional>
#include <vector>

class QPoint;
class QTableView;

namespace RowDrag {

// Moves the list rows `rows` (any order) to stand before list row `before`
// (the row count puts them at the end), keeping their order.
using MoveFunction = std::function<void(const std::vector<int>& rows, int before)>;

// Lets the user drag the selected rows of view to another place.
void Enable(QTableView* view, MoveFunction move);

// The list row before which rows dropped at pos (viewport coordinates)
// land: the row under pos when pos is in its upper half, the next one when
// in its lower half, the end below the last row.
int DropRow(const QTableView* view, const QPoint& pos);

// Drops the selected rows of view at pos, as a drop of a drag from the list
// does; false when nothing moved (no selection, or dropped onto itself).
bool DropSelectedAt(QTableView* view, const QPoint& pos);

// The new order of count rows after moving `rows` before `before`: for each
// new position, the old position of the row that stands there.
std::vector<int> MovedOrder(int count, std::vector<int> rows, int before);

} // namespace RowDrag
