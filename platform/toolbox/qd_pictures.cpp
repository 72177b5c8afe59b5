// The toolbox's pictures on the picture codecs: recording keeps the port's pixels, drawing decodes
// either stored form and puts the pixels through the clip region.
#include "platform/toolbox/pictures.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/resources/resources.h"
#include "platform/system/byte_order.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pict_codec.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/qd_raster_impl.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// The frame each recording handle was opened on.
std::map<Handle, Rect>& recordingFrames() {
    static std::map<Handle, Rect> frames;
    return frames;
}

bool picEmptyRect(const Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// The bytes of the pixel (h, v) of a map as A, R, G, B; false outside its bounds or depth.
bool readPixel(const PixMap& m, int h, int v, UInt8 out[4]) {
    if (!m.baseAddr || h < m.bounds.left || h >= m.bounds.right || v < m.bounds.top || v >= m.bounds.bottom)
        return false;
    const auto* row =
        reinterpret_cast<const UInt8*>(m.baseAddr) + std::ptrdiff_t(v - m.bounds.top) * m.rowBytes;
    if (m.pixelSize == 32) {
        std::memcpy(out, row + std::ptrdiff_t(h - m.bounds.left) * 4, 4);
        return true;
    }
    if (m.pixelSize == 16) {
        const UInt8* p = row + std::ptrdiff_t(h - m.bounds.left) * 2;
        const unsigned word = unsigned(p[0]) << 8 | p[1];
        const unsigned r = (word >> 10) & 31, g = (word >> 5) & 31, b = word & 31;
        out[0] = 255;
        out[1] = UInt8(r << 3 | r >> 2);
        out[2] = UInt8(g << 3 | g >> 2);
        out[3] = UInt8(b << 3 | b >> 2);
        return true;
    }
    return false;
}

// The frame of the port's pixels as an image; pixels outside the map stay transparent.
q7n::codec::ArgbImage snapshot(GrafPtr port, const Rect& frame) {
    q7n::codec::ArgbImage image(long(frame.right) - frame.left, long(frame.bottom) - frame.top);
    if (!port || !port->portPixMap || !*port->portPixMap) return image;
    const PixMap& m = **port->portPixMap;
    for (long y = 0; y < image.height; ++y) {
        UInt8* out = image.row(y);
        for (long x = 0; x < image.width; ++x, out += 4) {
            UInt8 px[4];
            if (!readPixel(m, frame.left + int(x), frame.top + int(y), px)) continue;
            // A world's 32-bit pixels carry no meaningful alpha: the picture is opaque.
            out[0] = 255;
            std::memcpy(out + 1, px + 1, 3);
        }
    }
    return image;
}

} // namespace

namespace q7n::qd {

std::span<const UInt8> handleBytes(Handle h) {
    if (!h || !*h) return {};
    return {reinterpret_cast<const UInt8*>(*h), std::size_t(GetHandleSize(h))};
}

std::optional<codec::ArgbImage> decodePicture(std::span<const UInt8> data) {
    if (codec::hasPngSignature(data)) return codec::decodePng(data);
    return pict::decode(data);
}

namespace {

// Decoded pictures by their bytes. A judgement draws the same taught pictures board after board;
// decoding them costs more than comparing them, so the pixels are kept. The bytes are kept with
// them and compared whole on every hit: a hash alone could hand out another picture's pixels.
class DecodedPictures {
public:
    std::shared_ptr<const codec::ArgbImage> get(std::span<const UInt8> data) {
        const std::string_view key(reinterpret_cast<const char*>(data.data()), data.size());
        const std::size_t hash = std::hash<std::string_view>{}(key);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (auto kept = findLocked(hash, data)) return kept;
        }
        auto decoded = decodePicture(data);
        if (!decoded) return nullptr;
        auto image = std::make_shared<const codec::ArgbImage>(std::move(*decoded));
        const std::size_t size = data.size() + image->pixels.size();
        if (size > kBudget / 8) return image; // too large to keep: drawn once, seldom again
        std::lock_guard<std::mutex> lock(mutex_);
        // Another thread may have decoded the same picture meanwhile: one entry serves both.
        if (auto kept = findLocked(hash, data)) return kept;
        lru_.push_front(Entry{hash, std::vector<UInt8>(data.begin(), data.end()), image, size});
        byHash_.emplace(hash, lru_.begin());
        held_ += size;
        while (held_ > kBudget && !lru_.empty()) drop(std::prev(lru_.end()));
        return image;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        byHash_.clear();
        lru_.clear();
        held_ = 0;
    }

private:
    struct Entry {
        std::size_t hash;
        std::vector<UInt8> bytes;
        std::shared_ptr<const codec::ArgbImage> image;
        std::size_t size;
    };
    using Position = std::list<Entry>::iterator;
    // Pixels and bytes kept at most: the pictures of a large program's objects.
    static constexpr std::size_t kBudget = std::size_t(128) << 20;

    // The kept pixels of these bytes, made the most recent, or null; the mutex is held.
    std::shared_ptr<const codec::ArgbImage> findLocked(std::size_t hash, std::span<const UInt8> data) {
        auto [first, last] = byHash_.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            Entry& e = *it->second;
            if (e.bytes.size() == data.size() && std::equal(e.bytes.begin(), e.bytes.end(), data.begin())) {
                lru_.splice(lru_.begin(), lru_, it->second);
                return e.image;
            }
        }
        return nullptr;
    }

    void drop(Position p) {
        auto [first, last] = byHash_.equal_range(p->hash);
        for (auto it = first; it != last; ++it)
            if (it->second == p) {
                byHash_.erase(it);
                break;
            }
        held_ -= p->size;
        lru_.erase(p);
    }

    std::mutex mutex_;
    std::list<Entry> lru_; // most recently drawn first
    std::unordered_multimap<std::size_t, Position> byHash_;
    std::size_t held_ = 0;
};

DecodedPictures& decodedPictures() {
    static DecodedPictures cache;
    return cache;
}

} // namespace

std::shared_ptr<const codec::ArgbImage> decodedPicture(std::span<const UInt8> data) {
    return decodedPictures().get(data);
}

void forgetDecodedPictures() {
    decodedPictures().clear();
}

Rect pictureBounds(std::span<const UInt8> bytes) {
    Rect frame{0, 0, 0, 0};
    if (codec::hasPngSignature(bytes)) {
        if (bytes.size() >= 24) {
            const UInt32 w = getBE32(&bytes[16]), h = getBE32(&bytes[20]);
            frame.right = short(std::min<UInt32>(w, 32767));
            frame.bottom = short(std::min<UInt32>(h, 32767));
        }
        return frame;
    }
    if (auto stored = pict::pictureFrame(bytes)) frame = *stored;
    return frame;
}

Handle newHandleWith(std::span<const UInt8> bytes) {
    Handle h = NewHandle(Size(bytes.size()));
    if (!h) return nullptr;
    if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

} // namespace q7n::qd

PicHandle OpenPicture(const Rect* picFrame) {
    GrafPtr port = q7n::qd::currentPort();
    if (!port || !picFrame || picEmptyRect(*picFrame) || port->picSave) return nullptr;
    // Until it is closed the picture is its size word and frame.
    Handle h = NewHandleClear(10);
    if (!h) return nullptr;
    auto* p = reinterpret_cast<UInt8*>(*h);
    q7n::putBE16(p, 10);
    q7n::putBE16(p + 2, UInt16(picFrame->top));
    q7n::putBE16(p + 4, UInt16(picFrame->left));
    q7n::putBE16(p + 6, UInt16(picFrame->bottom));
    q7n::putBE16(p + 8, UInt16(picFrame->right));
    port->picSave = h;
    recordingFrames()[h] = *picFrame;
    return reinterpret_cast<PicHandle>(h);
}

PicHandle OpenCPicture(const OpenCPicParams* newHeader) {
    return newHeader ? OpenPicture(&newHeader->srcRect) : nullptr;
}

void ClosePicture() {
    GrafPtr port = q7n::qd::currentPort();
    if (!port || !port->picSave) return;
    Handle h = port->picSave;
    port->picSave = nullptr;
    auto it = recordingFrames().find(h);
    if (it == recordingFrames().end()) return;
    const Rect frame = it->second;
    recordingFrames().erase(it);
    if (!q7n::HandleTable::instance().isLive(h)) return; // killed while recording
    auto bytes = q7n::pict::encodeDirectBits(snapshot(port, frame), frame,
                                             q7n::pict::DirectPacking::PackBitsComponent);
    if (!bytes) return;
    SetHandleSize(h, Size(bytes->size()));
    if (MemError() != noErr) return;
    std::memcpy(*h, bytes->data(), bytes->size());
}

void KillPicture(PicHandle myPicture) {
    Handle h = reinterpret_cast<Handle>(myPicture);
    if (!h) return;
    // A picture killed while it records stops the recording first.
    if (recordingFrames().erase(h)) {
        if (GrafPtr port = q7n::qd::currentPort(); port && port->picSave == h) port->picSave = nullptr;
    }
    DisposeHandle(h);
}

void PicComment(short, short, Handle) {}

void DrawPicture(PicHandle myPicture, const Rect* dstRect) {
    GrafPtr port = q7n::qd::currentPort();
    if (!port || !dstRect || picEmptyRect(*dstRect) || !port->portPixMap || !*port->portPixMap) return;
    const auto image = q7n::qd::decodedPicture(q7n::qd::handleBytes(reinterpret_cast<Handle>(myPicture)));
    if (!image) return;
    // The destination area through a 32-bit world: what is there now, the picture over it, and
    // back through the toolbox copy with the port's clip region as mask.
    GWorldPtr work = nullptr;
    if (NewGWorld(&work, 32, dstRect, nullptr, nullptr, 0) != noErr || !work) return;
    const BitMap* dst = reinterpret_cast<const BitMap*>(*port->portPixMap);
    const PixMap& w = **GetGWorldPixMap(work);
    CopyBits(dst, reinterpret_cast<const BitMap*>(&w), dstRect, dstRect, srcCopy, nullptr);
    const long dw = long(dstRect->right) - dstRect->left, dh = long(dstRect->bottom) - dstRect->top;
    for (long y = 0; y < dh; ++y) {
        const long sy = y * image->height / dh;
        auto* out = reinterpret_cast<UInt8*>(w.baseAddr) + std::ptrdiff_t(y) * w.rowBytes;
        const bool sameWidth = dw == image->width;
        for (long x = 0; x < dw; ++x, out += 4) {
            const UInt8* in = image->row(sy) + (sameWidth ? x : x * image->width / dw) * 4;
            const unsigned a = in[0];
            if (a == 0) continue;
            if (a == 255) {
                // (v * 255 + 127) / 255 is v: an opaque pixel is copied.
                out[1] = in[1], out[2] = in[2], out[3] = in[3];
            } else {
                for (int c = 1; c < 4; ++c) out[c] = UInt8((in[c] * a + out[c] * (255 - a) + 127) / 255);
            }
            out[0] = 255;
        }
    }
    CopyBits(reinterpret_cast<const BitMap*>(&w), dst, dstRect, dstRect, srcCopy, port->clipRgn);
    DisposeGWorld(work);
}

PicHandle GetPicture(short picID) {
    static std::map<short, Handle> loaded;
    auto it = loaded.find(picID);
    if (it != loaded.end() && q7n::HandleTable::instance().isLive(it->second))
        return reinterpret_cast<PicHandle>(it->second);
    std::ifstream in(q7n::res::file("PICT", picID, "png"), std::ios::binary);
    if (!in) return nullptr;
    std::vector<UInt8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!q7n::codec::decodePng(bytes)) return nullptr;
    if (!q7n::codec::pngMarkOffset(bytes)) bytes = q7n::codec::withPngMarkRoom(bytes);
    Handle h = q7n::qd::newHandleWith(bytes);
    if (h) loaded[picID] = h;
    return reinterpret_cast<PicHandle>(h);
}

Rect* QDGetPictureBounds(PicHandle picH, Rect* outRect) {
    if (!outRect) return nullptr;
    *outRect = q7n::qd::pictureBounds(q7n::qd::handleBytes(reinterpret_cast<Handle>(picH)));
    return outRect;
}
