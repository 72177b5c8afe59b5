// The model variation editor's comma-separated exchange: the text read for either side against the
// ids of the editor's rows, from memory and from a file in the current text encoding. Whatever the
// text, every id a variation leaves out is one of the rows', and every variation name comes once.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "files/variation_csv.h"
#include "fuzz/fuzz_support.h"

namespace {

void check(const q7n::files::CsvImport& read, std::span<const q7n::files::ObjectId> rows) {
    std::set<std::string> names;
    for (const auto& v : read.variations) {
        if (!names.insert(v.name).second) {
            std::fprintf(stderr, "q7n fuzz variation_csv: a variation named twice\n");
            std::abort();
        }
        for (const auto& id : v.leftOut)
            if (std::find(rows.begin(), rows.end(), id) == rows.end()) {
                std::fprintf(stderr, "q7n fuzz variation_csv: an id of no row\n");
                std::abort();
            }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    const auto rows = q7n::fuzz::variationRowIds();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (int side : {0, 1}) check(q7n::files::parseVariationCsv(text, side, rows), rows);
    const FSSpec file = q7n::fuzz::inputFile(q7n::files::kVariationCsvName, {data, size});
    if (auto path = q7n::fm::pathOf(file)) check(q7n::files::importVariationCsv(*path, 0, rows), rows);
    return 0;
}
