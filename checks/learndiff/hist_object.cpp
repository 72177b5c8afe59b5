/*
 * Builds and looks after the mask record that an object's attachment holds beside its archived
 * frame list. The archive is the lasting form: a build decodes it into the one shared controller,
 * turns the list to the object's present rotation, and hands it over to be made into the record
 * and its 32-bit pixel mask. Copying an attachment duplicates both blocks, and an update throws
 * the record away and builds it again. A list that cannot be decoded leaves a record with a broken
 * mark in its count. Each build replaces the controller's list, so code holding that list must
 * expect to lose it.
 */
#include "checks/learndiff/hist_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "checks/learndiff/hist_frame_masks.h"
#include "checks/learndiff/hist_record_ports.h"
#include "files/file_hooks.h"
#include "model/objects/universal_impl.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/stamp_store.h"
#include "platform/log/debug_log.h"
#include "platform/system/typed_stream.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"

using namespace q7n;
using q7n::uni::get32;
using q7n::uni::handleAt;
using q7n::uni::put32;

// ---- Frame list values ---------------------------------------------------------------------------

namespace q7n::hist {

// The match is exact and case-sensitive, so "red" or an unknown item falls to grey like the grey
// item itself.
UInt8 channelOfItem(std::string_view item) {
    if (item == "RED") return kChannelRed;
    if (item == "GREEN") return kChannelGreen;
    if (item == "BLUE") return kChannelBlue;
    return kChannelGray;
}

long intOf(const plist::Value& dict, std::string_view key) {
    const plist::Value* v = dict.find(key);
    if (!v) return 0;
    if (v->isBool()) return std::get<bool>(v->storage()) ? 1 : 0;
    std::optional<double> n = v->isString() ? std::nullopt : v->number();
    return n && std::isfinite(*n) ? long(*n) : 0;
}

double realOf(const plist::Value& dict, std::string_view key) {
    const plist::Value* v = dict.find(key);
    if (!v || v->isString()) return 0;
    std::optional<double> n = v->number();
    return n ? *n : 0;
}

} // namespace q7n::hist

// ---- Frame record --------------------------------------------------------------------------------

HistFrames* histFramesOf(UniObj** attachment) {
    // The answer points into the handle's own block and dies with it, so look it up again after
    // anything that disposes or replaces the record. A block shorter than the struct counts as no
    // record.
    if (!attachment) return nullptr;
    Handle h = handleAt(attachment, q7n::uni::kDataSecond);
    if (!h || !*h || std::size_t(GetHandleSize(h)) < sizeof(HistFrames)) return nullptr;
    return reinterpret_cast<HistFrames*>(*h);
}

// Follows the handle id kept in the record. Null covers an id of 0, an unknown id and a block too
// short for the struct, so callers use it as the test for a built mask.
HistMaskBuffer* histMaskOf(const HistFrames* frames) {
    if (!frames || !frames->mask) return nullptr;
    Handle h = IdToHandle(frames->mask);
    if (!h || !*h || std::size_t(GetHandleSize(h)) < sizeof(HistMaskBuffer)) return nullptr;
    return reinterpret_cast<HistMaskBuffer*>(*h);
}

// The view borrows the pixel handle's memory and must not outlive it. When the handle holds fewer
// than height times rowBytes bytes the view is empty, with null data, which histMaskBits reads as
// no bits anywhere.
vImage_Buffer histMaskView(const HistFrames* frames) {
    HistMaskBuffer* m = histMaskOf(frames);
    Handle pixels = m ? IdToHandle(m->pixels) : nullptr;
    if (!pixels || !*pixels || GetHandleSize(pixels) < long(m->height) * long(m->rowBytes))
        return vImage_Buffer{nullptr, 0, 0, 0};
    return vImage_Buffer{*pixels, m->height, m->width, m->rowBytes};
}

// Here h is the column and v the row, both from 0. The four bytes are joined with the first one
// highest whatever the machine's byte order: bytes 0, 0, 1, 2 give 0x00000102, or 258. Points
// outside the mask give 0.
UInt32 histMaskBits(const vImage_Buffer& mask, long h, long v) {
    if (!mask.data || h < 0 || v < 0 || vImagePixelCount(h) >= mask.width ||
        vImagePixelCount(v) >= mask.height)
        return 0;
    const auto* p =
        static_cast<const UInt8*>(mask.data) + std::size_t(v) * mask.rowBytes + std::size_t(h) * 4;
    return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
}

// The pixel handle goes first because its id is stored only inside the mask block. Clearing the id
// at the end makes a second call do nothing.
void freeHistMask(HistFrames* frames) {
    if (!frames || !frames->mask) return;
    if (HistMaskBuffer* m = histMaskOf(frames))
        if (Handle pixels = IdToHandle(m->pixels)) DisposeHandle(pixels);
    if (Handle h = IdToHandle(frames->mask)) DisposeHandle(h);
    frames->mask = 0;
}

bool setHistMaskFromWorld(HistFrames* frames, GWorldPtr world) {
    if (!frames || !world) return false;
    // The old mask is released before the world is checked, so a failure from here on leaves the
    // record with no mask rather than the previous one.
    freeHistMask(frames);
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !*pm || (**pm).pixelSize != 32) return false;
    const Rect b = (**pm).bounds;
    const long w = b.right - b.left, h = b.bottom - b.top;
    if (w <= 0 || h <= 0) return false;
    const long rowBytes = w * 4;
    Handle pixels = NewHandle(rowBytes * h);
    Handle buffer = NewHandleClear(long(sizeof(HistMaskBuffer)));
    if (!pixels || !buffer) {
        if (pixels) DisposeHandle(pixels);
        if (buffer) DisposeHandle(buffer);
        return false;
    }
    const Ptr base = GetPixBaseAddr(pm);
    const long srcRowBytes = GetPixRowBytes(pm);
    // Rows are copied one at a time because the world's rows may be padded while the mask's are
    // tight: a width of 100 takes exactly 400 bytes per row here, whatever the source stride is.
    for (long v = 0; v < h; ++v)
        std::memcpy(*pixels + v * rowBytes, base + v * srcRowBytes, std::size_t(rowBytes));
    auto* m = reinterpret_cast<HistMaskBuffer*>(*buffer);
    *m = HistMaskBuffer{HandleToId(pixels), UInt32(h), UInt32(w), UInt32(rowBytes)};
    frames->mask = HandleToId(buffer);
    return true;
}

UniObj** histAttachmentOf(OBJ** obj) {
    return obj ? getUniversalHandle(obj, kHistDeChecksUniversal) : nullptr;
}

bool isHistBroken(OBJ** obj) {
    const HistFrames* rec = histFramesOf(histAttachmentOf(obj));
    return rec && rec->count == kHistBrokenCount;
}

HistFrames* ensureHistFrames(UniObj** u) {
    if (!u) return nullptr;
    // A record already there is returned with its contents, mask included; only a missing or
    // undersized one is replaced, by a zeroed block. If that allocation fails the stored id
    // becomes 0, so it never names the disposed block.
    if (HistFrames* rec = histFramesOf(u)) return rec;
    q7n::uni::disposeHistBlock(handleAt(u, q7n::uni::kDataSecond));
    Handle h = NewHandleClear(long(sizeof(HistFrames)));
    put32(u, q7n::uni::kDataSecond, h ? HandleToId(h) : 0);
    return h ? reinterpret_cast<HistFrames*>(*h) : nullptr;
}

namespace {

// The length must fall to 0 together with the block: MakeHistDeMask stops on a length of 0, and
// UpdateHistDeMask takes it as the sign that broken frames cannot be rebuilt.
void freeArchive(UniObj** u) {
    q7n::uni::freeHandleAt(u, q7n::uni::kDataBlock);
    put32(u, q7n::uni::kDataBlock, 0);
    put32(u, q7n::uni::kDataLength, 0);
}

// Marks an object whose frames were lost: the check judges it NG until its frames are set again.
void markBroken(UniObj** u) {
    if (HistFrames* rec = ensureHistFrames(u)) {
        freeHistMask(rec);
        rec->count = kHistBrokenCount;
    }
}

// Cuts a list over the record's room to 31 entries, with a log line naming what was cut.
void cutToRoom(plist::Array& list, int room, const char* what) {
    if (list.size() <= std::size_t(room)) return;
    Write2LogPrintf("Histogram stamp: %zu %s cut to %d\n", list.size(), what, room);
    list.resize(std::size_t(room));
}

} // namespace

// Cuts on two levels, first the frames and then the parameter sets inside each remaining frame.
// Entries that are no dictionary, or have no parameter array, pass unchanged.
void q7n::hist::cutToRecordRoom(plist::Array& frames) {
    cutToRoom(frames, hist::kMaxFrames, "frames");
    for (plist::Value& frame : frames)
        if (plist::Dict* d = frame.dict()) {
            auto it = d->find(hist::kParamArray);
            if (it != d->end())
                if (plist::Array* sets = it->second.array())
                    cutToRoom(*sets, hist::kMaxSets, "parameter sets");
        }
}

// ---- Shared controller -----------------------------------------------------------------------------

HistObject* HistObject::shared() {
    // Created on first use and kept until exit. The non-throwing new can leave it null, hence the
    // null test in MakeHistDeMask.
    static std::unique_ptr<HistObject> controller(new (std::nothrow) HistObject);
    return controller.get();
}

// Null means either an empty list or a failed allocation. Loading null gives an empty list again,
// so an empty list survives the round trip. The caller owns the returned handle.
Handle HistObject::saveToPtr() const {
    if (frames_.empty()) return nullptr;
    std::vector<std::uint8_t> bytes = typedstream::archive(plist::Value(frames_));
    Handle h = NewHandle(long(bytes.size()));
    if (!h) return nullptr;
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

bool HistObject::loadFromPtr(Handle block) {
    if (!block || !*block) {
        loadFromBytes(nullptr, 0);
        return true;
    }
    return loadFromBytes(reinterpret_cast<const UInt8*>(*block), std::size_t(GetHandleSize(block)));
}

// The old list and selection are dropped before decoding, so a failed decode leaves an empty list,
// not the former one. Null bytes count as a valid empty list. A root that decodes but is no array
// also answers true with an empty list, so true does not promise frames.
bool HistObject::loadFromBytes(const UInt8* bytes, std::size_t n) {
    loading_ = true;
    frames_.clear();
    selected_ = -1;
    if (!bytes) {
        loading_ = false;
        return true;
    }
    std::optional<plist::Value> root = typedstream::unarchive(std::span<const std::uint8_t>(bytes, n));
    if (!root) {
        DebugPrintf("%s\n%s\n%s\n", "-[HistObject(INTERFACE_Q7N_BLOCK) loadFromPtr:]",
                    "NSArchiverArchiveInconsistency", "the frame list could not be decoded");
        loading_ = false;
        return false;
    }
    if (plist::Array* list = root->array()) {
        // The cut comes before the list is stored, so later steps that fill the fixed-size record
        // see no more entries than it has room for.
        hist::cutToRecordRoom(*list);
        frames_ = std::move(*list);
        if (!frames_.empty()) selected_ = 0;
        topRow_ = 0;
    }
    loading_ = false;
    return true;
}

namespace {

// A quarter-exact turn of offsets in the frame list's coordinates (y upwards): a positive angle
// turns clockwise as seen, as the object's own turns do, so that turning the list by minus an
// object's quarter-turn angle matches its pictures.
struct Turn {
    double c, s;
    explicit Turn(double degrees) {
        const double a = std::fmod(degrees, 360.0);
        // Quarter turns get exact factors because the cosine of 90 degrees computed through M_PI
        // is a tiny non-zero number, which would push whole coordinates slightly off. The
        // remainder keeps its sign, so -90 matches no case here; TurnHistArray adds 360 first.
        if (a == 0) {
            c = 1, s = 0;
        } else if (a == 90) {
            c = 0, s = 1;
        } else if (a == 180) {
            c = -1, s = 0;
        } else if (a == 270) {
            c = 0, s = -1;
        } else {
            c = std::cos(a * M_PI / 180.0), s = std::sin(a * M_PI / 180.0);
        }
    }
    void apply(double cx, double cy, double& x, double& y) const {
        // Both offsets are taken before x is written, since x and y are changed in place and the
        // second formula needs the old x. At 90 degrees the offset (1, 0) becomes (0, -1),
        // clockwise with y up.
        const double dx = x - cx, dy = y - cy;
        x = cx + dx * c + dy * s;
        y = cy - dx * s + dy * c;
    }
    // The bounding rectangle (x, y, width, height) of a rectangle turned about (cx, cy).
    void applyRect(double cx, double cy, double r[4]) const {
        // All four corners are turned and their extremes taken, as a turn can make any corner the
        // lowest. The rectangle (0, 0, 4, 2) turned by 90 about its centre (2, 1) becomes (1, -1,
        // 2, 4).
        double xs[4] = {r[0], r[0] + r[2], r[0], r[0] + r[2]};
        double ys[4] = {r[1], r[1], r[1] + r[3], r[1] + r[3]};
        for (int i = 0; i < 4; ++i) apply(cx, cy, xs[i], ys[i]);
        const double x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
        const double y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
        r[0] = x0, r[1] = y0, r[2] = x1 - x0, r[3] = y1 - y0;
    }
};

double numberAt(const plist::Array& a, std::size_t i) {
    if (i >= a.size() || a[i].isString()) return 0;
    std::optional<double> n = a[i].number();
    return n ? *n : 0;
}

} // namespace

// Changes one frame in place, and only if it holds a pair of a full header and an outline;
// anything else is left as it was. An angle of 0 moves nothing.
void turnHistFrame(plist::Value& frame, double angle) {
    plist::Dict* d = frame.dict();
    if (!d) return;
    auto it = d->find(hist::kFrameArray);
    plist::Array* fa = it == d->end() ? nullptr : it->second.array();
    if (!fa || fa->size() != 2) return;
    plist::Array* header = (*fa)[0].array();
    if (!header || header->size() < hist::kHeaderCount) return;
    double bounds[4] = {numberAt(*header, hist::kHeadX), numberAt(*header, hist::kHeadY),
                        numberAt(*header, hist::kHeadWidth), numberAt(*header, hist::kHeadHeight)};
    // The pivot is the centre of the image area in the header, not of the outline, so an outline
    // off centre travels round the picture as the picture turns.
    const double cx = bounds[0] + bounds[2] / 2, cy = bounds[1] + bounds[3] / 2;
    const Turn turn(angle);
    const long kind = long(numberAt(*header, hist::kHeadTool));
    if (plist::Array* outline = (*fa)[1].array()) {
        // Rectangles and ovals are stored as x, y, width, height and stay upright, so they take
        // the bounding box of the turn. Polygons and strokes are lists of points, each turned by
        // itself. Outlines of other kinds keep their numbers.
        if ((kind == hist::kToolRect || kind == hist::kToolOval) && outline->size() >= 4) {
            double r[4] = {numberAt(*outline, 0), numberAt(*outline, 1), numberAt(*outline, 2),
                           numberAt(*outline, 3)};
            turn.applyRect(cx, cy, r);
            for (int i = 0; i < 4; ++i) (*outline)[std::size_t(i)] = plist::Value(r[i]);
        } else if (kind == hist::kToolPolygon || kind == hist::kToolStroke) {
            for (plist::Value& p : *outline) {
                plist::Array* xy = p.array();
                if (!xy || xy->size() < 2) continue;
                double x = numberAt(*xy, 0), y = numberAt(*xy, 1);
                turn.apply(cx, cy, x, y);
                (*xy)[0] = plist::Value(x);
                (*xy)[1] = plist::Value(y);
            }
        }
    }
    // A half turn about its own centre maps the area onto itself, so the header can stay. A
    // quarter turn swaps the sides: an area (0, 0, 100, 50) becomes (25, -25, 50, 100).
    if (angle == 180) return;
    turn.applyRect(cx, cy, bounds);
    for (int i = 0; i < 4; ++i) (*header)[std::size_t(i)] = plist::Value(float(bounds[i]));
}

void HistObject::TurnHistArray(float angle) {
    // Brings a negative quarter turn onto the exact cases of Turn, for example -90 to 270.
    if (angle < 0) angle += 360;
    for (plist::Value& frame : frames_) turnHistFrame(frame, angle);
}

// Builds from the controller's current list, so load and turn it first. The old mask is freed
// beforehand because its id would otherwise be lost when the record is filled.
void HistObject::objMakeHistFrames(HistFrames* frames, Rect rect) {
    if (!frames) return;
    freeHistMask(frames);
    hist::MakeHistFrames(frames_, frames, rect);
}

// ---- Attachments and objects ---------------------------------------------------------------------

void CopyHistDeUniHandle(UniObj** source, UniObj** target, const UInt8* archiveCopy) {
    using namespace q7n::uni;
    // Copying onto itself must stop here, since the next steps free the target's blocks, which
    // would then be the source's.
    if (!target || !source || target == source) return;
    freeHandleAt(target, kDataBlock);
    disposeHistBlock(handleAt(target, kDataSecond));
    if (!has(source, kDataLength, 12) || !has(target, kDataLength, 12)) return;
    std::memcpy(bytes(target) + kDataWordsFirst, bytes(source) + kDataWordsFirst,
                kDataSecond + 4 - kDataWordsFirst);
    // The copied words carry the source's handle ids. They are cleared at once so that two
    // attachments never own the same handle, even if an allocation below fails.
    put32(target, kDataBlock, 0);
    put32(target, kDataSecond, 0);
    // A negative stored length is treated as 0. When archiveCopy is given it supplies the bytes
    // instead of the source's handle, and must have n of them readable.
    const long n = std::max<long>(0, SInt32(get32(source, kDataLength)));
    Handle archive = handleAt(source, kDataBlock);
    if (archive && n > 0) {
        Handle block = NewHandle(n);
        if (!block) {
            put32(target, kDataLength, 0);
            return;
        }
        if (archiveCopy)
            std::memcpy(*block, archiveCopy, std::size_t(n));
        else
            std::memcpy(*block, *archive, std::size_t(std::min(n, GetHandleSize(archive))));
        put32(target, kDataBlock, HandleToId(block));
    } else {
        put32(target, kDataLength, 0);
    }
    // If the record cannot be copied its id stays 0, and MakeHistDeMask can build it again from
    // the copied archive.
    if (Handle rec = handleAt(source, kDataSecond))
        if (Handle copy = copyHistBlock(rec)) put32(target, kDataSecond, HandleToId(copy));
}

namespace {

// The stamp's name is added only when the object has a stamp number and a name is found for it.
void brokenStampAlert(OBJ** obj) {
    std::string text = "The histogram stamp is restored and trap frame is initialized.";
    char name[256] = {};
    if ((**obj).stampNo != 0 && searchShapeName((**obj).stampNo, name))
        text += "\n\n\"" + std::string(name) + "\"";
    _Q7N_NSRunAlertPanel("Histgram stamp broken!!", text.c_str(), "OK", nullptr, nullptr);
}

} // namespace

// Answers true when a build was attempted, even if it ended in a broken record, and false when
// there was nothing to do or no usable size. Callers learn about failure from isHistBroken, not
// from this result.
Boolean MakeHistDeMask(void* object) {
    auto** obj = static_cast<OBJ**>(object);
    HistObject* controller = HistObject::shared();
    UniObj** u = histAttachmentOf(obj);
    if (!obj || !controller || !u) return false;
    HistFrames* rec = histFramesOf(u);
    // An existing mask is taken as up to date, whatever the object's size or rotation is now.
    // UpdateHistDeMask removes the record first to force a new build.
    if (rec && histMaskOf(rec)) return false;
    const long n = SInt32(get32(u, q7n::uni::kDataLength));
    if (n <= 0) return false;
    rec = ensureHistFrames(u);
    if (!rec) return false;
    const Rect r = (**obj).rect;
    if (r.right <= r.left || r.bottom <= r.top) {
        Write2LogPrintf("A frame error without size ( MakeHistDeMask flag %ld )\n",
                        long((**obj).flags & 0x100));
        // The archive is kept here, so an update after the object has regained a size can still
        // restore the frames.
        markBroken(u);
        return false;
    }
    Handle archive = handleAt(u, q7n::uni::kDataBlock);
    bool loaded = false;
    // A handle shorter than the recorded length is not decoded at all and takes the same path as a
    // failed decode.
    if (archive && *archive && GetHandleSize(archive) >= n)
        loaded = controller->loadFromBytes(reinterpret_cast<const UInt8*>(*archive), std::size_t(n));
    if (loaded) {
        // Only the controller's list is turned; the archive stays unturned, so repeated rebuilds
        // do not add up their turns. An object at 90 passes -90, which becomes 270.
        const short q = rollFlag2Angle((**obj).rollFlag);
        if (q != 0) controller->TurnHistArray(float(-q));
        controller->objMakeHistFrames(histFramesOf(u), (**obj).rect);
        if (!histMaskOf(histFramesOf(u))) {
            Write2LogPrintf("Histogram stamp: the frame record could not be built (%ld bytes of frames)\n",
                            n);
            markBroken(u);
        }
        return true;
    }
    // The useless archive goes before the mark is set. With the length at 0 later builds return
    // early, so the alert appears once and not at every move.
    freeArchive(u);
    markBroken(u);
    brokenStampAlert(obj);
    return true;
}

void MakeHistDeMaskForLoad(void* object) {
    MakeHistDeMask(object);
}

Boolean UpdateHistDeMask(void* object) {
    auto** obj = static_cast<OBJ**>(object);
    UniObj** u = histAttachmentOf(obj);
    if (!obj || !u) return false;
    // This must be read before the record is disposed, because the broken mark lives in the
    // record's count.
    const bool wasBroken = isHistBroken(obj);
    q7n::uni::disposeHistBlock(handleAt(u, q7n::uni::kDataSecond));
    put32(u, q7n::uni::kDataSecond, 0);
    const Boolean made = MakeHistDeMask(object);
    // Frames lost earlier stay lost through moves and resizes, until frames are set again.
    if (wasBroken && SInt32(get32(u, q7n::uni::kDataLength)) <= 0) markBroken(u);
    return made;
}

// ---- Ports -------------------------------------------------------------------------------------

namespace q7n::learndiff {

void registerHistRecordPorts(void (*hideEditor)()) {
    // The editor is hidden before the build because loading an object's frames overwrites the
    // shared controller's list. hideEditor may be null.
    hooks::Hooks<files::LearnedDifferenceFileHooks>::get().makeHistDeMaskForLoad = [hideEditor](OBJ** obj) {
        if (hideEditor) hideEditor();
        MakeHistDeMaskForLoad(obj);
    };
    hooks::Hooks<model::StampHooks>::get().rebuildHistMask = [](OBJ** obj) { UpdateHistDeMask(obj); };
}

} // namespace q7n::learndiff
