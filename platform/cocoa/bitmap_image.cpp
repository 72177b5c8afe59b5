// Bitmap images and their TIFF form. libtiff reads and writes through memory procedures of our
// own, so that encoded data never touch the disk until a caller writes them; its messages are
// caught per thread and handed to the caller instead of being printed.
#include "platform/cocoa/bitmap_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/base/not_yet.h"
#include "platform/toolbox/frame_limits.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// The largest value of a signed 16-bit coordinate. NSBitmapImageRep::make refuses longer sides,
// which lets NSPICTImageRep::drawnBitmap put its sizes into a Rect without loss.
constexpr long kMaxSide = 32767;

// Adding 127 before the division rounds to the nearest value. Full alpha gives the colour back
// unchanged; 200 at alpha 128 becomes 25727 / 255 = 100.
std::uint8_t premultiply(unsigned c, unsigned a) {
    return std::uint8_t((c * a + 127) / 255);
}

// --- libtiff on memory ---

thread_local std::string* tiffMessage = nullptr;

// Runs inside libtiff's calls, on the thread that made them. Without a TiffMessages alive on that
// thread the message is dropped; later messages are dropped too, as they tend to be consequences
// of the first.
void tiffHandler(const char* module, const char* fmt, va_list ap) {
    if (!tiffMessage || !tiffMessage->empty()) return; // the first message says why
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    *tiffMessage = module ? std::string(module) + ": " + text : std::string(text);
}

void tiffWarning(const char*, const char*, va_list) {}

// Collects the library's first message for the life of one call.
class TiffMessages {
public:
    // Points the thread's message slot at this object's text and keeps the earlier pointer, so
    // that scopes may nest and the destructor gives the slot back to the outer one. Copying is
    // barred because the slot holds the address of text_.
    TiffMessages() : saved_(tiffMessage) {
        q7n::cocoa::installTiffHandlers();
        tiffMessage = &text_;
    }
    ~TiffMessages() { tiffMessage = saved_; }
    TiffMessages(const TiffMessages&) = delete;
    TiffMessages& operator=(const TiffMessages&) = delete;
    std::string text(const char* fallback) const { return text_.empty() ? std::string(fallback) : text_; }

private:
    std::string* saved_;
    std::string text_;
};

// The "file" behind a TIFF handle. When reading, readData is borrowed from the caller and must
// stay valid until the handle is closed; when writing, bytes owns the data. size is the logical
// length in both cases, and pos may lie beyond it while reading.
struct TiffMemoryFile {
    std::vector<std::uint8_t> bytes;
    const std::uint8_t* readData = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    bool writing = false;
};

tmsize_t memRead(thandle_t h, void* buf, tmsize_t n) {
    auto* f = static_cast<TiffMemoryFile*>(h);
    if (n <= 0 || f->pos >= f->size) return 0;
    // A request that reaches past the end is cut short, and the smaller count tells libtiff so:
    // with size 100 and pos 90, a request for 20 gives 10.
    const std::size_t k = std::min(std::size_t(n), f->size - f->pos);
    // libtiff may read back what it has just written, so the source depends on the direction.
    std::memcpy(buf, (f->writing ? f->bytes.data() : f->readData) + f->pos, k);
    f->pos += k;
    return tmsize_t(k);
}

tmsize_t memWrite(thandle_t h, void* buf, tmsize_t n) {
    auto* f = static_cast<TiffMemoryFile*>(h);
    if (!f->writing || n < 0) return -1;
    const std::size_t end = f->pos + std::size_t(n);
    // Grows the buffer only when the write passes its end. A write inside it, such as a header
    // offset filled in later, overwrites in place and leaves the length alone.
    if (end > f->bytes.size()) f->bytes.resize(end);
    std::memcpy(f->bytes.data() + f->pos, buf, std::size_t(n));
    f->pos = end;
    f->size = std::max(f->size, end);
    return n;
}

toff_t memSeek(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<TiffMemoryFile*>(h);
    std::int64_t base = whence == SEEK_CUR   ? std::int64_t(f->pos)
                        : whence == SEEK_END ? std::int64_t(f->size)
                                             : 0;
    // toff_t is unsigned, so a backward step arrives as a huge number; the cast to a signed value
    // makes it negative again, and a target before the start is refused.
    const std::int64_t target = base + std::int64_t(off);
    if (target < 0) return toff_t(-1);
    f->pos = std::size_t(target);
    // Seeking past the end while writing fills the gap with zeros at once, so bytes and size stay
    // in step. While reading the position just moves, and memRead then answers 0.
    if (f->writing && f->pos > f->bytes.size()) {
        f->bytes.resize(f->pos);
        f->size = f->pos;
    }
    return toff_t(f->pos);
}

// Nothing to release: the TiffMemoryFile belongs to the function that opened the handle.
int memClose(thandle_t) {
    return 0;
}

toff_t memSize(thandle_t h) {
    return toff_t(static_cast<TiffMemoryFile*>(h)->size);
}

// Answering 0 declines the mapping, so libtiff fetches the data through memRead.
int memMap(thandle_t, void**, toff_t*) {
    return 0;
}

void memUnmap(thandle_t, void*, toff_t) {}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// The handle keeps the address of f, and closing it may still write there. Callers therefore
// declare f before the TiffPtr, so that the handle is destroyed first. A null result means that
// libtiff did not accept the data or the mode.
TiffPtr openTiffMemory(TiffMemoryFile& f, const char* mode) {
    return TiffPtr(
        TIFFClientOpen("memory", mode, &f, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap));
}

std::shared_ptr<NSImage> nsImageOfBitmap(std::shared_ptr<NSBitmapImageRep> rep) {
    auto image = std::make_shared<NSImage>(rep->size());
    image->addRepresentation(std::move(rep));
    return image;
}

// Moves the alpha byte from first to last place without changing a value: the bytes 80, 10, 20, 30
// become 10, 20, 30, 80. The format flag marks the colours as not multiplied by alpha, so rgbaAt
// does that when the pixels are drawn.
std::shared_ptr<NSBitmapImageRep> bitmapOfArgb(const q7n::codec::ArgbImage& argb) {
    auto rep = NSBitmapImageRep::make(argb.width, argb.height, 4, NSBitmapFormatAlphaNonpremultiplied);
    if (!rep) return nullptr;
    for (long y = 0; y < argb.height; ++y) {
        const std::uint8_t* s = argb.row(y);
        std::uint8_t* d = rep->row(y);
        for (long x = 0; x < argb.width; ++x, s += 4, d += 4) {
            d[0] = s[1];
            d[1] = s[2];
            d[2] = s[3];
            d[3] = s[0];
        }
    }
    return rep;
}

} // namespace

// --- representations ---

std::shared_ptr<NSBitmapImageRep> NSBitmapImageRep::make(long pixelsWide, long pixelsHigh,
                                                         int samplesPerPixel, NSBitmapFormat format,
                                                         long bytesPerRow) {
    if (pixelsWide < 1 || pixelsHigh < 1 || pixelsWide > kMaxSide || pixelsHigh > kMaxSide) return nullptr;
    if (samplesPerPixel != 1 && samplesPerPixel != 3 && samplesPerPixel != 4) return nullptr;
    if (format & NSBitmapFormatFloatingPointSamples) return nullptr;
    // Samples are one byte each, so a row needs width times samples. A bytesPerRow of 0 asks for
    // rows without padding, which decodeTiff relies on; a longer row is accepted, a shorter one
    // would make rows overlap.
    const long packed = pixelsWide * samplesPerPixel;
    if (bytesPerRow == 0) bytesPerRow = packed;
    if (bytesPerRow < packed) return nullptr;
    std::shared_ptr<NSBitmapImageRep> rep(new NSBitmapImageRep);
    rep->pixelsWide_ = pixelsWide;
    rep->pixelsHigh_ = pixelsHigh;
    rep->size_ = NSMakeSize(float(pixelsWide), float(pixelsHigh));
    rep->samples_ = samplesPerPixel;
    rep->format_ = format;
    rep->bytesPerRow_ = bytesPerRow;
    // The pixels start as zeros: black, and fully transparent where there is an alpha sample.
    rep->data_.assign(std::size_t(bytesPerRow) * std::size_t(pixelsHigh), 0);
    return rep;
}

// Gives any layout as red, green, blue, alpha with the colour premultiplied, which is the form
// drawnBitmap stores. Grey and RGB pixels count as opaque. x is not checked here, so the caller
// must keep it inside the bitmap.
void NSBitmapImageRep::rgbaAt(long x, long y, std::uint8_t out[4]) const {
    const std::uint8_t* p = row(y) + std::size_t(x) * std::size_t(samples_);
    switch (samples_) {
    case 1:
        out[0] = out[1] = out[2] = p[0];
        out[3] = 255;
        return;
    case 3:
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        out[3] = 255;
        return;
    default:
        if (format_ & NSBitmapFormatAlphaFirst) {
            out[0] = p[1];
            out[1] = p[2];
            out[2] = p[3];
            out[3] = p[0];
        } else {
            std::memcpy(out, p, 4);
        }
        // Comes after the reordering, because the multiplication needs the alpha in out[3].
        if (format_ & NSBitmapFormatAlphaNonpremultiplied) {
            for (int c = 0; c < 3; ++c) out[c] = premultiply(out[c], out[3]);
        }
    }
}

std::shared_ptr<NSBitmapImageRep> NSBitmapImageRep::drawnBitmap(long width, long height) const {
    // Format 0 with four samples means alpha last and premultiplied, just what rgbaAt writes. make
    // also refuses a width or height below 1, so the divisions below never meet a zero.
    auto out = make(width, height, 4, 0);
    if (!out) return nullptr;
    // Nearest pixel: the centre of each target pixel picks its source pixel.
    for (long y = 0; y < height; ++y) {
        // Halving a height of 4 takes the rows int(0.5 * 2) = 1 and int(1.5 * 2) = 3. The minimum
        // keeps a result rounded up to the full height within the last row.
        const long sy =
            std::min(pixelsHigh_ - 1, long((double(y) + 0.5) * double(pixelsHigh_) / double(height)));
        std::uint8_t* d = out->row(y);
        for (long x = 0; x < width; ++x, d += 4) {
            const long sx =
                std::min(pixelsWide_ - 1, long((double(x) + 0.5) * double(pixelsWide_) / double(width)));
            rgbaAt(sx, sy, d);
        }
    }
    return out;
}

std::shared_ptr<NSPICTImageRep> NSPICTImageRep::make(PicHandle picture) {
    if (!picture || !*picture) return nullptr;
    Rect frame{};
    QDGetPictureBounds(picture, &frame);
    const long w = long(frame.right) - frame.left, h = long(frame.bottom) - frame.top;
    if (w < 1 || h < 1) return nullptr;
    const Size n = GetHandleSize(reinterpret_cast<Handle>(picture));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(*picture);
    std::shared_ptr<NSPICTImageRep> rep(new NSPICTImageRep);
    // The picture's bytes are copied, so the representation does not depend on the handle
    // afterwards.
    rep->data_.assign(bytes, bytes + n);
    rep->pixelsWide_ = w;
    rep->pixelsHigh_ = h;
    rep->size_ = NSMakeSize(float(w), float(h));
    return rep;
}

std::shared_ptr<NSBitmapImageRep> NSPICTImageRep::drawnBitmap(long width, long height) const {
    // Made first because it also checks the size: past this point width and height fit the short
    // fields of the Rect.
    auto out = NSBitmapImageRep::make(width, height, 4, 0);
    if (!out) return nullptr;
    Handle h = nullptr;
    // DrawPicture takes a handle, so the stored bytes are copied into a temporary one, which each
    // path below must dispose of.
    if (PtrToHand(data_.data(), &h, long(data_.size())) != noErr || !h) return nullptr;
    const Rect bounds{0, 0, short(height), short(width)};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr || !world) {
        DisposeHandle(h);
        return nullptr;
    }
    PixMapHandle pm = GetGWorldPixMap(world);
    {
        // The inner block ends this guard's life before the world it was given is disposed of.
        const q7n::qd::SavedGWorld saved(world);
        LockPixels(pm);
        DrawPicture(reinterpret_cast<PicHandle>(h), &bounds);
    }
    const auto* base = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm));
    // The world's rows may be longer than four bytes per pixel, so the loop steps by the length it
    // reports and not by the width.
    const long rb = GetPixRowBytes(pm);
    // Pictures show opaque: a world's alpha byte carries no coverage.
    for (long y = 0; y < height; ++y) {
        const std::uint8_t* s = base + y * rb;
        std::uint8_t* d = out->row(y);
        for (long x = 0; x < width; ++x, s += 4, d += 4) {
            d[0] = s[1];
            d[1] = s[2];
            d[2] = s[3];
            d[3] = 255;
        }
    }
    // Unlocked only now, since base had to stay valid during the copying.
    UnlockPixels(pm);
    DisposeGWorld(world);
    DisposeHandle(h);
    return out;
}

// --- images ---

void NSImage::addRepresentation(std::shared_ptr<NSImageRep> rep) {
    if (rep) reps_.push_back(std::move(rep));
}

std::shared_ptr<NSBitmapImageRep> NSImage::lockFocusBitmap() const {
    if (reps_.empty()) return nullptr;
    // Fractions are cut off, so 10.7 gives 10, and a size below 1 still gives one pixel. Only the
    // first representation is drawn, whatever others the image has.
    const long w = std::max(1L, long(size_.width)), h = std::max(1L, long(size_.height));
    return reps_.front()->drawnBitmap(w, h);
}

std::optional<std::vector<std::uint8_t>> NSImage::TIFFRepresentation() const {
    if (reps_.empty()) return std::nullopt;
    NSImageRep& first = *reps_.front();
    // A bitmap is encoded from its own samples, which keeps its sample count and straight alpha.
    // Other representations are first drawn at their pixel size and so arrive as premultiplied
    // RGBA.
    if (NSBitmapImageRep* bitmap = first.asBitmap()) return q7n::cocoa::encodeTiff(*bitmap);
    auto drawn = first.drawnBitmap(first.pixelsWide(), first.pixelsHigh());
    if (!drawn) return std::nullopt;
    return q7n::cocoa::encodeTiff(*drawn);
}

std::shared_ptr<NSImage> NSImage::imageWithData(std::span<const std::uint8_t> data) {
    // The first two bytes are TIFF's byte-order mark, "II" for little-endian and "MM" for
    // big-endian. Data that begin so are tried as TIFF only, with no second attempt by another
    // decoder.
    if (data.size() >= 4 && ((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'))) {
        std::string error;
        auto rep = q7n::cocoa::decodeTiff(data, &error);
        if (!rep) {
            q7n::reportFault("tiff", "unreadable TIFF data: " + error);
            return nullptr;
        }
        return nsImageOfBitmap(std::move(rep));
    }
    // JPEG is the fallback for anything without a PNG signature, so unknown formats fail in its
    // decoder and end in the message below.
    std::optional<q7n::codec::ArgbImage> argb =
        q7n::codec::hasPngSignature(data) ? q7n::codec::decodePng(data) : q7n::codec::decodeJpeg(data);
    if (!argb) {
        q7n::reportFault("image", "image data neither TIFF, PNG nor JPEG, or damaged");
        return nullptr;
    }
    auto rep = bitmapOfArgb(*argb);
    return rep ? nsImageOfBitmap(std::move(rep)) : nullptr;
}

std::shared_ptr<NSImage> NSImage::imageWithContentsOfFile(const std::filesystem::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) {
        q7n::reportFault("image", "cannot open " + file.string());
        return nullptr;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return imageWithData(bytes);
}

namespace q7n::cocoa {

void installTiffHandlers() {
    // The handlers are global to the process, so they are set once; the initialisation of a local
    // static is also safe when two threads arrive together. Sorting messages by thread is left to
    // tiffMessage.
    static const bool once = [] {
        TIFFSetErrorHandler(tiffHandler);
        TIFFSetWarningHandler(tiffWarning);
        return true;
    }();
    (void)once;
}

std::optional<std::vector<std::uint8_t>> encodeTiff(const NSBitmapImageRep& rep) {
    // Declared before the handle so that it is destroyed after it: a message given while closing
    // still finds its string.
    TiffMessages messages;
    TiffMemoryFile f;
    f.writing = true;
    {
        // The block closes the handle before the bytes are taken out of f, since closing may still
        // write to them.
        TiffPtr tif = openTiffMemory(f, "w");
        if (!tif) return std::nullopt;
        const int samples = rep.samplesPerPixel();
        const auto w = std::uint32_t(rep.pixelsWide()), h = std::uint32_t(rep.pixelsHigh());
        TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        // The strip size is worked out from the width, depth and samples, so those tags must be
        // set before this line.
        TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif.get(), 0));
        if (samples == 4) {
            // The tag records whether the colours are multiplied by alpha. decodeTiff reads it
            // back to choose the bitmap format; a wrong value here would darken or brighten
            // translucent pixels.
            const std::uint16_t extra = (rep.bitmapFormat() & NSBitmapFormatAlphaNonpremultiplied)
                                            ? EXTRASAMPLE_UNASSALPHA
                                            : EXTRASAMPLE_ASSOCALPHA;
            TIFFSetField(tif.get(), TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        // Each row goes through this buffer: it drops row padding, puts the alpha last, and gives
        // libtiff a writable buffer, so that the representation itself stays untouched.
        std::vector<std::uint8_t> line(std::size_t(w) * std::size_t(samples));
        const bool alphaFirst = samples == 4 && (rep.bitmapFormat() & NSBitmapFormatAlphaFirst);
        for (std::uint32_t y = 0; y < h; ++y) {
            const std::uint8_t* s = rep.row(long(y));
            if (alphaFirst) {
                for (std::uint32_t x = 0; x < w; ++x) {
                    line[x * 4 + 0] = s[x * 4 + 1];
                    line[x * 4 + 1] = s[x * 4 + 2];
                    line[x * 4 + 2] = s[x * 4 + 3];
                    line[x * 4 + 3] = s[x * 4 + 0];
                }
            } else {
                std::memcpy(line.data(), s, line.size());
            }
            if (TIFFWriteScanline(tif.get(), line.data(), y, 0) < 0) {
                reportFault("tiff", messages.text("the TIFF encoder failed"));
                return std::nullopt;
            }
        }
        // Writes out the last strip and the directory while a failure can still be reported;
        // TIFFClose returns no result.
        if (!TIFFWriteDirectory(tif.get())) {
            reportFault("tiff", messages.text("the TIFF encoder failed"));
            return std::nullopt;
        }
    }
    f.bytes.resize(f.size);
    return std::move(f.bytes);
}

namespace {

// The bytes of the picture's strips or tiles within the data, where strips that share bytes count
// them once: a header may point every strip at the same few bytes.
std::uint64_t tiffImageBytes(TIFF* tif, std::uint64_t size) {
    const std::uint32_t count = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t offset = TIFFGetStrileOffset(tif, i);
        const std::uint64_t length = TIFFGetStrileByteCount(tif, i);
        // Strips that begin past the end of the data add nothing. For the others the length is cut
        // to what is left, which also keeps the sum of offset and length from overflowing.
        if (offset >= size || length == 0) continue;
        spans.emplace_back(offset, offset + std::min(length, size - offset));
    }
    // With the spans in order of their start, one running end is enough to find overlaps. The
    // spans 100 to 200 and 150 to 250 count 100 + 50 = 150; a second span 100 to 200 would add
    // nothing.
    std::sort(spans.begin(), spans.end());
    std::uint64_t total = 0, reached = 0;
    for (const auto& [from, to] : spans) {
        const std::uint64_t start = std::max(from, reached);
        if (to > start) total += to - start;
        reached = std::max(reached, to);
    }
    return total;
}

} // namespace

// Compares what the header promises with the most the stored bytes could unpack to, without
// decoding. decodeTiff asks this before it allocates, so a tiny file cannot claim memory for a
// huge frame. A true result does not mean that the data will decode.
bool tiffDataCanHold(TIFF* tif, std::uint64_t size) {
    std::uint32_t w = 0, h = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
        return false;
    // With separate planes a scanline holds one sample per pixel, hence the factor in the strip
    // branch: 100 by 10 pixels of 8-bit RGB need 100 * 10 * 3 = 3000 bytes in either arrangement.
    // The count of tiles already includes all planes.
    std::uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    // The decoded bytes the picture's strips or tiles must give (whole tiles, padding included).
    const std::uint64_t decoded =
        TIFFIsTiled(tif) ? TIFFTileSize64(tif) * TIFFNumberOfTiles(tif)
                         : TIFFScanlineSize64(tif) * h * (planar == PLANARCONFIG_SEPARATE ? samples : 1);
    // libtiff's size functions answer 0 for sizes they cannot compute, and such a frame is
    // refused.
    if (decoded == 0) return false;
    const std::uint64_t stored = tiffImageBytes(tif, size);
    switch (compression) {
    case COMPRESSION_NONE:
        return stored >= decoded;
    case COMPRESSION_PACKBITS:
        // A run gives at most 128 bytes from two.
        return stored * 64 >= decoded;
    // A deflate match yields at most 258 bytes and costs at least two bits, one for its length and
    // one for its distance: four matches to a byte give 4 * 258 = 1032.
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PIXARLOG:
        // A run at deflate's densest coding.
        return stored * 1032 >= decoded;
    // The test counts rows and not bytes, as a blank row can shrink to a single bit whatever its
    // width. A page of 3508 rows needs at least 439 stored bytes.
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        // Every row takes at least one bit, even one the same as the row above.
        return stored * 8 >= h;
    // One bit for 64 pixels makes 512 pixels to a stored byte, so a frame of 1000 by 1000 needs at
    // least 1954 bytes. Pixels are counted and not decoded bytes, so the number of colour samples
    // does not matter.
    case COMPRESSION_OJPEG:
    case COMPRESSION_JPEG:
        // Every 8 x 8 block takes at least one bit of Huffman-coded data (two in a sequential
        // scan). An arithmetic coder could pack a flat picture tighter, but none the system
        // writes or meets is so coded.
        return stored * 512 >= std::uint64_t(w) * h;
    // The factor is 32768 / 9 = 3640 in whole numbers, plus 1 so that the cut-off fraction never
    // refuses data at the limit.
    default:
        // LZW: every code takes at least nine bits and stands for at most 4,096 bytes. Schemes
        // whose densest coding gives no such floor (LZMA, Zstandard, WebP ...) are held to the
        // same: a flat picture packed tighter is not one the system writes or meets.
        return stored * (4096 * 8 / 9 + 1) >= decoded;
    }
}

// Chooses a test by the leading bytes and decodes no pixels. TIFF is tested here, the other known
// formats by their codecs.
bool pictureDataCanHold(std::span<const std::uint8_t> data) {
    const auto starts = [&](std::string_view magic) {
        return data.size() >= magic.size() && std::memcmp(data.data(), magic.data(), magic.size()) == 0;
    };
    if (starts("II") || starts("MM")) {
        TiffMessages messages;
        TiffMemoryFile f;
        f.readData = data.data();
        f.size = data.size();
        // The "m" asks libtiff not to map the file, in line with memMap.
        TiffPtr tif = openTiffMemory(f, "rm");
        std::uint32_t w = 0, h = 0;
        // The order matters: both sides must be known before the frame limit can be tested, and
        // the comparison with the data comes last.
        return tif && TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) &&
               TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h) && frameWithinLimit(w, h) &&
               tiffDataCanHold(tif.get(), data.size());
    }
    if (q7n::codec::hasPngSignature(data)) return q7n::codec::pngDataCanHold(data);
    if (starts("\xFF\xD8")) return q7n::codec::jpegStreamCanHold(data);
    if (starts("GIF8")) return q7n::codec::gifDataCanHold(data);
    if (starts("BM")) return q7n::codec::bmpDataCanHold(data);
    // An unknown signature is no reason to refuse; whether the data can be read is left to whoever
    // decodes them.
    return true;
}

std::shared_ptr<NSBitmapImageRep> decodeTiff(std::span<const std::uint8_t> data, std::string* error) {
    TiffMessages messages;
    // libtiff's own first message takes precedence over the reason given here, which serves when
    // the library said nothing.
    auto fail = [&](const char* why) -> std::shared_ptr<NSBitmapImageRep> {
        if (error) *error = messages.text(why);
        return nullptr;
    };
    TiffMemoryFile f;
    f.readData = data.data();
    f.size = data.size();
    TiffPtr tif = openTiffMemory(f, "rm");
    if (!tif) return fail("not a TIFF stream");
    std::uint32_t w = 0, h = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h))
        return fail("the TIFF frame has no size");
    // These checks come before any pixel memory is allocated, and they bound w and h for the size
    // calculations that follow.
    if (w == 0 || h == 0 || w > std::uint32_t(kMaxSide) || h > std::uint32_t(kMaxSide) ||
        !frameWithinLimit(w, h))
        return fail("the TIFF frame size is out of range");
    if (!tiffDataCanHold(tif.get(), data.size())) {
        reportRefusedFrame("TIFF", w, h, data.size());
        return fail("the TIFF data cannot hold the frame it declares");
    }
    std::uint16_t extraCount = 0;
    std::uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    // Only the first extra sample is considered. One of unspecified meaning is not alpha, so such
    // a four-sample picture skips the direct path and comes out as RGB.
    const bool alpha = extraCount > 0 && extraTypes &&
                       (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA);
    const bool straight = alpha && extraTypes[0] == EXTRASAMPLE_UNASSALPHA;
    // Plain 8-bit strips of RGB, RGBA or grey are read as they are stored, so that straight
    // alpha and colour come back exactly; anything else goes through the library's RGBA reader.
    std::uint16_t bits = 0, samples = 0, planar = 0, photometric = 0, orientation = 0;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    const bool rgb = photometric == PHOTOMETRIC_RGB && (samples == 3 || (samples == 4 && alpha));
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK && samples == 1;
    // The last condition ensures that a decoded scanline is exactly as long as a row of the bitmap
    // made below, since TIFFReadScanline writes straight into that row with no length given.
    if (bits == 8 && planar == PLANARCONFIG_CONTIG && orientation == ORIENTATION_TOPLEFT &&
        !TIFFIsTiled(tif.get()) && (rgb || grey) && TIFFScanlineSize(tif.get()) == tmsize_t(w) * samples) {
        auto rep = NSBitmapImageRep::make(long(w), long(h), samples,
                                          straight ? NSBitmapFormatAlphaNonpremultiplied : 0);
        if (!rep) return fail("no memory for the TIFF pixels");
        for (std::uint32_t y = 0; y < h; ++y)
            if (TIFFReadScanline(tif.get(), rep->row(long(y)), y, 0) < 0)
                return fail("the TIFF pixels cannot be decoded");
        return rep;
    }
    // One 32-bit value per pixel, with the channels packed as the TIFFGet macros expect; the frame
    // limit was tested above.
    std::vector<std::uint32_t> raster(std::size_t(w) * h);
    if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
        return fail("the TIFF pixels cannot be decoded");
    auto rep = NSBitmapImageRep::make(long(w), long(h), alpha ? 4 : 3,
                                      straight ? NSBitmapFormatAlphaNonpremultiplied : 0);
    if (!rep) return fail("no memory for the TIFF pixels");
    for (std::uint32_t y = 0; y < h; ++y) {
        std::uint8_t* d = rep->row(long(y));
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t p = raster[std::size_t(y) * w + x];
            const unsigned a = TIFFGetA(p);
            auto channel = [&](unsigned c) {
                // The library premultiplies straight alpha; undo it for a straight bitmap.
                if (!straight) return std::uint8_t(c);
                // Divides with rounding: 100 at alpha 128 becomes 25564 / 128 = 199, though it may
                // have begun as 200. That loss is why plain files take the direct path. Alpha 0
                // has no colour to recover and would divide by zero; the minimum guards against a
                // colour larger than its alpha.
                return std::uint8_t(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a));
            };
            *d++ = channel(TIFFGetR(p));
            *d++ = channel(TIFFGetG(p));
            *d++ = channel(TIFFGetB(p));
            if (alpha) *d++ = std::uint8_t(a);
        }
    }
    return rep;
}

// Writes a temporary file beside the target and renames it over the target at the end, so a reader
// finds either the old content or the complete new one.
bool writeFileReplacing(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                        std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // The temporary file must be in the target's own folder, because rename cannot move a file
    // between file systems.
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    // mkstemp replaces the six X in place with a unique ending, so from then on tmpl holds the
    // real name used by unlink and rename.
    std::string tmpl = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return fail("cannot create a file in " + folder.string() + ": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than it was offered, so the loop goes on from done. A call
        // interrupted by a signal is repeated; a result of 0 counts as failure, or the loop might
        // never end.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved first, because close and unlink may overwrite errno before the message is
            // built.
            const int e = errno;
            ::close(fd);
            ::unlink(tmpl.c_str());
            return fail("cannot write " + file.string() + ": " + std::strerror(e));
        }
        done += std::size_t(n);
    }
    ::fchmod(fd, 0644);
    // The data are forced to disk before the rename, so that after a crash the final name does not
    // stand for content that was never written.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(tmpl.c_str());
        return fail("cannot write " + file.string() + ": " + std::strerror(errno));
    }
    // rename replaces an existing target in one step; when it fails the old file is still there,
    // and only the temporary one is removed.
    if (::rename(tmpl.c_str(), file.c_str()) != 0) {
        const int e = errno;
        ::unlink(tmpl.c_str());
        return fail("cannot replace " + file.string() + ": " + std::strerror(e));
    }
    return true;
}

} // namespace q7n::cocoa
