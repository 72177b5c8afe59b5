// The object store at program size: N objects are created (each with a picture and two
// attachments), copied into the scratch side and both sides cleared again. The time per object
// must stay flat from 10,000 to 100,000 objects (linear growth of the whole).
//
// The process's resident size is held at 0 here: the store asks the free-memory figure before
// every allocation and the figure's own cost (reading the process's size) is not measured.
#include <benchmark/benchmark.h>

#include <cstring>
#include <malloc.h>

#include "bench/fixed_memory.h"
#include "model/model.h"
#include "platform/system/memory_budget.h"

namespace {

using namespace q7n::obj;

PicHandle makePicture() {
    Handle h = NewHandleClear(512);
    return reinterpret_cast<PicHandle>(h);
}

// Appends a record behind `tail` on the current side, as the program reader does.
OBJ** createSide(long n) {
    OBJ** tail = nullptr;
    for (long i = 0; i < n; ++i) {
        OBJ** o = appendObj(tail);
        (**o).stampNo = SInt16(i % 500 + 1);
        (**o).rect = Rect{SInt16(i % 1000), SInt16(i % 700), SInt16(i % 1000 + 20), SInt16(i % 700 + 30)};
        addPic(o, makePicture());
        setPackageNameToObject(o, "0603");
        newUniversalHandleTypes(o, kGroupTypeUniversal);
        tail = o;
    }
    updatePrevious();
    return getHeadObj();
}

// A copy of every record of `from` into the current side: the record's own bytes, its
// pictures and its attachments, with fresh links.
void copySide(OBJ** from) {
    OBJ** tail = nullptr;
    for (OBJ** o = from; o; o = next(o)) {
        OBJ** c = appendObj(tail);
        UInt32 link = (**c).next;
        std::memcpy(*c, *o, kObjBaseSize);
        (**c).next = link;
        (**c).prev = 0;
        (**c).universal = 0;
        (**c).picNum = 0;
        setPicSlotId(c, 0, 0);
        for (short i = 0; i < (**o).picNum; ++i) {
            Handle p = reinterpret_cast<Handle>(picSlot(o, i));
            if (p && HandToHand(&p) == noErr) addPic(c, reinterpret_cast<PicHandle>(p));
        }
        copyUniversalHandle(o, c);
        tail = c;
    }
    updatePrevious();
}

void BM_CreateCopyClear(benchmark::State& state) {
    const long n = state.range(0);
    q7n::bench::fixProcessMemory();
    for (auto _ : state) {
        gSide = kSideA;
        OBJ** head = createSide(n);
        gSide = kSideScratch;
        copySide(head);
        benchmark::DoNotOptimize(getHeadObj());
        clearObjHiSpeed();
        gSide = kSideA;
        clearObjHiSpeed();
    }
    q7n::memory::setMemorySource(nullptr);
    state.SetComplexityN(n);
    state.counters["per_object"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_CreateCopyClear)
    ->Arg(10'000)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.5) // the first round pays for growing the heap and the handle table
    ->MinTime(1.0)
    ->Complexity(benchmark::oN);

} // namespace

int main(int argc, char** argv) {
    // The whole program is freed and made again every round: keep the freed heap instead of
    // giving it back to the kernel and faulting it in again, which would measure the kernel.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 64 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
