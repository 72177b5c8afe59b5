// The recent-file list file: read at start-up, sorted newest first for the menu, written back and
// read again, and searched by barcode for a program change. Whatever the bytes, every record read
// carries the layout mark, the list sorts into date order, the menu holds at most its fifty items,
// the list read back from what was written needs no further repair, and the record of a barcode
// number is found by a code that number selects.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/barcode_change.h"
#include "files/recent_files.h"
#include "fuzz/fuzz_support.h"
#include "model/settings/prefers.h"
#include "platform/system/folders.h"
#include "platform/toolbox/memory.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "q7n fuzz recent_files: %s\n", what);
    std::abort();
}

std::vector<UInt32> datesInListOrder() {
    std::vector<UInt32> dates;
    if (!gRecentList) return dates;
    for (long i = 0; RecentNode* node = gRecentList->node(i); ++i)
        dates.push_back(UInt32(node->param.date_time));
    return dates;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    // The preference record the list's writer consults, made once and kept.
    static const bool prepared = [] {
        if (!gPreH) gPreH = NewHandleClear(long(kPrefersSize));
        std::filesystem::create_directories(q7n::folders::path(q7n::folders::Folder::Preferences));
        return true;
    }();
    (void)prepared;
    const std::size_t before = q7n::fuzz::liveHandles();
    const auto file = q7n::folders::path(q7n::folders::Folder::Preferences) / gRecentPreferName;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    DisposeRecentListClass();
    q7n::prefs::setUpdateFlag(0);

    OpenRecentList();
    if (gRecentList)
        for (long i = 0; RecentNode* node = gRecentList->node(i); ++i)
            if (node->param.reserve[0] != kRecentLayoutMark) fail("a record without its layout mark");

    std::vector<RecentMenuItem> menu;
    UpdateRecentListMenu("", menu);
    if (menu.size() > std::size_t(kRecentMenuItems)) fail("more menu items than the menu holds");
    const std::vector<UInt32> sorted = datesInListOrder();
    for (std::size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i - 1] < sorted[i]) fail("the list is not sorted newest first");

    // Every number selects its own record or an earlier one.
    if (gRecentList)
        for (long i = 0; RecentNode* node = gRecentList->node(i); ++i) {
            std::string code(node->param.number);
            if (code.empty()) continue;
            for (char& c : code)
                if (c == '*') c = 'Z';
            if (!GetRecentNodeFromBarcode(code.c_str(), nullptr)) fail("a number does not select its code");
            q7n::files::numberFits(node->param.number, code);
        }

    // Written and read again, the list needs no repair and sorts the same (each menu rebuild drops
    // one node past the menu's limit, so only the nodes before it are compared).
    if (SaveRecentList()) {
        DisposeRecentListClass();
        OpenRecentList();
        if (recentListChanged()) fail("a list read back from its own file was repaired again");
        UpdateRecentListMenu("", menu);
        std::vector<UInt32> again = datesInListOrder();
        std::vector<UInt32> kept = sorted;
        again.resize(std::min<std::size_t>(again.size(), kRecentKeepNodes));
        kept.resize(std::min<std::size_t>(kept.size(), kRecentKeepNodes));
        if (again != kept) fail("the dates read back differ from those written");
    }
    DisposeRecentListClass();
    q7n::fuzz::expectHandlesBack(before, "recent_files");
    return 0;
}
