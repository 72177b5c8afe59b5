// The histogram editor's headless work: loading, pictures and write-back. The window above calls
// these with its controls copied into histEditor().controls first.
#include "checks/learndiff/hist_editor.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "checks/learndiff/hist_board.h"
#include "checks/learndiff/hist_check.h"
#include "checks/learndiff/hist_levels.h"
#include "checks/learndiff/hist_object.h"
#include "checks/matching/picture_port.h"
#include "files/stamp_identity.h"
#include "imaging/formats/bitmap_worlds.h"
#include "imaging/labelling/draw_tools.h"
#include "imaging/tasks/world_copies.h"
#include "machine/lighting_state.h"
#include "machine/machine_events.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_impl.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/pix_turns.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"

// Loads an object into the histogram editor, keeps the editor's pictures up to date and writes the
// result back to the object and the rest of its stamp. HistDeEdit fills the shared HistObject, the
// picture list and the controls; the picture functions refresh single entries; OkDeReturn stores
// controls and frames and spreads them to the other objects of the stamp number. These steps share
// the globals below, so a load has to come before filtering, loading of object pictures or OK.
// Frames are stored in one canonical orientation and turned by the object's quarter turn while
// they are edited.
Q7N_HOOK_BAG(q7n::learndiff::HistEditorHooks)

namespace q7n::learndiff {

// Object that loadObjPics, TakeNewPicture and OkDeReturn work on. The name overload of HistDeEdit
// sets it; the object overload does not, so its caller has to.
OBJ** gParam = nullptr;
// Set only while HistDeEdit shows pooled samples of a stamp; each load clears it first.
OBJ** gStamp = nullptr;
// When set, OkDeReturn also gives the edited object's rollAngle to the other objects of the stamp.
// Every load clears it.
Boolean gAngleToAll = false;
UInt8 gHISTdeNeedDialogType = 0;
// Latch that lets loadObjPics append its pictures once per load; HistDeEdit clears it.
Boolean oneTimeLoadObjPic = false;
// Unfiltered copy of the area last loaded from the camera. It is owned here, and HistDeEdit
// disposes of the old one before making the next.
GWorldPtr gNaturalWd = nullptr;
// Name of the stamp whose samples fill the picture list. A load from a camera world empties it,
// and clearSampleDatasCheck reads that as no samples shown.
std::string picListTargetStampName;
// True while HistDeEdit empties and refills the picture list.
Boolean nowSettingPicController = false;

HistEditorHooks& histEditorHooks() {
    return hooks::Hooks<HistEditorHooks>::get();
}

HistEditor& histEditor() {
    static HistEditor editor;
    return editor;
}

void setHistdeNeedDialogType(unsigned char on) {
    gHISTdeNeedDialogType = on;
}

namespace {

constexpr UInt32 kFlagBit(int n) {
    return UInt32(1) << n;
}
// Flag bits an object loses when it becomes a histogram stamp: settings of the other kinds' filters
// and finders (bits 11, 12, 14, 16, 17, 24, 26, 27, 28, 30 and 31).
constexpr UInt32 kFlagsClearedByHistogram =
    kObjFlagEdge | kObjFlagBrightContrast | kObjFlagNGisOK | kObjFlagLetter | kObjFlag180 | kObjFlagLimitVH |
    kObjFlagGridType | kFlagBit(27) | kFlagBit(28) | kObjFlagWaveAnalyzer | kFlagBit(31);
// Bit 2 of the flag word's byte at +52 (bit 18 of the word in memory): set on every histogram stamp.
constexpr UInt32 kFlagHistogramStamp = kObjFlagStampPicLocked;
// The operator's stamp edit date mark for SetTimeStamp.
constexpr long kEditStampMark = 0x2000;
// The attachment type every other attachment of the stamp is copied around.
constexpr long kKeptAttachment = SymbolEdiRefTypeUniversal;
// Mid grey of the padding around an area that leaves the world.
constexpr UInt32 kPadGrey32 = 0xFF7F7F7F;
// Five bits per channel: 15 of at most 31 is about half, which gives 0x3DEF.
constexpr UInt16 kPadGrey16 = UInt16((15 << 10) | (15 << 5) | 15);
constexpr UInt32 kBlack32 = 0xFF000000;
constexpr UInt16 kBlack16 = 0;

short quarterOf(OBJ** obj) {
    return rollFlag2Angle((**obj).rollFlag);
}

Rect boundsOf(GWorldPtr world) {
    Rect r{};
    GetPortBounds(world, &r);
    return r;
}

int depthOf(GWorldPtr world) {
    return GetPixDepth(GetGWorldPixMap(world));
}

// A new world of the area's size holding the area of the world; pixels of the area outside the
// world are the pad colour (mid grey unless told otherwise).
GWorldPtr areaCopy(GWorldPtr world, Rect area, UInt16 pad16 = kPadGrey16, UInt32 pad32 = kPadGrey32) {
    // The copy starts at (0, 0) whatever the area's origin, so callers must shift world
    // coordinates by the area's top left.
    const Rect dst{0, 0, short(area.bottom - area.top), short(area.right - area.left)};
    // An empty or inverted area yields null, as does a failed allocation; callers test for it.
    // Otherwise the caller owns the copy and must dispose of it.
    if (dst.bottom <= 0 || dst.right <= 0) return nullptr;
    GWorldPtr copy = nullptr;
    const int depth = depthOf(world);
    if (NewGWorld(&copy, short(depth), &dst, nullptr, nullptr, 0) != noErr || !copy) return nullptr;
    PixMapHandle pm = GetGWorldPixMap(copy);
    // The top bits of a PixMap's rowBytes are flags, not length; without the mask the row
    // addresses would be wrong.
    const std::size_t rowBytes = std::size_t((**pm).rowBytes & 0x3FFF);
    for (int v = 0; v < dst.bottom; ++v) {
        UInt8* row = reinterpret_cast<UInt8*>((**pm).baseAddr) + std::size_t(v) * rowBytes;
        for (int h = 0; h < dst.right; ++h) {
            // Pixels are written byte by byte, high byte first, so the result does not depend on
            // the host's byte order: 0x3DEF becomes 3D, EF. Every depth other than 16 is written
            // as four bytes.
            if (depth == 16) {
                row[2 * h] = UInt8(pad16 >> 8);
                row[2 * h + 1] = UInt8(pad16 & 0xFF);
            } else {
                row[4 * h] = UInt8(pad32 >> 24);
                row[4 * h + 1] = UInt8(pad32 >> 16);
                row[4 * h + 2] = UInt8(pad32 >> 8);
                row[4 * h + 3] = UInt8(pad32);
            }
        }
    }
    const Rect wb = boundsOf(world);
    Rect inside{};
    // Only the part inside the world is copied. For an area with top -10, left -20, bottom 90,
    // right 80 in a world starting at (0, 0), inside is (0, 0, 90, 80) and lands at (10, 20, 100,
    // 100) in the copy. With no overlap the copy stays all padding.
    if (SectRect(&area, &wb, &inside)) {
        Rect to = inside;
        OffsetRect(&to, short(-area.left), short(-area.top));
        CopyGWorldWithRect(world, &inside, copy, &to);
    }
    return copy;
}

// A turned object's surroundings turned upright in the world, as the check does before it finds
// the object, so that its pictures match; what of the working area lies outside the world turns
// in as black.
void straightenSurroundings(GWorldPtr world, OBJ** obj) {
    if ((**obj).rollAngle == 0) return;
    const Rect work = HistTurnWorkRect(obj);
    const Rect wb = boundsOf(world);
    Rect inside{};
    if (!SectRect(&work, &wb, &inside)) return;
    // The whole working area is copied, not just its visible part, so the rectangle being turned
    // keeps its full size and position even at the world's edge.
    GWorldPtr area = areaCopy(world, work, kBlack16, kBlack32);
    if (!area) return;
    const Rect local = boundsOf(area);
    rollPicture(area, &local, (**obj).rollAngle);
    // Only the visible part goes back, taken from the matching place in the copy. The world stays
    // changed: nothing here restores it.
    Rect from = inside;
    OffsetRect(&from, short(-work.left), short(-work.top));
    CopyGWorldWithRect(area, &from, world, &inside);
    DisposeGWorld(area);
}

// The editor's filters on an area of a world.
void applyFilters(GWorldPtr world, Rect area, bool preFilter, bool contrast) {
    // Contrast works on pixels the pre-filter has already changed, so the order affects the
    // result. Both write in place; a caller that needs the natural pixels must copy them first.
    if (preFilter) HistDePreFilter(world, area);
    if (contrast) HS_HistContrust(world, area);
}

bool objPreFilter(OBJ** obj) {
    return obj::get<UInt16>(obj, kObjHistPreFilter) != 0;
}
bool objContrast(OBJ** obj) {
    return (obj::get<UInt16>(obj, kObjHistOptions) & kObjHistContrast) != 0;
}

// The editor's drawing view takes up the selected picture.
void takeUpPicture() {
    // With nothing selected the picture is null, and the view's three fields all become null
    // together.
    HistEditor& e = histEditor();
    NSImagePtr pic = e.pictures.selectedPicture();
    e.view.selectedPic = pic;
    e.view.shown = pic;
    e.view.mainImage = pic;
}

// Whether the object is a plain member of one of the lists (its packs' children are not).
bool inLists(OBJ** obj) {
    // Handles are compared without reading obj itself, so this can be asked about an object that
    // may already have left the lists.
    for (long side : {kSideStamp, kSideB, kSideA})
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o))
            if (o == obj) return true;
    return false;
}

bool onStampList(OBJ** obj) {
    for (OBJ** o = getHeadObjSide(kSideStamp); o; o = obj::next(o))
        if (o == obj) return true;
    return false;
}

// Every other object of the stamp number, in the order stamps, side B, side A (pack children with
// their pack).
template <class Visit> void forEachOfStamp(OBJ** except, SInt16 stampNo, Visit visit) {
    for (long side : {kSideStamp, kSideB, kSideA})
        walkHistList(side, [&](OBJ** o, OBJ** pack) {
            // Visitors get a null pack for a plain list member and the pack for a child;
            // OkDeReturn treats the two differently.
            if (o != except && (**o).stampNo == stampNo) visit(o, pack, side);
            return true;
        });
}

// Drops what another kind kept and makes the object a histogram stamp.
void convertToHistogram(OBJ** obj) {
    // Universal attachments are not dropped here, so the edited object keeps its histogram
    // settings through the conversion. OkDeReturn disposes of those of the plain members itself.
    disposeMaskHandle(obj);
    disposePolyHandle(obj);
    disposeErrPic(obj);
    disposeBlockMarkerHandle(obj);
    disposePast(obj);
    disposeExpHandle(obj);
    obj::set<SInt16>(obj, kObjRollRectFlag, 0);
    obj::set<UInt16>(obj, kObjSearchMargins2, 0);
    obj::set<UInt16>(obj, kObjKindWord184, 0);
    obj::set<UInt16>(obj, kObjVolumeStandard, 0);
    obj::set<UInt8>(obj, kObjVolumeLower, 0);
    (**obj).rect2 = Rect{};
    (**obj).flags &= ~kFlagsClearedByHistogram;
    (**obj).kind = kKindHISTs;
    (**obj).flags |= kFlagHistogramStamp;
}

// The options the whole stamp shares with the edited object.
void copyHistOptions(OBJ** from, OBJ** to) {
    // Without DOAL each object keeps its own world number.
    if (gHasDOAL) (**to).worldNo = (**from).worldNo;
    obj::set<SInt8>(to, kObjSeek, obj::get<SInt8>(from, kObjSeek));
    obj::set<SInt8>(to, kObjHistLocalSteps, obj::get<SInt8>(from, kObjHistLocalSteps));
    obj::set<UInt16>(to, kObjHistPreFilter, obj::get<UInt16>(from, kObjHistPreFilter));
    obj::set<UInt16>(to, kObjHistOptions, obj::get<UInt16>(from, kObjHistOptions));
    obj::set<UInt8>(to, kObjKindOfItem, obj::get<UInt8>(from, kObjKindOfItem));
    // This word is not shared: it is zeroed in the target instead of copied.
    obj::set<SInt32>(to, kObjRunWord264, 0);
}

void storeArchive(UniObj** u, Handle archive) {
    // The old block is freed before its id is overwritten, since the id is the only reference the
    // attachment holds. The new handle then belongs to the attachment; a null archive is stored as
    // id 0 with length 0, which HistDeEdit reads as no frames.
    uni::freeHandleAt(u, uni::kDataBlock);
    uni::put32(u, uni::kDataBlock, archive ? HandleToId(archive) : 0);
    uni::put32(u, uni::kDataLength, archive ? UInt32(GetHandleSize(archive)) : 0);
}

} // namespace

// ---- Picture list ----

HistPictColour histPictColourOf(int flag) {
    static constexpr HistPictColour kColours[] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 1}, {0, 0.5, 0.5}};
    // Flags 0 to 4 pick a colour; any other value, negative ones included, gives black.
    return flag >= 0 && flag < int(std::size(kColours)) ? kColours[flag] : HistPictColour{0, 0, 0};
}

HistPictEntry histPictEntry(NSImagePtr pict, long percent, int flag, std::uint64_t objNum) {
    HistPictEntry e;
    e.pict = std::move(pict);
    // A plain picture keeps the entry's default flag, colour and object number; the passed ones
    // are ignored.
    if (percent == kPlainPicture) return e;
    e.plain = false;
    e.percent = percent;
    e.objNum = objNum;
    // The flag stored for each flag passed in; any other flag is kept.
    struct FlagRow {
        int passed;
        int stored;
    };
    // Rows are matched against the flag passed in, not the one already stored, so a translated
    // value is never translated a second time.
    static constexpr FlagRow kFlagTable[] = {
        {kPictPoolOK, 1}, {kPictPoolNG, 0}, {2, 2}, {kPictNGSample, 3}, {kPictOrdinary, 4},
    };
    e.flag = flag;
    for (const FlagRow& row : kFlagTable)
        if (row.passed == flag) e.flag = row.stored;
    // The colour follows the stored flag: a pooled OK sample is stored as 1 and shown blue, a
    // pooled NG sample as 0 and shown red.
    e.color = histPictColourOf(e.flag);
    return e;
}

void HistPictList::setUpPictsImage(const std::vector<NSImagePtr>& pictures) {
    entries_.clear();
    selected_ = -1;
    for (const NSImagePtr& p : pictures) entries_.push_back(histPictEntry(p, kPlainPicture, 0, 0));
    std::fill(std::begin(histData), std::end(histData), 0);
}

void HistPictList::addPictsImage(NSImagePtr pict, long percent, int flag, std::uint64_t objNum) {
    entries_.push_back(histPictEntry(std::move(pict), percent, flag, objNum));
}

bool HistPictList::replacePictsImage(NSImagePtr pict, long n) {
    if (n < 0 || std::size_t(n) >= entries_.size()) return false;
    // Only the image changes; the entry's percent, flag, colour and object number stay, and so
    // does the selection.
    entries_[std::size_t(n)].pict = std::move(pict);
    return true;
}

bool HistPictList::removePictsImage(long n) {
    if (n < 0 || std::size_t(n) >= entries_.size()) return false;
    entries_.erase(entries_.begin() + n);
    // Entries behind the removed one move down, so an old index could point at another picture;
    // the selection is dropped.
    selected_ = -1;
    return true;
}

void HistPictList::selectPictsImage(long n) {
    // An index outside the list means no selection. This keeps selected_ at -1 or a valid index,
    // which selectedPicture relies on.
    selected_ = (n >= 0 && std::size_t(n) < entries_.size()) ? n : -1;
}

NSImagePtr HistPictList::selectedPicture() const {
    return selected_ >= 0 ? entries_[std::size_t(selected_)].pict : nullptr;
}

// ---- Loading ----

void SetObjsParam(OBJ** obj) {
    if (!obj) return;
    HistEditorControls& c = histEditor().controls;
    // OkDeReturn writes these two values back, so they must be loaded for the object being edited.
    // HistDeEdit for an object does this only in sample mode; otherwise its caller has to.
    c.findPixIndex = obj::get<SInt8>(obj, kObjSeek);
    c.seekInIndex = obj::get<SInt8>(obj, kObjHistLocalSteps);
    c.extraEnabled = obj == gSelObj;
}

GWorldPtr GetHistDeWorld(OBJ** obj, short subKind) {
    if (!obj) return nullptr;
    // An object with its own gain setting has the camera set up through the hook; any other just
    // switches to its world.
    if ((**obj).gainSet != 0)
        hooks::Hooks<camera::PictureGrabHooks>::get().SetTempCalibrateForObj(obj);
    else
        ::SwitchWorld((**obj).worldNo);
    ::CaptureCenter();
    ::CaptureCenter();
    return ::GetTargetWorld((**obj).worldNo, UInt8(subKind));
}

GWorldPtr SetHistDeWorld(OBJ** obj) {
    if (!obj) obj = gSelObj;
    if (!obj) return nullptr;
    GWorldPtr world = GetHistDeWorld(obj, ((**obj).flags & kObjFlagZoomed) ? 1 : 0);
    // The returned rectangle is not needed; the call is made for the found offset it leaves in the
    // object.
    if (world) HistDeFind(world, obj);
    return world;
}

void HistDeEdit(OBJ** object, unsigned char find) {
    // These resets come before the early return, so even a call that loads nothing clears the
    // previous state.
    oneTimeLoadObjPic = false;
    gStamp = nullptr;
    gAngleToAll = false;
    HistObject* controller = HistObject::shared();
    if (!controller || !object) return;
    HistEditor& e = histEditor();
    OBJ** obj = object;

    // While NG samples of its stamp are pooled, the stamp is edited instead (sample mode).
    char name[256] = {};
    // Stamp number 0 counts as belonging to no stamp, so no name is looked up and sample mode
    // cannot start.
    OBJ** stamp = (**obj).stampNo != 0 ? searchShapeName((**obj).stampNo, name) : nullptr;
    bool sampleMode = false;
    if (stamp && name[0] != 0) {
        long percent = 0;
        int flag = 0;
        std::uint64_t objNum = 0;
        // Sample 0 is fetched only to learn whether the pool holds anything for this name; its
        // world is disposed of at once and the loop below fetches it again.
        if (GWorldPtr first = getHistDeAnalyzeImages(name, 0, 0, &percent, &flag, &objNum)) {
            DisposeGWorld(first);
            SetObjsParam(stamp);
            gStamp = stamp;
            picListTargetStampName = name;
            obj = stamp;
            find = 0;
            sampleMode = true;
        }
    }

    if (!histAttachmentOf(obj)) {
        if (stamp && stamp != obj && (**stamp).kind == kKindHISTs && !sampleMode) {
            // The object's own attachment of this type is set aside, the stamp's attachments are
            // copied, and the copied one of this type is replaced by the object's own. If it had
            // none, the stamp's copy stays.
            UniObj** kept = detachUniversalType(obj, kKeptAttachment);
            copyUniversalHandle(stamp, obj);
            if (kept) {
                disposeUniversalType(obj, kKeptAttachment);
                addUniversalHandleTypes(obj, kept);
            }
            MakeHistDeMask(obj);
        }
        // Tested again because the stamp may have had no histogram attachment to copy. A new one
        // starts with the search steps from the preferences and both filters off.
        if (!histAttachmentOf(obj)) {
            newUniversalHandleTypes(obj, kHistDeChecksUniversal);
            obj::set<SInt8>(obj, kObjSeek, prefs::read<SInt8>(kPrefHistGlobalSearch));
            obj::set<SInt8>(obj, kObjHistLocalSteps, prefs::read<SInt8>(kPrefHistLocalSearch));
            obj::set<UInt16>(obj, kObjHistPreFilter, 0);
            obj::set<UInt16>(obj, kObjHistOptions, 0);
        }
    }

    GWorldPtr world = sampleMode ? nullptr : GetHistDeWorld(obj, ((**obj).flags & kObjFlagZoomed) ? 1 : 0);
    Rect r = (**obj).rect;
    if (find && world) {
        // Straightening has to come before the search, because the pictures are matched against
        // the upright object. Without a search, r stays the object's own rectangle.
        straightenSurroundings(world, obj);
        r = HistDeFind(world, obj);
    }

    UniObj** u = histAttachmentOf(obj);
    const long n = u ? SInt32(uni::get32(u, uni::kDataLength)) : 0;
    Handle archive = u ? uni::handleAt(u, uni::kDataBlock) : nullptr;
    // The stored length is trusted only if the handle really holds that many bytes; a zero or
    // negative length, or a short handle, loads null instead.
    if (archive && n > 0 && GetHandleSize(archive) >= n)
        controller->loadFromBytes(reinterpret_cast<const UInt8*>(*archive), std::size_t(n));
    else
        controller->loadFromPtr(nullptr);
    const short q = quarterOf(obj);
    // Turns the canonical frames to the object's orientation. With q at 90 the frames turn by -90
    // here, and OkDeReturn turns them by +90 before saving.
    if (q != 0) controller->TurnHistArray(float(-q));

    nowSettingPicController = true;
    e.pictures.setUpPictsImage({});
    // The switches are the loaded object's even when no picture comes with it: OK writes them back.
    e.controls.preFilter = objPreFilter(obj);
    e.controls.contrast = objContrast(obj);

    if (sampleMode) {
        // The pool's size is not known, so samples are fetched until a null world comes back. Each
        // world is converted to an image and disposed of before the next.
        for (long i = 0;; ++i) {
            long percent = 0;
            int flag = 0;
            std::uint64_t objNum = 0;
            GWorldPtr sample = getHistDeAnalyzeImages(name, i, q, &percent, &flag, &objNum);
            if (!sample) break;
            e.pictures.addPictsImage(GWorldToNSImage(sample), percent, flag, objNum);
            DisposeGWorld(sample);
        }
    } else if (world) {
        picListTargetStampName.clear();
        if (gNaturalWd) DisposeGWorld(gNaturalWd);
        // The natural copy must be taken before the filters run, as they change the world itself;
        // TakeNewPicture_ForFilter starts from it whenever a switch changes.
        gNaturalWd = areaCopy(world, r);
        applyFilters(world, r, e.controls.preFilter, e.controls.contrast);
        if (GWorldPtr shown = areaCopy(world, r)) {
            e.pictures.addPictsImage(GWorldToNSImage(shown), kPlainPicture, 0, 0);
            DisposeGWorld(shown);
        }
    }
    nowSettingPicController = false;
    // If no picture was added, the selection becomes -1 and the view is cleared.
    e.pictures.selectPictsImage(0);
    takeUpPicture();
}

void HistDeEdit(const char* stampName) {
    if (!stampName || !HistObject::shared()) return;
    OBJ** stamp = getStampWithNameNoSetNowStamp(stampName);
    if (!stamp) return;
    gParam = stamp;
    // Loaded without a search, so the camera picture is cut at the stamp's stored rectangle.
    HistDeEdit(stamp, 0);
    SetObjsParam(stamp);
}

void loadObjPics() {
    if (oneTimeLoadObjPic || !gParam) return;
    oneTimeLoadObjPic = true;
    HistEditor& e = histEditor();
    for (short i = 0; i < (**gParam).picNum; ++i) {
        PicHandle pic = GetCurrentPicture(gParam, i);
        if (!pic || !*pic) continue;
        const Rect frame = (**pic).picFrame;
        const Rect area{0, 0, short(frame.bottom - frame.top), short(frame.right - frame.left)};
        GWorldPtr world = nullptr;
        if (area.bottom <= 0 || area.right <= 0 ||
            NewGWorld(&world, 32, &area, nullptr, nullptr, 0) != noErr || !world)
            continue;
        {
            // The scope makes the new world current for drawing and ends before DisposeGWorld
            // below, so the current port is never a disposed world.
            const q7n::qd::SavedGWorld saved(world);
            DrawPicture(pic, &area);
        }
        // Uses the switches stored in the object, not the editor's controls, which may differ
        // until OK.
        applyFilters(world, area, objPreFilter(gParam), objContrast(gParam));
        e.pictures.addPictsImage(GWorldToNSImage(world), 0,
                                 isHistNGSamplePicture(pic) ? kPictNGSample : kPictOrdinary, 0);
        DisposeGWorld(world);
    }
}

// ---- Pictures ----

void TakeNewPicture(OBJ** obj) {
    if (!obj) obj = gParam;
    if (!obj || !*obj || !matching::picturePort().TakeNewPicture(obj)) return;
    // Opened from a pack, the new picture's filter holds for the pack's other members too.
    if (histEditor().dialogMode && obj == histEditorHooks().GetPackInObj())
        histEditorHooks().doSameFilterAll(obj);
    hooks::Hooks<machine::MachineEventHooks>::get().SetUserTempGainNumber(-1);
    // A full reload: switches and frames are read again from the object, and the list is rebuilt
    // around the new camera view.
    HistDeEdit(obj, 1);
}

void TakeNewPicture_ForFilter() {
    if (!gNaturalWd) return;
    HistEditor& e = histEditor();
    const Rect r = boundsOf(gNaturalWd);
    // Filtering a copy keeps gNaturalWd unfiltered, so switching contrast on and off again gives
    // the first picture back instead of stacking filters.
    GWorldPtr copy = areaCopy(gNaturalWd, r);
    if (!copy) return;
    const Rect area = boundsOf(copy);
    applyFilters(copy, area, e.controls.preFilter, e.controls.contrast);
    // Entry 0 is where HistDeEdit puts the camera view. With an empty list nothing is replaced.
    e.pictures.replacePictsImage(GWorldToNSImage(copy), 0);
    DisposeGWorld(copy);
    e.pictures.selectPictsImage(0);
    takeUpPicture();
}

// ---- Closing ----

bool clearSampleDatasCheck() {
    HistEditor& e = histEditor();
    const bool samplesShown = !picListTargetStampName.empty() && !e.pictures.entries().empty();
    bool asked = false;
    if (IsHistSampling() && samplesShown) {
        asked = true;
        // The value 1 is the default button, OK; any other answer leaves the samples and the
        // sampling state alone.
        if (_Q7N_NSRunAlertPanel("Clear sampling datas ?", "", "OK", "Cancel", nullptr) == 1) {
            SetHistSampling(0);
            gHistSamplingCount = 0;
            clear_HistDeAnalyze();
            e.controls.sampling = false;
        }
    }
    histEditorHooks().redrawMessageLine();
    // True means no question was needed. Once the panel was shown the result is false, whether the
    // answer was OK or Cancel.
    return !asked;
}

void OkDeReturn(bool turn) {
    OBJ** obj = gParam;
    if (!obj) return;
    HistEditor& e = histEditor();
    HistObject* controller = HistObject::shared();
    if (!controller) return;
    ++e.controls.edited;
    if (!e.dialogMode) {
        // Checked before anything is written, since the object may have left the lists while it
        // was edited. In dialog mode the test is skipped: a pack's child is not a plain list
        // member and would fail it.
        if (!inLists(obj)) {
            _Q7N_NSRunAlertPanel("!An editing object can't be found!", "", "OK", nullptr, nullptr);
            return;
        }
        if (onStampList(obj)) SetTimeStamp(obj, kEditStampMark);
    }

    obj::set<SInt8>(obj, kObjSeek, SInt8(e.controls.findPixIndex));
    obj::set<SInt8>(obj, kObjHistLocalSteps, SInt8(e.controls.seekInIndex));
    obj::set<UInt16>(obj, kObjHistPreFilter, e.controls.preFilter ? 1 : 0);
    // Only the contrast bit is replaced; the other bits of the options word keep their values.
    UInt16 options = obj::get<UInt16>(obj, kObjHistOptions) & UInt16(~kObjHistContrast);
    if (e.controls.contrast) options |= kObjHistContrast;
    obj::set<UInt16>(obj, kObjHistOptions, options);

    const short q = quarterOf(obj);
    if (UniObj** u = histAttachmentOf(obj)) {
        // The check record is made while the frames still have the object's orientation, so this
        // must come before the turn for the archive.
        if (HistFrames* rec = ensureHistFrames(u)) controller->objMakeHistFrames(rec, (**obj).rect);
        // The archive keeps the canonical orientation: every loader turns it by the quarter turn.
        const bool turned = turn && q != 0;
        if (turned) controller->TurnHistArray(float(q));
        storeArchive(u, controller->saveToPtr());
        // Turns the working list back, so the editor's frames match the object again after saving.
        if (turned) controller->TurnHistArray(float(-q));
    }

    // Read before the conversion below: an object that had no stamp number is handed to
    // StampNewButtonPush, and the spreading step is then skipped for it.
    const SInt16 stampNo = (**obj).stampNo;
    if ((**obj).kind != kKindHISTs) {
        convertToHistogram(obj);
        // The angle is zero while the conversion and StampNewButtonPush run, and is put back
        // afterwards.
        const SInt16 angle = (**obj).rollAngle;
        (**obj).rollAngle = 0;
        if (stampNo != 0) {
            forEachOfStamp(obj, stampNo, [](OBJ** o, OBJ** pack, long) {
                // Plain members lose all their attachments and get a fresh histogram one in the
                // spreading step; pack children keep theirs.
                if (!pack) disposeUniversalHandle(o);
                convertToHistogram(o);
            });
        } else {
            StampNewButtonPush(obj);
        }
        (**obj).rollAngle = angle;
    }

    UniObj** source = histAttachmentOf(obj);
    if (stampNo != 0 && source) {
        const long n = std::max<long>(0, SInt32(uni::get32(source, uni::kDataLength)));
        Handle archive = uni::handleAt(source, uni::kDataBlock);
        // Creating attachments below allocates memory, which may move the archive's handle block;
        // a private copy keeps the byte pointer valid for the whole walk.
        std::vector<UInt8> archiveCopy;
        if (archive && n > 0 && GetHandleSize(archive) >= n)
            archiveCopy.assign(reinterpret_cast<const UInt8*>(*archive),
                               reinterpret_cast<const UInt8*>(*archive) + n);
        // Rebuilding the records goes through the shared working list; the editor's list is kept.
        plist::Array editing = controller->frames();
        forEachOfStamp(obj, stampNo, [&](OBJ** o, OBJ** pack, long side) {
            UniObj** target = histAttachmentOf(o);
            // Only plain members are given a missing attachment; a pack child without one is left
            // untouched.
            if (!target && !pack) target = newUniversalHandleTypes(o, kHistDeChecksUniversal);
            if (!target) return;
            if (side == kSideStamp && !pack) SetTimeStamp(o, kEditStampMark);
            CopyHistDeUniHandle(source, target, archiveCopy.empty() ? nullptr : archiveCopy.data());
            copyHistOptions(obj, o);
            if (gAngleToAll) (**o).rollAngle = (**obj).rollAngle;
            (**o).kind = kKindHISTs;
            // The record comes from the object's own archive, turned by its own quarter turn and
            // made for its own rectangle, exactly as every later loading and the check build it:
            // turning the edited object's record instead disagreed with them on turned objects.
            const Rect r = (**o).rect;
            // An empty rectangle can hold no mask, so the old one is freed rather than kept for a
            // size that no longer applies.
            if (r.right <= r.left || r.bottom <= r.top)
                freeHistMask(histFramesOf(target));
            else
                UpdateHistDeMask(o);
        });
        controller->frames() = std::move(editing);
    }

    ++upeddata;
    // Reached only when everything was stored; the early return for an object that was not found
    // leaves the count raised.
    e.controls.edited = 0;
    if (!e.dialogMode) DrawPreviewPictureSlider(obj, 0);
}

} // namespace q7n::learndiff
