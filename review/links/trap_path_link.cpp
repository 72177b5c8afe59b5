/*
 * Exchanges an object's picture and its outline paths with two other applications as archived
 * dictionaries, keeps the results on the object and draws them. Raru45Zaded_DataSend cuts out and
 * sends the picture; for a check it then fires run-loop timers until Measurei_Raru45Zaded_Action
 * has handled a message or the time is up. That function passes replies to checkResult, which
 * stores NG bits, or to openResult, which stores edited paths. Both directions share gSended and
 * the objID number, the address of the object's handle. A path's index in the archived array ties
 * it to its NG bit, for storing as well as for drawing.
 */
#include "review/links/trap_path_link.h"

#include <cmath>
#include <cstring>
#include <string>

#include "checks/matching/object_picture_worlds.h"
#include "checks/matching/template_diff.h"
#include "checks/stampkinds/path_record.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "imaging/quartz/quartz_drawing.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "platform/log/debug_log.h"
#include "platform/services/running_processes.h"
#include "platform/system/clock.h"
#include "platform/system/message_port_client.h"
#include "platform/system/port_names.h"
#include "platform/system/property_list.h"
#include "platform/system/run_loop.h"
#include "platform/system/typed_stream.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "review/message_port.h"

namespace q7n::review {

namespace {

// The message id that goes with each dictionary sent here. The codes below are commands, carried
// in the first word of the message body, and all but kOCR are also recognised in incoming
// messages.
constexpr UInt32 kPackingDataId = fourCC("data");
constexpr UInt32 kOpen = fourCC("tpop");
constexpr UInt32 kCheck = fourCC("tpck");
constexpr UInt32 kOCR = fourCC("ocr_");
constexpr UInt32 kCellImage = fourCC("RDIM");
// Five words of 32 bits give 160 separate NG bits, for paths 0 to 159; higher indexes fall into
// the last word too.
constexpr int kNGWords = 5;
constexpr std::int64_t kWaitStepMicros = 2'000;

// Set while a check waits for its result; every handled message clears it.
bool gSended = false;

// Null both for an object without type-12 data and for one whose type-12 data has another version,
// so readers and checkResult never touch foreign data. setTrapPaths has to tell the two cases
// apart and therefore looks the handle up itself.
UniObj** trapPathAttachment(OBJ** obj) {
    UniObj** u = getUniversalHandle(obj, kTrapPathType);
    return u != nullptr && (**u).version == kTrapPathVersion ? u : nullptr;
}

// Appends the word in the machine's own byte order, with no swapping.
void putWord(std::vector<std::uint8_t>& out, UInt32 v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

// "imageData": the 16-byte header (address, height, width, row bytes) and the rows.
plist::Data imageData(const std::uint8_t* pixels, std::size_t height, std::size_t width,
                      std::size_t rowBytes) {
    plist::Data d;
    d.bytes.reserve(16 + height * rowBytes);
    putWord(d.bytes, UInt32(reinterpret_cast<std::uintptr_t>(pixels)));
    putWord(d.bytes, UInt32(height));
    putWord(d.bytes, UInt32(width));
    putWord(d.bytes, UInt32(rowBytes));
    d.bytes.insert(d.bytes.end(), pixels, pixels + height * rowBytes);
    return d;
}

// Builds the message body as command word, archive length in bytes, then the archive. The callers
// here take a status of 0 as sent.
SInt16 sendDictionary(const char* port, UInt32 command, const plist::Dict& dict) {
    const std::vector<std::uint8_t> archived = typedstream::archive(plist::Value(dict));
    std::vector<std::uint8_t> m;
    m.reserve(kMessageDataHeader + archived.size());
    putWord(m, command);
    putWord(m, UInt32(archived.size()));
    m.insert(m.end(), archived.begin(), archived.end());
    return SendMessage(port, kPackingDataId, m.data(), m.size());
}

// The rectangle of the world as 32-bit pixels, turned by the object's rotation flag (1 to 3: 90,
// 180 or 270 degrees) into rows of (4 × width + 31) rounded down to 16 bytes.
struct Picture {
    std::vector<std::uint8_t> pixels;
    std::size_t height = 0, width = 0, rowBytes = 0;
};

std::optional<Picture> pictureOf(GWorldPtr world, Rect rect, SInt16 rollFlag) {
    const short w = short(rect.right - rect.left), h = short(rect.bottom - rect.top);
    // A world that is missing or a rectangle without area gives no picture, so the unsigned sizes
    // computed below are positive.
    if (world == nullptr || w <= 0 || h <= 0) return std::nullopt;
    const Rect bounds{0, 0, h, w};
    GWorldPtr copy = nullptr;
    if (NewGWorld(&copy, 32, &bounds, nullptr, nullptr, 0) != 0 || copy == nullptr) return std::nullopt;
    PixMapHandle pm = GetGWorldPixMap(copy);
    // Copying into a 32-bit world of the rectangle's own size moves its corner to (0, 0) and fixes
    // 4 bytes per pixel, which the turning loop relies on.
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world)), reinterpret_cast<const BitMap*>(*pm),
             &rect, &bounds, srcCopy, nullptr);
    const std::size_t fromRow = std::size_t(GetPixRowBytes(pm));
    const UInt8* from = pixelAddress(pm, 0, 0);
    Picture p;
    // Flags outside 1 to 3 count as unturned.
    const int turn = rollFlag >= 1 && rollFlag <= 3 ? rollFlag : 0;
    if (turn == 0) {
        // Unturned rows are taken over whole with the world's own row length, which can be more
        // than 4 × width.
        p.height = std::size_t(h), p.width = std::size_t(w), p.rowBytes = fromRow;
        p.pixels.assign(from, from + fromRow * std::size_t(h));
    } else {
        const bool swapped = turn != 2;
        p.width = std::size_t(swapped ? h : w);
        p.height = std::size_t(swapped ? w : h);
        // For a width of 5 this is 20 + 31 = 51, rounded down to 48. The result is at least 16
        // bytes more than the pixels need, so each row ends in padding that stays zero.
        p.rowBytes = (4 * p.width + 31) / 16 * 16;
        p.pixels.assign(p.rowBytes * p.height, 0);
        for (std::size_t y = 0; y < std::size_t(h); ++y)
            for (std::size_t x = 0; x < std::size_t(w); ++x) {
                // Clockwise turns: 90 puts source row y into column h - 1 - y.
                std::size_t tx = x, ty = y;
                // With w = 3 and h = 2, source pixel (0, 0) lands at column 1, row 0 and source
                // pixel (2, 0) at column 1, row 2: the top row becomes the right column.
                if (turn == 1) tx = std::size_t(h) - 1 - y, ty = x;
                if (turn == 2) tx = std::size_t(w) - 1 - x, ty = std::size_t(h) - 1 - y;
                if (turn == 3) tx = y, ty = std::size_t(w) - 1 - x;
                std::memcpy(p.pixels.data() + ty * p.rowBytes + tx * 4, from + y * fromRow + x * 4, 4);
            }
    }
    // The pixels have been copied into p by now; the from pointer is invalid after this call.
    DisposeGWorld(copy);
    return p;
}

// The object of the current side with that identity (its handle's address), or none.
OBJ** objectWithId(std::uint64_t id) {
    // The number from the reply is compared with the handles in the list and never turned back
    // into a pointer, so an id that matches no listed object gives null instead of a stray access.
    for (OBJ** o = getHeadObj(); o != nullptr; o = obj::next(o))
        if (std::uint64_t(reinterpret_cast<std::uintptr_t>(o)) == id) return o;
    return nullptr;
}

std::optional<plist::Dict> payloadDict(std::span<const std::uint8_t> m) {
    // A message that ends with its header has no archive to decode.
    if (m.size() <= kMessageDataHeader) return std::nullopt;
    std::optional<plist::Value> v = typedstream::unarchive(m.subspan(kMessageDataHeader));
    if (!v || !v->dict()) return std::nullopt;
    // Returned as a copy, because the decoded value it belongs to ends with this function.
    return *v->dict();
}

// The result points into d and is valid only as long as d is kept unchanged. A missing key and a
// value that is not data both give null.
const std::vector<std::uint8_t>* dataIn(const plist::Dict& d, const char* key) {
    const auto it = d.find(key);
    if (it == d.end() || it->second.data() == nullptr) return nullptr;
    return &it->second.data()->bytes;
}

void checkResult(const plist::Dict& reply) {
    DebugPrintfWithTime("kMSG_TrapPath_Check");
    OBJ** o = objectWithId(std::uint64_t(plist::numberIn(reply, "objID")));
    if (o == nullptr) return;
    (**o).flags &= ~UInt32(kObjFlagNG);
    const std::vector<std::uint8_t>* paths = dataIn(reply, "pathData");
    if (paths == nullptr) return;
    const std::optional<plist::Value> array = typedstream::unarchive(*paths);
    if (!array || !array->array()) return;
    // The bits are gathered here first and then replace all five stored words, so results of an
    // earlier check do not linger.
    UInt32 words[kNGWords] = {};
    for (std::size_t k = 0; k < array->array()->size(); ++k) {
        const plist::Value& path = (*array->array())[k];
        const plist::Value* ng = path.find("NG");
        // An entry without an "NG" number, or with 0, leaves its bit clear, yet k still counts it,
        // which keeps the bits in step with the array.
        if (ng == nullptr || ng->number().value_or(0) == 0) continue;
        (**o).flags |= kObjFlagNG;
        // Path 40 sets bit 8 of word 1. Path 170 would belong to word 5 and is held to word 4, bit
        // 10, the bit path 138 uses as well; trapPathIsNG computes the same place.
        words[std::min<std::size_t>(k / 32, kNGWords - 1)] |= UInt32(1) << (k % 32);
    }
    if (UniObj** u = trapPathAttachment(o))
        for (int i = 0; i < kNGWords; ++i) (**u).reserved[i] = SInt32(words[i]);
}

void openResult(const plist::Dict& reply) {
    DebugPrintfWithTime("kMSG_TrapPath_Open");
    const std::uint64_t id = std::uint64_t(plist::numberIn(reply, "objID"));
    DebugPrintfWithTime("objID %lld", static_cast<long long>(id));
    OBJ** o = objectWithId(id);
    if (o == nullptr) return;
    if (const std::vector<std::uint8_t>* paths = dataIn(reply, "pathData")) {
        // Storing the paths also clears their NG bits, since the old bits belong to the paths
        // before editing. The object's own NG flag is not touched here.
        setTrapPaths(o, *paths);
        // Every other object of the stamp, on both board sides and in the stamps, gets a copy.
        if (const SInt16 stamp = (**o).stampNo; stamp != 0)
            for (long side : {long(kSideA), long(kSideB), long(kSideStamp)})
                for (OBJ** other = getHeadObjSide(side); other != nullptr; other = obj::next(other))
                    if (other != o && (**other).stampNo == stamp) setTrapPaths(other, *paths);
    }
    if (const std::vector<std::uint8_t>* image = dataIn(reply, "imageData"))
        DebugPrintfWithTime("imageData %d", int(image->size()));
}

void cellImageRequest() {
    if (gVDWorld == nullptr) return;
    PixMapHandle pm = GetGWorldPixMap(gVDWorld);
    const Rect r = (**pm).bounds;
    // Rotation 0 sends the live view as it lies. The buffer below borrows p's pixels, so p has to
    // outlive the send.
    std::optional<Picture> p = pictureOf(gVDWorld, r, 0);
    if (!p) return;
    const vImage_Buffer buffer{p->pixels.data(), p->height, p->width, p->rowBytes};
    SendCellImage(&buffer);
}

} // namespace

std::optional<std::vector<std::uint8_t>> trapPathArchive(OBJ** obj) {
    if (trapPathAttachment(obj) == nullptr) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> bytes = getUniversalPayload(obj, kTrapPathType);
    // An attachment with an empty payload counts as having no paths, so callers get either bytes
    // or nothing.
    if (!bytes || bytes->empty()) return std::nullopt;
    return bytes;
}

bool trapPathIsNG(OBJ** obj, int k) {
    UniObj** u = trapPathAttachment(obj);
    if (u == nullptr || k < 0) return false;
    return (UInt32((**u).reserved[std::min(k / 32, kNGWords - 1)]) >> (k % 32) & 1) != 0;
}

// Leaves data of another version alone, since type 12 is shared with other uses. Otherwise it
// creates or replaces the payload and then marks it as trap paths.
bool setTrapPaths(OBJ** obj, std::span<const std::uint8_t> archive) {
    if (UniObj** old = getUniversalHandle(obj, kTrapPathType);
        old != nullptr && (**old).version != kTrapPathVersion) {
        DebugPrintfWithTime("trap paths: the object holds type-12 data of version %d; left as it is",
                            int((**old).version));
        return false;
    }
    if (!setUniversalPayload(obj, kTrapPathType, archive)) return false;
    // Looked up after the payload is set, because the first lookup may have found no attachment at
    // all.
    UniObj** u = getUniversalHandle(obj, kTrapPathType);
    (**u).version = kTrapPathVersion;
    for (SInt32& w : (**u).reserved) w = 0;
    return true;
}

// obj must stay valid through a whole check: timers run during the wait, and the object is written
// to when the time runs out.
void Raru45Zaded_DataSend(GWorldPtr world, OBJ** obj, bool open) {
    if (obj == nullptr || *obj == nullptr) return;
    const std::optional<std::vector<std::uint8_t>> paths = trapPathArchive(obj);
    // A check needs stored paths, whereas editing may start without them to draw the first ones.
    if (!open && !paths) return;
    if (FindLaunchedApp(kPackingProcessName) == 0) {
        if (!open) {
            (**obj).flags |= kObjFlagNG;
            DebugPrintfWithTime("trap paths: %s is not running; the object is NG", kPackingProcessName);
        }
        return;
    }
    // The object where it lies now: its pictures searched for within its search range.
    Rect rect = (**obj).rect;
    // Either margin field switches the search on; without one the object's stored rectangle is
    // used as it is.
    const bool searches = (**obj).searchMargins != 0 || (**obj).searchMargin > 0;
    if (searches && (**obj).picNum > 0 && world != nullptr && (**GetGWorldPixMap(world)).pixelSize == 32) {
        matching::ObjectPictureWorlds pictures(obj, rect, 32);
        if (!pictures.empty()) {
            Point offset{0, 0};
            short best = pictures.count();
            FindByCV(obj, world, pictures.list(), rect, &offset, &best);
            // Only the local rectangle follows the match; the object's own position stays
            // unchanged.
            OffsetRect(&rect, offset.h, offset.v);
        }
    }
    const std::optional<Picture> picture = pictureOf(world, rect, (**obj).rollFlag);
    if (!picture) return;
    plist::Dict dict;
    // The handle's address serves as the identity that the reply brings back for objectWithId.
    dict["objID"] = plist::Value(static_cast<long long>(reinterpret_cast<std::uintptr_t>(obj)));
    dict["imageData"] =
        plist::Value(imageData(picture->pixels.data(), picture->height, picture->width, picture->rowBytes));
    if (paths) dict["pathData"] = plist::Value(plist::Data{*paths});
    const SInt16 status = sendDictionary(msgport::kPackingPort, open ? kOpen : kCheck, dict);
    // Editing does not wait: its answer is handled by openResult whenever it arrives.
    if (open) return;
    if (status != 0) {
        (**obj).flags |= kObjFlagNG;
        DebugPrintfWithTime("trap paths: the check could not be sent (%d); the object is NG", int(status));
        return;
    }
    // The result arrives on the system's own port, which the run loop's timers serve meanwhile.
    gSended = true;
    auto& clock = time::clock();
    // A monotonic clock keeps the limit independent of changes to the wall clock.
    const std::int64_t start = clock.monotonicMicros();
    while (gSended) {
        if (clock.monotonicMicros() - start >= kTrapPathCheckMicros) {
            // Ends the wait state, but a reply that comes later is still processed, because the
            // receiving side does not look at this flag before handling it.
            gSended = false;
            (**obj).flags |= kObjFlagNG;
            DebugPrintfWithTime("trap paths: no result within %d s; the object is NG",
                                int(kTrapPathCheckMicros / 1'000'000));
            return;
        }
        // The message port is polled by such a timer, so without this call no reply could be read
        // and the loop would run to its limit.
        runloop::RunLoop::main().fireDueTimers();
        time::sleepMicros(kWaitStepMicros);
    }
}

// Returns 0 whether or not anything was sent, so the result says nothing about success.
int SendOCRImage(const vImage_Buffer* image) {
    if (image == nullptr || image->data == nullptr || FindLaunchedApp(kImageReceiverProcessName) == 0)
        return 0;
    plist::Dict dict;
    dict["imageData"] = plist::Value(imageData(static_cast<const std::uint8_t*>(image->data), image->height,
                                               image->width, image->rowBytes));
    sendDictionary(msgport::kImageReceiverPort, kOCR, dict);
    return 0;
}

void SendCellImage(const vImage_Buffer* image) {
    if (image == nullptr || image->data == nullptr || FindLaunchedApp(kImageReceiverProcessName) == 0) return;
    plist::Dict dict;
    // Whole rows of rowBytes are copied, padding included; the receiver finds the pixels through
    // the width in the header.
    dict["imageData"] = plist::Value(imageData(static_cast<const std::uint8_t*>(image->data), image->height,
                                               image->width, image->rowBytes));
    sendDictionary(msgport::kImageReceiverPort, kCellImage, dict);
}

void Draw_TrapPath_Frame(OBJ** obj, Rect r) {
    const std::optional<std::vector<std::uint8_t>> archive = trapPathArchive(obj);
    if (!archive) return;
    const std::optional<plist::Value> array = typedstream::unarchive(*archive);
    if (!array || !array->array()) return;
    // Against the object's rotation: flags 0 to 3 draw at 0, 270, 180 and 90 degrees; a quarter
    // turn turns the frame about its centre first.
    static constexpr int kAngles[4] = {0, 270, 180, 90};
    const int angle = kAngles[(**obj).rollFlag & 3];
    if (angle == 90 || angle == 270) {
        const int ch = r.left + (r.right - r.left) / 2, cv = r.top + (r.bottom - r.top) / 2;
        const int w = r.right - r.left, h = r.bottom - r.top;
        // Swaps width and height around the same centre. A frame 100 wide and 40 high at (0, 0)
        // has its centre at (50, 20) and becomes left 30, top -30, right 70, bottom 70.
        r = Rect{short(cv - w / 2), short(ch - h / 2), short(cv - w / 2 + w), short(ch - h / 2 + h)};
    }
    const float w = float(r.right - r.left), h = float(r.bottom - r.top);
    const NSRect box{{0, 0}, {w, h}};
    // The oval and path calls take the angle in radians, the rectangle call further down takes it
    // in degrees.
    const double radians = angle * 3.14159265358979323846 / 180.0;
    GrafPtr current = nullptr;
    GetPort(&current);
    CGrafPtr port = current;
    // The box's centre, about which the shapes turn.
    const int boxH = r.left + (r.right - r.left) / 2, boxV = r.top + (r.bottom - r.top) / 2;
    for (std::size_t k = 0; k < array->array()->size(); ++k) {
        const plist::Value& value = (*array->array())[k];
        // Entries that are not dictionaries are skipped without renumbering, so k still matches
        // the NG bits.
        if (value.dict() == nullptr) continue;
        const plist::Dict& path = *value.dict();
        // The box is laid bottom-up over r: a box point (x, y) is (r.left + x, r.bottom - y).
        const NSRect s = stampkinds::logical2Rect(path, box);
        // With r.bottom = 70, a shape at y = 10 and 20 high gets its top at 70 - 30 = 40 and its
        // bottom at 70 - 10 = 60.
        const Rect shape{short(std::lround(r.bottom - (s.origin.y + s.size.height))),
                         short(std::lround(r.left + s.origin.x)), short(std::lround(r.bottom - s.origin.y)),
                         short(std::lround(r.left + s.origin.x + s.size.width))};
        // The way from the shape's centre to the box's centre, vertical part first. A shape from
        // 10 to 30 across has its centre at 20, so in a box centred on 50 the horizontal offset is
        // 30.
        const Point offset{short(boxV - (shape.top + (shape.bottom - shape.top) / 2)),
                           short(boxH - (shape.left + (shape.right - shape.left) / 2))};
        const bool ng = trapPathIsNG(obj, int(k));
        const float red = ng ? 1.0f : 0.0f, blue = ng ? 0.0f : 1.0f;
        const double tool = plist::numberIn(path, stampkinds::kPathTool);
        // The oval is tested first, then a path with points; whatever has neither is drawn as a
        // plain rectangle.
        if (tool == 1) {
            const QDFloatRect oval{float(shape.left), float(shape.top), float(shape.right),
                                   float(shape.bottom)};
            CGFrameOval(port, oval, red, 0, blue, 1, 1, float(radians), 0, offset);
        } else if (const int count = stampkinds::GetPolyPoints(path); count > 0) {
            std::vector<Point> points;
            for (const NSPoint p : stampkinds::pathPointsOf(path)) {
                // The points need the same bottom-up flip as the shape's rectangle, or outline and
                // turning offset would not fit together.
                const NSPoint q = stampkinds::logical2Point(p, box);
                points.push_back(Point{short(std::lround(r.bottom - q.y)), short(std::lround(r.left + q.x))});
            }
            CGDrawPath(port, points.data(), int(points.size()), &shape, red, 0, blue, 1, 1, float(radians), 0,
                       offset, 0);
        } else {
            CGFrameRect_Angle(port, &shape, red, 0, blue, 1, 1, 0, float(angle), offset);
        }
    }
}

long Measurei_Raru45Zaded_Action(std::span<const std::uint8_t> m) {
    // The command is read only when a full header is there. A reply whose dictionary cannot be
    // decoded changes no object.
    if (m.size() >= kMessageDataHeader) {
        UInt32 command = 0;
        std::memcpy(&command, m.data(), sizeof command);
        if (command == kCellImage) {
            cellImageRequest();
        } else if (command == kCheck || command == kOpen) {
            if (const std::optional<plist::Dict> reply = payloadDict(m))
                command == kCheck ? checkResult(*reply) : openResult(*reply);
        }
    }
    gSended = false;
    return 0;
}

} // namespace q7n::review
