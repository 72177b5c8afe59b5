/*
 * Corrects stage points by a map of measured marks, each holding a position and the offset found
 * there. The map is a grid stored row by row; RegistrationStdPaletteData is the one way in,
 * whether the marks come from camera sampling or from a dictionary saved in a file's resource
 * fork. MappingMovePointByStdPalette then finds the cell around a point and remaps the point by
 * the cell's four corners. The table, its sizes and pitches are shared globals that have to change
 * together, and gStdPaletteEnable at 0 switches the lookup off without losing the map.
 */
#include "machine/plate_map.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "files/version_resource.h"
#include "imaging/filters/red_world.h"
#include "machine/machine_hooks.h"
#include "machine/stage_moves.h"
#include "model/settings/prefers.h"
#include "platform/geometry/quad_remap.h"
#include "platform/log/debug_log.h"
#include "platform/system/typed_stream.h"

Q7N_HOOK_BAG(q7n::machine::PlateSamplingHooks)

PlatePoint* gStdPalettePtr = nullptr;
SInt32 gStdPaletteN = 0;
SInt32 gStdPaletteRow = 0;
SInt32 gStdPaletteColumn = 0;
SInt32 gStdPalettePichX = 0;
SInt32 gStdPalettePichY = 0;
SInt32 gStdPaletteEnable = 1;
SInt32 enableMappingMap = 1;

namespace {

// The table gStdPalettePtr points into.
std::vector<PlatePoint>& plateTable() {
    static std::vector<PlatePoint> t;
    return t;
}

// The difference is taken in 64 bits and capped, so marks at opposite ends of the range give
// INT32_MAX instead of overflowing.
SInt32 plateAbsDiff(SInt32 a, SInt32 b) {
    const std::int64_t d = std::int64_t(a) - std::int64_t(b);
    const std::int64_t m = d < 0 ? -d : d;
    return m > INT32_MAX ? INT32_MAX : SInt32(m);
}

// Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
// plateLittleGet reverses it, negative values included.
void plateLittlePut(std::uint8_t* p, SInt32 v) {
    const auto u = std::uint32_t(v);
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(u >> (8 * i));
}
SInt32 plateLittleGet(const std::uint8_t* p) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= std::uint32_t(p[i]) << (8 * i);
    return SInt32(u);
}

std::optional<std::int64_t> plateInteger(const q7n::plist::Value* v) {
    if (!v || !v->isInteger()) return std::nullopt;
    return std::get<std::int64_t>(v->storage());
}

} // namespace

Boolean MappingMovePoint(LongPoint* point, unsigned char /*unused*/) {
    return MappingMovePointByStdPalette(point);
}

// Looks up the cell that holds the point, taking column borders from the first row and row borders
// from the first column. It expects x to fall along a row and y to rise from row to row; a map
// ordered otherwise matches no cell.
Boolean MappingMovePointByStdPalette2(LongPoint* point) {
    if (!point || gStdPaletteEnable == 0 || !gStdPalettePtr) return false;
    const SInt32 C = gStdPaletteColumn, R = gStdPaletteRow;
    if (C < 2 || R < 2) return false;
    const PlatePoint* m = gStdPalettePtr;
    const SInt32 px = point->h, py = point->v;
    for (SInt32 i = 0; i + 1 < C; ++i) {
        // The border with the larger x belongs to the cell: with marks at 1000, 900 and 800, a
        // point at 900 falls in the second cell and one at 800 in none.
        if (!(m[i].x >= px && px > m[i + 1].x)) continue;
        for (SInt32 j = 0; j + 1 < R; ++j) {
            if (!(m[j * C].y <= py && py < m[(j + 1) * C].y)) continue;
            const SInt32 k = j * C + i;
            // The corners go round the cell, not row by row; source and target use the same order,
            // so each corner is paired with its own corrected position.
            const SInt32 corner[4] = {k, k + 1, k + C + 1, k + C};
            LongPoint source[4], target[4];
            for (int c = 0; c < 4; ++c) {
                const PlatePoint& q = m[corner[c]];
                source[c] = LongPoint{q.x, q.y};
                target[c] = LongPoint{SInt32(std::int64_t(q.x) + q.dx), SInt32(std::int64_t(q.y) + q.dy)};
            }
            return LongPointReMapping4(point, source, target);
        }
    }
    return false;
}

// Corrects a point outside the grid by a cell up to one pitch away: the point is moved by a pitch,
// corrected there and moved back. With a pitch of 100 and a grid ending at 1000, h 1050 is looked
// up as 950; if that becomes 953, the result is 1053. The first of the eight shifts that lands in
// a cell wins.
Boolean MappingMovePointByStdPalette(LongPoint* point) {
    if (!point) return false;
    const Boolean direct = MappingMovePointByStdPalette2(point);
    if (direct || !gStdPalettePtr) return direct;
    const SInt32 PX = gStdPalettePichX, PY = gStdPalettePichY;
    const SInt32 offsets[8][2] = {{PX, PY},   {PX, 0},  {PX, -PY}, {0, -PY},
                                  {-PX, -PY}, {-PX, 0}, {-PX, PY}, {0, PY}};
    for (const auto& o : offsets) {
        const std::int64_t sx = std::int64_t(point->h) + o[0], sy = std::int64_t(point->v) + o[1];
        if (sx < INT32_MIN || sx > INT32_MAX || sy < INT32_MIN || sy > INT32_MAX) continue;
        // The trial works on a copy, so these shifts change the caller's point only when one
        // succeeds.
        LongPoint shifted{SInt32(sx), SInt32(sy)};
        if (!MappingMovePointByStdPalette2(&shifted)) continue;
        const std::int64_t rx = std::int64_t(shifted.h) - o[0], ry = std::int64_t(shifted.v) - o[1];
        if (rx < INT32_MIN || rx > INT32_MAX || ry < INT32_MIN || ry > INT32_MAX) return false;
        *point = LongPoint{SInt32(rx), SInt32(ry)};
        return true;
    }
    return false;
}

Boolean RegistrationStdPaletteData(SInt32 rows, SInt32 n, const SInt32* x, const SInt32* y, const SInt32* dx,
                                   const SInt32* dy) {
    // The pitches read marks 1 and C: a map without them is no grid.
    if (rows < 1 || n < 2 || !x || !y || !dx || !dy) return false;
    // Twelve marks in 3 rows give 4 columns. With 13 marks the division still gives 4, and the
    // last mark is stored but belongs to no cell.
    const SInt32 columns = n / rows;
    // Mark number columns starts the second row and is read for the y pitch below. A single row
    // has columns equal to n, so it is refused here.
    if (n < columns + 1) return false;
    std::vector<PlatePoint> fresh(static_cast<std::size_t>(n));
    for (SInt32 i = 0; i < n; ++i) fresh[std::size_t(i)] = PlatePoint{x[i], y[i], dx[i], dy[i]};
    // The old table is replaced only after all checks have passed, so a refused map leaves the
    // former one in use. The pointer is taken after the move, since the move gives the table new
    // storage.
    plateTable() = std::move(fresh);
    gStdPalettePtr = plateTable().data();
    gStdPaletteN = n;
    gStdPaletteRow = rows;
    gStdPaletteColumn = columns;
    gStdPalettePichX = plateAbsDiff(x[0], x[1]);
    gStdPalettePichY = plateAbsDiff(y[0], y[columns]);
    return true;
}

// Reads the dictionary that stdPaletteDictionary writes. The stored column count is not used;
// registration works it out again from N and row.
Boolean setUpStdPaletteData(const q7n::plist::Value* dict) {
    if (!dict || !dict->isDict()) return false;
    const auto n = plateInteger(dict->find("N"));
    const auto rows = plateInteger(dict->find("row"));
    const q7n::plist::Value* list = dict->find("array_xy");
    if (!n || !rows || !list || !list->isArray()) return false;
    // N is checked for its sign before it is compared as an unsigned size, where a negative number
    // would turn huge. A zero or negative row count passes here and is refused by the
    // registration.
    if (*n < 0 || *n > INT32_MAX || *rows < INT32_MIN || *rows > INT32_MAX) return false;
    const auto& items = *list->array();
    if (items.size() < std::size_t(*n)) return false;
    std::vector<SInt32> x, y, dx, dy;
    for (std::int64_t i = 0; i < *n; ++i) {
        const auto* d = items[std::size_t(i)].data();
        // Each mark is exactly 16 bytes: x, y, dx and dy, four bytes each. One record of another
        // size rejects the whole map before anything is replaced.
        if (!d || d->bytes.size() != 16) return false;
        const std::uint8_t* b = d->bytes.data();
        x.push_back(plateLittleGet(b));
        y.push_back(plateLittleGet(b + 4));
        dx.push_back(plateLittleGet(b + 8));
        dy.push_back(plateLittleGet(b + 12));
    }
    return RegistrationStdPaletteData(SInt32(*rows), SInt32(*n), x.data(), y.data(), dx.data(), dy.data());
}

std::optional<q7n::plist::Value> stdPaletteDictionary() {
    if (!gStdPalettePtr) return std::nullopt;
    q7n::plist::Array points;
    for (SInt32 i = 0; i < gStdPaletteN; ++i) {
        const PlatePoint& p = gStdPalettePtr[i];
        q7n::plist::Data d{std::vector<std::uint8_t>(16)};
        plateLittlePut(d.bytes.data(), p.x);
        plateLittlePut(d.bytes.data() + 4, p.y);
        plateLittlePut(d.bytes.data() + 8, p.dx);
        plateLittlePut(d.bytes.data() + 12, p.dy);
        points.emplace_back(std::move(d));
    }
    q7n::plist::Dict dict;
    dict["N"] = gStdPaletteN;
    dict["row"] = gStdPaletteRow;
    dict["column"] = gStdPaletteColumn;
    dict["array_xy"] = std::move(points);
    return q7n::plist::Value(std::move(dict));
}

// The map as an archive in a new handle, which the caller has to dispose of; null when no map is
// loaded or memory runs out.
Handle getStdPaletteDataHandel() {
    const auto dict = stdPaletteDictionary();
    if (!dict) return nullptr;
    const auto bytes = q7n::typedstream::archive(*dict);
    Handle h = NewHandle(Size(bytes.size()));
    if (!h) return nullptr;
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// Stores the map in the file's resource fork and returns the archive's size, or 0 on failure. The
// fork is rewritten as a whole, so its other resources are read first and written back with the
// map.
SInt32 addMachineMappingRes(const FSSpec* spec, OSType creator, OSType fileType) {
    using namespace q7n::files;
    if (!spec) return 0;
    const auto dict = stdPaletteDictionary();
    if (!dict) return 0;
    const auto bytes = q7n::typedstream::archive(*dict);
    if (bytes.empty()) return 0;
    const auto path = q7n::fm::pathOf(*spec);
    if (!path) return 0;
    std::error_code ec;
    if (!std::filesystem::exists(*path, ec) && FSpCreate(spec, creator, fileType, 0) != noErr) return 0;
    const auto fork = q7n::fm::readResourceFork(*spec);
    if (!fork) return 0;
    // A damaged fork gives way to one that holds the map alone, as the version resource does.
    std::vector<ForkResource> resources = parseResourceFork(*fork).value_or(std::vector<ForkResource>{});
    // An earlier map under the same type and ID is dropped first, so the fork never holds two of
    // them.
    std::erase_if(resources,
                  [](const ForkResource& r) { return r.type == kMappingResType && r.id == kMappingResID; });
    ForkResource map;
    map.type = kMappingResType;
    map.id = kMappingResID;
    map.name = kMappingResName;
    map.data = bytes;
    resources.push_back(std::move(map));
    if (q7n::fm::writeResourceFork(*spec, buildResourceFork(resources)) != noErr) return 0;
    return SInt32(bytes.size());
}

// Loads the map from a file and returns its size in bytes, or 0. On failure the table in memory
// and the enable flag stay as they were; on success the lookup is switched on even if it was off
// before.
SInt32 reNewMachineMappingData(const FSSpec* spec) {
    using namespace q7n::files;
    if (!spec) return 0;
    const auto fork = q7n::fm::readResourceFork(*spec);
    if (!fork || fork->empty()) return 0;
    const auto resources = parseResourceFork(*fork);
    if (!resources) return 0;
    for (const ForkResource& r : *resources) {
        if (r.type != kMappingResType || r.id != kMappingResID) continue;
        const auto dict = q7n::typedstream::unarchive(r.data);
        if (!dict || !setUpStdPaletteData(&*dict)) {
            Write2LogPrintf("standard plate: the map of a virtual-screen file is damaged; not loaded\n");
            return 0;
        }
        gStdPaletteEnable = 1;
        return SInt32(r.data.size());
    }
    return 0;
}

void setMappingPaletteEnable(int enable) {
    gStdPaletteEnable = enable;
}
void setEnableMappingMap(int enable) {
    enableMappingMap = enable;
}
int hasMapTable800() {
    return 0;
}

namespace q7n::machine {

// The centre of a bright stripe, as the middle between the outermost samples above a share of the
// maximum. For 0, 9.5, 10, 9.5, 2 the samples 1 to 3 pass 0.9 and the centre is 2.
long profileCentre(std::span<const double> profile) {
    if (profile.empty()) return 0;
    double maxValue = profile[0];
    for (double v : profile) maxValue = v > maxValue ? v : maxValue;
    // Also keeps the division below from a maximum of zero.
    if (!(maxValue > 0)) return 0;
    long first = 0, last = 0;
    for (double threshold : {0.9, 0.8, 0.7}) {
        first = -1;
        last = -1;
        for (std::size_t i = 0; i < profile.size(); ++i) {
            if (profile[i] / maxValue > threshold) {
                if (first < 0) first = long(i);
                last = long(i);
            }
        }
        // A single sample above the threshold says little about the width, so the next lower
        // threshold is tried; if 0.7 still finds only one, its index is the answer.
        if (first != last) return (first + last) / 2;
    }
    return last;
}

// Counts changes of v between neighbours, so the marks have to come row by row: v of 0, 0, 50, 50
// gives 2 rows, but 0, 50, 0, 50 gives 4.
SInt32 samplingRowCount(std::span<const LongPoint> positions) {
    SInt32 rows = 0;
    for (std::size_t i = 0; i < positions.size(); ++i)
        if (i == 0 || positions[i].v != positions[i - 1].v) ++rows;
    return rows;
}

// The distance from the image's middle to the mark, scaled by 1000 / pixelScale: width 640 and
// centre 310 give 10 pixels, and a scale of 50 makes that 200. A scale of zero or less gives no
// correction.
LongPoint sampledCorrection(const MarkProfiles& profiles, SInt32 pixelScale) {
    if (pixelScale <= 0) return LongPoint{0, 0};
    const long px = profiles.width / 2 - profileCentre(profiles.x);
    const long py = profiles.height / 2 - profileCentre(profiles.y);
    return LongPoint{SInt32(std::int64_t(px) * 1000 / pixelScale),
                     SInt32(std::int64_t(py) * 1000 / pixelScale)};
}

void clearStdPalette() {
    plateTable().clear();
    plateTable().shrink_to_fit();
    // The table's storage is gone, so the pointer has to become null; the lookups test it before
    // reading a mark.
    gStdPalettePtr = nullptr;
    gStdPaletteN = gStdPaletteRow = gStdPaletteColumn = 0;
    gStdPalettePichX = gStdPalettePichY = 0;
}

} // namespace q7n::machine

void MappingMovePointByStdPalette_sampling(std::span<const LongPoint> positions) {
    using q7n::hooks::Hooks;
    auto& hooks = Hooks<q7n::machine::PlateSamplingHooks>::get();
    auto& camera = Hooks<q7n::machine::CameraKindHooks>::get();
    if (positions.empty() || positions.size() > std::size_t(INT32_MAX)) return;
    if (!hooks.askSampling()) return;
    // While the marks are measured the lookups answer false, so they correct no point by the
    // former map. An empty list or a declined question has returned before this and changes
    // nothing.
    gStdPaletteEnable = 0;
    const int n = int(positions.size());
    const auto count = static_cast<std::size_t>(n);
    std::vector<int> x(count), y(count), dx(count, 0), dy(count, 0);
    const SInt32 rows = q7n::machine::samplingRowCount(positions);
    const SInt32 scale = q7n::prefs::read<SInt32>(0);
    for (int i = 0; i < n; ++i) {
        const LongPoint p = positions[std::size_t(i)];
        x[std::size_t(i)] = p.h;
        y[std::size_t(i)] = p.v;
        if (!Aptp(p.h, p.v)) {
            Write2LogPrintf("standard plate: mark %d at (%d, %d) not reached; no correction\n", i, int(p.h),
                            int(p.v));
            // The mark stays in the arrays with a zero offset, because leaving it out would shift
            // the later marks to wrong places in the grid.
            continue;
        }
        // The order matters: the profiles read below have to come from an image taken after the
        // stage reached this mark.
        q7n::hooks::Hooks<q7n::filters::RedWorldHooks>::get().capture();
        camera.sgIdleIdle2();
        camera.sgIdleIdle2();
        const LongPoint d = q7n::machine::sampledCorrection(hooks.markProfiles(), scale);
        dx[std::size_t(i)] = d.h;
        dy[std::size_t(i)] = d.v;
        hooks.showSampledMark();
    }
    // The arrays are handed over writable before registration, so what the hook changes in them
    // goes into the map.
    hooks.adjust(n, int(rows), x.data(), y.data(), dx.data(), dy.data());
    gStdPaletteEnable = 1;
    // A list that forms a single row is refused here; the former map, if there is one, then stays
    // and is enabled again.
    RegistrationStdPaletteData(rows, n, x.data(), y.data(), dx.data(), dy.data());
    hooks.startViewer();
}
