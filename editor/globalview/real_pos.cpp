/*
 * Records which objects of the program were judged NG or passed, by their real board position,
 * saves the images of the fields beside that record, and later puts the marks back on the objects.
 * One static state ties the newer form together: getCellImagePathForVR picks the set folder,
 * writeCellImageForVR adds a folder per field, and WriteRealPosRecordForVR puts the record next to
 * them, so the path must be picked first. ReadRealPosRecordForVR takes the folder from the
 * record's own path; addPostionCorrespondence then links real to move positions, from which
 * getCellImageFileName builds the name that vImageFromCellImageFile loads. The older record form
 * works on a given file and leaves that state alone.
 */
#include "editor/globalview/real_pos.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "camera/doal_worlds.h"
#include "camera/shell_port.h"
#include "checks/matching/buffer_bridge.h"
#include "editor/globalview/vr_screen.h"
#include "files/model_variation.h"
#include "files/program_file.h"
#include "inspection/board_position.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_record.h"
#include "platform/log/debug_log.h"
#include "platform/system/atomic_file.h"
#include "platform/system/clock.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/vimage_buffer.h"

namespace fs = std::filesystem;
namespace plist = q7n::plist;

// The helpers sit in a namespace of their own: the library's sources are compiled in batches.
namespace q7n::globalview::cellrecords {
namespace {

// Flag word bit 25: the object was judged and passed in the run.
constexpr UInt32 kFlagPassed = 0x2000000;

// The state of the loaded cell-image set. Invariant: a record counts as loaded exactly while
// `record` holds an array; the table and the cache are only filled while one is (or was) loaded.
struct CellRecords {
    // Folder of the current set, picked for a save or taken from the record that was read; the
    // writers give up while it is empty.
    std::optional<fs::path> cellImagePath;         // gCellImagePath
    std::optional<plist::Array> record;            // gCellImagePostionArray
    // Each row holds realX, realY, moveX and moveY; the lookups use at() and so rely on all four
    // being present.
    std::optional<std::vector<plist::Dict>> table; // gPostionCorrespondenceArray
    // The cached file with its header, or empty when the last load found nothing.
    std::vector<std::uint8_t> imageData;           // gImageData
    // Cache key together with prevType; it is set after a failed load too, so a missing file is
    // not looked for on each call.
    std::string prevFileName;                      // prevFileName
    int prevType = -1;                             // prevType: -1 nothing cached
};

CellRecords& cells() {
    static CellRecords c;
    return c;
}

// ---- Objects ------------------------------------------------------------------------------------

LongPoint realPosOf(OBJ** o) {
    const Rect r = (**o).rect;
    return getRealLongPoint(LongPoint{(**o).moveX, (**o).moveY}, &r, ((**o).flags & kObjFlagZoomed) ? 1 : 0);
}

// Holds a usable position only after one of the read functions has filled it in its first loop;
// the matching loops compare against it instead of computing it again.
LongPoint storedRealPos(OBJ** o) {
    return LongPoint{(**o).runWords220[0], (**o).runWords220[1]};
}

void storeRealPos(OBJ** o, LongPoint p) {
    (**o).runWords220[0] = p.h;
    (**o).runWords220[1] = p.v;
}

// The members of a pack (its instances); nothing for other objects.
std::vector<OBJ**> packMembers(OBJ** o) {
    // Null and emptied handles are dropped, so callers may dereference each member without a
    // check.
    std::vector<OBJ**> members;
    if ((**o).kind != kKindPACK) return members;
    SymbolObjUni** rec = q7n::pack::record(o);
    const long n = q7n::pack::packEntries(rec);
    for (long i = 0; i < n; ++i)
        if (OBJ** m = q7n::pack::instance(rec, i); m && *m) members.push_back(m);
    return members;
}

// ---- Property-list values -----------------------------------------------------------------------

std::optional<std::int64_t> integerOf(const plist::Value* v) {
    // Only a stored integer counts; a real number or a string gives nothing, and its entry is then
    // treated as lacking that value.
    if (!v) return std::nullopt;
    if (const auto* i = std::get_if<std::int64_t>(&v->storage())) return *i;
    return std::nullopt;
}

// Both coordinates are needed: an entry with X but no Y has no position.
std::optional<LongPoint> positionOf(const plist::Value& entry) {
    const auto x = integerOf(entry.find("X")), y = integerOf(entry.find("Y"));
    if (!x || !y) return std::nullopt;
    return LongPoint{SInt32(*x), SInt32(*y)};
}

// Exact match without tolerance: an object moved by one unit since the record was written no
// longer matches by position.
bool samePoint(LongPoint a, LongPoint b) {
    return a.h == b.h && a.v == b.v;
}

// The array of a record file; nothing for a file that is missing or holds no array.
std::optional<plist::Array> readRecordArray(const fs::path& path) {
    // An empty array in the file is still a record, so callers get zero entries rather than
    // nothing.
    std::optional<plist::Value> v = plist::readFile(path);
    if (!v || !v->isArray()) return std::nullopt;
    return *v->array();
}

// Writes a record whole or not at all. The file keeps the Finder codes it had, or takes the
// given ones (0: none asked).
bool writeRecordFile(const fs::path& path, const plist::Array& entries, OSType type, OSType creator) {
    // Serialized before the disk is touched, so a failure here leaves the old file as it was.
    const std::vector<std::uint8_t> bytes = plist::serialize(plist::Value(entries));
    if (bytes.empty()) return false;
    if (type == 0) q7n::fm::readFinderCodes(path, &type, &creator);
    // The codes go onto the temporary file, so they are in place before it takes the final name.
    return q7n::writeFileAtomically(path, bytes, [&](const fs::path& temp) {
        return type == 0 && creator == 0 ? true : q7n::fm::writeFinderCodes(temp, type, creator) == noErr;
    });
}

std::optional<fs::path> programPath() {
    auto p = q7n::files::ModelVariation::defaultObject().inspectionFilePath();
    if (!p) return std::nullopt;
    return fs::path(*p);
}

// "%07ld%07ld": signed decimal of at least seven characters each, zero-padded after the sign.
std::string fieldName(long x, long y) {
    // For example x = 1234 and y = -56 give "0001234-000056". Two 64-bit numbers need at most 40
    // characters, so the buffer holds any pair.
    char name[48];
    std::snprintf(name, sizeof name, "%07ld%07ld", x, y);
    return name;
}

// ---- Cell-image files ---------------------------------------------------------------------------

std::int64_t headerValue(const std::vector<std::uint8_t>& bytes, std::size_t index) {
    // Little-endian: the highest byte is taken first and shifted up, so bytes 00 02 00 00 00 00 00
    // 00 give 512. The caller must have checked that the header is all there.
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[index * 8 + std::size_t(i)];
    return std::int64_t(v);
}

// Writes the byte order that headerValue reads; the two must change together.
void putHeaderValue(std::uint8_t* out, std::int64_t value) {
    const auto v = std::uint64_t(value);
    for (int i = 0; i < 8; ++i) out[i] = std::uint8_t(v >> (8 * i));
}

// In the order of the file, eight bytes each: sizes in pixels, rowBytes in bytes, depth in bits
// per pixel.
struct CellHeader {
    std::int64_t width, height, rowBytes, depth;
};

// The header of the cached file when its pixel rows are all there; nothing otherwise (a header
// that disagrees with the file's size would read past the cached bytes).
std::optional<CellHeader> wholeCellFile(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() <= std::size_t(kCellImageHeaderSize)) return std::nullopt;
    const CellHeader h{headerValue(bytes, 0), headerValue(bytes, 1), headerValue(bytes, 2),
                       headerValue(bytes, 3)};
    // Positive values are required before the casts to unsigned below, where a negative one would
    // turn into a huge size.
    if (h.width <= 0 || h.height <= 0 || h.rowBytes <= 0 || (h.depth != 16 && h.depth != 32))
        return std::nullopt;
    const std::uint64_t pixels = bytes.size() - std::size_t(kCellImageHeaderSize);
    // Dividing first keeps the product on the next check from overflowing: with 1000 pixel bytes
    // and height 10, a rowBytes of 101 is refused because 101 > 100.
    if (std::uint64_t(h.height) > pixels || std::uint64_t(h.rowBytes) > pixels / std::uint64_t(h.height))
        return std::nullopt;
    // An exact fit is required, so a file with extra bytes is refused as well as a short one. At
    // rowBytes 2560 and height 480 there must be 1228800 pixel bytes.
    if (std::uint64_t(h.rowBytes) * std::uint64_t(h.height) != pixels) return std::nullopt;
    // Rows may carry padding but must hold the width: 2560 bytes at depth 32 allow at most 640
    // pixels.
    if (h.width > h.rowBytes / (h.depth / 8)) return std::nullopt;
    return h;
}

// Type 0 is written for each new field, 1 and 2 only when gHasDOAL is set. An unknown type gives
// null, which the loader checks before building a path.
const char* cellSuffix(int type) {
    switch (type) {
    case 0:
        return "_cs1";
    case 1:
        return "_cs2";
    case 2:
        return "_cs3";
    default:
        return nullptr;
    }
}

} // namespace
} // namespace q7n::globalview::cellrecords

// ---- Old form -----------------------------------------------------------------------------------

long WriteRealPosRecord(const FSSpec* file, long* objects) {
    using namespace q7n::globalview::cellrecords;
    plist::Array entries;
    // The list is OBJ handles stored as longs and ended by a zero; a null list writes an empty
    // array.
    for (long* p = objects; p && *p; ++p) {
        auto** o = reinterpret_cast<OBJ**>(*p);
        if (!*o) continue;
        const LongPoint real = realPosOf(o);
        plist::Dict d;
        d["X"] = plist::Value(long(real.h));
        d["Y"] = plist::Value(long(real.v));
        d["NG"] = plist::Value(((**o).flags & kObjFlagNG) ? 1 : 0);
        entries.emplace_back(std::move(d));
    }
    const auto path = file ? q7n::fm::pathOf(*file) : std::nullopt;
    // A failed write is only logged; the count returned is that of the entries gathered.
    if (!path || !writeRecordFile(*path, entries, 0, 0)) DebugPrintfWithTime("vsvs text write error!");
    return long(entries.size());
}

// Works in two passes: the first clears the old marks and stores each object's real position, the
// second marks the objects found at a recorded position.
long ReadRealPosRecord(const FSSpec* file) {
    using namespace q7n::globalview::cellrecords;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        (**o).inspected = 0;
        (**o).flags &= ~UInt32(kObjFlagNG);
        storeRealPos(o, realPosOf(o));
    }
    const auto path = file ? q7n::fm::pathOf(*file) : std::nullopt;
    // By now the marks are cleared, so a null or unreadable file leaves all objects unmarked.
    if (!path) return 0;
    const std::optional<plist::Array> entries = readRecordArray(*path);
    if (!entries) return 0;
    for (const plist::Value& entry : *entries) {
        const std::optional<LongPoint> at = positionOf(entry);
        if (!at) continue;
        // The search goes on after a hit, because several objects can share one position and all
        // of them get the mark.
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
            if (!samePoint(storedRealPos(o), *at)) continue;
            (**o).inspected = 1;
            (**o).flags |= kObjFlagNG;
        }
    }
    // Counts the entries of the file, including those without a position or a matching object.
    return long(entries->size());
}

// ---- New form -----------------------------------------------------------------------------------

long WriteRealPosRecordForVR() {
    using namespace q7n::globalview::cellrecords;
    const UInt32 choice =
        (UInt32(q7n::prefs::read<SInt32>(kPrefMapFlags)) >> kCellRecordChoiceShift) & kCellRecordChoiceMask;
    plist::Array entries;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        const UInt32 flags = (**o).flags;
        const bool ng = (flags & kObjFlagNG) != 0, passed = (flags & kFlagPassed) != 0;
        bool chosen = false;
        // NG outweighs passed: an object with both bits is chosen for NG and for either, but not
        // for passed. Any other choice selects nothing, and then no file is written.
        switch (choice) {
        case kCellRecordPassed:
            chosen = passed && !ng;
            break;
        case kCellRecordNG:
            chosen = ng;
            break;
        case kCellRecordEither:
            chosen = passed || ng;
            break;
        default:
            break;
        }
        if (!chosen || (**o).gainSet != 0) continue;
        // Must run before objId is copied below, so that the record holds the identity the object
        // has after this call.
        q7n::files::addObjectId(o);
        const LongPoint real = realPosOf(o);
        plist::Dict d;
        d["OBJECT_ID"] = plist::Value(plist::Data{std::vector<std::uint8_t>((**o).objId, (**o).objId + 16)});
        d["TYPE"] = plist::Value(int((**o).kind));
        d["X"] = plist::Value(long(real.h));
        d["Y"] = plist::Value(long(real.v));
        d["FLAG"] = plist::Value((**o).flags);
        // Goes through SInt32, so a signature with its top bit set is stored as a negative number.
        d["CAMERA_SIGNATURE"] = plist::Value(long(SInt32(GetCameraModelSignature())));
        char symbol[256] = {};
        if (getObjSymbol(o, symbol) && symbol[0]) d["SYMBOL"] = plist::Value(std::string(symbol));
        entries.emplace_back(std::move(d));
    }
    // With nothing chosen, a record already in the folder stays untouched.
    if (entries.empty()) return 0;
    auto& c = cells();
    const std::string name = getProjectName();
    // The record bears the program's file name inside the set folder. A missing folder or name
    // skips the write and ends in the same log line.
    if (!c.cellImagePath || name.empty() ||
        !writeRecordFile(*c.cellImagePath / name, entries, kCellRecordFileType, kCellSetCreator))
        DebugPrintfWithTime("RealPosRecordForVR write error!");
    return 0;
}

// Everything that can fail is checked before any state changes, so an unreadable record leaves the
// loaded set and the objects' marks as they were. After that it resets all objects and applies the
// entries one by one.
long ReadRealPosRecordForVR(const FSSpec* file) {
    using namespace q7n::globalview::cellrecords;
    const auto path = file ? q7n::fm::pathOf(*file) : std::nullopt;
    std::error_code ec;
    if (!path || !fs::is_regular_file(*path, ec)) return 0;
    std::optional<plist::Array> entries = readRecordArray(*path);
    if (!entries) return 0;
    auto& c = cells();
    // The images are looked up beside the record, so this replaces any folder picked for saving.
    c.cellImagePath = path->parent_path();
    c.record = std::move(entries);
    // Mirrors whether `record` is held; clearCellImagePostion resets both together.
    q7n::camera::gCellImageRecordLoaded = true;

    auto reset = [](OBJ** o, LongPoint real) {
        (**o).inspected = 0;
        (**o).flags &= ~UInt32(kObjFlagNG | kFlagPassed);
        storeRealPos(o, real);
    };
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        // A pack's members lie where the pack lies.
        const LongPoint real = realPosOf(o);
        reset(o, real);
        for (OBJ** m : packMembers(o)) reset(m, real);
    }

    // A pack's members become inspected with it, but the NG flag goes to the pack alone. A later
    // entry without NG does not take the flag away, so one NG entry is enough.
    auto mark = [](OBJ** o, bool ng) {
        (**o).inspected = 1;
        for (OBJ** m : packMembers(o)) (**m).inspected = 1;
        if (ng) (**o).flags |= kObjFlagNG;
    };
    for (const plist::Value& entry : *c.record) {
        const std::optional<LongPoint> at = positionOf(entry);
        const plist::Value* id = entry.find("OBJECT_ID");
        // An entry without an identity is matched by position alone and always counts as NG.
        if (!id) {
            if (!at) continue;
            for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o))
                if (samePoint(storedRealPos(o), *at)) mark(o, true);
            continue;
        }
        // Sixteen zero bytes are no identity: they would name every object still without one.
        const plist::Data* idBytes = id->data();
        if (idBytes &&
            std::all_of(idBytes->bytes.begin(), idBytes->bytes.end(), [](std::uint8_t b) { return b == 0; }))
            idBytes = nullptr;
        // A missing FLAG counts as 0, so the object is marked inspected without NG. The passed bit
        // in FLAG is not restored.
        const bool ng = (UInt32(integerOf(entry.find("FLAG")).value_or(0)) & kObjFlagNG) != 0;
        const plist::Value* symbolValue = entry.find("SYMBOL");
        const std::string* symbol = symbolValue ? symbolValue->string() : nullptr;
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
            // Tried per object in the order identity, position, symbol. One entry can therefore
            // mark several objects, for instance one by identity and another that lies at the
            // recorded position. The size check keeps memcmp within the entry's bytes.
            if (idBytes && idBytes->bytes.size() == sizeof((**o).objId) &&
                std::memcmp(idBytes->bytes.data(), (**o).objId, sizeof((**o).objId)) == 0) {
                mark(o, ng);
            } else if (at && samePoint(storedRealPos(o), *at)) {
                DebugPrintfWithTime("Cell Vartual PCB Hit by movePoint");
                mark(o, ng);
            } else if (symbol) {
                // Without a hit by identity or position, each object with the same non-empty
                // symbol is marked.
                char own[256] = {};
                if (getObjSymbol(o, own) && own[0] && *symbol == own) {
                    DebugPrintfWithTime("Cell Vartual PCB Hit by Symbol");
                    mark(o, ng);
                }
            }
        }
    }
    return long(c.record->size());
}

// ---- Cell-image sets ----------------------------------------------------------------------------

void getCellImagePathForVR() {
    using namespace q7n::globalview::cellrecords;
    auto& c = cells();
    // The first call fixes the folder, so all fields of a run land in one set until
    // clearCellImagePath is called.
    if (c.cellImagePath) return;
    const char* sideTag = gSide == kSideA ? "_A_cs" : gSide == kSideB ? "_B_cs" : nullptr;
    const auto program = programPath();
    if (!sideTag || !program) return;
    char started[64] = {};
    if (q7n::time::formatMacSeconds(started, sizeof started, "%y%m%d_%H%M%S_cs",
                                    q7n::time::macSecondsNow()) == 0)
        return;
    // Program /P/N on side A gives "/P/N_cs/<yymmdd_HHMMSS>_cs_A_cs". Only the path is built here;
    // the folder is made with the first field written.
    c.cellImagePath = fs::path(program->string() + "_cs") / (std::string(started) + sideTag);
}

void writeCellImageForVR(LongPoint field) {
    using namespace q7n::globalview::cellrecords;
    auto& c = cells();
    if (!c.cellImagePath) return;
    std::error_code ec;
    fs::create_directories(*c.cellImagePath, ec);
    // Tests the result rather than the error code, which accepts a folder that was there before.
    // On failure the path is dropped, so later fields of the run are skipped at once.
    if (!fs::is_directory(*c.cellImagePath, ec)) {
        c.cellImagePath.reset();
        return;
    }
    const std::string name = fieldName(field.h, field.v);
    const fs::path folder = *c.cellImagePath / name;
    // The first images of a field win: an existing entry, even a dangling link, leaves the field
    // as it is.
    if (fs::exists(fs::symlink_status(folder, ec)) || !fs::create_directory(folder, ec)) return;
    auto writeOne = [&](GWorldPtr world, int type) {
        const std::string file = (folder / (name + cellSuffix(type))).string();
        // Must come before writeCellImage: it empties the file and sets the codes, which
        // writeCellImage then reads and carries over to the finished image.
        setFileAttribute(file, kCellImageFileType, kCellSetCreator);
        writeCellImage(world, file.c_str());
    };
    writeOne(GetTargetWorld(1, 1), 0);
    if (gHasDOAL) {
        writeOne(GetTargetWorld(8, 1), 1);
        writeOne(GetTargetWorld(9, 1), 2);
    }
}

// Writes the header and then the rows with their padding. Having no world, path or pixels is not
// an error and returns 0; only a failed write returns ioErr.
int writeCellImage(GWorldPtr world, const char* path) {
    using namespace q7n::globalview::cellrecords;
    if (!world || !path) return 0;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !*pm) return 0;
    const Rect bounds = (**pm).bounds;
    const std::int64_t width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    const std::int64_t rowBytes = GetPixRowBytes(pm), depth = GetPixDepth(pm);
    const auto* base = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm));
    if (!base || width <= 0 || height <= 0) return 0;
    std::vector<std::uint8_t> bytes(kCellImageHeaderSize + std::size_t(rowBytes * height));
    // Same order as the fields of CellHeader; wholeCellFile reads them back by index 0 to 3.
    putHeaderValue(bytes.data(), width);
    putHeaderValue(bytes.data() + 8, height);
    putHeaderValue(bytes.data() + 16, rowBytes);
    putHeaderValue(bytes.data() + 24, depth);
    std::memcpy(bytes.data() + kCellImageHeaderSize, base, std::size_t(rowBytes * height));
    // The whole frame beside the file and renamed over it, with the file's Finder codes: a kill or
    // a full disk mid-write leaves the cell's previous frame.
    OSType type = 0, creator = 0;
    q7n::fm::readFinderCodes(path, &type, &creator);
    const bool written = q7n::writeFileAtomically(path, bytes, [&](const std::filesystem::path& temp) {
        return (type == 0 && creator == 0) || q7n::fm::writeFinderCodes(temp, type, creator) == noErr;
    });
    if (written) return 0;
    Write2LogPrintf("[writeCellImage] %s could not be written", path);
    return ioErr;
}

// Truncates a file that exists, so call it before the content is written. The inner block closes
// the stream before the codes are set.
int setFileAttribute(const std::string& path, OSType type, OSType creator) {
    using namespace q7n::globalview::cellrecords;
    { std::ofstream create(path, std::ios::binary | std::ios::trunc); }
    q7n::fm::writeFinderCodes(path, type, creator);
    return 0;
}

// Keeps one file cached by name and type, and reads the disk only when either changes.
bool vImageFromCellImageFile(vImage_Buffer* b, int depth, const char* name, int type) {
    using namespace q7n::globalview::cellrecords;
    auto& c = cells();
    if (!name) return false;
    if (c.prevFileName != name || c.prevType != type) {
        c.imageData.clear();
        const char* suffix = cellSuffix(type);
        if (c.cellImagePath && suffix) {
            if (auto bytes = q7n::readWholeFile(*c.cellImagePath / name / (std::string(name) + suffix)))
                c.imageData = std::move(*bytes);
        }
        std::printf("swap2VRScreen load: %s\n", name);
        std::fflush(stdout);
        c.prevFileName = name;
        c.prevType = type;
    }
    // Tested after the load, so a call without a buffer still fills the cache.
    if (!b || !b->data) return false;
    const std::optional<CellHeader> h = wholeCellFile(c.imageData);
    if (!h) return false;
    const std::uint8_t* pixels = c.imageData.data() + kCellImageHeaderSize;
    // Equal height and row length let all rows, padding included, be copied in one block.
    if (std::uint64_t(h->height) == b->height && std::uint64_t(h->rowBytes) == b->rowBytes) {
        std::memcpy(b->data, pixels, std::size_t(h->rowBytes * h->height));
        return true;
    }
    // Reached when the row lengths differ, as they do between 16 and 32 bits. The 32767 limit is
    // there because Rect holds shorts.
    if (std::uint64_t(h->width) == b->width && std::uint64_t(h->height) == b->height && h->width <= 32767 &&
        h->height <= 32767) {
        vImage_Buffer src{const_cast<std::uint8_t*>(pixels), vImagePixelCount(h->height),
                          vImagePixelCount(h->width), std::size_t(h->rowBytes)};
        const Rect all{0, 0, short(h->height), short(h->width)};
        // The buffer's rows must have room for the converted pixels: 640 pixels need 2560 bytes at
        // depth 32, or 1280 at depth 16.
        if (depth == 32 && h->depth == 16 && b->rowBytes >= b->width * 4)
            SSE_vImage16to32(&src, b, all, all);
        else if (depth == 16 && h->depth == 32 && b->rowBytes >= b->width * 2)
            SSE_vImage32to16(&src, b, all, all);
    }
    return false;
}

// `out` must have room for kCellFieldNameBytes. False when there is no table or the position is
// not in it.
bool getCellImageFileName(char* out, long realX, long realY) {
    using namespace q7n::globalview::cellrecords;
    const auto& table = cells().table;
    if (!out || !table) return false;
    for (const plist::Dict& e : *table) {
        const auto rx = integerOf(&e.at("realX")), ry = integerOf(&e.at("realY"));
        if (rx != realX || ry != realY) continue;
        const auto mx = integerOf(&e.at("moveX")), my = integerOf(&e.at("moveY"));
        // Must give the same text as fieldName, since the result names the field's folder and its
        // files.
        std::snprintf(out, kCellFieldNameBytes, "%07d%07d", int(mx.value_or(0)), int(my.value_or(0)));
        return true;
    }
    return false;
}

void addPostionCorrespondence(LongPoint real, LongPoint move) {
    using namespace q7n::globalview::cellrecords;
    auto& c = cells();
    // Nothing is collected unless a record is loaded.
    if (!c.record) return;
    if (!c.table) c.table.emplace();
    // The first move position of a real position stays. If (100,200) comes with (10,20) and later
    // with (30,40), the name remains "00000100000020".
    for (const plist::Dict& e : *c.table)
        if (integerOf(&e.at("realX")) == real.h && integerOf(&e.at("realY")) == real.v) return;
    c.table->push_back(plist::Dict{{"realX", plist::Value(long(real.h))},
                                   {"realY", plist::Value(long(real.v))},
                                   {"moveX", plist::Value(long(move.h))},
                                   {"moveY", plist::Value(long(move.v))}});
}

void getPostionCorrespondence() {
    using namespace q7n::globalview::cellrecords;
    // Starts an empty table and drops any rows gathered before.
    cells().table.emplace();
}

bool isClellImageBindFileLoaded() {
    using namespace q7n::globalview::cellrecords;
    // A loaded record with zero entries counts as loaded too.
    return cells().record.has_value();
}

void clearCellImagePath() {
    using namespace q7n::globalview::cellrecords;
    // The next getCellImagePathForVR then starts a new set with the time of that call.
    cells().cellImagePath.reset();
}

void clearCellImagePostion() {
    using namespace q7n::globalview::cellrecords;
    cells().record.reset();
    q7n::camera::gCellImageRecordLoaded = false;
    // Makes the next load of a known type read the disk again, even for the same name.
    cells().prevType = -1;
}

void clearPostionCorrespondence() {
    using namespace q7n::globalview::cellrecords;
    cells().table.reset();
}

void clearCellImageData() {
    using namespace q7n::globalview::cellrecords;
    cells().imageData.clear();
    // clear() alone would keep the capacity, which is as large as the last image file.
    cells().imageData.shrink_to_fit();
}

// ---- Old sets -----------------------------------------------------------------------------------

bool deleteOldFiles(const std::string& folder, int keep) {
    using namespace q7n::globalview::cellrecords;
    // A negative count is treated as 0, which removes every entry that can be dated.
    keep = std::max(keep, 0);
    std::error_code ec;
    std::vector<fs::directory_entry> all;
    // The entries are collected first, so nothing is deleted while the folder is being listed.
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        all.push_back(*it);
    // A quick way out that still counts the ".DS_" entries; the check after the filter decides.
    // With keep 3 and four entries, one of them ".DS_", this test passes and the later one stops.
    if (long(all.size()) <= keep) return false;
    std::vector<std::pair<fs::file_time_type, fs::path>> entries;
    for (const auto& e : all) {
        if (e.path().filename().string().starts_with(".DS_")) continue;
        std::error_code tec;
        const fs::file_time_type t = fs::last_write_time(e.path(), tec);
        // An entry whose time cannot be read is neither counted nor deleted.
        if (tec) continue;
        entries.emplace_back(t, e.path());
    }
    if (long(entries.size()) <= keep) return false;
    // Oldest first; equal times are ordered by path.
    std::sort(entries.begin(), entries.end());
    bool deleted = false;
    // Adding keep to i avoids an unsigned size - keep. With five entries and keep 3, the indexes 0
    // and 1 are removed.
    for (std::size_t i = 0; i + std::size_t(keep) < entries.size(); ++i) {
        std::error_code rec;
        fs::remove_all(entries[i].second, rec);
        deleted = !rec;
    }
    return deleted;
}

bool deleteOldCellImages() {
    using namespace q7n::globalview::cellrecords;
    const auto program = programPath();
    if (!program) return false;
    const SInt32 keepCount = q7n::prefs::read<SInt32>(kPrefMapKeepCount);
    // One fewer than the preference leaves room for a new set: a count of 100 keeps 99 old ones.
    return deleteOldFiles(program->string() + "_cs", int(keepCount) - 1);
}

std::string getProjectName() {
    using namespace q7n::globalview::cellrecords;
    const auto program = programPath();
    // Without a program the name is empty, which WriteRealPosRecordForVR takes as a reason not to
    // write.
    return program ? program->filename().string() : std::string();
}
