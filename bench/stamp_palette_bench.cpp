// Filling the stamp palette's columns against the plainest grouping of the same names, in one
// run: a library of 20,000 stamps in 200 folders of two levels ("F017:G3:S00042"); ours fills the
// first of three columns (the top folders) and the second for one opened folder, each with its
// sort, the library read and sorted once for the fill as the palette's reload does it; the
// reference copies the names, sorts them with std::sort and groups them by top folder in a
// std::map. The ratio (ours / reference) is printed after the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "editor/tools/edit/stamp_palette_list.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/stamps/stamp_store.h"
#include "platform/toolbox/memory.h"

namespace {

constexpr int kStamps = 20000;
constexpr int kFolders = 200;

std::vector<std::string> libraryNames() {
    std::vector<std::string> names;
    names.reserve(kStamps);
    for (int i = 0; i < kStamps; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "F%03d:G%d:S%05d", (i * 7919) % kFolders, i % 4, i);
        names.emplace_back(name);
    }
    return names;
}

struct Library {
    Library() {
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        q7n::prefs::write<SInt32>(kPrefSeparatorChar, ':');
        SideScope side(kSideStamp);
        short number = 1;
        for (const std::string& n : libraryNames()) {
            OBJ** s = newObj();
            (**s).stampNo = number++;
            Handle h = NewHandleClear(long(n.size()) + 1);
            std::memcpy(*h, n.c_str(), n.size() + 1);
            (**s).dataHandle = q7n::HandleToId(h);
        }
    }
};

Library& library() {
    static Library l;
    return l;
}

void BM_Ours_FillColumns(benchmark::State& s) {
    library();
    CSpList main;
    for (short i = 0; i < 3; ++i)
        main.columns[i] = std::make_unique<CSpList>(nullptr, Rect{0, 0, 400, 150}).release();
    main.columnCount = 3;
    for (auto _ : s) {
        // One fill of the columns, as the palette's reload and selection make it: the library is
        // read and sorted once per fill, never kept from one iteration to the next.
        q7n::edit::PaletteFillScope fill;
        std::string top;
        main.columns[0]->ModifyStamp(top.data(), nullptr);
        std::string folder = "F017:";
        main.columns[1]->ModifyStamp(folder.data(), nullptr);
        if (main.columns[0]->GetNumOfNode() != kFolders) s.SkipWithError("top folders missing");
        benchmark::DoNotOptimize(main.columns[1]->GetNumOfNode());
    }
}

void BM_Std_SortAndMap(benchmark::State& s) {
    library();
    for (auto _ : s) {
        std::vector<std::string> names;
        names.reserve(kStamps);
        char buf[kStampNameBufferSize];
        for (OBJ** o = getHeadObjSide(kSideStamp); o; o = q7n::obj::next(o)) {
            getStampNameText(o, buf);
            names.emplace_back(buf);
        }
        std::sort(names.begin(), names.end());
        std::map<std::string, std::vector<std::string>> byFolder;
        for (const std::string& n : names) byFolder[n.substr(0, n.find(':'))].push_back(n);
        if (byFolder.size() != std::size_t(kFolders)) s.SkipWithError("folders missing");
        benchmark::DoNotOptimize(byFolder);
    }
}

} // namespace

BENCHMARK(BM_Ours_FillColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Std_SortAndMap)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("palette columns / std::sort + std::map (20,000 stamps): %.2f (aim <= 3)\n",
                reporter.ratio("BM_Ours_FillColumns", "BM_Std_SortAndMap"));
    benchmark::Shutdown();
    return 0;
}
