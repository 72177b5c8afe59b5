// A learned-difference node's stored form as a program file brings it inside an Extra Part record.
// Whatever the bytes hold, loading gives a code and never reads or allocates beyond what the bytes
// can fill; a refused stream leaves the node without images; an accepted one saves in exactly the
// bytes GetSaveSize names, and those load into another node and save again unchanged.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "checks/learndiff/learndiff.h"
#include "fuzz/fuzz_support.h"
#include "imaging/sharedmem/sharemem.h"

namespace {

using namespace q7n::learndiff;
using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "q7n fuzz learndiff_node: %s\n", what);
    std::abort();
}

bool hasImages(const ULearnDiff& n) {
    const LearnDiffGImagesRec& c = n.current;
    return c.learned || c.difference || c.difference2 || c.counter || c.v.learned.type ||
           c.v.difference.type || c.v.difference2.type || c.v.counter.type;
}

Bytes save(ULearnDiff& n) {
    const long size = n.GetSaveSize();
    if (size < learn_record::kSize) fail("the save size is shorter than the record");
    Bytes out(static_cast<std::size_t>(size));
    if (n.SaveData(out.data(), size) != 0) fail("a loaded node does not save into its own size");
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    static const bool named = [] {
        // Segments of this process only: replays run beside the other test programs.
        q7n::sharemem::removeSegmentsOfEndedProcesses("/q7nfuzz.", '.');
        q7n::sharemem::setNamePrefix("/q7nfuzz." + std::to_string(getpid()) + ".");
        return true;
    }();
    (void)named;
    const std::size_t before = q7n::fuzz::liveHandles();
    {
        ULearnDiffMaster master;
        if (master.CreateLearnDiffNodes(2) != 0) fail("no nodes");
        ULearnDiff& a = *master.node(0);
        ULearnDiff& b = *master.node(1);
        if (a.LoadData(data, long(size)) != 0) {
            if (hasImages(a)) fail("a refused stream left images");
        } else {
            const Bytes first = save(a);
            if (b.LoadData(first.data(), long(first.size())) != 0) fail("a saved node does not load");
            if (save(b) != first) fail("save, load, save changed the bytes");
        }
    }
    q7n::fuzz::expectHandlesBack(before, "learndiff_node");
    return 0;
}
