/*
 * Works out how large a map of the current side will be and whether it can be held in memory.
 * planMapGrid combines the move area, the camera frame and the resolution into a MapGrid, from
 * which the size checks take their numbers. The verdict travels through globals: isBigVirtualMap
 * has to run first, because it sets gBigFileSize, which isBigVirtualMap_Over2GMessage then
 * compares with the file limit and the free disk space.
 */
#include "editor/globalview/map_making.h"

#include <filesystem>

#include "editor/globalview/vr_screen.h"
#include "files/program_file.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/controller_flags.h"
#include "model/objects/move_area.h"
#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/memory_budget.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"

Boolean gAllow2G = false;

namespace q7n::globalview {

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGiB = kMiB * 1024.0;

long resolution() {
    const SInt32 r = q7n::prefs::read<SInt32>(kPrefResolution);
    // planMapGrid divides by this value, so a stored 0 is replaced by 200.
    return r != 0 ? r : 200;
}

std::string localized(const char* key) {
    return q7n::res::localizedString(key).value_or(key);
}

// The text with its first number placeholder ("%ld", "%d" or "%@") replaced by value.
std::string withNumber(std::string text, long value) {
    // The marks are tried in this order, not by their position in the text. A text without any of
    // them gets the number appended after a space.
    for (const char* mark : {"%ld", "%d", "%@"}) {
        if (const auto at = text.find(mark); at != std::string::npos) {
            text.replace(at, std::char_traits<char>::length(mark), std::to_string(value));
            return text;
        }
    }
    return text + " " + std::to_string(value);
}

} // namespace

void mapFrameSize(long* width, long* height) {
    // The condition groups as (live frame or no gVDWorld), and either one selects gWorld. If the
    // chosen world is null the size comes out as 0 x 0, which planMapGrid refuses.
    GWorldPtr world = boardWorldIsLiveFrame() || gVDWorld == nullptr ? gWorld : gVDWorld;
    Rect bounds{};
    if (world != nullptr) GetPortBounds(world, &bounds);
    *width = bounds.right - bounds.left;
    *height = bounds.bottom - bounds.top;
}

bool planMapGrid(long frameWidth, long frameHeight, MapGrid* grid) {
    LongRect area{};
    if (!getMoveAreaRect(&area) || frameWidth <= 0 || frameHeight <= 0) return false;
    MapGrid g;
    g.frameWidth = frameWidth;
    g.frameHeight = frameHeight;
    // At resolution 200 a frame 640 pixels wide covers 640 * 1000 / 200 = 3200 stage units. The
    // minimum of 1 keeps the divisions below from dividing by zero.
    g.fieldWidth = std::max(1L, long(double(frameWidth) * 1000.0 / double(resolution())));
    g.fieldHeight = std::max(1L, long(double(frameHeight) * 1000.0 / double(resolution())));
    if (gIsHeadFixedType != 0) {
        g.columns = g.rows = 1;
    } else {
        area.left -= SInt32(g.fieldWidth);
        area.top -= SInt32(g.fieldHeight);
        // left has already moved out by one field here. An area 10000 wide with fields of 3200
        // gives 13200 / 3200 = 4, plus 2, so 6 columns.
        g.columns = (long(area.right) - area.left) / g.fieldWidth + 2;
        g.rows = (long(area.bottom) - area.top) / g.fieldHeight + 2;
    }
    area.right = SInt32(area.left + g.columns * g.fieldWidth);
    area.bottom = SInt32(area.top + g.rows * g.fieldHeight);
    g.area = area;
    g.width = std::int64_t(g.columns) * frameWidth;
    g.height = std::int64_t(g.rows) * frameHeight;
    // A map 645 pixels wide needs 1290 bytes a row, which is raised to 1296.
    g.rowBytes = (g.width * 2 + 15) & ~std::int64_t(15);
    g.bytes = g.rowBytes * g.height;
    *grid = g;
    return true;
}

bool planMapGrid(MapGrid* grid) {
    long w = 0, h = 0;
    mapFrameSize(&w, &h);
    return planMapGrid(w, h, grid);
}

Rect mapFieldRect(const MapGrid& grid, long column, long row) {
    // Columns count from the right: in a map of 6 columns of 640 pixels, column 0 spans 3200 to
    // 3840 and column 5 spans 0 to 640.
    const long right = long(grid.width) - column * grid.frameWidth;
    const long bottom = long(grid.height) - row * grid.frameHeight;
    return Rect{short(bottom - grid.frameHeight), short(right - grid.frameWidth), short(bottom),
                short(right)};
}

bool mapSetNameRefused(const std::string& baseName, bool jpeg) {
    // The suffix counts towards the limit, so a base name may have at most 27 bytes, or 23 for
    // JPEG maps.
    const std::string first = baseName + "_vs1" + (jpeg ? ".jpg" : "");
    if (first.size() < kMapNameLimit) return false;
    myAlertWithNSString("A file name is too long!", 0);
    return true;
}

std::int64_t mapVolumeFreeBytes() {
    std::filesystem::path where = "/";
    if (const auto program = q7n::fm::pathOf(gFs)) where = program->parent_path();
    // A failed query counts as no free space, so a map over the file limit is then refused.
    return std::int64_t(q7n::fm::freeBytesAt(where).value_or(0));
}

} // namespace q7n::globalview

Boolean isBigVirtualMap() {
    using namespace q7n::globalview;
    // Cleared before planning, so that a map without a grid, or one that fits in memory, leaves no
    // size from an earlier call.
    gBigFileSize = 0;
    gAllow2G = true;
    MapGrid g;
    if (!planMapGrid(&g)) return false;
    // A map of 30000 x 15000 pixels takes 900,000,000 bytes, or 858 MiB, and 1108 with the
    // reserve. With 800 MiB resident it stays in memory at 1908; with 900 it reaches 2008 and
    // becomes file-backed.
    std::int64_t needMiB = g.bytes / (1 << 20) + 250;
    if (const auto memory = q7n::memory::processMemory()) needMiB += std::int64_t(memory->resident >> 20);
    if (g.width <= kMapMaxPixels && g.height <= kMapMaxPixels && needMiB < kMapMemoryLimitMiB) return false;
    gBigFileSize = g.bytes + 196;
    DebugPrintfWithTime("Q7N BigVirtualMap check: Size = %0.3fM rowBytes = %lld x=%lld y=%lld\n",
                        double(g.bytes) / kMiB, static_cast<long long>(g.rowBytes),
                        static_cast<long long>(g.width), static_cast<long long>(g.height));
    return true;
}

Boolean isBigVirtualMap_Over2GMessage() {
    using namespace q7n::globalview;
    if (gBigFileSize <= kMapFileLimit) return false;
    if (gAllow2G) {
        const std::int64_t freeBytes = mapVolumeFreeBytes();
        // Passing the file limit alone is no refusal while gAllow2G is set; the file must also
        // exceed the free space.
        if (gBigFileSize <= freeBytes) return false;
        DebugPrintfWithTime(
            "Huge map making memory information\u3000hugeFileSize=%0.3fG sysFreeSize=%0.3fG\n",
            double(gBigFileSize) / kGiB, double(freeBytes) / kGiB);
        // The shortage is cut to whole GiB and raised by one, so 2.5 GiB missing is reported as 3
        // and the number shown is at least 1.
        const long short_ = long(double(gBigFileSize - freeBytes) / kGiB) + 1;
        myAlertWithNSString(withNumber(localized("Huge map making memory"), short_), 0);
    } else {
        myAlertWithNSString(localized("2G Byte exceeded."), 0);
    }
    gBigFileSize = 0;
    gIsBig = false;
    return true;
}

SInt64 virtualMapSize() {
    q7n::globalview::MapGrid g;
    return q7n::globalview::planMapGrid(&g) ? g.bytes : 0;
}
