// The stored form of a learned-difference node: the memory stream, the data record, the pixel
// blocks and the planar records. The mask drawing records are in learndiff_mask_store.cpp.
//
// Invariants: nothing is allocated or copied for a count or size read from the stream before it
// is checked against the bytes left (BytesLeft answers -1, unknown, only for an unlimited memory
// buffer); a failed load leaves the node without images.
#include "checks/learndiff/learndiff_store.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "checks/learndiff/learndiff_calc.h"
#include "checks/learndiff/learndiff_node.h"
#include "imaging/sharedmem/sharemem.h"
#include "platform/system/byte_order.h"
#include "platform/toolbox/file_wrappers.h"

namespace q7n::learndiff {

namespace {

// Load gives 1 both for a version it can't read and for a count of matching rectangles above the
// limit.
constexpr OSErr kUnsupportedVersion = 1;
constexpr OSErr kRowBytesMismatch = 2;
constexpr OSErr kBadImageHeader = 4;
constexpr OSErr kDecompressFailed = -1;
constexpr OSErr kEndOfStream = -39;
// -39 and -108 are the Mac OS codes eofErr and memFullErr; the second also stands for a missing
// memory buffer and a sink that refuses the bytes.
constexpr OSErr kNoMemory = -108;
// Deflate never packs more than this many bytes into one.
constexpr long long kDeflateMaxRatio = 1032;
// Equals 6 (2 | 4). Save compares the whole mode with it, so one further bit, such as kModeHSV,
// makes the comparison fail.
constexpr UInt16 kModeSix = kModeLowerEnvelope | kModeCounters;
constexpr UInt16 kModeSixMarkValue = 2;

// Stores the bit pattern, not a rounded number, so a value comes back exactly as it was: 1.0F is
// written as the bytes 3F 80 00 00.
void putFloatBE(std::uint8_t* p, float v) {
    putBE32(p, std::bit_cast<std::uint32_t>(v));
}
float getFloatBE(const std::uint8_t* p) {
    return std::bit_cast<float>(getBE32(p));
}

// The array of 5 admits just four-letter literals; the terminating zero isn't compared. p must
// have four readable bytes.
bool marked(const std::uint8_t* p, const char (&mark)[5]) {
    return std::memcmp(p, mark, 4) == 0;
}

// Whether `need` bytes can still come from a stream with `left` bytes (-1: unknown).
bool fits(long long need, long left) {
    // A negative need is refused even when the stream's length is unknown. With left -1, 500 bytes
    // pass and the read itself has to cope; with left 499 they don't.
    return need >= 0 && (left < 0 || need <= left);
}

// Lowers *count to what lies between position and the buffer's size (negative: unlimited);
// true when it had to.
bool clipToEnd(long* count, SInt32 size, SInt32 position) {
    // With size 100, position 90 and *count 20, 20 exceeds the 10 left, so *count becomes 10 and
    // the answer is true. A *count of 10 passes unchanged.
    if (size < 0 || *count <= size - position) return false;
    *count = std::max<long>(0, size - position);
    return true;
}

// The row count comes from the port bounds. Multiplied by the row bytes it gives the size of a
// whole pixel block, padding at the row ends included.
long worldHeight(GWorldPtr world) {
    Rect r{};
    GetPortBounds(world, &r);
    return r.bottom - r.top;
}

// The 0 for a missing world goes into the data record and is how Load learns that no block of that
// kind follows.
long worldRowBytes(GWorldPtr world) {
    return world != nullptr ? GetPixRowBytes(GetGWorldPixMap(world)) : 0;
}

// 16-bit worlds hold their words big-endian; the stored counters are little-endian.
void swapWords(std::uint8_t* p, std::size_t bytes) {
    for (std::size_t i = 0; i + 1 < bytes; i += 2) std::swap(p[i], p[i + 1]);
}

// The planes of a planar image record as stored: red, green, blue for the planar kinds, the one
// interleaved buffer otherwise.
std::vector<const vImage_Buffer*> storedPlanes(const Iutil_BufferRec& rec) {
    if (rec.type & Iutil_PlanerBit) return {&rec.planeR, &rec.planeG, &rec.planeB};
    return {&rec.image};
}

} // namespace

// ---- the memory stream

void ULearnDiff::SetSaveBuffer(void* buffer, long capacity) {
    // Attaching rewinds the position to 0. The buffer isn't owned here and must stay valid until
    // it is detached.
    saveBuffer = static_cast<std::uint8_t*>(buffer);
    // Any negative capacity becomes -1, the mark for unlimited, and larger values are cut to what
    // the 32-bit field can hold.
    saveCapacity = SInt32(std::clamp<long>(capacity, -1, std::numeric_limits<SInt32>::max()));
    savePosition = 0;
}

// The reading side keeps its own buffer, size and position, so attaching it doesn't disturb a save
// buffer.
void ULearnDiff::SetLoadBuffer(const void* buffer, long size) {
    loadBuffer = static_cast<const std::uint8_t*>(buffer);
    loadSize = SInt32(std::clamp<long>(size, -1, std::numeric_limits<SInt32>::max()));
    loadPosition = 0;
}

OSErr ULearnDiff::SaveData(void* buffer, long capacity) {
    SetSaveBuffer(buffer, capacity);
    const OSErr err = Save(0);
    // Detached on success and failure alike, so a later write with refNum 0 answers -108 instead
    // of reaching into the caller's old memory.
    SetSaveBuffer(nullptr, 0);
    return err;
}

OSErr ULearnDiff::LoadData(const void* buffer, long size) {
    SetLoadBuffer(buffer, size);
    const OSErr err = Load(0);
    SetLoadBuffer(nullptr, 0);
    return err;
}

// Builds the whole stream in memory first, so the sink gets one write or, when Save fails, none.
// The buffer has exactly the size GetSaveSize answers; a stream longer than that would end in -108
// from MemFSWrite.
OSErr ULearnDiff::Save(q7n::model::ByteSink& out) {
    std::vector<std::uint8_t> stream;
    try {
        stream.resize(std::size_t(GetSaveSize()));
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    if (OSErr err = SaveData(stream.data(), long(stream.size()))) return err;
    return out.write(stream.data(), stream.size()) ? OSErr(0) : kNoMemory;
}

OSErr ULearnDiff::Load(q7n::model::ByteSource& in, std::uint32_t length) {
    // Taken in pieces, so that a damaged length ends at the source's end instead of asking for
    // its whole size first.
    constexpr std::size_t kPiece = 1 << 16;
    std::vector<std::uint8_t> stream;
    // Without the reserve, a length of 0 could leave data() null, and MemFSRead would answer -108
    // instead of -39.
    stream.reserve(1); // an attached buffer even when empty: it reads as ended, not as missing
    // A length of 150000 is taken as 65536, 65536 and 18928 bytes. The vector grows at most one
    // piece beyond what the source has delivered.
    for (std::size_t done = 0; done < length;) {
        const std::size_t take = std::min<std::size_t>(kPiece, length - done);
        stream.resize(done + take);
        if (!in.read(stream.data() + done, take)) {
            // LoadData isn't reached on this path, so the images are released here to keep the
            // rule that a failed load leaves none.
            DisposeImages();
            return kEndOfStream;
        }
        done += take;
    }
    return LoadData(stream.data(), long(stream.size()));
}

// The caller must look at both results: on -108 from a full buffer, *count tells how many bytes
// were still written. A failure for a missing buffer or a negative count leaves *count and the
// position alone.
OSErr ULearnDiff::MemFSWrite(short refNum, long* count, const void* data) {
    if (refNum != 0) return xFSWrite(refNum, count, data);
    if (saveBuffer == nullptr) return kNoMemory;
    if (*count < 0) return paramErr;
    const bool clipped = clipToEnd(count, saveCapacity, savePosition);
    // The test keeps memcpy away from a null pointer when there is nothing to copy, as its
    // arguments must be valid even for zero bytes.
    if (*count > 0) std::memcpy(saveBuffer + savePosition, data, std::size_t(*count));
    // Advances by the clipped count, so the position stops at the capacity and the next non-empty
    // write is clipped to 0.
    savePosition += SInt32(*count);
    return clipped ? kNoMemory : OSErr(0);
}

// Mirrors MemFSWrite, but a clipped read is the end of the stream, -39. The bytes that were left
// are still delivered and consumed.
OSErr ULearnDiff::MemFSRead(short refNum, long* count, void* data) {
    if (refNum != 0) return xFSRead(refNum, count, data);
    if (loadBuffer == nullptr) return kNoMemory;
    if (*count < 0) return paramErr;
    const bool clipped = clipToEnd(count, loadSize, loadPosition);
    if (*count > 0) std::memcpy(data, loadBuffer + loadPosition, std::size_t(*count));
    loadPosition += SInt32(*count);
    return clipped ? kEndOfStream : OSErr(0);
}

long ULearnDiff::BytesLeft(short refNum) const {
    if (refNum == 0) {
        if (loadBuffer == nullptr) return 0;
        // An unlimited buffer has no end to measure. Callers pass the -1 on to fits, which then
        // lets any non-negative size through.
        return loadSize < 0 ? -1 : loadSize - loadPosition;
    }
    long end = 0, mark = 0;
    // A file whose end or mark can't be read counts as empty, so size checks refuse its blocks
    // instead of taking the length as unknown.
    if (xGetEOF(refNum, &end) != 0 || GetFPos(refNum, &mark) != 0) return 0;
    // A mark beyond the end gives 0, not a negative number that would be taken for unknown.
    return std::max<long>(0, end - mark);
}

// ---- image blocks

OSErr ULearnDiff::SaveGWorld(short refNum, GWorldPtr world, long* size) {
    if (world == nullptr) return 0;
    PixMapHandle pm = GetGWorldPixMap(world);
    const long bytes = worldHeight(world) * GetPixRowBytes(pm);
    if (size != nullptr) {
        *size += bytes;
        // Measuring ends before the pixels are touched, so GetSaveSize needs no lock.
        return 0;
    }
    if (bytes <= 0) return 0;
    long count = bytes;
    // Worlds of other depths are written straight from their pixels, row padding included; Load
    // therefore insists on equal row bytes.
    if (GetPixDepth(pm) != 16) return MemFSWrite(refNum, &count, GetPixBaseAddr(pm));
    // The words are swapped in a copy, because the world is shared memory and must keep its own
    // byte order.
    std::vector<std::uint8_t> words(reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm)),
                                    reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm)) + bytes);
    swapWords(words.data(), words.size());
    return MemFSWrite(refNum, &count, words.data());
}

// The world must already exist with its final size: its bounds and row bytes, not the stream,
// decide how many bytes are expected. Depth 16 is turned back to big-endian words after reading.
OSErr ULearnDiff::LoadGWorld(short refNum, GWorldPtr world, bool headed) {
    PixMapHandle pm = GetGWorldPixMap(world);
    const long bytes = worldHeight(world) * GetPixRowBytes(pm);
    auto* pixels = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm));
    bool compressed = false;
    std::uint32_t packedBytes = 0;
    if (headed) {
        std::array<std::uint8_t, gworld_header::kSize> header{};
        long count = gworld_header::kSize;
        if (OSErr err = MemFSRead(refNum, &count, header.data())) return err;
        if (!marked(&header[gworld_header::kMark], "gWld")) return kBadImageHeader;
        compressed = (getBE16(&header[gworld_header::kFlags]) & gworld_header::kCompressed) != 0;
        packedBytes = getBE32(&header[gworld_header::kPackedBytes]);
    }
    if (!compressed) {
        // Checked before the lock, so a block known to be too short leaves the pixels untouched.
        if (!fits(bytes, BytesLeft(refNum))) return kEndOfStream;
        long count = bytes;
        ShareMem_Lock(world);
        OSErr err = MemFSRead(refNum, &count, pixels);
        // Swapped only after a complete read; after an error the content is given up anyway, as
        // Load disposes the images.
        if (err == 0 && GetPixDepth(pm) == 16) swapWords(pixels, std::size_t(bytes));
        ShareMem_Unlock(world);
        return err;
    }
    // The packed size comes from the stream, so it is held against the bytes left before the
    // vector grows to it. When the length is unknown, the catch below handles a size that can't be
    // allocated.
    if (!fits(packedBytes, BytesLeft(refNum))) return kEndOfStream;
    std::vector<std::uint8_t> packed;
    try {
        packed.resize(packedBytes);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    long count = long(packedBytes);
    if (OSErr err = MemFSRead(refNum, &count, packed.data())) return err;
    // On entry this is the room in the world, on return the bytes produced. A block that unpacks
    // to more than the world holds makes uncompress fail instead of writing past the pixels.
    uLongf unpacked = uLongf(bytes);
    ShareMem_Lock(world);
    const int z = uncompress(pixels, &unpacked, packed.data(), uLong(packed.size()));
    if (z == Z_OK && GetPixDepth(pm) == 16) swapWords(pixels, std::size_t(unpacked));
    ShareMem_Unlock(world);
    return z == Z_OK ? OSErr(0) : kDecompressFailed;
}

// Writes one header and then the planes one after another. All take their size from the first
// plane, so the planes of a record must share height and row bytes. Type 0 means no image and adds
// nothing to the stream.
OSErr ULearnDiff::SavevImage(short refNum, const Iutil_BufferRec* rec, long* size) {
    using namespace vimage_header;
    if (rec->type == 0) return 0;
    const auto planes = storedPlanes(*rec);
    const vImage_Buffer& first = *planes.front();
    const long planeBytes = long(first.height * first.rowBytes);
    if (size != nullptr) {
        *size += kSize + planeBytes * long(planes.size());
        return 0;
    }
    // The zero fill matters: kHasAlpha isn't set below, and LoadvImage refuses a header in which
    // it isn't 0.
    std::array<std::uint8_t, kSize> header{};
    std::memcpy(&header[kMark], "vImg", 4);
    putBE16(&header[kType], rec->type);
    putBE16(&header[kSpare], std::uint16_t(rec->top));
    putBE16(&header[kSpare + 2], std::uint16_t(rec->left));
    putBE32(&header[kHeight], std::uint32_t(first.height));
    putBE32(&header[kWidth], std::uint32_t(first.width));
    putBE32(&header[kRowBytes], std::uint32_t(first.rowBytes));
    long count = kSize;
    if (OSErr err = MemFSWrite(refNum, &count, header.data())) return err;
    for (const vImage_Buffer* plane : planes) {
        count = planeBytes;
        if (OSErr err = MemFSWrite(refNum, &count, plane->data)) return err;
    }
    return 0;
}

// The header is checked completely before rec is touched, so a bad header or a short stream leaves
// the old image in place. A read that fails later leaves a new, partly filled image, which Load
// releases.
OSErr ULearnDiff::LoadvImage(short refNum, Iutil_BufferRec* rec) {
    using namespace vimage_header;
    std::array<std::uint8_t, kSize> header{};
    long count = kSize;
    if (OSErr err = MemFSRead(refNum, &count, header.data())) return err;
    if (!marked(&header[kMark], "vImg") || getBE16(&header[kHasAlpha]) != 0) return kBadImageHeader;
    const Iutil_type type = getBE16(&header[kType]);
    const std::uint32_t height = getBE32(&header[kHeight]);
    const std::uint32_t width = getBE32(&header[kWidth]);
    const std::uint32_t rowBytes = getBE32(&header[kRowBytes]);
    const std::size_t expected = q7n::iutil::rowBytesFor(width, type);
    if (expected == 0 || height == 0) return kBadImageHeader;
    // Planes are read as one run of bytes without regard to rows, so a different row size would
    // shift each row after the first.
    if (rowBytes != expected) return kRowBytesMismatch;
    const long long planeBytes = static_cast<long long>(height) * rowBytes;
    const long long planeCount = (type & Iutil_PlanerBit) ? 3 : 1;
    // Checked for all planes together: a planar image of 100 rows of 64 bytes needs 3 * 6400 =
    // 19200 bytes, not 6400.
    if (!fits(planeBytes * planeCount, BytesLeft(refNum))) return kEndOfStream;
    Iutil_DisposeImage(rec);
    if (Iutil_CreateImage(rec, height, width, type) != 0) return kNoMemory;
    rec->top = SInt16(getBE16(&header[kSpare]));
    rec->left = SInt16(getBE16(&header[kSpare + 2]));
    for (const vImage_Buffer* plane : storedPlanes(*rec)) {
        count = long(planeBytes);
        if (OSErr err = MemFSRead(refNum, &count, plane->data)) return err;
    }
    return 0;
}

// ---- the node

namespace {

// The images the node stores, in stream order, for the world path.
struct WorldBlocks {
    GWorldPtr before[3]; // learned, difference, difference2
    GWorldPtr counter;
};

// Shared by GetSaveSize and Save so that both see the same selection. Entries left null by the
// zero initialisation are skipped in SaveGWorld. difference2 counts only beside an existing
// difference and in a mode that keeps it.
WorldBlocks storedWorlds(const ULearnDiff& n) {
    WorldBlocks b{};
    b.before[0] = n.current.learned;
    if (n.current.difference != nullptr) {
        b.before[1] = n.current.difference;
        if (n.learnMode & kModeLowerEnvelope) b.before[2] = n.current.difference2;
    }
    if (n.learnMode & kModeCounters) b.counter = n.current.counter;
    return b;
}

// The planar counterpart of storedWorlds. Here the counters come directly after the envelopes,
// before the mask records, whereas the world path puts them last. The order must match the list
// Load builds.
std::vector<const Iutil_BufferRec*> storedImages(const ULearnDiff& n) {
    const LearnDiffvImagesRec& v = n.current.v;
    std::vector<const Iutil_BufferRec*> images{&v.learned, &v.difference};
    if (n.learnMode & kModeLowerEnvelope) images.push_back(&v.difference2);
    if (n.learnMode & kModeCounters) images.push_back(&v.counter);
    return images;
}

} // namespace

// Adds up the sizes through the same functions that write the blocks, so a change to the stored
// form has to be made in both modes of each. Not a pure query: it clears kModeSaveClear, as Save
// does.
long ULearnDiff::GetSaveSize() {
    learnMode = UInt16(learnMode & ~kModeSaveClear);
    long size = learn_record::kSize + learn_record::kRectSize * long(matchingRectCount);
    if (IsPlanar()) {
        for (const Iutil_BufferRec* rec : storedImages(*this)) SavevImage(0, rec, &size);
    } else {
        const WorldBlocks b = storedWorlds(*this);
        for (GWorldPtr w : b.before) SaveGWorld(0, w, &size);
        SaveGWorld(0, b.counter, &size);
    }
    SaveMaskData(0, &size);
    return size;
}

// Fills the fixed record first, then writes record, matching rectangles, images and masks in the
// order Load reads them. The world locks are held from before the record is filled until the last
// block is written.
OSErr ULearnDiff::Save(short refNum) {
    using namespace learn_record;
    // A step the owner did not accept is not part of the learning. Taken back before the worlds
    // are locked, so that the worlds locked are the ones written.
    if (!accepted) doCalc_Accept(*this, 0);
    ShareMemLockImages();
    // Load takes this bit as the sign that the blocks have headers, and SaveGWorld writes none, so
    // it must be gone before the mode goes into the record.
    learnMode = UInt16(learnMode & ~kModeSaveClear);
    const WorldBlocks blocks = storedWorlds(*this);

    std::array<std::uint8_t, kSize> rec{};
    rec[kMajorVersion] = kCurrentMajor;
    // Modes 2 and 6 are stored with minor version 0, all others with the highest minor version.
    rec[kMinorVersion] = (learnMode == kModeLowerEnvelope || learnMode == kModeSix) ? 0 : kHighestMinor;
    putBE16(&rec[kLearnMode], learnMode);
    // Only the extent of learnedRect is kept; Load rebuilds it with its top left corner at 0, 0.
    putBE16(&rec[kWidth], std::uint16_t(learnedRect.right - learnedRect.left));
    putBE16(&rec[kHeight], std::uint16_t(learnedRect.bottom - learnedRect.top));
    // 0 when there is no learned image, which makes Load skip the image blocks of the world path.
    putBE32(&rec[kRowBytes], std::uint32_t(worldRowBytes(current.learned)));
    putBE32(&rec[kLearnCount], learnCount);
    putFloatBE(&rec[kLearnWeight], learnWeight);
    putBE16(&rec[kLearnStepWeight], learnStepWeight);
    putFloatBE(&rec[kLearnDownWeight], learnDownWeight);
    for (int c = 0; c < 3; ++c) {
        putFloatBE(&rec[kRGBLimit + 4 * c], rgbLimit[c]);
        rec[kRGBWeight + c] = rgbWeight[c];
    }
    putBE16(&rec[kRGBWeightTotal], rgbWeightTotal);
    putBE16(&rec[kLearnStartCount], learnStartCount);
    putBE16(&rec[kMinArea], minArea);
    putBE16(&rec[kMaxHeight], maxHeight);
    putBE16(&rec[kMaxWidth], maxWidth);
    putBE16(&rec[kMinHeight], minHeight);
    putBE16(&rec[kMinWidth], minWidth);
    putFloatBE(&rec[kMaxHeightPerWidth], maxHeightPerWidth);
    putFloatBE(&rec[kMaxWidthPerHeight], maxWidthPerHeight);
    putFloatBE(&rec[kMinDensity], minDensity);
    putBE32(&rec[kMovePosition], std::uint32_t(movePosition[0]));
    putBE32(&rec[kMovePosition + 4], std::uint32_t(movePosition[1]));
    putBE16(&rec[kModeSixMark], learnMode == kModeSix ? kModeSixMarkValue : 0);
    putBE16(&rec[kAddLearnCount], addLearnCount);
    putBE16(&rec[kMaskCount], std::uint16_t(maskData->GetNumOfNode()));
    rec[kCounterResetValue] = counterResetValue;
    rec[kCounterShrinkPercent] = counterShrinkPercent;
    // Taken from the selected counter world, so it is 0 when the mode keeps no counters, even if a
    // counter world still exists.
    putBE16(&rec[kCounterRowBytes], std::uint16_t(worldRowBytes(blocks.counter)));
    putBE16(&rec[kProtectImageFlags], protectImageFlags);
    // The capped count goes into the record and governs the loop below, so the two agree and Load,
    // which refuses more than 100, accepts it.
    const UInt16 rects = std::min(matchingRectCount, kMaxMatchingRects);
    putBE16(&rec[kMatchingRectCount], rects);
    putBE16(&rec[kMatchingWidth], std::uint16_t(matchingWidth.v));
    putBE16(&rec[kMatchingWidth + 2], std::uint16_t(matchingWidth.h));
    putBE16(&rec[kBoundsOrigin], std::uint16_t(boundsOrigin[0]));
    putBE16(&rec[kBoundsOrigin + 2], std::uint16_t(boundsOrigin[1]));

    // A lambda, so that its early returns on an error still pass the unlock after the call.
    auto write = [&]() -> OSErr {
        long count = kSize;
        if (OSErr err = MemFSWrite(refNum, &count, rec.data())) return err;
        std::vector<std::uint8_t> stored(std::size_t(rects) * kRectSize);
        for (UInt16 i = 0; i < rects; ++i) {
            const Rect& r = matchingRects[i];
            std::uint8_t* p = &stored[std::size_t(i) * kRectSize];
            putBE16(p, std::uint16_t(r.top));
            putBE16(p + 2, std::uint16_t(r.left));
            putBE16(p + 4, std::uint16_t(r.bottom));
            putBE16(p + 6, std::uint16_t(r.right));
        }
        count = long(stored.size());
        if (count > 0)
            if (OSErr err = MemFSWrite(refNum, &count, stored.data())) return err;
        if (IsPlanar()) {
            // Planar images come before the masks, counters included.
            for (const Iutil_BufferRec* image : storedImages(*this))
                if (OSErr err = SavevImage(refNum, image)) return err;
            return SaveMaskData(refNum);
        }
        for (GWorldPtr w : blocks.before)
            if (OSErr err = SaveGWorld(refNum, w)) return err;
        // In the world path the masks stand between the envelopes and the counters; Load depends
        // on this place.
        if (OSErr err = SaveMaskData(refNum)) return err;
        return SaveGWorld(refNum, blocks.counter);
    };
    const OSErr err = write();
    ShareMemUnlockImages();
    return err;
}

// Reads in two stages: the fixed record overwrites the parameters, then readRest takes the
// variable parts. An error in the second stage disposes the images but doesn't bring the earlier
// parameters back.
OSErr ULearnDiff::Load(short refNum) {
    using namespace learn_record;
    std::array<std::uint8_t, kSize> rec{};
    long count = kSize;
    if (OSErr err = MemFSRead(refNum, &count, rec.data())) {
        DisposeImages();
        return err;
    }
    const UInt8 major = rec[kMajorVersion], minor = rec[kMinorVersion];
    // Major version 0 is accepted with any minor version, the current major only up to the highest
    // known minor. Tested before a parameter is changed.
    if (!(major == 0 || (major == kCurrentMajor && minor <= kHighestMinor))) {
        DisposeImages();
        return kUnsupportedVersion;
    }

    // The parameters.
    learnMode = getBE16(&rec[kLearnMode]);
    learnCount = getBE32(&rec[kLearnCount]);
    learnWeight = getFloatBE(&rec[kLearnWeight]);
    learnStepWeight = getBE16(&rec[kLearnStepWeight]);
    learnDownWeight = getFloatBE(&rec[kLearnDownWeight]);
    for (int c = 0; c < 3; ++c) {
        rgbLimit[c] = getFloatBE(&rec[kRGBLimit + 4 * c]);
        rgbWeight[c] = rec[kRGBWeight + c];
    }
    rgbWeightTotal = getBE16(&rec[kRGBWeightTotal]);
    learnStartCount = getBE16(&rec[kLearnStartCount]);
    minArea = getBE16(&rec[kMinArea]);
    maxHeight = getBE16(&rec[kMaxHeight]);
    maxWidth = getBE16(&rec[kMaxWidth]);
    minHeight = getBE16(&rec[kMinHeight]);
    minWidth = getBE16(&rec[kMinWidth]);
    maxHeightPerWidth = getFloatBE(&rec[kMaxHeightPerWidth]);
    maxWidthPerHeight = getFloatBE(&rec[kMaxWidthPerHeight]);
    minDensity = getFloatBE(&rec[kMinDensity]);
    movePosition[0] = SInt32(getBE32(&rec[kMovePosition]));
    movePosition[1] = SInt32(getBE32(&rec[kMovePosition + 4]));
    addLearnCount = getBE16(&rec[kAddLearnCount]);
    protectImageFlags = getBE16(&rec[kProtectImageFlags]);
    boundsOrigin[0] = SInt16(getBE16(&rec[kBoundsOrigin]));
    boundsOrigin[1] = SInt16(getBE16(&rec[kBoundsOrigin + 2]));
    // Read as signed, so a stored 0xFFFF becomes -1 and the node counts as having no size.
    const SInt16 width = SInt16(getBE16(&rec[kWidth])), height = SInt16(getBE16(&rec[kHeight]));
    learnedRect = Rect{0, 0, height, width};
    const bool counters = (learnMode & kModeCounters) != 0;
    // Without counters in the mode, the node keeps its present reset value and shrink percentage.
    if (counters) {
        counterResetValue = rec[kCounterResetValue];
        counterShrinkPercent = rec[kCounterShrinkPercent];
    }
    // The loaded state is what was accepted when it was stored; there is no earlier step to return
    // to, so the next calculation must not take one back.
    accepted = 0;
    restored = 1;

    // Each error returns from here to the one place that disposes the images, so worlds made
    // halfway need no release of their own.
    auto readRest = [&]() -> OSErr {
        const UInt16 rects = getBE16(&rec[kMatchingRectCount]);
        // matchingRects has room for 100 entries, and the loop below writes as many as the count
        // says.
        if (rects > kMaxMatchingRects) return kUnsupportedVersion;
        if (!fits(long(rects) * kRectSize, BytesLeft(refNum))) return kEndOfStream;
        std::vector<std::uint8_t> stored(std::size_t(rects) * kRectSize);
        count = long(stored.size());
        if (count > 0)
            if (OSErr err = MemFSRead(refNum, &count, stored.data())) return err;
        // Set only once all rectangles have arrived, so a short stream leaves the former list
        // intact.
        matchingRectCount = rects;
        for (UInt16 i = 0; i < rects; ++i) {
            const std::uint8_t* p = &stored[std::size_t(i) * kRectSize];
            matchingRects[i] = Rect{SInt16(getBE16(p)), SInt16(getBE16(p + 2)), SInt16(getBE16(p + 4)),
                                    SInt16(getBE16(p + 6))};
        }
        const UInt16 masks = getBE16(&rec[kMaskCount]);
        // The old images go before new ones are made in the same fields. Load never mixes an old
        // image with loaded ones.
        DisposeImages();
        // A node without a size has no images to read, but its mask records still follow.
        const bool sized = width > 0 && height > 0;

        if (IsPlanar()) {
            LearnDiffvImagesRec& v = current.v;
            if (sized) {
                std::vector<Iutil_BufferRec*> images{&v.learned, &v.difference};
                if (learnMode & kModeLowerEnvelope) images.push_back(&v.difference2);
                if (counters) images.push_back(&v.counter);
                // The calculation takes every image to be of the node's size and the mode's kind.
                const Iutil_type kind = IsFloat() ? Iutil_PlanerF : Iutil_Planer8;
                // Reads in the order of storedImages: learned, difference, then difference2 and
                // the counters as the mode says.
                for (Iutil_BufferRec* image : images) {
                    if (OSErr err = LoadvImage(refNum, image)) return err;
                    const vImage_Buffer& plane = image->planeR;
                    // The counters are 8-bit planar even in float mode, so they are compared with
                    // that kind and not with the images' kind.
                    if (image->type != (image == &v.counter ? Iutil_type(Iutil_Planer8) : kind) ||
                        plane.height != vImagePixelCount(height) || plane.width != vImagePixelCount(width))
                        return kRowBytesMismatch;
                }
            }
            return LoadMaskData(refNum, masks);
        }

        const long rowBytes = long(getBE32(&rec[kRowBytes]));
        const long counterRowBytes = getBE16(&rec[kCounterRowBytes]);
        const bool headed = (learnMode & kModeSaveClear) != 0;
        // The blocks must fit in what is left (a compressed block may hold up to deflate's
        // best ratio), before a world is made for them.
        auto blockFits = [&](long long bytes) {
            // With an unknown length the check is passed over and the reads meet the end
            // themselves.
            const long left = BytesLeft(refNum);
            if (left < 0) return true;
            if (!headed) return bytes <= left;
            // Three worlds of 100 rows of 400 bytes make 120000 bytes; with headers, 117 bytes
            // left are enough to go on (117 * 1032 = 120744), while 116 are not.
            return bytes <= static_cast<long long>(left) * kDeflateMaxRatio;
        };
        if (sized && rowBytes != 0) {
            // Float worlds are not made here; the 32-bit worlds that are would be read as floats.
            if (IsFloat()) return kNoMemory;
            const int worlds = (learnMode & kModeLowerEnvelope) ? 3 : 2;
            if (!blockFits(static_cast<long long>(height) * rowBytes * worlds)) return kEndOfStream;
            // The same order as in storedWorlds. Without the lower envelope the loops stop after
            // two, and difference2 stays unmade.
            GWorldPtr* made[3] = {&current.learned, &current.difference, &current.difference2};
            for (int i = 0; i < worlds; ++i) {
                if (ShareMem_NewGWorld(made[i], 32, &learnedRect) != 0 || *made[i] == nullptr)
                    return kNoMemory;
                // The first world shows whether this size gives the stored row bytes, before
                // memory is taken for the others.
                if (i == 0 && worldRowBytes(current.learned) != rowBytes) return kNoMemory;
            }
            for (int i = 0; i < worlds; ++i) {
                // The blocks are raw rows with their padding, so they fit only a world with the
                // same row bytes.
                if (worldRowBytes(*made[i]) != rowBytes) return kRowBytesMismatch;
                if (OSErr err = LoadGWorld(refNum, *made[i], headed)) return err;
            }
        }
        if (OSErr err = LoadMaskData(refNum, masks)) return err;
        // No counters stored, no counter world: one of the node's size with nothing behind it
        // would be saved whole from then on. The calculation makes the counters, at their reset
        // value, when it needs them.
        if (!counters || !sized || counterRowBytes == 0) return 0;
        if (!blockFits(static_cast<long long>(height) * counterRowBytes)) return kEndOfStream;
        // 16 bits deep, which makes LoadGWorld swap the stored little-endian words back to the
        // world's big-endian order.
        if (ShareMem_NewGWorld(&current.counter, 16, &learnedRect) != 0 || current.counter == nullptr)
            return kNoMemory;
        if (worldRowBytes(current.counter) != counterRowBytes) return kRowBytesMismatch;
        return LoadGWorld(refNum, current.counter, headed);
    };
    const OSErr err = readRest();
    // Also covers failures after some blocks were read well: the node ends with no images, not
    // with a learned image lacking its envelopes.
    if (err != 0) DisposeImages();
    return err;
}

} // namespace q7n::learndiff
