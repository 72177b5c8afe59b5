/*
 * Gives the fuzz targets their shared ground: a temporary root folder, input files written beneath
 * it, a count of live handles and a small known program. setUp must run first, because the file
 * helpers build their paths on the root it creates. A target then notes the handle count, feeds
 * its input to a reader and compares the count again at the end. A broken expectation prints a
 * line to stderr and aborts, which the fuzzer records as a crash.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/obj_pictures.h"
#include "platform/base/not_yet.h"
#include "platform/log/debug_log.h"
#include "platform/system/memory_budget.h"
#include "platform/toolbox/memory.h"

namespace q7n::fuzz {
namespace {

// Empty until setUp has made the folder, so it also marks whether the one-time part of setUp has
// run.
std::filesystem::path gRoot;

#ifdef Q7N_FUZZ_ENGINE
void dropLine(std::string_view) {}
#endif

// Runs at normal exit only; an abort skips atexit handlers and leaves the folder with its inputs
// on disk.
void removeRoot() {
    std::error_code ec;
    if (!gRoot.empty()) std::filesystem::remove_all(gRoot, ec);
}

} // namespace

void setUp() {
#ifdef Q7N_FUZZ_ENGINE
    // A log line forced to disk costs more than most inputs, and no fuzzing run needs its log to
    // outlive a crash: once the first write has opened the log, its lines are no longer synced.
    DebugSetFlush(0);
#endif
    // Targets call setUp for each input; everything below happens once per process.
    if (!gRoot.empty()) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "q7n-fuzz-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so the pattern has to be a writable string.
    if (!mkdtemp(pattern.data())) {
        std::perror("q7n fuzz: no temporary folder");
        std::abort();
    }
    gRoot = pattern;
    setenv("Q7N_ROOT", gRoot.c_str(), 1);
    std::atexit(removeRoot);
    // A budget far above anything an input can ask for, with nothing resident, so that the
    // allocation guards never stop a reader and the sanitizers see every allocation it makes.
    constexpr std::int64_t kBudget = std::int64_t(1) << 42;
    memory::setBudget(kBudget);
    memory::setMemorySource([] { return std::optional<memory::ProcessMemory>(memory::ProcessMemory{0, 0}); });
    Debug_Close();
#ifdef Q7N_FUZZ_ENGINE
    // The fuzzer refuses millions of inputs: their report lines would cost more than the readers.
    // Replays keep them, so that every refusal shows its reason.
    setLineSink(dropLine);
#endif
}

const std::filesystem::path& root() {
    return gRoot;
}

FSSpec inputFile(std::string_view name, std::span<const std::uint8_t> data) {
    const auto path = gRoot / "inputs" / std::string(name);
    std::error_code ec;
    // The name may hold subfolders, as in "cells/record", which are made here.
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    FSSpec spec{};
    if (fm::makeSpec(path, &spec) != noErr) {
        std::fprintf(stderr, "q7n fuzz: no file record for %s\n", path.c_str());
        std::abort();
    }
    return spec;
}

std::optional<FSSpec> inputFile(std::string_view name, std::span<const std::uint8_t> data, OSType type,
                                const std::span<const std::uint8_t>* fork) {
    std::error_code ec;
    // Truncating would replace only the contents; removing the file first keeps an earlier input's
    // type code or resource fork from clinging to the same name.
    std::filesystem::remove(gRoot / "inputs" / std::string(name), ec);
    const FSSpec spec = inputFile(name, data);
    const auto path = fm::pathOf(spec);
    if (!path || fm::writeFinderCodes(*path, type, 0) != noErr) {
        std::fprintf(stderr, "q7n fuzz: no Finder codes for %.*s\n", int(name.size()), name.data());
        std::abort();
    }
    // A fork that can't be written gives nothing instead of aborting, so the caller can pass over
    // that input.
    if (fork && fm::writeResourceFork(spec, *fork) != noErr) return std::nullopt;
    return spec;
}

std::size_t liveHandles() {
    return HandleTable::instance().liveCount();
}

// Fewer handles abort as well as more, so whatever a target keeps alive must be the same at both
// counts.
void expectHandlesBack(std::size_t before, std::string_view target) {
    const std::size_t now = liveHandles();
    if (now == before) return;
    std::fprintf(stderr, "q7n fuzz %.*s: %zu handles alive before the input, %zu after\n", int(target.size()),
                 target.data(), before, now);
    std::abort();
}

// Cuts at the first most - 1 separators and leaves later ones inside the last part: with most 2,
// three joined files give the first, then the other two still joined. Unless most is 0 there is at
// least one part, possibly empty. The parts are views into data, which must outlive them.
std::vector<std::span<const std::uint8_t>> splitFiles(std::span<const std::uint8_t> data, std::size_t most) {
    std::vector<std::span<const std::uint8_t>> files;
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    std::size_t from = 0;
    while (files.size() + 1 < most) {
        const std::size_t end = text.find(kFileEnd, from);
        if (end == std::string_view::npos) break;
        files.push_back(data.subspan(from, end - from));
        from = end + kFileEnd.size();
    }
    if (most > 0) files.push_back(data.subspan(from));
    return files;
}

std::vector<std::uint8_t> joinFiles(const std::vector<std::vector<std::uint8_t>>& files) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i > 0) out.insert(out.end(), kFileEnd.begin(), kFileEnd.end());
        out.insert(out.end(), files[i].begin(), files[i].end());
    }
    return out;
}

void expectSideWhole(long side, std::string_view target) {
    for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) {
        if (checkObjHandleSize(o)) continue;
        std::fprintf(stderr, "q7n fuzz %.*s: an object read on side %ld is not whole\n", int(target.size()),
                     target.data(), side);
        std::abort();
    }
}

// clearObjHiSpeed takes no side, so the scope selects the one it empties.
void clearProgram() {
    for (long side = 0; side < kSideCount; ++side) {
        SideScope scope(side);
        clearObjHiSpeed();
    }
}

namespace {

// Indexed by side number, so both sides used must be 0 or 1.
constexpr int kVariationObjects[2] = {4, 3};

std::array<std::uint8_t, 16> variationId(long side, int index) {
    std::array<std::uint8_t, 16> id{};
    // Sums wrap at 256: side 1, index 2 starts with 0x53 and ends with 0x52. The side step of 0x40
    // exceeds any index, so no two ids match.
    for (std::size_t k = 0; k < id.size(); ++k) id[k] = std::uint8_t(0x11 * (k + 1) + side * 0x40 + index);
    return id;
}

} // namespace

void variationProgram() {
    clearProgram();
    for (long side : {kSideA, kSideB}) {
        SideScope scope(side);
        for (int i = 0; i < kVariationObjects[side]; ++i) {
            OBJ** o = newObj();
            if (!o) continue;
            (**o).rect = Rect{SInt16(10 * i), 0, SInt16(10 * i + 8), 8};
            const auto id = variationId(side, i);
            std::memcpy((**o).objId, id.data(), id.size());
        }
    }
}

// Computed in the order variationProgram creates the objects, not read from them, so an id is
// listed even if its object could not be made.
std::vector<std::array<std::uint8_t, 16>> variationRowIds() {
    std::vector<std::array<std::uint8_t, 16>> ids;
    for (long side : {kSideA, kSideB})
        for (int i = 0; i < kVariationObjects[side]; ++i) ids.push_back(variationId(side, i));
    return ids;
}

} // namespace q7n::fuzz
