#include "data/RowNumbers.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace RowNumbers {

namespace {

using Side = std::optional<int64_t> Placed::*;

// The rows one side holds, in its order: by their number there, rows tied
// there by their number on the other side (so that both sides stand alike
// where one of them cannot tell), then by id.
std::vector<const Placed*> SideOrder(const std::vector<Placed>& rows, Side side, Side other)
{
    std::vector<const Placed*> out;
    for (const Placed& p : rows)
        if (p.*side)
            out.push_back(&p);
    constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
    std::sort(out.begin(), out.end(), [&](const Placed* a, const Placed* b) {
        if (*(a->*side) != *(b->*side))
            return *(a->*side) < *(b->*side);
        const int64_t ao = (a->*other).value_or(kNone), bo = (b->*other).value_or(kNone);
        if (ao != bo)
            return ao < bo;
        return a->id < b->id;
    });
    return out;
}

bool BothHold(const Placed* p) { return p->there && p->here; }

// Two rows that shared a number on one side before the sync.
bool TiedBefore(const Placed& a, const Placed& b)
{
    return (a.there && b.there && *a.there == *b.there) || (a.here && b.here && *a.here == *b.here);
}

} // namespace

Merged Merge(const std::vector<Placed>& rows)
{
    Merged out;
    // A row neither side places (not met in practice) counts as this
    // computer's, where its number puts it.
    std::vector<Placed> placed = rows;
    for (Placed& p : placed)
        if (!p.there && !p.here)
            p.here = p.number;
    const std::vector<const Placed*> there = SideOrder(placed, &Placed::there, &Placed::here);
    const std::vector<const Placed*> here = SideOrder(placed, &Placed::here, &Placed::there);
    std::vector<const Placed*> bothThere, bothHere;
    std::copy_if(there.begin(), there.end(), std::back_inserter(bothThere), BothHold);
    std::copy_if(here.begin(), here.end(), std::back_inserter(bothHere), BothHold);
    out.ordersAgree = bothThere == bothHere;

    // The rows one side holds alone, by the row both hold that they follow
    // on that side (null: before the first).
    std::unordered_map<const Placed*, std::vector<const Placed*>> afterThere, afterHere;
    for (auto [side, after] : {std::pair{&there, &afterThere}, std::pair{&here, &afterHere}}) {
        const Placed* last = nullptr;
        for (const Placed* p : *side) {
            if (BothHold(p))
                last = p;
            else
                (*after)[last].push_back(p);
        }
    }
    std::vector<const Placed*> order;
    order.reserve(placed.size());
    // The rows each side holds alone after row (null: before the first row
    // both hold), the service's first.
    auto follow = [&](const Placed* row) {
        for (const auto* after : {&afterThere, &afterHere})
            if (const auto it = after->find(row); it != after->end())
                order.insert(order.end(), it->second.begin(), it->second.end());
    };
    follow(nullptr);
    for (const Placed* p : bothThere) {
        order.push_back(p);
        follow(p);
    }
    if (!out.ordersAgree) {
        // No order of both: the numbers' own; of rows that would share one,
        // a row with the service's number first, then as above.
        auto numberedHere = [](const Placed* p) { return !p->there || *p->there != p->number; };
        std::stable_sort(order.begin(), order.end(), [&](const Placed* a, const Placed* b) {
            if (a->number != b->number)
                return a->number < b->number;
            return !numberedHere(a) && numberedHere(b);
        });
    }

    // A row that stays keeps its number, and so do the rows the service
    // holds alone after it: the others give way past them.
    std::unordered_set<const Placed*> kept;
    for (const auto& [row, rowsAfter] : afterThere)
        if (row && row->stays)
            kept.insert(rowsAfter.begin(), rowsAfter.end());
    std::unordered_map<int64_t, std::vector<const Placed*>> othersAt;
    for (const Placed* p : order)
        if (p->stays || kept.count(p))
            othersAt[p->number].push_back(p);
    auto takenByAnother = [&](const Placed& p, int64_t number) {
        const auto it = othersAt.find(number);
        return it != othersAt.end() && std::any_of(it->second.begin(), it->second.end(), [&](const Placed* o) {
                   return !TiedBefore(*o, p);
               });
    };
    std::optional<int64_t> last;
    const Placed* previous = nullptr;
    bool previousMoved = false;
    for (const Placed* p : order) {
        int64_t number = p->number;
        if (!p->stays && !kept.count(p)) {
            if (last && number <= *last && *last < std::numeric_limits<int64_t>::max()
                && !(number == *last && !previousMoved && TiedBefore(*previous, *p)))
                number = *last + 1;
            while (takenByAnother(*p, number) && number < std::numeric_limits<int64_t>::max())
                ++number;
        }
        previousMoved = number != p->number;
        if (previousMoved)
            out.moved.push_back({p->id, number});
        last = std::max(last.value_or(number), number);
        previous = p;
    }
    return out;
}

} // namespace RowNumbers
