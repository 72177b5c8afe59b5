// What the extra-part objects draw. The frames of the difference blobs are the node's labels of
// its last calculation; the operator's view and the review map them onto their own ports.
#include "checks/learndiff/ep_draw.h"

#include "camera/digital_zoom.h"
#include "camera/live_view_step.h"
#include "checks/learndiff/ep_check.h"
#include "checks/learndiff/learndiff_labelling.h"
#include "imaging/tasks/world_copies.h"
#include "inspection/view_placing.h"
#include "inspection/view_zoom.h"
#include "model/objects/group_hooks.h"
#include "model/objects/obj_lists.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::learndiff {

namespace {

constexpr short kEPBlobFrameColour = 1;
constexpr short kAnchorMargin = 2;

bool drawsEPFrames(OBJ** obj) {
    return obj && *obj && (**obj).kind == kKindEP;
}

bool keysHeld(UInt32 mask) {
    return checkKey(mask) == mask;
}

class EPForeColourKeeper {
public:
    EPForeColourKeeper() { GetForeColor(&colour_); }
    ~EPForeColourKeeper() { RGBForeColor(&colour_); }
    EPForeColourKeeper(const EPForeColourKeeper&) = delete;
    EPForeColourKeeper& operator=(const EPForeColourKeeper&) = delete;

private:
    RGBColor colour_{};
};

// Image to view coordinates, as the board view places the node's labels.
void labelToView(Rect* r, short zoomed) {
    ::RectToViewRect(r, zoomed);
}

// The learn command: the live picture refreshed, then, when the difference limit allows it, the
// image learned with full weight and the object judged good.
void learnOnCommand(CGrafPtr port, OBJ** obj) {
    ::doSGIdleIdle();
    if (!validLearn(obj, 1)) return;
    learnFormCR = 1;
    EPNoise(obj, port, 0);
    learnFormCR = 0;
    (**obj).flags &= ~UInt32(kObjFlagNG);
    (**obj).ngCode = 0;
}

// One of the node's worlds copied over the whole port: the target, or with Option the learned
// image, or with Control the difference image.
void overlayImage(CGrafPtr port, ULearnDiff* node) {
    EPForeColourKeeper colour;
    ForeColor(blackColor);
    Rect destination{};
    GetPortBounds(port, &destination);
    node->ShareMemLockImages();
    GWorldPtr world = node->GetTargetGWorld();
    if (checkKey(kKeyMaskControl))
        world = node->GetDifferenceGWorld();
    else if (checkKey(kKeyMaskOption))
        world = node->GetLearnedGWorld();
    if (world) {
        Rect source{};
        GetPortBounds(world, &source);
        if (camera::getNowDZoom2() > 0) { // -1: the camera has no digital zoom
            OffsetRect(&source, destination.left, destination.top);
            ::ViewRectToRect(&source, short(0));
            OffsetRect(&source, short(-destination.left), short(-destination.top));
        }
        myCopyBits(GetPortPixMap(world), GetPortPixMap(port), &source, &destination, srcCopy, nullptr);
    }
    node->ShareMemUnlockImages();
    garbageCollectionExtraPartNode();
}

} // namespace

void EPEditView(CGrafPtr port, OBJ** obj) {
    if (!drawsEPFrames(obj) || !((**obj).flags & kObjFlagNG)) return;
    ULearnDiff* node = getExtraPartNode(obj);
    if (!node) return;
    Point offset{};
    node->GetMatchingOffset(&offset);
    if (keysHeld(kEPReturnKeyMask | kKeyMaskCommand)) learnOnCommand(port, obj);
    if (checkKey(kKeyMaskShift) && port) overlayImage(port, node);
    // The overlay's clean-up deletes the nodes of objects outside sides A and B: the frames are
    // drawn only from a node that the object still has.
    node = getExtraPartNode(obj);
    if (!node || !port) return;
    DrawLabelRect(node, port, node->GetLabelInfo(), offset, labelToView, 1);
}

Boolean RegistEP_ErrorPic(OBJ** obj, GWorldPtr world) {
    if (!world) return addErrPic(obj, nullptr);
    Rect bounds{};
    GetPortBounds(world, &bounds);
    Rect picture = bounds;
    InsetRectPercent(&picture, kEPErrorPicPercent);
    q7n::qd::SavedGWorld keep;
    GWorldPtr thumb = nullptr;
    if (NewGWorld(&thumb, 32, &picture, nullptr, nullptr, 0) != 0 || !thumb) return addErrPic(obj, nullptr);
    myCopyBits(GetPortPixMap(world), GetPortPixMap(thumb), &bounds, &picture, srcCopy, nullptr);
    DrawEP_ErrorLavel(obj, thumb, &bounds, &picture);
    PicHandle pic = getWorldPicture(thumb, picture);
    DisposeGWorld(thumb);
    return addErrPic(obj, pic);
}

void DrawEP_ErrorLavel(OBJ** obj, CGrafPtr port, const Rect* src, const Rect* dst) {
    if (!drawsEPFrames(obj) || !port) return;
    const ULearnDiff* node = getExtraPartNode(obj);
    if (!node) return;
    q7n::qd::SavedGWorld keep;
    SetGWorld(port, nullptr);
    DrawEP_ErrorLavel(node, src, dst);
}

void DrawEP_ErrorLavel(const ULearnDiff* node, const Rect* src, const Rect* dst) {
    if (!node || !src || !dst) return;
    const LabelingRec* labels = node->GetLabelInfo();
    if (!labels) return;
    EPForeColourKeeper colour;
    model::groupHooks().frameColor(kEPBlobFrameColour);
    // The labels lie in the coordinates of the image that was judged (the calculation aligns the
    // learned image with it, not the other way round), so they are not moved by the matching
    // offset: moved, the frames would miss the blobs of a board that shifted.
    for (UInt32 i = 1; labels[i].label != 0; ++i) {
        const LabelingRec& l = labels[i];
        if (l.area == 0) continue;
        Rect r{l.top, l.left, l.bottom, l.right};
        MapRect(&r, src, dst);
        FrameRect(&r);
    }
}

void EPShowAnchorRect(OBJ** obj) {
    ULearnDiff* node = newExtraPartNode(obj);
    if (!node) return;
    Rect rects[kMaxMatchingRects];
    unsigned short count = kMaxMatchingRects;
    node->GetMatchingRects(rects, &count, 1);
    for (unsigned short i = 0; i < count; ++i) {
        InsetRect(&rects[i], -kAnchorMargin, -kAnchorMargin);
        FrameRect(&rects[i]);
    }
}

} // namespace q7n::learndiff
