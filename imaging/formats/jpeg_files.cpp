// JPEG files: the marker parser, the file reader and the two file writers on the JPEG library.
#include "imaging/formats/jpeg_files.h"

#include <algorithm>
#include <cstring>

#include "imaging/formats/jpeg_library_impl.h"
#include "imaging/formats/jpeg_memory.h"
#include "platform/base/pascal_strings.h"
#include "platform/toolbox/frame_limits.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/sound.h"

#include <jerror.h>

namespace {

// The manager's normal quality is the middle of its scale.
constexpr int kNormalQuality = 50;
constexpr short kSystemScript = -1;
constexpr Fixed kFixedOne = 0x10000;
// 2.54 in 16.16: dots per centimetre to dots per inch.
constexpr Fixed kCentimetresPerInch = 0x28A3D;

// Reads one byte; false at the end of the file or on an error (kept in *err).
bool readFileByte(short refNum, UInt8* byte, OSErr* err) {
    long count = 1;
    *err = FSRead(refNum, &count, byte);
    if (*err == noErr && count == 1) return true;
    // A read that reports no error but brings no byte counts as the end of the file, so a false
    // result always leaves an error for the caller to return.
    if (*err == noErr) *err = eofErr;
    return false;
}

bool readFileWord(short refNum, UInt16* word, OSErr* err) {
    UInt8 b[2];
    // The high byte comes first, as JPEG stores its numbers; *word is left untouched unless both
    // bytes arrive.
    if (!readFileByte(refNum, &b[0], err) || !readFileByte(refNum, &b[1], err)) return false;
    *word = UInt16(b[0] << 8 | b[1]);
    return true;
}

OSErr skipFileBytes(short refNum, long count) {
    // A count of zero is normal here: a segment of length 2 has no content, and the mark then
    // stays where it is.
    return count > 0 ? SetFPos(refNum, fsFromMark, count) : OSErr(noErr);
}

// The next marker code from the file's current position (the steps of the scan are in the header
// parse below).
OSErr findNextMarker(short refNum, UInt8* marker) {
    OSErr err = noErr;
    UInt8 b = 0;
    if (!readFileByte(refNum, &b, &err)) return err;
    // A marker may be preceded by any number of 0xFF fill bytes, so the whole run is read and the
    // first other byte is the code.
    if (b == 0xFF) {
        while (b == 0xFF)
            if (!readFileByte(refNum, &b, &err)) return err;
    }
    if (b != 0) {
        *marker = b;
        return noErr;
    }
    // A stuffed zero: entropy-coded data run until a 0xFF followed by something other than 0.
    for (;;) {
        if (!readFileByte(refNum, &b, &err)) return err;
        if (b != 0xFF) continue;
        while (b == 0xFF)
            if (!readFileByte(refNum, &b, &err)) return err;
        // FF 00 inside coded data stands for a data byte of 0xFF, not for a marker, so the search
        // goes on. In 12 FF 00 34 FF D9 the result is D9.
        if (b != 0) {
            *marker = b;
            return noErr;
        }
    }
}

// Skips a segment by its length (which counts its own two bytes).
OSErr skipLength(short refNum) {
    OSErr err = noErr;
    UInt16 length = 0;
    if (!readFileWord(refNum, &length, &err)) return err;
    // A smaller length could not even cover its own two bytes. A length of 67 skips 65 more.
    if (length < 2) return paramErr;
    return skipFileBytes(refNum, long(length) - 2);
}

Fixed jfifResolution(UInt8 units, UInt16 density) {
    switch (units) {
    case 0:
        // Unit 0 gives only the pixel's aspect ratio, so a density of 1 is taken as 72 dots per
        // inch and the ratio between the two directions survives.
        return Fixed(72 * long(density) * kFixedOne);
    case 2:
        // The constant already carries the 16.16 scale, so the plain integer product is a Fixed:
        // 28 dots per centimetre become about 71.1 per inch.
        return Fixed(long(density) * kCentimetresPerInch);
    default: // 1 (dots per inch) and unknown codes: the density as it is
        return Fixed(long(density) * kFixedOne);
    }
}

// Takes version and resolution from a JFIF segment and skips what it does not need. On success the
// mark stands behind the segment, except for a JPEG thumbnail: there it stands at the thumbnail's
// first marker, so that the loop in ReadJPEGHeader walks through its markers like the others.
OSErr handleAPP(short refNum, UInt8 marker, ImageDescription* desc, bool* inThumbnail) {
    OSErr err = noErr;
    UInt16 length = 0;
    if (!readFileWord(refNum, &length, &err)) return err;
    if (length < 2) return paramErr;
    // Sixteen bytes are the shortest JFIF segment: length 2, identifier 5, version 2, units 1,
    // densities 4, thumbnail size 2. Shorter segments and the other application markers are
    // skipped unread.
    if (marker != 0xE0 || length < 16) return skipFileBytes(refNum, long(length) - 2);
    UInt8 id[5];
    for (UInt8& b : id)
        if (!readFileByte(refNum, &b, &err)) return err;
    if (std::memcmp(id, "JFIF", 4) == 0) {
        UInt16 version = 0, h = 0, v = 0;
        UInt8 units = 0;
        if (!readFileWord(refNum, &version, &err)) return err;
        // The major version is in the high byte, so 1.02 reads as 0x0102 and anything below 1.00
        // is refused.
        if (version < 0x0100) return paramErr;
        desc->version = short(version);
        if (!readFileByte(refNum, &units, &err) || !readFileWord(refNum, &h, &err) ||
            !readFileWord(refNum, &v, &err))
            return err;
        desc->hRes = jfifResolution(units, h);
        desc->vRes = jfifResolution(units, v);
        // Fourteen bytes have been read by now, counting the length itself; what is left is the
        // thumbnail's size and its pixels.
        return skipFileBytes(refNum, long(length) - 14);
    }
    if (std::memcmp(id, "JFXX", 4) == 0) {
        UInt8 code = 0;
        if (!readFileByte(refNum, &code, &err)) return err;
        if (code == 0x10) {
            // A JPEG thumbnail: its own markers follow, up to its end-of-image marker.
            *inThumbnail = true;
            return noErr;
        }
        // Palette and RGB thumbnails are plain pixels without markers and end with the segment.
        if (code == 0x11 || code == 0x13) return skipFileBytes(refNum, long(length) - 8);
        return paramErr;
    }
    // An unknown identifier: the length and the five identifier bytes are already behind the mark.
    return skipFileBytes(refNum, long(length) - 7);
}

// Reads the frame's size and component count into the description. The size is judged before any
// of it is stored, and *rect is written last, so it is set only when the whole segment was good.
OSErr handleSOF(short refNum, UInt8 marker, ImageDescription* desc, Rect* rect) {
    OSErr err = noErr;
    UInt16 length = 0, lines = 0, samples = 0;
    UInt8 precision = 0, components = 0;
    if (!readFileWord(refNum, &length, &err) || !readFileByte(refNum, &precision, &err) ||
        !readFileWord(refNum, &lines, &err) || !readFileWord(refNum, &samples, &err) ||
        !readFileByte(refNum, &components, &err))
        return err;
    // Eight bytes are the fixed part just read; without this check the skip below would get a
    // negative count and be silently ignored.
    if (length < 8) return paramErr;
    // A height of 0 would come later in the data, which neither this parse nor the decoder
    // follows; a frame beyond the system's largest, or larger than the file could code, is
    // damaged: the world is made from this frame before a pixel is decoded.
    const bool sequentialHuffman = marker == 0xC0 || marker == 0xC1 || marker == 0xC3;
    if (!q7n::frameWithinLimit(samples, lines) ||
        !q7n::jpegDataCanHold(samples, lines, std::uint64_t(std::max<std::int64_t>(desc->dataSize, 0)),
                              sequentialHuffman)) {
        q7n::reportRefusedFrame("JPEG", samples, lines, std::size_t(desc->dataSize));
        return paramErr;
    }
    // 40 means 8-bit grey (32 + 8), which NewJPEGWorld turns into a 32-bit world; colour frames
    // ask for 32 directly. Other component counts are refused.
    if (components == 1)
        desc->depth = 40;
    else if (components == 3 || components == 4)
        desc->depth = 32;
    else
        return paramErr;
    desc->width = short(samples);
    desc->height = short(lines);
    if ((err = skipFileBytes(refNum, long(length) - 8)) != noErr) return err;
    *rect = Rect{0, 0, short(lines), short(samples)};
    return noErr;
}

// ReadJPEGHeader stops at the main frame, which precedes its scan, so in a well-formed file this
// meets only a thumbnail's scan. The two bytes per component are skipped and three parameter bytes
// remain. The first of them is 0 in a sequential scan, which sends findNextMarker into its search
// through the coded data.
OSErr handleSOS(short refNum) {
    OSErr err = noErr;
    UInt16 length = 0;
    UInt8 n = 0;
    if (!readFileWord(refNum, &length, &err) || !readFileByte(refNum, &n, &err)) return err;
    return skipFileBytes(refNum, 2 * long(n));
}

// The file source: the decoder reads through the record's buffer, refilled by DataLoadingProc.
struct FileSource {
    // Must stay the first member: the library knows only this part, and the callbacks cast its
    // address back to the whole FileSource.
    jpeg_source_mgr pub;
    JPEGLoadingRecord* record;
    JOCTET endMarker[2];
};

// Nothing to start or end: decodeFile sets the first buffer up itself, and ReadJPEG opens and
// closes the file.
void fileInitSource(j_decompress_ptr) {}
void fileTermSource(j_decompress_ptr) {}

// The library asks only once it has read the whole buffer (the count left in the manager may be
// stale: the library reads through copies and does not write them back before it asks), so the
// buffer is refilled whole from the file; once the file is read, the data end as the image does.
boolean fileFillInputBuffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    JPEGLoadingRecord* record = src->record;
    const long before = record->fileRemaining;
    if (before > 0) {
        // Nothing of the buffer is kept: the data pointer stands at its end, and no byte is needed
        // beyond it (asking for more would point past the buffer).
        Ptr at = record->bufferEnd;
        DataLoadingProc(&at, 0, record);
        // The drop in fileRemaining is the number of bytes that arrived, since DataLoadingProc
        // returns only an error code. Bytes read before an error are still decoded; with none at
        // all the data end below.
        if (const long read = before - record->fileRemaining; read > 0) {
            src->pub.next_input_byte = reinterpret_cast<const JOCTET*>(record->bufferStart);
            src->pub.bytes_in_buffer = std::size_t(read);
            return TRUE;
        }
    }
    return q7n::jpeg::feedEndOfImage(cinfo, src->endMarker);
}

void fileSkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    if (std::size_t(count) <= src->bytes_in_buffer) {
        src->next_input_byte += count;
        src->bytes_in_buffer -= std::size_t(count);
        return;
    }
    // The skip reaches beyond the buffer: with 500 bytes left and 2000 to skip, the file's mark
    // moves on by 1500. The buffer has to be declared empty, or its old bytes would be decoded as
    // if they followed the gap; the next request then refills it.
    const long rest = count - long(src->bytes_in_buffer);
    src->bytes_in_buffer = 0;
    DataLoadingProc(nullptr, rest, reinterpret_cast<FileSource*>(src)->record);
}

// Arguments and result travel through this record because the decoder can leave by longjmp: a
// result stored here outlives the jump, which a changed local variable need not.
struct FileDecodeJob {
    JPEGLoadingRecord* record;
    long firstBytes;
    GWorldPtr world;
    OSErr result = noErr;
};

// Decodes the file into the job's world, row by row. The caller must have locked the world's
// pixels, read firstBytes into the record's buffer and left the file's mark right behind them.
void decodeFile(FileDecodeJob* job) {
    jpeg_decompress_struct cinfo{};
    q7n::jpeg::ErrorManager err;
    // Comes before jpeg_create_decompress, which can itself report an error, and before setjmp,
    // whose buffer lies in this manager.
    q7n::jpeg::installErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), &err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        job->result = paramErr;
        return;
    }
    jpeg_create_decompress(&cinfo);
    // Memory from the permanent pool lives until jpeg_destroy_decompress, so neither way out has
    // to free the source separately.
    auto* src = static_cast<FileSource*>((*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                                   JPOOL_PERMANENT, sizeof(FileSource)));
    src->record = job->record;
    src->pub.init_source = fileInitSource;
    src->pub.fill_input_buffer = fileFillInputBuffer;
    src->pub.skip_input_data = fileSkipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = fileTermSource;
    src->pub.next_input_byte = reinterpret_cast<const JOCTET*>(job->record->bufferStart);
    src->pub.bytes_in_buffer = std::size_t(job->firstBytes);
    cinfo.src = &src->pub;
    jpeg_read_header(&cinfo, TRUE);
    // Rows come out as A, R, G, B bytes, the layout of a 32-bit world, and need no conversion.
    // This has to follow jpeg_read_header, which sets the default output colour space.
    cinfo.out_color_space = JCS_EXT_ARGB;
    // Makes the output size known before decoding starts, so that it can be compared with the
    // world.
    jpeg_calc_output_dimensions(&cinfo);
    PixMapHandle pm = GetGWorldPixMap(job->world);
    const Rect bounds = (**pm).bounds;
    // The world was made from the marker parse; the decoder must find the same frame.
    if (long(cinfo.output_width) != bounds.right - bounds.left ||
        long(cinfo.output_height) != bounds.bottom - bounds.top) {
        jpeg_destroy_decompress(&cinfo);
        job->result = paramErr;
        return;
    }
    const long rowBytes = GetPixRowBytes(pm);
    auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Rows are found by rowBytes, which may be larger than width * 4, and the library writes
        // straight into the world.
        JSAMPROW row = base + std::ptrdiff_t(cinfo.output_scanline) * rowBytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

// The file destination: the library's output goes to the file through one buffer.
struct FileDest {
    // First member for the same reason as in FileSource: the callbacks cast the library's pointer
    // back to FileDest.
    jpeg_destination_mgr pub;
    short refNum;
    OSErr err;
    // Counts only bytes that were written without error; SaveJPEG cuts the file to this length.
    long written;
    JOCTET* buffer;
};

void flushFileDest(FileDest* dest, long count) {
    if (count <= 0) return;
    // After a write error the rest is dropped: the error is returned once the library is done.
    if (dest->err == noErr) dest->err = DataUnloadProc(dest->buffer, count, dest->refNum);
    if (dest->err == noErr) dest->written += count;
}

void fileInitDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<FileDest*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = std::size_t(kJPEGFileBufferSize);
}

boolean fileEmptyOutputBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<FileDest*>(cinfo->dest);
    flushFileDest(dest, kJPEGFileBufferSize); // the library hands the buffer back only when it is full
    fileInitDestination(cinfo);
    return TRUE;
}

void fileTermDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<FileDest*>(cinfo->dest);
    // At the end the buffer is usually part full, so only its used part, the size less the free
    // bytes, goes out.
    flushFileDest(dest, kJPEGFileBufferSize - long(dest->pub.free_in_buffer));
}

struct FileEncodeJob {
    GWorldPtr world;
    Rect rect;
    int quality;
    short refNum;
    long written = 0;
    OSErr result = noErr;
};

void encodeFile(FileEncodeJob* job) {
    jpeg_compress_struct cinfo{};
    q7n::jpeg::ErrorManager err;
    q7n::jpeg::installErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), &err);
    if (setjmp(err.jump)) {
        // A failed write explains more than the library's general failure, so its code is
        // preferred. The destination is still null when the jump came before it was attached, and
        // then paramErr is returned.
        if (cinfo.dest) job->result = reinterpret_cast<FileDest*>(cinfo.dest)->err;
        if (job->result == noErr) job->result = paramErr;
        jpeg_destroy_compress(&cinfo);
        return;
    }
    jpeg_create_compress(&cinfo);
    auto* dest = static_cast<FileDest*>(
        (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, sizeof(FileDest)));
    // The buffer is in the permanent pool as well, so it is there for the last flush and goes with
    // jpeg_destroy_compress.
    dest->buffer = static_cast<JOCTET*>((*cinfo.mem->alloc_large)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, std::size_t(kJPEGFileBufferSize)));
    dest->refNum = job->refNum;
    dest->err = noErr;
    dest->written = 0;
    dest->pub.init_destination = fileInitDestination;
    dest->pub.empty_output_buffer = fileEmptyOutputBuffer;
    dest->pub.term_destination = fileTermDestination;
    cinfo.dest = &dest->pub;
    q7n::jpeg::compressWorldRect(&cinfo, job->world, job->rect, job->quality);
    // Both values must be copied out before the destroy call, which frees the pool that holds
    // dest.
    job->written = dest->written;
    job->result = dest->err;
    jpeg_destroy_compress(&cinfo);
}

// The writers take only these two depths and check them before they create a file.
bool jpegWritableDepth(GWorldPtr world) {
    const short depth = GetPixDepth(GetGWorldPixMap(world));
    return depth == 16 || depth == 32;
}

} // namespace

OSErr ReadJPEGHeader(short refNum, ImageDescriptionHandle descH, Rect* rect) {
    if (!descH || !*descH || !rect) return paramErr;
    ImageDescription* desc = *descH;
    OSErr err = SetFPos(refNum, fsFromStart, 0);
    if (err != noErr) return err;
    long length = 0;
    if ((err = GetEOF(refNum, &length)) != noErr) return err;
    if (length == 0) return -1;
    desc->idSize = 86;
    desc->cType = FOUR_CHAR_CODE("jpeg");
    desc->spatialQuality = 0x200;
    // The whole file's length, not just the coded data: handleSOF uses it to judge whether the
    // frame is plausible, and ReadJPEG to divide the file into buffers.
    desc->dataSize = SInt32(length);
    desc->frameCount = 1;
    q7n::toPascal("Photo - JPEG", desc->name, 31);
    desc->clutID = -1;
    bool inThumbnail = false;
    // Left only through a frame header or an error, so a file that never shows a main frame ends
    // with the end-of-file error.
    for (;;) {
        UInt8 marker = 0;
        if ((err = findNextMarker(refNum, &marker)) != noErr) return err;
        switch (marker) {
        case 0xC0:
        case 0xC1:
        case 0xC2:
        case 0xC3:
        case 0xC5:
        case 0xC6:
        case 0xC7:
        case 0xC9:
        case 0xCA:
        case 0xCB:
        case 0xCD:
        case 0xCE:
        case 0xCF:
            // A thumbnail has a frame of its own, which must not be taken for the picture's size;
            // it is skipped and the scan goes on to the main frame.
            if (inThumbnail) {
                err = skipLength(refNum);
                break;
            }
            return handleSOF(refNum, marker, desc, rect);
        case 0xC4:
        case 0xCC:
        case 0xDB:
        case 0xFE:
            err = skipLength(refNum);
            break;
        case 0xD9:
            // The end-of-image marker closes the thumbnail, and the next frame header is the
            // picture's again.
            inThumbnail = false;
            break;
        case 0xDA:
            err = handleSOS(refNum);
            break;
        default:
            // Codes outside the application range, such as start of image, fall through without
            // reading anything, as that marker has no length.
            if (marker >= 0xE0 && marker <= 0xEF) err = handleAPP(refNum, marker, desc, &inThumbnail);
            break;
        }
        if (err != noErr) return err;
    }
}

OSErr NewJPEGWorld(GWorldPtr* world, short depth, Rect bounds) {
    if (!world) return paramErr;
    *world = nullptr;
    // A grey depth (32 + bits): the toolbox's worlds have no 8-bit form, so grey goes into 32 bits.
    if (depth > 32) depth = 32;
    // SetGWorld below changes the current port, and this object puts the caller's back on return.
    const q7n::qd::SavedGWorld saved;
    QDErr err = NewGWorld(world, depth, &bounds, nullptr, nullptr, 0);
    if (err != noErr || !*world) err = NewGWorld(world, depth, &bounds, nullptr, nullptr, 0);
    if (err != noErr || !*world) {
        *world = nullptr;
        // A call that reports success without giving a world must still return an error, so
        // memFullErr stands in.
        return err != noErr ? err : OSErr(memFullErr);
    }
    PixMapHandle pm = GetGWorldPixMap(*world);
    LockPixels(pm);
    // EraseRect fills the current port with its background colour, so the new world has to be
    // current before the white is set.
    SetGWorld(*world, nullptr);
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBBackColor(&white);
    EraseRect(&bounds);
    UnlockPixels(pm);
    return noErr;
}

OSErr DataLoadingProc(Ptr* dataP, long bytesNeeded, JPEGLoadingRecord* record) {
    if (!record) return paramErr;
    // Without a data pointer this is a pure skip: the file's mark moves, the buffer stays as it
    // is, and the remaining count stops at zero instead of going negative.
    if (!dataP) {
        const long skip = std::max(bytesNeeded, 0L);
        record->fileRemaining -= std::min(skip, record->fileRemaining);
        return skipFileBytes(record->refNum, skip);
    }
    // Nothing is read while the needed bytes end before the buffer does. With 100 bytes left a
    // need of 50 returns at once, while a need of 100 refills, since the comparison is strict.
    if (*dataP && bytesNeeded >= 0 && *dataP + bytesNeeded < record->bufferEnd) return noErr;
    const long capacity = long(record->bufferEnd - record->bufferStart);
    // Unread bytes move to the front and the file fills the space behind them: in a buffer of 1000
    // with 100 unread, up to 900 are read. A null pointer keeps nothing and refills it whole.
    long tail = *dataP ? long(record->bufferEnd - *dataP) : 0;
    tail = std::clamp(tail, 0L, capacity);
    // The two ranges overlap when more than half of the buffer is unread, hence memmove.
    if (tail > 0) std::memmove(record->bufferStart, record->bufferEnd - tail, std::size_t(tail));
    long count = std::min(capacity - tail, record->fileRemaining);
    OSErr err = noErr;
    if (count > 0) {
        err = FSRead(record->refNum, &count, record->bufferStart + tail);
        // FSRead has replaced count with the bytes it delivered, so the remaining total stays
        // right after a short read too.
        record->fileRemaining -= count;
    }
    *dataP = record->bufferStart;
    return err;
}

UInt16 ReadWord(short refNum) {
    OSErr err = noErr;
    UInt16 word = 0;
    readFileWord(refNum, &word, &err);
    // Zero after a failed read as well; a caller cannot tell that from a stored zero.
    return word;
}

UInt8 ReadByte(short refNum) {
    OSErr err = noErr;
    UInt8 byte = 0;
    readFileByte(refNum, &byte, &err);
    return byte;
}

// Parses the header for size and depth, makes a white world of that size, then rewinds and decodes
// the file into it. The first error stops the later steps, but all paths after opening meet at the
// same cleanup. *world stays null unless everything succeeded, and the caller then owns it.
OSErr ReadJPEG(const FSSpec* spec, GWorldPtr* world) {
    if (!spec || !world) return paramErr;
    *world = nullptr;
    short refNum = 0;
    OSErr err = FSpOpenDF(spec, fsRdWrShPerm, &refNum);
    if (err != noErr) return err;
    auto descH = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
    Ptr buffer = nullptr;
    GWorldPtr made = nullptr;
    Rect rect{};
    if (!descH) {
        err = memFullErr;
    } else if ((err = ReadJPEGHeader(refNum, descH, &rect)) == noErr) {
        buffer = NewPtrClear(kJPEGFileBufferSize);
        if (!buffer) err = memFullErr;
    }
    if (err == noErr) err = NewJPEGWorld(&made, (**descH).depth, rect);
    if (err == noErr) {
        const long dataSize = (**descH).dataSize;
        long first = std::min(kJPEGFileBufferSize, dataSize);
        // The header parse left the mark inside the file, but the decoder needs the data from the
        // first byte.
        err = SetFPos(refNum, fsFromStart, 0);
        PixMapHandle pm = GetGWorldPixMap(made);
        LockPixels(pm);
        {
            // The inner block ends this object's life, and with it restores the previous port,
            // before a failed world is disposed below.
            const q7n::qd::SavedGWorld decoding(made);
            if (err == noErr) err = FSRead(refNum, &first, buffer);
            if (err == noErr) {
                // The remaining count covers what follows the first buffer and is zero for a file
                // that fits into it.
                JPEGLoadingRecord record{refNum, std::max(dataSize - kJPEGFileBufferSize, 0L), buffer,
                                         buffer + kJPEGFileBufferSize};
                FileDecodeJob job{&record, first, made};
                decodeFile(&job);
                err = job.result;
            }
            UnlockPixels(pm);
        }
        if (err != noErr) {
            DisposeGWorld(made);
            made = nullptr;
        }
    }
    if (buffer) DisposePtr(buffer);
    if (descH) DisposeHandle(reinterpret_cast<Handle>(descH));
    FSClose(refNum);
    *world = made;
    return err;
}

OSErr DataUnloadProc(const void* data, long count, short refNum) {
    // Without data the mark moves forward and nothing is written.
    if (!data) return skipFileBytes(refNum, count);
    return FSWrite(refNum, &count, data);
}

void removeCinemaGearComponent() {}

// Compresses the world to JPEG in memory and copies the decoded result back over it, so the world
// shows the loss of that quality. If either step fails it beeps, leaves the pixels alone and still
// returns noErr.
OSErr GetQTCompressedPict(GWorldPtr world) {
    if (!world) return noErr;
    PixMapHandle pm = GetGWorldPixMap(world);
    const short depth = GetPixDepth(pm);
    const Rect bounds = (**pm).bounds;
    UInt32 length = 0;
    Ptr jpeg = IJG_GWorld2jpeg(world, bounds, kNormalQuality, &length);
    GWorldPtr decoded = nullptr;
    if (!jpeg || Jpeg2Gworld(jpeg, long(length), &decoded, depth) != noErr) {
        if (jpeg) DisposePtr(jpeg);
        SysBeep(1);
        return noErr;
    }
    DisposePtr(jpeg);
    PixMapHandle from = GetGWorldPixMap(decoded);
    const GWorldFlags state = GetPixelsState(pm);
    LockPixels(pm);
    // Only the visible pixels are copied, as the two worlds may pad their rows differently: 100
    // pixels at 16 bits are 200 bytes whatever each rowBytes is. This relies on decoding at the
    // world's own depth.
    const std::size_t rowLength = std::size_t(bounds.right - bounds.left) * std::size_t(depth / 8);
    for (long y = 0; y < bounds.bottom - bounds.top; ++y)
        std::memcpy(reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm),
                    reinterpret_cast<const UInt8*>(GetPixBaseAddr(from)) + y * GetPixRowBytes(from),
                    rowLength);
    SetPixelsState(pm, state);
    DisposeGWorld(decoded);
    return noErr;
}

OSErr SaveJPEG(GWorldPtr world, const Rect* rect, const FSSpec* spec) {
    removeCinemaGearComponent();
    if (!world || !GetGWorldPixMap(world)) return memFullErr;
    if (!rect || !spec || !jpegWritableDepth(world)) return paramErr;
    PixMapHandle pm = GetGWorldPixMap(world);
    const Rect bounds = (**pm).bounds;
    // The part of rect inside the world: a left edge of -10 in a world starting at 0 becomes 0. An
    // empty overlap is refused before an existing file is touched.
    const Rect r{std::max(rect->top, bounds.top), std::max(rect->left, bounds.left),
                 std::min(rect->bottom, bounds.bottom), std::min(rect->right, bounds.right)};
    if (r.right <= r.left || r.bottom <= r.top) return paramErr;
    const GWorldFlags state = GetPixelsState(pm);
    if (!LockPixels(pm)) return memFullErr;
    OSErr err = FSpCreate(spec, kJPEGFileCreator, kJPEGFileType, kSystemScript);
    // An existing file is deleted and created anew, so the result carries this creator and type.
    if (err == dupFNErr) {
        err = FSpDelete(spec);
        if (err == noErr) err = FSpCreate(spec, kJPEGFileCreator, kJPEGFileType, kSystemScript);
    }
    short refNum = 0;
    if (err == noErr) err = FSpOpenDF(spec, fsRdWrPerm, &refNum);
    if (err == noErr) {
        err = SetFPos(refNum, fsFromStart, 0);
        if (err == noErr) {
            FileEncodeJob job{world, r, kNormalQuality, refNum};
            encodeFile(&job);
            err = job.result;
            if (err == noErr) err = SetFPos(refNum, fsFromStart, job.written);
            if (err == noErr) err = SetEOF(refNum, job.written);
        }
        FSClose(refNum);
    }
    SetPixelsState(pm, state);
    return err;
}

// Unlike SaveJPEG it takes creator and quality from the caller and does not replace a file: an
// existing name comes back as the error of FSpCreate.
OSErr SaveLargeWorld2JPEG(const FSSpec* spec, OSType creator, GWorldPtr world, short quality) {
    if (!spec || !world || !GetGWorldPixMap(world) || !jpegWritableDepth(world)) return paramErr;
    PixMapHandle pm = GetGWorldPixMap(world);
    const Rect bounds = (**pm).bounds;
    // The image runs from (0, 0) to the bounds' bottom right.
    if (bounds.right <= std::max<short>(bounds.left, 0) || bounds.bottom <= std::max<short>(bounds.top, 0))
        return paramErr;
    OSErr err = FSpCreate(spec, creator, kJPEGFileType, kSystemScript);
    if (err != noErr) return err;
    short refNum = 0;
    if ((err = FSpOpenDF(spec, fsWrPerm, &refNum)) != noErr) return err;
    const q7n::qd::SavedGWorld saved;
    const GWorldFlags state = GetPixelsState(pm);
    LockPixels(pm);
    // Negative coordinates are cut off: bounds of top -10, left -10, bottom 100, right 200 save
    // the rectangle 0, 0, 100, 200. The quality is held to 0 through 100.
    FileEncodeJob job{
        world,
        Rect{std::max<short>(bounds.top, 0), std::max<short>(bounds.left, 0), bounds.bottom, bounds.right},
        std::clamp<int>(quality, 0, 100), refNum};
    encodeFile(&job);
    const OSErr closed = FSClose(refNum);
    SetPixelsState(pm, state);
    // An encoding error comes first; otherwise a failure while closing is reported, since it can
    // mean that the data did not reach the file.
    return job.result != noErr ? job.result : closed;
}
