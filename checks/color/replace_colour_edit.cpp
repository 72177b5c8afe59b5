// The replace-colour editor (see the header for what it guarantees).
//
// Invariants:
//  - nodes_ holds the own colours first and the picture nodes after them; the object's picture k
//    (from 0) is the (k + 1)-th picture node counted from the back.
//  - workList is null exactly when the list is empty after a command; otherwise it is the record
//    the list and the settings give, of 70 + 8 × n bytes.
//  - The window pointer is only used while gReplaceColorEditClass is this editor or the editor is
//    being opened; destroying the editor tells the window first.
#include "checks/color/replace_colour_edit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "checks/color/color_hooks.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/calibration_port.h"
#include "machine/machine_events.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/turns/pix_turns.h"
#include "model/turns/turn_geometry.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/pictures.h"
#include "platform/qd/view_ports.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"

// Lets the user edit the colours and pictures that belong to one object, try them on the camera
// image, and store the result with the object. Window commands enter through HandleItemHit and
// periodic work through Idle; both first drop an object that has been erased, and both turn a
// thrown message into an alert. Edits change nodes_ and the setting fields first, then workList,
// which is either rebuilt or patched in place. The object itself gets a copy of workList, made by
// ReMoveDatas when a change is pending. Opening and closing manage the single editor behind
// gReplaceColorEditClass.
Q7N_HOOK_BAG(q7n::color::ReplaceColorEditHooks)

namespace q7n::color {

CReplaceColorEdit* gReplaceColorEditClass = nullptr;

ReplaceColorEditHooks& replaceColorEditHooks() {
    return hooks::Hooks<ReplaceColorEditHooks>::get();
}

CGrafPtr cameraWindowPort() {
    return gMainWin ? GetWindowPort(gMainWin) : nullptr;
}

namespace {

using namespace q7n::replace;

// The message thrown when the working record cannot be made (a Pascal string, as the opener and
// the window's commands show thrown messages).
const unsigned char kStoppedPascal[] = "\x1AThis operation was stopped";
// One length byte, 26 characters (0x1A) and the closing zero make 28; changing the text without
// its length byte breaks the Pascal string.
static_assert(sizeof(kStoppedPascal) == 28);

bool rceSameColour(RGBColor a, RGBColor b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
bool rceSameRect(const Rect& a, const Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// The entries of a stored record that lie wholly inside it, whatever its count says.
long rceEntriesOf(Handle record) {
    // The stored count is limited by the handle's size. A record of 94 bytes has room for (94 -
    // 70) / 8 = 3 entries, so a count of 10 gives 3; a record shorter than its header gives 0.
    const long count = readAt<SInt32>(record, kEntryCount);
    if (count <= 0) return 0;
    const long room = (long(GetHandleSize(record)) - long(kEntries)) / long(kEntrySize);
    return std::min(count, std::max(room, 0L));
}

// HandToHand replaces h with a new handle holding the same bytes, so the caller owns the result
// and the object's picture is untouched. Null comes back for a missing picture or when memory runs
// out.
PicHandle rceCopyPicture(PicHandle picture) {
    if (!picture || !*picture) return nullptr;
    Handle h = reinterpret_cast<Handle>(picture);
    if (HandToHand(&h) != noErr) return nullptr;
    return reinterpret_cast<PicHandle>(h);
}

// picNum is not taken on trust: it is held between 0 and the smaller of kMaxObjPictures and the
// object's slot capacity, so loops over the slots stay in range.
int rcePictureCount(OBJ** obj) {
    return std::clamp<int>((**obj).picNum, 0,
                           int(std::min<long>(kMaxObjPictures, obj::picSlotCapacity(obj))));
}

// The object's rectangle for the editor: its turned frame when it is rotated.
Rect rceObjectRect(OBJ** obj, SInt32* angle) {
    if ((**obj).rollRectFlag) {
        *angle = (**obj).rollAngle;
        return (**obj).rect2;
    }
    *angle = 0;
    return (**obj).rect;
}

SInt16 rceZoomFlag(OBJ** obj) {
    return ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
}

// The object's own camera gain set around a grab.
void rceApplyGain(OBJ** obj) {
    if (obj && *obj && (**obj).gainSet != 0)
        hooks::Hooks<camera::PictureGrabHooks>::get().SetTempCalibrateForObj(obj);
}
void rceRestoreGain() {
    machine::calibrationPort().ResetTempCalibrate();
}

// The image the editor tests on: the live frame for a zoomed object, else the board image world.
GWorldPtr rceTestWorld(SInt16 zoom) {
    return (zoom && !boardWorldIsLiveFrame()) ? gVDWorld : gWorld;
}

// A square about r's centre that holds r turned by any angle, with 3 pixels to spare.
Rect rceTurnSquare(const Rect& r) {
    const double w = r.right - r.left, h = r.bottom - r.top;
    // Half the diagonal reaches the corners at any angle. A 30 × 40 rectangle has a diagonal of
    // 50, so half is 25 + 3 = 28 and the square is 56 on a side.
    const short half = short(std::ceil(std::sqrt(w * w + h * h) / 2) + 3);
    const Point c = Rect2Center(&r);
    return Rect{short(c.v - half), short(c.h - half), short(c.v + half), short(c.h + half)};
}

// Frames r turned by the angle about the centre (a plain frame at 0).
void rceFrameTurned(const Rect& r, short degrees, Point centre) {
    if (degrees == 0) {
        FrameRect(&r);
        return;
    }
    // Opening and closing with no drawing in between yields an empty polygon, which rectPoly then
    // fills with the rectangle before it is turned. The polygon is disposed of here.
    PolyHandle poly = OpenPoly();
    ClosePoly();
    if (!poly) return;
    rectPoly(poly, &r);
    rollPoly(poly, degrees, &centre);
    FramePoly(poly);
    KillPoly(poly);
}

bool rceOptionDown() {
    return ::checkKey(kKeyMaskOption) != 0;
}

} // namespace

// ---- Construction ----------------------------------------------------------------------------

CReplaceColorEdit::CReplaceColorEdit() = default;

CReplaceColorEdit::~CReplaceColorEdit() {
    clearNodes();
}

// The nodes own their pictures, so these must be killed before the vector forgets them. The
// destructor and a change of object both come through here.
void CReplaceColorEdit::clearNodes() {
    for (ReplaceColorNode& n : nodes_)
        if (n.picture) KillPicture(n.picture);
    nodes_.clear();
}

// Takes ownership of picture, which may be null for an own colour. Adding at the front moves the
// existing nodes up by one, so an index taken before the call is stale afterwards.
void CReplaceColorEdit::addNode(PicHandle picture, RGBColor color, bool atFront, bool selected) {
    ReplaceColorNode n;
    n.picture = picture;
    n.color = color;
    n.selected = selected;
    if (atFront)
        nodes_.insert(nodes_.begin(), n);
    else
        nodes_.push_back(n);
}

// Several nodes can be selected at once, since SetObjDatas marks the object's picture nodes as
// selected; the lowest index wins. The result is -1 when nothing is selected.
long CReplaceColorEdit::selectedIndex() const {
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].selected) return long(i);
    return -1;
}

// Leaves at most one node selected; an index outside the list, such as -1, clears the selection.
void CReplaceColorEdit::selectWithIndex(long index) {
    for (std::size_t i = 0; i < nodes_.size(); ++i) nodes_[i].selected = long(i) == index;
}

void CReplaceColorEdit::takeObjectGeometry(OBJ** obj) {
    objectRect = rceObjectRect(obj, &editorWord);
    editorView = rceZoomFlag(obj);
}

// ---- Loading an object -----------------------------------------------------------------------

void CReplaceColorEdit::SetObjDatas(OBJ** obj) {
    // Only a different object empties the list. A second call for the same object would add its
    // pictures on top of the nodes already there.
    if (obj != editObj) {
        InitReplaceColor();
        clearNodes();
    }
    editObj = obj;
    erasedSeen_ = objectsErased();
    if (obj && *obj) {
        takeObjectGeometry(obj);
        const int pictures = rcePictureCount(obj);
        // Each picture goes in front of the last, so the first picture ends as the last node.
        for (int i = 0; i < pictures; ++i)
            addNode(rceCopyPicture(obj::picSlot(obj, i)), RGBColor{0, 0, 0}, true, true);

        Handle record = reinterpret_cast<Handle>(getUniversalHandle(obj, ReplaceColorTypeUniversal));
        if (record) {
            sampleSize = SInt16(readAt<SInt32>(record, kSampleSize));
            colorLimit = SInt16(readAt<SInt32>(record, kColorLimit));
            insidePercent = SInt16(readAt<SInt32>(record, kInsidePercent));
            masterColor = readColour(record, kMasterColor);
            paintMaster = readAt<SInt32>(record, kPaintMaster);
            widenLevel = std::clamp<SInt32>(readAt<SInt32>(record, kWidenLevel), 0, 3);
            // A picture entry counts as a picture only while a picture still gives its colour, so
            // the averages are taken with the record's own sample size first.
            ModifyPicToColor();
            const long n = rceEntriesOf(record);
            // Counts the entries that need a node without a picture: those not flagged as
            // pictures, and flagged ones whose colour no current picture node has, so a colour
            // outlives its removed picture.
            long own = 0;
            for (long k = 0; k < n; ++k) {
                const std::size_t at = kEntries + kEntrySize * std::size_t(k);
                const RGBColor c = readColour(record, at + kEntryColor);
                bool ofPicture = readAt<UInt16>(record, at + kEntryFlag) == 1;
                if (ofPicture)
                    ofPicture = std::any_of(nodes_.begin(), nodes_.end(), [&](const ReplaceColorNode& node) {
                        return node.picture && rceSameColour(node.color, c);
                    });
                if (!ofPicture) ++own;
            }
            // The own nodes go in front of the picture nodes, matching the order of the stored
            // entries. Two pictures and three entries, one of them own, give own, second picture,
            // first picture.
            for (long k = 0; k < own; ++k) addNode(nullptr, RGBColor{0, 0, 0}, true, false);
            // Colours are copied by position. The list can be shorter than the record, for example
            // when two picture entries have the same colour and one picture is left, hence the
            // second bound.
            for (long k = 0; k < n && std::size_t(k) < nodes_.size(); ++k)
                nodes_[std::size_t(k)].color =
                    readColour(record, kEntries + kEntrySize * std::size_t(k) + kEntryColor);
        }
        if (pictures > 0) {
            // The copy by position above also overwrote the picture nodes' colours, so they are
            // averaged from the pictures again.
            ModifyPicToColor();
            // Black counts as a master colour not yet chosen. The search runs from the back, so
            // the first picture supplies the colour.
            if (rceSameColour(masterColor, RGBColor{0, 0, 0})) {
                for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) {
                    if (it->picture) {
                        masterColor = it->color;
                        break;
                    }
                }
            }
            // An object with pictures counts as changed as soon as it is loaded, so accepting the
            // editor right after opening stores a record. idleStep clears the mark again when it
            // switches objects.
            modified = 1;
        }
        // This copy serves until UpDateRefColorList at the end replaces it with a record built
        // from the nodes. The object's own record is never held as workList, which would be
        // disposed of there.
        if (!workList && record) {
            Handle copy = record;
            if (HandToHand(&copy) == noErr) workList = copy;
        }
        makeInsideRect();
        // Must follow the averaging above: with the preview on, it swaps the node pictures for
        // replaced ones, whose average would no longer be the original colour.
        PaintPreviewPic();
    }
    DrawSlideValue();
    makeInsideRect();
    UpDateRefColorList();
}

void CReplaceColorEdit::ModifyPicToColor() {
    // The averaging shares these rectangles with the editor, so they are saved and put back;
    // otherwise the object's frame and areas could be left describing a picture.
    const Rect keptSample = sampleRect, keptReplace = replaceRect, keptObject = objectRect;
    for (ReplaceColorNode& n : nodes_)
        if (n.picture) GetPicRGB(n.picture, &n.color);
    sampleRect = keptSample;
    replaceRect = keptReplace;
    objectRect = keptObject;
}

// ---- The working record ----------------------------------------------------------------------

void CReplaceColorEdit::UpDateRefColorList() {
    if (workList) DisposeHandle(workList);
    // Cleared before the new allocation, so that a throw below leaves no pointer to the disposed
    // handle. The nodes keep their new state in that case, but there is no record.
    workList = nullptr;
    const std::size_t n = nodes_.size();
    if (n == 0) return;
    // Three nodes need 70 + 3 × 8 = 94 bytes. The handle starts zeroed, so bytes not written below
    // have a defined value.
    Handle h = NewHandleClear(Size(kEntries + kEntrySize * n));
    if (!h) throw kStoppedPascal;
    writeAt<SInt32>(h, 0, ReplaceColorTypeUniversal);
    writeAt<SInt32>(h, kEntryCount, SInt32(n));
    writeAt<SInt32>(h, kSampleSize, sampleSize);
    writeAt<SInt32>(h, kColorLimit, colorLimit);
    writeAt<SInt32>(h, kInsidePercent, insidePercent);
    writeAt<SInt32>(h, kPaintMaster, paintMaster);
    writeAt<SInt32>(h, kWidenLevel, widenLevel);
    writeColour(h, kMasterColor, masterColor);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t at = kEntries + kEntrySize * k;
        writeAt<UInt16>(h, at + kEntryFlag, nodes_[k].picture ? 1 : 0);
        writeColour(h, at + kEntryColor, nodes_[k].color);
    }
    workList = h;
}

// Walks the object lists only when the erase counter has moved. It compares handles without
// dereferencing editObj, so it works on an object already gone, and must run before other code
// follows editObj.
void CReplaceColorEdit::dropVanishedObject() {
    const unsigned long erased = objectsErased();
    if (erased == erasedSeen_) return;
    erasedSeen_ = erased;
    if (!editObj) return;
    for (int side = 0; side < kSideCount; ++side)
        for (OBJ** o = gObj[side]; o; o = obj::next(o))
            if (o == editObj) return;
    editObj = nullptr;
}

bool CReplaceColorEdit::writePending() const {
    return !nodes_.empty() && editObj && *editObj && modified;
}

// Takes the object's stored record away, then attaches a copy of workList unless replaceOff is set
// or there is no record. The editor keeps workList for further edits. True means a record was
// attached; after a plain removal the result is false, but the object is still marked as changed.
Boolean CReplaceColorEdit::ReMoveDatas() {
    if (!writePending()) return false;
    Boolean attached = false;
    disposeUniversalType(editObj, ReplaceColorTypeUniversal);
    if (!replaceOff && workList) {
        Handle copy = workList;
        if (HandToHand(&copy) == noErr) {
            writeAt<SInt32>(copy, 4, 1);
            addUniversalHandleTypes(editObj, reinterpret_cast<UniObj**>(copy));
            attached = true;
        }
    }
    (**editObj).changeBits = SInt16(UInt16((**editObj).changeBits) | kObjEditReplacePicture);
    return attached;
}

// Does nothing without a pending change, so callers need not check first; otherwise the write is
// also counted in upeddata.
void CReplaceColorEdit::writeCounted() {
    if (!writePending()) return;
    ReMoveDatas();
    ++upeddata;
}

// ---- Preview ---------------------------------------------------------------------------------

void CReplaceColorEdit::PaintPreviewPic() {
    if (!editObj || !*editObj) return;
    const int pictures = rcePictureCount(editObj);
    int k = 0;
    GWorldPtr work = nullptr;
    const short depth = gWorld ? GetPixDepth(GetGWorldPixMap(gWorld)) : 16;
    // Walking from the back pairs the picture nodes with slots 0, 1 and so on. k advances even
    // when a slot is empty, so the later nodes stay matched to their own pictures.
    for (auto it = nodes_.rbegin(); it != nodes_.rend() && k < pictures; ++it) {
        if (!it->picture) continue;
        PicHandle original = obj::picSlot(editObj, k++);
        if (!original || !*original) continue;
        PicHandle fresh = nullptr;
        if (paintMaster == 0) {
            fresh = rceCopyPicture(original);
        } else {
            Rect frame{};
            QDGetPictureBounds(original, &frame);
            // The frame is moved to the origin and then centred with the object, because the
            // sample and fill areas are in the object's coordinates.
            OffsetRect(&frame, short(-frame.left), short(-frame.top));
            centerRectRect(&objectRect, &frame);
            // A rotated object's area is laid upright in a second world, replaced there and
            // turned back, about the object's centre over a square that holds it in every
            // orientation; both worlds hold the picture and that square.
            const Rect square = rceTurnSquare(objectRect);
            Rect bounds = frame;
            if (editorWord != 0) UnionRect(&frame, &square, &bounds);
            const short bits = depth == 32 ? 32 : 16;
            // Without a world this node keeps the picture it has, and the loop goes on to the next
            // one.
            if (NewGWorld(&work, bits, &bounds, nullptr, nullptr, 0) != noErr || !work) continue;
            {
                const q7n::qd::SavedGWorld saved(work);
                DrawPicture(original, &frame);
            }
            // The sample square and fill area of the object lie in the picture drawn at its place.
            makeInsideRect();
            if (editorWord == 0) {
                DoReplace(work, masterColor);
            } else {
                GWorldPtr upright = nullptr;
                // If the second world cannot be made, the picture is shown without replacement.
                if (NewGWorld(&upright, bits, &bounds, nullptr, nullptr, 0) == noErr && upright) {
                    CopyBitsAngleA(GetGWorldPixMap(work), GetGWorldPixMap(upright), &square, editorWord, 0,
                                   0);
                    DoReplace(upright, masterColor);
                    CopyBitsAngleA(GetGWorldPixMap(upright), GetGWorldPixMap(work), &square, -editorWord, 0,
                                   0);
                    DisposeGWorld(upright);
                }
            }
            // Records only the frame, so the extra margin that the turning square added to the
            // world does not enter the picture.
            fresh = GWorld2PicHandle(work, &frame);
            DisposeGWorld(work);
            work = nullptr;
        }
        // The old picture is killed only once its successor exists. A node left without a picture
        // would turn into an own colour, which could be deleted and would be stored with flag 0.
        if (!fresh) continue;
        KillPicture(it->picture);
        it->picture = fresh;
    }
}

// ---- Showing ---------------------------------------------------------------------------------

void CReplaceColorEdit::DrawSlideValue() {
    if (!window_) return;
    window_->setItemNum(kRCItemToleranceValue, colorLimit);
    window_->setItemNum(kRCItemSampleSizeValue, sampleSize);
    window_->setItemNum(kRCItemAreaValue, insidePercent);
}

void CReplaceColorEdit::Draw() {
    if (!window_) return;
    // The entries carry the nodes' own picture handles, not copies, so they hold good only until
    // the nodes change.
    std::vector<ReplaceColorListEntry> list;
    list.reserve(nodes_.size());
    for (const ReplaceColorNode& n : nodes_)
        list.push_back(
            ReplaceColorListEntry{n.selected, n.color.red, n.color.green, n.color.blue, n.picture});
    window_->drawPicLis(list, masterColor, flagsByte());
}

UInt8 CReplaceColorEdit::flagsByte() const {
    UInt8 flag = 0;
    if (replaceOff) flag |= kReplaceFlagOff;
    if (paintMaster) flag |= kReplaceFlagPreview;
    // The fill mode, 0 to 3, takes two bits starting at kReplaceFlagFillShift.
    flag |= UInt8((widenLevel & 3) << kReplaceFlagFillShift);
    return flag;
}

void CReplaceColorEdit::AdjustMenu(ReplaceColorMenuState* menu) {
    if (!menu) return;
    const long s = selectedIndex();
    menu->enabled[2] = s >= 0;
    // Needs a selected node without a picture, the same condition under which kRCItemDelete
    // removes one.
    menu->enabled[3] = s >= 0 && !nodes_[std::size_t(s)].picture;
    menu->checked[5] = widenLevel != 0;
    menu->checked[6] = paintMaster != 0;
    menu->checked[8] = replaceOff != 0;
}

void CReplaceColorEdit::DrawObjFrame() {
    if (EmptyRect(&objectRect)) return;
    CGrafPtr port = cameraWindowPort();
    if (!port) return;
    // Local copies are converted to view coordinates, so the editor's rectangles stay in image
    // coordinates for matching.
    Rect object = objectRect, area = replaceRect, sample = sampleRect;
    if (!boardWorldIsLiveFrame() && editObj && *editObj) {
        for (Rect* r : {&object, &area, &sample}) colorHooks().Scratch_RectToViewRect(r, editObj);
    }
    const q7n::qd::SavedPort saved(port);
    const RGBColor frame{0xFFFF, 0x8000, 0x8000};
    RGBForeColor(&frame);
    // Taken after the conversion, and used for both frames: the area must turn about the object's
    // centre, not its own, to keep its place inside the object.
    const Point centre = Rect2Center(&object);
    PenPat(&kQDGray);
    rceFrameTurned(object, short(editorWord), centre);
    PenPat(&kQDBlack);
    rceFrameTurned(area, short(editorWord), centre);
    FrameOval(&sample);
    PenNormal();
}

// Returns 128 within two pixels of the frame: for edges at 100 and 200 the band runs from 98 to
// 102 and from 198 to 202. Elsewhere in the main window it returns 129 during a test, else 0. A
// mouse outside the window gives 0 even during a test.
short CReplaceColorEdit::FindObj() {
    Point where{};
    if (!replaceColorEditHooks().mouseInMainWindow(&where)) return 0;
    Rect outer = objectRect, inner = objectRect;
    InsetRect(&outer, -2, -2);
    InsetRect(&inner, 2, 2);
    if (PtInRect(where, &outer) && !PtInRect(where, &inner)) return 128;
    return testRunning ? 129 : 0;
}

// ---- The idle step ---------------------------------------------------------------------------

short CReplaceColorEdit::replaceTurned(GWorldPtr world) {
    // The object's area is laid upright in a work world, replaced there and turned back into the
    // image. The turns are about the object's centre over a square that holds the area in every
    // orientation, so that no part of the turned object is left out of either turn.
    const Rect square = rceTurnSquare(objectRect);
    Rect bounds{}, inside{};
    GetPortBounds(world, &bounds);
    SectRect(&square, &bounds, &inside);
    PixMapHandle pm = GetGWorldPixMap(world);
    // An object too near the image's edge to be turned there is matched as it lies.
    if (!rceSameRect(inside, square)) return DoReplace(world);
    GWorldPtr work = nullptr;
    // The work world has the square as its bounds, so a point has the same coordinates in both
    // worlds and objectRect needs no shift. Failure returns 0, which runTestStep shows as no
    // match.
    if (NewGWorld(&work, GetPixDepth(pm), &square, nullptr, nullptr, 0) != noErr || !work) return 0;
    CopyBitsAngleA(pm, GetGWorldPixMap(work), &square, editorWord, 0, 0);
    const short percent = DoReplace(work);
    CopyBitsAngleA(GetGWorldPixMap(work), pm, &square, -editorWord, 0, 0);
    DisposeGWorld(work);
    return percent;
}

void CReplaceColorEdit::runTestStep() {
    if (!workList) return;
    GWorldPtr world = rceTestWorld(editorView);
    if (!world) return;
    makeInsideRect();
    const short percent = editorWord != 0 ? replaceTurned(world) : DoReplace(world);
    // A fill of 50 percent or more counts as a match and selects the matching node; below that a
    // question mark is drawn on the object.
    if (percent > 49) {
        selectWithIndex(matchIndex);
        if (window_) window_->showNode(matchIndex);
    } else {
        const q7n::qd::SavedPort savedPort(world);
        TextSize(14);
        const unsigned char mark[] = "\x01?";
        const Point centre = Rect2Center(&objectRect);
        const short h = short(centre.h - StringWidth(mark) / 2), v = short(centre.v + 5);
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
        // White first, then black one pixel to the right, so the mark stays readable on light and
        // dark images.
        RGBForeColor(&white);
        MoveTo(h, v);
        DrawString(mark);
        RGBForeColor(&black);
        MoveTo(short(h + 1), v);
        DrawString(mark);
        TextSize(0);
    }
    replaceColorEditHooks().showWorldInMainWindow(world);
}

// Switching objects rebuilds the record, which can throw when memory runs out; the message is
// shown here instead of reaching the caller.
void CReplaceColorEdit::Idle() {
    try {
        idleStep();
    } catch (const unsigned char* text) {
        ::doStopAlert2(text);
    }
}

void CReplaceColorEdit::idleStep() {
    dropVanishedObject();
    if (editObj && *editObj) {
        SInt32 angle = 0;
        const Rect r = rceObjectRect(editObj, &angle);
        const SInt16 zoom = rceZoomFlag(editObj);
        editorWord = angle;
        // The angle is taken over on each step, while the inner areas are remade only when the
        // rectangle or the zoom state differs. runTestStep remakes them itself.
        if (!rceSameRect(r, objectRect) || zoom != editorView) {
            objectRect = r;
            editorView = zoom;
            makeInsideRect();
        }
    }
    OBJ** selected = gSelObj;
    if (selected != editObj) {
        // Leaving an object writes what was changed on it: that is a change of the program too.
        writeCounted();
        // Must come after writeCounted, which still needs the old object and its nodes.
        SetObjDatas(selected);
        if (window_) window_->setItemEnable(kRCItemListMenu, editObj != nullptr);
        // Loading marks an object with pictures as changed; clearing that here means that merely
        // selecting one object after another writes nothing.
        modified = 0;
        replaceOff = 0;
        Draw();
    }
    if (testRunning) {
        ::capture();
        runTestStep();
    }
    // A temporary gain is dropped once the mouse button is up, so it can last through a drag.
    if (!input::inputState().button() &&
        hooks::Hooks<machine::MachineEventHooks>::get().GetUserTempGainNumber() > 0)
        rceRestoreGain();
}

// ---- Commands --------------------------------------------------------------------------------

void CReplaceColorEdit::applyFillMode(SInt32 mode, bool remember) {
    widenLevel = std::clamp<SInt32>(mode, 0, 3);
    if (remember) prefs::write<SInt32>(kPrefReplaceFillMode, widenLevel);
    // The record is patched in place, since the fill mode does not alter the number of entries.
    // Marking the change as modified is left to the caller.
    if (workList) writeAt<SInt32>(workList, kWidenLevel, widenLevel);
}

Boolean CReplaceColorEdit::HandleItemHit(short item) {
    // A command that runs out of memory shows why and leaves the window open; the message never
    // travels out into the window's event handling.
    try {
        return itemHit(item);
    } catch (const unsigned char* text) {
        ::doStopAlert2(text);
        return false;
    }
}

// Returns true when the window should close, which OK and Cancel ask for. A command first ends a
// running test, and s is the selection as it was before the command.
Boolean CReplaceColorEdit::itemHit(short item) {
    dropVanishedObject();
    testRunning = 0;
    Boolean close = false;
    const long s = selectedIndex();
    switch (item) {
    case kRCItemOK:
        accepted = 1;
        [[fallthrough]];
    case kRCItemCancel:
        replaceColorEditHooks().invalPreviewRect();
        close = true;
        break;
    case kRCItemMaster:
        if (rceOptionDown()) {
            if (window_) {
                const short chosen =
                    window_->popUpFillModeMenu(short(prefs::read<SInt32>(kPrefReplaceFillMode)));
                if (chosen >= 0 && chosen <= 3) applyFillMode(chosen, true);
            }
            Draw();
        } else if (window_) {
            RGBColor chosen = masterColor;
            if (window_->GetColor(masterColor, &chosen)) {
                masterColor = chosen;
                UpDateRefColorList();
                modified = 1;
                Draw();
            }
        }
        break;
    case kRCItemTolerance:
    case kRCItemSampleSize:
    case kRCItemArea:
        // The fields must already hold the new values when this command arrives; it copies them
        // into the record without rebuilding the list.
        if (workList) {
            writeAt<SInt32>(workList, kSampleSize, sampleSize);
            writeAt<SInt32>(workList, kColorLimit, colorLimit);
            writeAt<SInt32>(workList, kInsidePercent, insidePercent);
        }
        if (paintMaster) PaintPreviewPic();
        rceRestoreGain();
        modified = 1;
        Draw();
        break;
    case kRCItemTest:
        // Idle runs one test step only while testRunning is set, so the flag is raised just around
        // the call. The object's gain stays on for both captures.
        testRunning = 1;
        rceApplyGain(editObj);
        ::capture();
        Idle();
        rceRestoreGain();
        testRunning = 0;
        break;
    case kRCItemEditColor:
        if (s >= 0 && window_) {
            RGBColor chosen = nodes_[std::size_t(s)].color;
            if (window_->GetColor(nodes_[std::size_t(s)].color, &chosen)) {
                nodes_[std::size_t(s)].color = chosen;
                UpDateRefColorList();
                modified = 1;
                Draw();
            }
        }
        break;
    case kRCItemAddFromImage:
    case kRCItemAddColor: {
        RGBColor colour{0, 0, 0};
        if (item == kRCItemAddFromImage) {
            rceApplyGain(editObj);
            ::capture();
            ::capture();
            GWorldPtr world = rceTestWorld(editorView);
            makeInsideRect();
            // makeInsideRect has just set the sample area for the average. Without a world the new
            // colour stays black.
            if (world) AverageRGB(GetGWorldPixMap(world), &colour);
            rceRestoreGain();
        }
        addNode(nullptr, colour, true, false);
        UpDateRefColorList();
        // Done after the insertion, which shifted the earlier selection; the new node at index 0
        // becomes the only selected one.
        selectWithIndex(0);
        modified = 1;
        Draw();
        break;
    }
    case kRCItemDuplicate:
        if (s >= 0) {
            addNode(nullptr, nodes_[std::size_t(s)].color, true, false);
            UpDateRefColorList();
            selectWithIndex(0);
            modified = 1;
            Draw();
        }
        break;
    case kRCItemDelete:
        // A picture node stays: its colour is the picture's.
        if (s >= 0 && !nodes_[std::size_t(s)].picture) {
            // The selection goes with the erased node, so nothing is selected afterwards and a
            // second delete has no effect.
            nodes_.erase(nodes_.begin() + s);
            UpDateRefColorList();
            modified = 1;
            Draw();
        }
        break;
    case kRCItemFillOnOff: {
        if (widenLevel != 0) {
            // Switching off keeps the remembered mode for the next switching on.
            applyFillMode(0, false);
        } else {
            SInt32 mode = prefs::read<SInt32>(kPrefReplaceFillMode);
            // A remembered mode of 0 or outside 1 to 3 would leave the fill off, so mode 2 is used
            // and remembered instead.
            if (mode <= 0 || mode > 3) mode = 2;
            applyFillMode(mode, true);
        }
        modified = 1;
        Draw();
        break;
    }
    case kRCItemPreview:
        paintMaster = paintMaster ? 0 : 1;
        if (workList) writeAt<SInt32>(workList, kPaintMaster, paintMaster);
        // Needed in both directions: switching off puts copies of the object's original pictures
        // back into the nodes.
        PaintPreviewPic();
        modified = 1;
        Draw();
        break;
    case kRCItemReplaceOff:
        replaceOff = replaceOff ? 0 : 1;
        modified = 1;
        Draw();
        break;
    case kRCItemFillMode1:
    case kRCItemFillMode2:
    case kRCItemFillMode3:
        // The item number minus 1000 is the mode, so item 1002 gives mode 2; applyFillMode clamps
        // the result.
        applyFillMode(item - 1000, true);
        Draw();
        break;
    case kRCItemTakeMaster:
        if (s >= 0) {
            masterColor = nodes_[std::size_t(s)].color;
            if (workList) writeColour(workList, kMasterColor, masterColor);
            modified = 1;
        }
        break;
    default:
        break;
    }
    if (accepted) writeCounted();
    return close;
}

// ---- Opening and closing ---------------------------------------------------------------------

void OpenReplaceColorEditClass(OBJ** obj) {
    if (gReplaceColorEditClass) return;
    std::unique_ptr<CReplaceColorEdit> editor;
    try {
        // Holding Option skips this trial. Otherwise the object must reach
        // kReplaceColorMinimumFill on a fresh capture taken with its own gain, or the editor does
        // not open.
        if (!rceOptionDown() && obj && *obj) {
            rceApplyGain(obj);
            ::capture();
            rceRestoreGain();
            CReplaceColor tester;
            const short percent = tester.DoTest(rceTestWorld(rceZoomFlag(obj)), (**obj).rect);
            if (percent < kReplaceColorMinimumFill) {
                ::doError(kReplaceColorMessageList, kReplaceColorLowFillItem);
                return;
            }
        }
        editor = std::make_unique<CReplaceColorEdit>();
        // The window comes before the object is loaded, so that SetObjDatas can already show the
        // setting values in it.
        editor->window_ = replaceColorEditHooks().Open_ReplaceColorEdit(nullptr);
        editor->editObj = obj;
        editor->SetObjDatas(obj);
        // The editor becomes global only after loading succeeded. If loading throws, the pointer
        // still owns it, the window is told, and the editor is deleted on return.
        gReplaceColorEditClass = editor.release();
        gReplaceColorEditClass->Draw();
    } catch (const unsigned char* text) {
        if (editor && editor->window_) editor->window_->editorClosed();
        ::doStopAlert2(text);
    }
}

long CloseReplaceColorEditClass() {
    CReplaceColorEdit* editor = gReplaceColorEditClass;
    if (!editor) return 0;
    // Comes before the write, so that an accepted change is not written to an object erased in the
    // meantime.
    editor->dropVanishedObject();
    if (editor->accepted) editor->writeCounted();
    gReplaceColorEditClass = nullptr;
    // Copied out because the editor is deleted before editorClosed runs; by then the global
    // pointer is null as well.
    ReplaceColorEditWindow* window = editor->window_;
    delete editor;
    if (window) window->editorClosed();
    return 1;
}

} // namespace q7n::color
