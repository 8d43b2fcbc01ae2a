// The operations grid on a large topic: a refill (what opening or switching
// to the topic does: load, filter, sort, sums) and one keystroke in the
// search field, each beside a plain pass over the same rows. Needs a
// QApplication (the offscreen platform will do).
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

namespace Bench {

struct GridOptions {
    std::size_t rows = 25000; // rows of the shown topic ("actual")
    int runs = 15;
    uint64_t seed = 1;
    QString folder; // where the data file is written
};

void RunGrid(const GridOptions& options);

} // namespace Bench
