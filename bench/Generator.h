// Realistic data files for the benchmarks: rows over the four topics, cash
// dates over several years, a few hundred accounts, references, notes,
// actions, attachments, converted rows with their father/child links, the
// "_deleted_" maps, "_accounts", "_templates" and "_config". The same
// options always give the same document, byte for byte.
#pragma once

#include "data/Json.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace Bench {

struct GeneratorOptions {
    std::size_t rows = 10000; // rows over all four topics, converted ones included
    uint64_t seed = 1;
    int firstYear = 2019;
    int years = 6;
    int accounts = 300;
};

Json::object GenerateDocument(const GeneratorOptions& options);

// Writes the document indented, as the program writes its data files.
// Returns the size written in bytes, or -1 on failure.
int64_t WriteDocumentFile(const QString& path, const Json::object& doc);

} // namespace Bench
