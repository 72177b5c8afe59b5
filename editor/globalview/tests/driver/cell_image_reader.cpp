// A second process for the cell-image store's tests: opens the store of the program file given as
// its argument and prints every row as "<key> <picture bytes>", one a line, in the store's order.
// Exit status 2 when the store cannot be read.
#include <cinttypes>
#include <cstdio>

#include "editor/globalview/cell_image_store.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    q7n::globalview::CellImageStore store;
    store.setProgramFilePath(argv[1]);
    if (store.open_CELL_IMAGE() != 0) return 2;
    const auto records = store.read_All_();
    if (!records) return 2;
    for (const auto& r : *records) std::printf("%" PRIu64 " %zu\n", r.ID, r.image.size());
    return 0;
}
