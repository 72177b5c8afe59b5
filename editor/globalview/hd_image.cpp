// The full-size board image's working files and tile archives.
//
// The image may be far larger than memory (a 20,000 x 15,000 board is 600 MB at 16 bits), so it
// is never held whole: writes go one source row at a time, reads fetch only the rows a destination
// row needs (nearest row and column, as the toolbox's scaled copy takes them), and the archive
// writer keeps one tile world and the compressed tiles.
#include "editor/globalview/hd_image.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "files/program_file.h"
#include "imaging/formats/jpeg_memory.h"
#include "imaging/pixels/pixels.h"
#include "model/objects/obj_lists.h"
#include "model/settings/preference_files.h"
#include "model/stamps/stamp_hooks.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/system/atomic_file.h"
#include "platform/system/clock.h"
#include "platform/system/typed_stream.h"
#include "platform/toolbox/event_wrappers.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/frame_limits.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/progress_bar.h"

// Keeps one full-size image per side in a working file laid out as a header, 16-bit pixel rows and
// a name record, and packs it to or from an archive of JPEG tiles. OpenHDImage lays the file out
// and publishes its reference number and rectangle in the globals below; WriteHDImage and
// ReadHDImage then find the file through gSide, so code working on a given side switches gSide
// first. writeBigGVFiler pulls tiles through ReadHDImage, and readBigGVFiler pushes them back
// through OpenHDImage and WriteHDImage. HasBigGVWD ties both sides to the main window's title and
// unpacks an archive on demand.
short gRefNum[2] = {-1, -1};
// Meaningful only while the side's gRefNum is 0 or more; ClearBigGVWD resets both together.
LongRect gBigRect[2] = {};
// Nonzero marks an image that its archive does not hold yet: the archive writer requires it,
// Copy_BigGVFiler skips such a side, and ClearBigGVWD drops it.
UInt8 gIsNewHDImage[2] = {};
// Set once unpacking has been tried for the side, successful or not; HasBigGVWD resets both
// entries when the window title changes.
UInt8 gOpenTry[2] = {};
// The title the working files belong to, one for both sides.
Str255 gWindowName = {};

namespace q7n::globalview::hdimage {
namespace {

constexpr const auto& kWorkingFileName = files::kHDWorkingFileName;
constexpr std::array<const char*, 2> kArchiveSuffix = {"_hdgv_A", "_hdgv_B"};
constexpr OSType kWorkingFileType = FOUR_CHAR_CODE("gvim");
// The progress message of the unpacking: string list 135, index 1.
constexpr short kProgressStrings = 135;
// The busy cursor advances at most this often while zero rows are written or tiles unpacked.
constexpr std::uint32_t kBusyCursorTicks = 13;
// Trailer values are 16 bits: no image side may be longer.
constexpr std::int64_t kMaxImageSide = 65535;
// Four edges of two bytes each, behind the JPEG data of every tile.
constexpr std::size_t kTrailerSize = 8;
// Unpacking shows progress when the measured rate predicts this long or longer.
constexpr double kProgressMicros = 10e6;
// The rate is judged once, after this many tiles, so a shorter archive unpacks without a progress
// bar.
constexpr long kProgressSampleTiles = 20;

BigGVFiler* gSharedFiler = nullptr;

// The three values stored from byte 4 of the working file, in this order.
struct Header {
    std::uint32_t height = 0, width = 0, rowBytes = 0;
};

short currentIndex() {
    return hdSideIndex(gSide);
}

bool emptyRect(const LongRect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// Stores the low byte first whatever the machine's own order: 20000 (0x4E20) becomes 20 4E 00 00.
void putLE32(std::uint8_t* p, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = std::uint8_t(v >> (8 * k));
}
std::uint32_t getLE32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// A short transfer counts as failure too, so callers need to test only one result.
bool writeAt(short ref, std::int64_t offset, const void* data, std::size_t count) {
    UInt32 done = 0;
    return FSWriteFork(ref, fsFromStart, offset, UInt32(count), data, &done) == noErr && done == count;
}
bool readAt(short ref, std::int64_t offset, void* data, std::size_t count) {
    UInt32 done = 0;
    return FSReadFork(ref, fsFromStart, offset, UInt32(count), data, &done) == noErr && done == count;
}

// Read again from the file by each caller rather than cached. The row length is compared in 64
// bits because doubling a width of 0x80000000 would wrap to 0 in 32 bits and pass.
std::optional<Header> readHeader(short ref) {
    std::uint8_t bytes[kHDHeaderSize];
    if (!readAt(ref, 0, bytes, sizeof bytes)) return std::nullopt;
    Header h{getLE32(bytes + 4), getLE32(bytes + 8), getLE32(bytes + 12)};
    if (h.rowBytes < std::uint64_t(h.width) * 2) return std::nullopt;
    return h;
}

// Two bytes per pixel after the header: with 200-byte rows, x = 3 and y = 2 lie 2 * 200 + 3 * 2 =
// 406 bytes past it. The 64-bit arithmetic is needed for files over 4 GB.
std::int64_t pixelOffset(const Header& h, std::int64_t x, std::int64_t y) {
    return kHDHeaderSize + y * std::int64_t(h.rowBytes) + x * 2;
}

std::string windowTitle() {
    return hooks::Hooks<model::StampHooks>::get().mainWindowTitle();
}

// The animated busy cursor: the watch, then the spinning frames, one step per 13 ticks or more.
class BusyCursor {
public:
    // Starting from the present time means that work shorter than 13 ticks leaves the cursor
    // alone.
    BusyCursor() : last_(time::ticks()) {}
    // True when the cursor moved on (the caller may then let the event loop run).
    bool step() {
        // The unsigned difference stays right when the tick counter wraps.
        if (time::ticks() - last_ < kBusyCursorTicks) return false;
        // Frame 0 is the watch and frames 1 to 7 use cursors 201 to 207, after which the cycle
        // starts again.
        setCursor(frame_ == 0 ? short(watchCursor) : short(200 + frame_));
        frame_ = (frame_ + 1) % 8;
        last_ = time::ticks();
        return true;
    }
    // Resets the cursor on every way out of the owning scope, including the early returns of a
    // failed unpacking.
    ~BusyCursor() { setCursor(0); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    std::uint32_t last_;
    int frame_ = 0;
};

// Appends the side's suffix to the program's path, so a program "Board" has "Board_hdgv_A" and
// "Board_hdgv_B" beside it. A record with an empty name is refused, since it names no program. Any
// side other than 0 means B.
std::optional<std::string> archivePath(const FSSpec* program, int side) {
    if (program == nullptr) return std::nullopt;
    const auto path = fm::pathOf(*program);
    if (!path || program->name[0] == 0) return std::nullopt;
    return path->string() + kArchiveSuffix[side == 0 ? 0 : 1];
}

// The tiles of a W x H image in archive order: rows of tiles from the top, left to right.
std::vector<LongRect> tileRects(std::int64_t width, std::int64_t height) {
    std::vector<LongRect> tiles;
    for (std::int64_t top = 0; top < height; top += kHDTileHeight)
        for (std::int64_t left = 0; left < width; left += kHDTileWidth)
            tiles.push_back(LongRect{SInt32(left), SInt32(top), SInt32(std::min(left + kHDTileWidth, width)),
                                     SInt32(std::min(top + kHDTileHeight, height))});
    return tiles;
}

// 16-bit trailer values travel as their bit patterns: an image up to 65,535 pixels keeps its
// edges although the stored values are signed.
void appendTrailer(std::vector<std::uint8_t>& bytes, const LongRect& r) {
    // Low byte first, in the order the reader takes them apart. An edge of 40000 (0x9C40) is
    // stored as 40 9C and comes back as 40000, because the reader joins the bytes without a sign.
    for (SInt32 v : {r.top, r.left, r.bottom, r.right}) {
        bytes.push_back(std::uint8_t(v));
        bytes.push_back(std::uint8_t(v >> 8));
    }
}

// A 32-bit pixel (A, R, G, B bytes) as the 16-bit worlds hold it (big-endian 1-5-5-5).
void narrowRow(const UInt8* src, std::size_t count, UInt8* dst) {
    for (std::size_t x = 0; x < count; ++x, src += 4, dst += 2) {
        // The top five bits of each colour are kept. Red FF, green 80, blue 08 give 0x7C00 |
        // 0x0200 | 0x0001 = 0x7E01.
        const UInt16 p = UInt16(((src[1] << 7) & 0x7C00) | ((src[2] & 0xF8) << 2) | (src[3] >> 3));
        store16(dst, p);
    }
}

// The reverse of narrowRow, with the alpha byte set full. 0x7E01 looks up entries 31, 16 and 1;
// the three low bits dropped from each colour when narrowing are not recovered.
void widenPixel(const UInt8* src, UInt8* dst) {
    const UInt16 p = load16(src);
    dst[0] = 0xFF;
    dst[1] = _16to32Table[(p >> 10) & 0x1F];
    dst[2] = _16to32Table[(p >> 5) & 0x1F];
    dst[3] = _16to32Table[p & 0x1F];
}

// Where a stopped or damaged unpacking leaves the side: no full-size image, and no working file
// of the image's size left behind on the disk.
int unpackFailed(short i, bool progressOn, const char* why) {
    Write2LogPrintf("[readBigGVFiler] %s: the side has no full-size image", why);
    if (progressOn) closeProgressBar();
    // Must be noted before ClearBigGVWD, which closes the file and sets the number to -1. With no
    // file open for the side, nothing is deleted from the disk.
    const bool opened = gRefNum[i] >= 0;
    ClearBigGVWD(i);
    FSSpec working{};
    if (opened && GetPreferenceFromApplicationSupport(&working, kWorkingFileName[std::size_t(i)]) == noErr) {
        if (const auto path = fm::pathOf(working)) {
            std::error_code ec;
            std::filesystem::remove(*path, ec);
        }
    }
    return 0;
}

// A missing key and a value of another type both answer nothing, so the std::get below cannot
// throw.
std::optional<std::int64_t> integerOf(const plist::Dict& d, const char* key) {
    const auto it = d.find(key);
    if (it == d.end() || !it->second.isInteger()) return std::nullopt;
    return std::get<std::int64_t>(it->second.storage());
}

} // namespace
} // namespace q7n::globalview::hdimage

namespace hdgv = q7n::globalview;
namespace hdimg = q7n::globalview::hdimage;

// Takes only the dimensions and row length from the buffer; its pixel data is never touched, and
// readBigGVFiler passes none. Returns the file's reference number, or -1 with the side left empty.
short OpenHDImage(vImage_Buffer* b) {
    const short i = hdimg::currentIndex();
    // Closes the side's previous file before the same working file is opened again, and makes
    // every failure below leave the side without an image.
    ClearBigGVWD(i);
    // Height and row length are limited to 32 bits before they are multiplied, so the 64-bit
    // product cannot wrap. The cap of 2^62 then keeps all file offsets well inside a signed 64-bit
    // value.
    if (b == nullptr || b->width == 0 || b->height == 0 || b->width > 0xFFFFFFFFu ||
        b->height > 0xFFFFFFFFu || b->rowBytes < b->width * 2 || b->rowBytes > 0xFFFFFFFFu ||
        std::uint64_t(b->height) * b->rowBytes > (std::uint64_t(1) << 62))
        return -1;
    const short ref =
        OpenApplicationSupportFile(hdimg::kWorkingFileName[std::size_t(i)], hdimg::kWorkingFileType);
    if (ref < 0) return -1;
    // The bytes not filled below stay zero.
    std::uint8_t header[hdgv::kHDHeaderSize] = {};
    hdimg::putLE32(header + 4, std::uint32_t(b->height));
    hdimg::putLE32(header + 8, std::uint32_t(b->width));
    hdimg::putLE32(header + 12, std::uint32_t(b->rowBytes));
    bool ok = hdimg::writeAt(ref, 0, header, sizeof header);
    // The whole image is written once so that every later rectangle lands inside the file and a
    // full disk shows now, not half-way through a scan.
    {
        hdimg::BusyCursor busy;
        const std::int64_t total = std::int64_t(b->height) * std::int64_t(b->rowBytes);
        // Blocks of at most 1 MiB: an image of 2,500,000 bytes is written as 1,048,576 + 1,048,576
        // + 402,848. The total is at least 2 here, so the block is never empty and the loop always
        // advances.
        const std::vector<std::uint8_t> zeros(std::size_t(std::min<std::int64_t>(total, 1 << 20)), 0);
        for (std::int64_t at = 0; ok && at < total; at += std::int64_t(zeros.size())) {
            busy.step();
            ok = hdimg::writeAt(ref, hdgv::kHDHeaderSize + at, zeros.data(),
                                std::size_t(std::min<std::int64_t>(std::int64_t(zeros.size()), total - at)));
        }
    }
    // The number is not in gRefNum yet, so ClearBigGVWD could not close this file; it has to be
    // closed here.
    if (!ok) {
        Write2LogPrintf("[OpenHDImage] %s could not be written", hdimg::kWorkingFileName[std::size_t(i)]);
        FSClose(ref);
        return -1;
    }
    // Published only once the file has its full size, so the other functions never find a
    // half-made image.
    gRefNum[i] = ref;
    gBigRect[i] = LongRect{0, 0, SInt32(b->width), SInt32(b->height)};
    // Records the owner, so that HasBigGVWD accepts the file while this title stays.
    q7n::toPascal(hdimg::windowTitle(), gWindowName);
    return ref;
}

// Copies pixel for pixel: only dst's left and top are used, and the size comes from src. Returns
// -1 when the side has no file or a write fails; when there is nothing to copy it still returns
// the reference number, so a result of 0 or more does not prove that pixels were written.
short WriteHDImage(GWorldPtr w, Rect src, LongRect dst) {
    const short ref = gRefNum[hdimg::currentIndex()];
    if (ref < 0) return -1;
    const auto h = hdimg::readHeader(ref);
    PixMapHandle pm = w ? GetGWorldPixMap(w) : nullptr;
    if (!h || pm == nullptr || *pm == nullptr) return ref;
    const PixMap& map = **pm;
    if (map.pixelSize != 16 && map.pixelSize != 32) return ref;
    // The source inside its world, and the destination inside the image: nothing is written
    // outside the image (the name record follows it).
    std::int64_t sl = std::max<std::int64_t>(src.left, map.bounds.left);
    std::int64_t st = std::max<std::int64_t>(src.top, map.bounds.top);
    std::int64_t sr = std::min<std::int64_t>(src.right, map.bounds.right);
    std::int64_t sb = std::min<std::int64_t>(src.bottom, map.bounds.bottom);
    // Columns and rows cut from the source's left and top move the destination by the same amount,
    // which keeps each pixel in its place.
    std::int64_t dl = std::int64_t(dst.left) + (sl - src.left);
    std::int64_t dt = std::int64_t(dst.top) + (st - src.top);
    // A negative destination drops the pixels that fall before the image: with sl = 0 and dl =
    // -10, sl becomes 10 and dl becomes 0. The source must be adjusted before dl is reset.
    if (dl < 0) sl -= dl, dl = 0;
    if (dt < 0) st -= dt, dt = 0;
    sr = std::min<std::int64_t>(sr, sl + (std::int64_t(h->width) - dl));
    sb = std::min<std::int64_t>(sb, st + (std::int64_t(h->height) - dt));
    if (sr <= sl || sb <= st) return ref;
    const std::size_t count = std::size_t(sr - sl);
    // Needed only for narrowing; rows of a 16-bit world already have the file's layout and are
    // written straight from the world.
    std::vector<UInt8> row(map.pixelSize == 32 ? count * 2 : 0);
    for (std::int64_t y = st; y < sb; ++y) {
        const UInt8* from = pixelAddress(pm, int(sl), int(y));
        if (map.pixelSize == 32) {
            hdimg::narrowRow(from, count, row.data());
            from = row.data();
        }
        if (!hdimg::writeAt(ref, hdimg::pixelOffset(*h, dl, dt + (y - st)), from, count * 2)) return -1;
    }
    return ref;
}

// Scales src onto dst by nearest pixel; equal sizes give a plain copy. Returns -1 for a side
// without a file or a failed read, and otherwise the reference number, even when nothing overlaps.
short ReadHDImage(GWorldPtr w, Rect dst, LongRect src) {
    const short ref = gRefNum[hdimg::currentIndex()];
    if (ref < 0) return -1;
    const auto h = hdimg::readHeader(ref);
    PixMapHandle pm = w ? GetGWorldPixMap(w) : nullptr;
    if (!h || pm == nullptr || *pm == nullptr) return ref;
    const PixMap& map = **pm;
    if (map.pixelSize != 16 && map.pixelSize != 32) return ref;
    const std::int64_t sw = std::int64_t(src.right) - src.left, sh = std::int64_t(src.bottom) - src.top;
    const std::int64_t dw = std::int64_t(dst.right) - dst.left, dh = std::int64_t(dst.bottom) - dst.top;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return ref;
    // Only the part of the source inside the image is read; destination pixels whose source lies
    // outside it, or that lie outside the world, keep their values.
    const std::int64_t rl = std::max<std::int64_t>(src.left, 0);
    const std::int64_t rr = std::min<std::int64_t>(src.right, h->width);
    if (rr <= rl) return ref;
    // One source row, cut to the columns inside the image; the row buffer starts at column rl.
    std::vector<UInt8> row(std::size_t(rr - rl) * 2);
    std::int64_t rowHeld = -1;
    // Clipping to the world bounds only the loops. The scale below is still computed from the
    // whole of dst, so a partly visible destination shows the same pixels it would show in full.
    const std::int64_t y0 = std::max<std::int64_t>(dst.top, map.bounds.top);
    const std::int64_t y1 = std::min<std::int64_t>(dst.bottom, map.bounds.bottom);
    const std::int64_t x0 = std::max<std::int64_t>(dst.left, map.bounds.left);
    const std::int64_t x1 = std::min<std::int64_t>(dst.right, map.bounds.right);
    if (x1 <= x0 || y1 <= y0) return ref;
    const int pixBytes = map.pixelSize / 8;
    for (std::int64_t y = y0; y < y1; ++y) {
        // With 400 source rows on 100 destination rows, destination row 3 takes source row 12 and
        // the rows between are never read.
        const std::int64_t sy = src.top + (y - dst.top) * sh / dh;
        if (sy < 0 || sy >= std::int64_t(h->height)) continue;
        // When enlarging, neighbouring destination rows share a source row: 100 rows on 300 read
        // each one once and use it three times.
        if (sy != rowHeld) {
            if (!hdimg::readAt(ref, hdimg::pixelOffset(*h, rl, sy), row.data(), row.size())) return -1;
            rowHeld = sy;
        }
        UInt8* out = pixelAddress(pm, int(x0), int(y));
        for (std::int64_t x = x0; x < x1; ++x, out += pixBytes) {
            const std::int64_t sx = src.left + (x - dst.left) * sw / dw;
            if (sx < rl || sx >= rr) continue;
            const UInt8* p = row.data() + (sx - rl) * 2;
            // File and 16-bit world share one byte order, so the two bytes are copied as they are.
            if (pixBytes == 2) {
                out[0] = p[0];
                out[1] = p[1];
            } else {
                hdimg::widenPixel(p, out);
            }
        }
    }
    return ref;
}

// Writes a fixed-size record such as "A:Board" directly after the last pixel row, at an offset
// taken from the stored header. Unused bytes are zero, and a longer title is cut to leave room for
// the terminator.
void Append_BigGVName() {
    const short i = hdimg::currentIndex();
    const short ref = gRefNum[i];
    if (ref < 0) return;
    const auto h = hdimg::readHeader(ref);
    if (!h) return;
    char record[hdgv::kHDNameSize] = {};
    std::snprintf(record, sizeof record, "%c:%s", i == 0 ? 'A' : 'B', hdimg::windowTitle().c_str());
    hdimg::writeAt(ref, hdgv::kHDHeaderSize + std::int64_t(h->height) * std::int64_t(h->rowBytes), record,
                   sizeof record);
}

// May be called repeatedly, since the number becomes -1 once the file is closed. The file itself
// stays on the disk, and gOpenTry is left alone, so clearing a side does not cause its archive to
// be unpacked again.
void ClearBigGVWD(short i) {
    if (i < 0 || i > 1) return;
    if (gRefNum[i] >= 0) FSClose(gRefNum[i]);
    gRefNum[i] = -1;
    gBigRect[i] = LongRect{};
    gIsNewHDImage[i] = 0;
}

void ClearBigGVWD() {
    ClearBigGVWD(0);
    ClearBigGVWD(1);
    // With the name emptied, the next HasBigGVWD under a non-empty title takes its new-program
    // branch, which allows each side one more attempt at its archive.
    gWindowName[0] = 0;
}

// More than a query: it may close both working files and unpack an archive, which can take long. r
// may be null and is filled only when the answer is true.
Boolean HasBigGVWD(LongRect* r) {
    const short i = hdimg::currentIndex();
    Str255 title;
    q7n::toPascal(hdimg::windowTitle(), title);
    if (EqualString(title, gWindowName, false, false)) {
        if (gRefNum[i] >= 0) {
            if (r) *r = gBigRect[i];
            return true;
        }
    } else {
        // Another program's window: its working files belong to the previous program.
        ClearBigGVWD(0);
        ClearBigGVWD(1);
        std::memcpy(gWindowName, title, sizeof title);
        // The new program has archives of its own, so each side gets a fresh attempt.
        gOpenTry[0] = gOpenTry[1] = 0;
    }
    return ReadNewGVWD(r);
}

Boolean ReadNewGVWD(LongRect* r) {
    const short i = hdimg::currentIndex();
    if (gOpenTry[i]) return false;
    // Set before the attempt, so a missing or damaged archive is not tried at every query. It also
    // stops a nested call, possible because unpacking runs the event loop, from starting a second
    // unpacking.
    gOpenTry[i] = 1;
    if (Read_BigGVFiler(&gFs, i) <= 0) return false;
    if (r) *r = gBigRect[i];
    return true;
}

int Write_BigGVFiler(FSSpec* program, int side) {
    const auto path = hdimg::archivePath(program, side);
    if (!path) return 0;
    return BigGVFiler::getSharedController()->writeBigGVFiler(path->c_str(), side == 0 ? 0 : 1);
}

// Returns the number of tiles unpacked, or 0 when the side gets no image from the archive.
int Read_BigGVFiler(FSSpec* program, int side) {
    const auto path = hdimg::archivePath(program, side);
    if (!path) return 0;
    return BigGVFiler::getSharedController()->readBigGVFiler(path->c_str(), side == 0 ? 0 : 1);
}

// Returns 1 whenever the archive's path can be formed, whether or not a file was there to remove.
int Delete_BigGVFiler(FSSpec* program, int side) {
    const auto path = hdimg::archivePath(program, side);
    if (!path) return 0;
    std::error_code ec;
    if (std::filesystem::is_regular_file(*path, ec)) std::filesystem::remove(*path, ec);
    return 1;
}

// Returns how many archives were copied, 0 to 2. Both records must name a program and the two
// paths must differ.
int Copy_BigGVFiler(FSSpec* from, FSSpec* to) {
    // A save under a new name starts from a file record without a name (the chooser's default
    // folder); the program it came from is the one in memory.
    if (from != nullptr && from->name[0] == 0) from = &gFs;
    const auto fromPath = from ? q7n::fm::pathOf(*from) : std::nullopt;
    const auto toPath = to ? q7n::fm::pathOf(*to) : std::nullopt;
    if (from == nullptr || to == nullptr || from->name[0] == 0 || to->name[0] == 0 || !fromPath || !toPath ||
        *fromPath == *toPath)
        return 0;
    int copied = 0;
    for (int i = 0; i < 2; ++i) {
        // The archive on disk does not hold this side's new image; WriteNewGVWD writes that one
        // from the working file.
        if (gIsNewHDImage[i]) continue;
        const auto source = hdimg::archivePath(from, i), target = hdimg::archivePath(to, i);
        std::error_code ec;
        if (!source || !target || !std::filesystem::is_regular_file(*source, ec)) continue;
        // Copied beside the target under a hidden name and renamed: the target is either the old
        // archive or the whole new one.
        const std::filesystem::path targetPath(*target);
        const auto temp = targetPath.parent_path() /
                          ("." + targetPath.filename().string() + "." + std::to_string(::getpid()) + ".copy");
        bool ok =
            std::filesystem::copy_file(*source, temp, std::filesystem::copy_options::overwrite_existing, ec);
        if (ok) std::filesystem::rename(temp, targetPath, ec);
        // The rename reports its failure only through ec, so both have to be tested.
        if (ok && !ec) {
            ++copied;
        } else {
            Write2LogPrintf("[Copy_BigGVFiler] %s could not be copied", source->c_str());
            std::filesystem::remove(temp, ec);
        }
    }
    return copied;
}

// Archives the side only if its image is new. The flag stays set afterwards, so a later save under
// another name writes the image again.
int WriteNewGVWD(FSSpec* program, int i) {
    if (i < 0 || i > 1 || !gIsNewHDImage[i] || hdimg::emptyRect(gBigRect[i])) return 0;
    return Write_BigGVFiler(program, i);
}

int WriteNewGVWD(FSSpec* program) {
    return WriteNewGVWD(program, 0) + WriteNewGVWD(program, 1);
}

// The first call builds the shared object, unless an instance has already registered itself
// through init.
BigGVFiler* BigGVFiler::getSharedController() {
    if (hdimg::gSharedFiler == nullptr) {
        static BigGVFiler shared;
        shared.init();
    }
    return hdimg::gSharedFiler;
}

// The latest instance to call this becomes the shared one; it must outlive all later uses, since
// only its address is kept.
BigGVFiler* BigGVFiler::init() {
    hdimg::gSharedFiler = this;
    return this;
}

// Returns the number of tiles written, or 0. The file is written only after every tile has been
// compressed, so a failure on the way leaves an existing archive as it was.
int BigGVFiler::writeBigGVFiler(const char* path, int i) {
    if (path == nullptr || i < 0 || i > 1 || !gIsNewHDImage[i] || hdimg::emptyRect(gBigRect[i])) return 0;
    const std::int64_t width = std::int64_t(gBigRect[i].right) - gBigRect[i].left;
    const std::int64_t height = std::int64_t(gBigRect[i].bottom) - gBigRect[i].top;
    if (width > hdimg::kMaxImageSide || height > hdimg::kMaxImageSide) {
        Write2LogPrintf("[writeBigGVFiler] %lld x %lld is too large for the tile archive",
                        static_cast<long long>(width), static_cast<long long>(height));
        return 0;
    }
    // One world serves all tiles; smaller edge tiles use only its top left part.
    GWorldPtr tile = nullptr;
    const Rect tileBounds{0, 0, short(hdgv::kHDTileHeight), short(hdgv::kHDTileWidth)};
    if (MyNewGWorld(&tile, 16, &tileBounds) != noErr || tile == nullptr) return 0;
    q7n::plist::Dict dict;
    dict["width"] = q7n::plist::Value(width);
    dict["height"] = q7n::plist::Value(height);
    const auto tiles = hdimg::tileRects(width, height);
    bool ok = true;
    for (std::size_t k = 0; ok && k < tiles.size(); ++k) {
        const LongRect& t = tiles[k];
        const Rect part{0, 0, short(t.bottom - t.top), short(t.right - t.left)};
        {
            // ReadHDImage chooses its file from gSide, so the side is switched for this call. Part
            // and tile have equal sizes, so nothing is scaled.
            SideScope side(i);
            ok = ReadHDImage(tile, part, t) >= 0;
        }
        UInt32 length = 0;
        Ptr jpeg = ok ? IJG_GWorld2jpegFullColour(tile, part, hdgv::kHDTileQuality, &length) : nullptr;
        if (jpeg == nullptr || length == 0) {
            ok = false;
            break;
        }
        // The compressed block is copied so that it can be released at once and the trailer added
        // behind it.
        std::vector<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(jpeg),
                                        reinterpret_cast<std::uint8_t*>(jpeg) + length);
        DisposePtr(jpeg);
        hdimg::appendTrailer(bytes, t);
        dict[std::to_string(k)] = q7n::plist::Value(q7n::plist::Data{std::move(bytes)});
    }
    MyDisposeGWorld(tile);
    if (!ok) {
        Write2Log("[writeBigGVFiler] a tile could not be read or compressed");
        return 0;
    }
    // The reader recomputes the tiling from width and height and refuses an archive whose count
    // disagrees.
    dict["count"] = q7n::plist::Value(std::int64_t(tiles.size()));
    const auto data =
        q7n::typedstream::archive(q7n::plist::Value(q7n::plist::Array{q7n::plist::Value(dict)}));
    if (data.empty()) {
        Write2Log("data zero Error!");
        return 0;
    }
    if (!q7n::writeFileAtomically(path, data)) {
        Write2Log("writeToFile Error!");
        return 0;
    }
    // The archive's Finder icon (the side's global view picture) has no counterpart here.
    Write2LogPrintf("[writeBigGVFiler] %s: %zu tiles; Finder icon skipped", path, tiles.size());
    return int(tiles.size());
}

// Returns the tile count on success and 0 otherwise. An unreadable file or an unfit header returns
// before the side is touched, while a failure from the tile check onwards goes through
// unpackFailed or OpenHDImage, which clear the side.
int BigGVFiler::readBigGVFiler(const char* path, int i) {
    if (path == nullptr || i < 0 || i > 1) return 0;
    const auto bytes = q7n::readWholeFile(path);
    if (!bytes || bytes->empty()) return 0;
    const auto root = q7n::typedstream::unarchive(*bytes);
    const q7n::plist::Array* array = root ? root->array() : nullptr;
    if (array == nullptr || array->empty() || !array->front().isDict()) return 0;
    const q7n::plist::Dict& dict = *array->front().dict();
    const auto width = hdimg::integerOf(dict, "width"), height = hdimg::integerOf(dict, "height");
    const auto count = hdimg::integerOf(dict, "count");
    if (!width || !height || !count || *width <= 0 || *height <= 0 || *count <= 0) return 0;
    // A count that does not fit the image's tiles is damage: the image would come out part blank.
    if (*width > hdimg::kMaxImageSide || *height > hdimg::kMaxImageSide ||
        std::size_t(*count) != hdimg::tileRects(*width, *height).size()) {
        Write2LogPrintf("[readBigGVFiler] %s: %lld tiles for %lld x %lld", path,
                        static_cast<long long>(*count), static_cast<long long>(*width),
                        static_cast<long long>(*height));
        return 0;
    }
    // Every tile there with its trailer, and bytes enough to hold the image the archive declares,
    // before a working file of the image's whole size is written.
    std::uint64_t tileBytes = 0;
    for (std::int64_t k = 0; k < *count; ++k) {
        const auto it = dict.find(std::to_string(k));
        const q7n::plist::Data* data = it == dict.end() ? nullptr : it->second.data();
        if (data == nullptr || data->bytes.size() <= hdimg::kTrailerSize)
            return hdimg::unpackFailed(short(i), false, "a tile is missing");
        tileBytes += data->bytes.size() - hdimg::kTrailerSize;
    }
    if (!q7n::jpegDataCanHold(*width, *height, tileBytes, false)) {
        q7n::reportRefusedFrame("tile archive", *width, *height, std::size_t(tileBytes));
        return hdimg::unpackFailed(short(i), false, "the tiles cannot hold the image");
    }
    // Lasts to the end of the function, because OpenHDImage, WriteHDImage and Append_BigGVName all
    // take their side from gSide.
    SideScope side(i);
    vImage_Buffer b{nullptr, vImagePixelCount(*height), vImagePixelCount(*width), std::size_t(*width) * 2};
    if (OpenHDImage(&b) < 0) return 0;
    gBigRect[i] = LongRect{0, 0, SInt32(*width), SInt32(*height)};
    // A factor on the predicted time that grows with the tile count: 1 up to 40 tiles, 2.5 for
    // 100, and 10 from 400 on.
    const double f = std::min(10.0, std::max(1.0, 0.5 * double(*count) / 20.0));
    Str255 message;
    GetIndString(message, hdimg::kProgressStrings, 1);
    bool progressOn = false;
    double sumMicros = 0;
    hdimg::BusyCursor busy;
    // Counted from 1 for the progress bar, while the archive's keys start at 0.
    for (long k = 1; k <= *count; ++k) {
        if (busy.step()) my_RunCurrentEventLoop(0.000001);
        if (progressOn) {
            // Checked only while the bar is showing, so a short unpacking runs to its end.
            if (getCommandPeriod())
                return hdimg::unpackFailed(short(i), progressOn, "stopped by the operator");
            drawProgressBar(*count, k, message);
        }
        const std::uint64_t started = q7n::time::microseconds();
        const auto it = dict.find(std::to_string(k - 1));
        const q7n::plist::Data* data = it == dict.end() ? nullptr : it->second.data();
        if (data == nullptr || data->bytes.size() <= hdimg::kTrailerSize)
            return hdimg::unpackFailed(short(i), progressOn, "a tile is missing");
        const std::uint8_t* trailer = data->bytes.data() + data->bytes.size() - hdimg::kTrailerSize;
        std::int64_t edge[4];
        for (int e = 0; e < 4; ++e)
            edge[e] = std::int64_t(trailer[2 * e]) | (std::int64_t(trailer[2 * e + 1]) << 8);
        const std::int64_t top = edge[0], left = edge[1];
        // Edges beyond the image are cut to it; a rectangle left empty by this, or stored
        // reversed, ends the unpacking.
        std::int64_t bottom = std::min(edge[2], *height), right = std::min(edge[3], *width);
        if (top >= bottom || left >= right)
            return hdimg::unpackFailed(short(i), progressOn, "a tile's rectangle is damaged");
        GWorldPtr world = nullptr;
        if (Jpeg2GworldNearest(data->bytes.data(), long(data->bytes.size() - hdimg::kTrailerSize), &world,
                               16) != noErr ||
            world == nullptr)
            return hdimg::unpackFailed(short(i), progressOn, "a tile cannot be decoded");
        const Rect wb = (**GetGWorldPixMap(world)).bounds;
        // The decoded picture may be smaller than its trailer says. A trailer spanning 300 rows
        // with 256 decoded ends at top + 256, so the copy never reads past the world.
        bottom = std::min<std::int64_t>(bottom, top + (wb.bottom - wb.top));
        right = std::min<std::int64_t>(right, left + (wb.right - wb.left));
        const Rect src{wb.top, wb.left, short(wb.top + (bottom - top)), short(wb.left + (right - left))};
        const short written =
            WriteHDImage(world, src, LongRect{SInt32(left), SInt32(top), SInt32(right), SInt32(bottom)});
        // Released before the result is tested, so a failed write does not leak the world.
        DisposeGWorld(world);
        if (written < 0)
            return hdimg::unpackFailed(short(i), progressOn, "the working file cannot be written");
        sumMicros += double(q7n::time::microseconds() - started);
        // With 100 tiles averaging 45,000 microseconds, 45,000 * 2.5 * 100 = 11,250,000 reaches
        // the limit and the bar appears; an average of 30,000 gives 7,500,000 and it does not.
        if (k == hdimg::kProgressSampleTiles && !progressOn &&
            sumMicros / hdimg::kProgressSampleTiles * f * double(*count) >= hdimg::kProgressMicros)
            progressOn = true;
    }
    Append_BigGVName();
    if (progressOn) closeProgressBar();
    return int(*count);
}
