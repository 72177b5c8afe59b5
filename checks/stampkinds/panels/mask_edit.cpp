// The mask editor. Invariants: loop_ is set only while a modal run is going, sheetObj_ only while
// a sheet is up, never both; the view holds a picture only between an opening and its end; the
// delegate is forgotten at the end of the sheet it was set for.
#include "checks/stampkinds/panels/mask_edit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_view_step.h"
#include "checks/stampkinds/panels/mask_edit_view.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/fill/image_regions.h"
#include "imaging/pixels/pixels.h"
#include "machine/controller_identity.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/tm_utility.h"

namespace q7n::stampkinds {

namespace {

constexpr int kMaskIdleMillis = 100;
// The lighting image a UV machine paints coverage and splashes masks over.
constexpr UInt8 kMaskUVLighting = 8;
// The values of kObjScratchVariant for which paintsOverUVLighting asks for the lit picture; a
// Scratch object with another variant keeps its stored one.
constexpr SInt16 kScratchCoverage = 1;
constexpr SInt16 kScratchSplashes = 2;
constexpr const char* kMaskEditNib = "MaskEdit";

// A window whose close box, and the Escape key, end the editing as Cancel. The dialog's own
// rejection would only hide the window and leave its modal run waiting for a window nobody sees.
class MaskEditWindow : public QDialog {
public:
    // Set by build() to the editor's windowShouldClose(); while it is empty, closing and Escape
    // have no effect on a run.
    std::function<void()> closeBox;

    void reject() override {
        if (closeBox) closeBox();
    }

protected:
    // In a modal run closeBox only asks the loop to exit; for a sheet it has already ended the
    // editing and hidden the window when the event is accepted. QDialog's own handler is not
    // called, so the close does not pass through reject() a second time.
    void closeEvent(QCloseEvent* event) override {
        if (closeBox) closeBox();
        event->accept();
    }
};

QImage pictureToImage(PicHandle picture) {
    if (!picture || !*picture) return {};
    const auto argb = qd::decodePicture(qd::handleBytes(reinterpret_cast<Handle>(picture)));
    if (!argb || argb->width <= 0 || argb->height <= 0) return {};
    // The buffer only borrows the decoded pixels, hence the const_cast; they must outlive the copy
    // made on return. Rows are packed at four bytes a pixel, so a width of 416 gives 1664 bytes a
    // row.
    const vImage_Buffer b{const_cast<std::uint8_t*>(argb->pixels.data()), vImagePixelCount(argb->height),
                          vImagePixelCount(argb->width), std::size_t(argb->width) * 4};
    return vImage2NSImage(b);
}

// The kind is tested before the variant is read, so the Scratch field is looked at only in Scratch
// objects. Without a CMMCB singleton the answer is false and the editor uses the stored picture.
bool paintsOverUVLighting(OBJ** obj) {
    if ((**obj).kind != kKindSCRA) return false;
    const SInt16 variant = obj::get<SInt16>(obj, kObjScratchVariant);
    if (variant != kScratchCoverage && variant != kScratchSplashes) return false;
    return CMMCB::singleton != nullptr && CMMCB::singleton->hasUVSideLighting();
}

QImage uvLightingImage(OBJ** obj) {
    // The object's own world is selected before the cut because the call that cuts the rectangle
    // is not given worldNo.
    if (SwitchWorld((**obj).worldNo) != 0) doSGIdleIdle();
    const UInt8 zoom = ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
    OwnedVimageBuffer cut;
    vImage_Buffer b{};
    if (!GetTarget_vImageBuffer(kMaskUVLighting, zoom, (**obj).rect, 0, &b) || !b.data) return {};
    // From here cut holds the buffer. The returned image has its own copy of the pixels, so it
    // does not depend on cut, which ends with this function.
    cut.reset(b);
    return vImage2NSImage(cut.b);
}

// Compares shapes, not bounding boxes: a region with a hole fails even when its outline fills r.
// If no region can be made the answer is false, and the caller then keeps the mask it has.
bool isWholeRect(RgnHandle region, const Rect& r) {
    RgnHandle whole = NewRgn();
    if (!whole) return false;
    RectRgn(whole, &r);
    const bool same = EqualRgn(region, whole);
    DisposeRgn(whole);
    return same;
}

// Disposes the region and zeroes its id together, so that the record never keeps the id of a
// disposed region. Harmless on an object without a mask.
void releaseMask(OBJ** obj) {
    if (RgnHandle old = obj::maskRgn(obj)) DisposeRgn(old);
    (**obj).maskRgn = 0;
}

} // namespace

QImage vImage2NSImage(const vImage_Buffer& buffer) {
    if (!buffer.data || buffer.width == 0 || buffer.height == 0) return {};
    QImage out(int(buffer.width), int(buffer.height), QImage::Format_ARGB32);
    for (vImagePixelCount y = 0; y < buffer.height; ++y) {
        // Each row starts at y × rowBytes, not at y × width × 4, because a row may carry padding
        // after its last pixel.
        const auto* in = static_cast<const UInt8*>(buffer.data) + y * buffer.rowBytes;
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(int(y)));
        // in[0], the alpha byte, is skipped and qRgb sets alpha to 255: the bytes 0, 255, 0, 0
        // become opaque red, 0xFFFF0000.
        for (vImagePixelCount x = 0; x < buffer.width; ++x, in += 4) to[x] = qRgb(in[1], in[2], in[3]);
    }
    return out;
}

QImage maskEditBackground(OBJ** obj) {
    if (!obj || !*obj) return {};
    if (paintsOverUVLighting(obj)) {
        QImage lit = uvLightingImage(obj);
        if (!lit.isNull()) return lit;
    }
    return pictureToImage(get_copyobjPic(obj, 0));
}

QImage maskEditInitialMask(OBJ** obj) {
    if (!obj || !*obj) return {};
    const Rect r = (**obj).rect;
    RgnHandle mask = obj::maskRgn(obj);
    PolyHandle poly = obj::poly(obj);
    const SInt16 kind = (**obj).kind;
    // A mask region takes precedence over the object's shape, so a polygon or oval object that
    // also has one is shown by the region alone.
    const bool polygon = !mask && kind == kKindPOLY && poly;
    const bool oval = !mask && kind == kKindOVAL;
    if (!mask && !polygon && !oval) return {};
    if (r.right <= r.left || r.bottom <= r.top) return {};

    GWorldPtr world = nullptr;
    // The world's bounds are the object rectangle itself, so region, polygon and oval are drawn in
    // board coordinates without any offset.
    if (NewGWorld(&world, 32, &r, nullptr, nullptr, 0) != noErr || !world) return {};
    {
        const q7n::qd::SavedGWorld saved(world);
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
        const RGBColor red{0xFFFF, 0, 0};
        // EraseRect fills with the background colour and the Paint calls use the foreground
        // colour, so white has to be set before the erase and red before the shape.
        RGBBackColor(&white);
        EraseRect(&r);
        RGBForeColor(&red);
        if (mask)
            PaintRgn(mask);
        else if (polygon)
            PaintPoly(poly);
        else
            PaintOval(&r);
    }

    PixMapHandle pm = GetGWorldPixMap(world);
    // The top two bits of a PixMap's rowBytes are flags and must be masked off: 0x8680 gives
    // 0x0680, which is 1664 bytes, or 416 pixels of four bytes. The pixels still belong to the
    // world, so they are copied before it is disposed.
    const vImage_Buffer b{pixelAddress(pm, r.left, r.top), vImagePixelCount(r.bottom - r.top),
                          vImagePixelCount(r.right - r.left), std::size_t((**pm).rowBytes & 0x3FFF)};
    QImage out = vImage2NSImage(b);
    DisposeGWorld(world);
    return out;
}

void applyMaskWorld(OBJ** obj, GWorldPtr maskWorld) {
    if (!obj || !*obj) return;
    if (maskWorld) {
        Rect bounds{};
        GetPortBounds(maskWorld, &bounds);
        // Builds the region from the pixels that have the inspected value, in the coordinates of
        // the mask world. A null result is handled apart from an empty region, which is a valid
        // answer.
        RgnHandle region = myBitMapToRegion(GetGWorldPixMap(maskWorld), bounds, long(kMaskWorldInspected));
        if (!region) {
            // A mask too detailed for a region leaves the object's mask as it was rather than
            // silently inspecting the whole rectangle.
            DebugPrintfWithTime("MaskEdit: the painted mask is too complex for a region");
        } else {
            // The old mask goes only once the new region exists; from the assignment below the
            // record owns the new one.
            releaseMask(obj);
            Rect objRect = (**obj).rect;
            // Scales and moves the region from the painting to the board. With bounds of 400 by
            // 400 and an object rectangle of 200 by 200 at left 1000, top 500, the point h 100, v
            // 200 lands at h 1050, v 600.
            myMapRgn(region, &bounds, &objRect);
            (**obj).maskRgn = obj::toId(region);
            const SInt16 kind = (**obj).kind;
            // Scratch and through-hole objects carry a mask region under their own kind; other
            // kinds become region objects.
            if (kind != kKindSCRA && kind != kKindThroughHole) (**obj).kind = kKindRGN;
            (**obj).changeBits = SInt16((**obj).changeBits | kObjChangeMask);
            // An empty region and one that covers the whole rectangle both end as a plain
            // rectangle without a mask. This also holds for the two kinds spared above, so a
            // caller that needs them must restore the kind.
            if (EmptyRgn(region) || isWholeRect(region, objRect)) {
                // Disposes region itself, which the record owns by now; it must not be used after
                // this.
                releaseMask(obj);
                (**obj).kind = kKindRECT;
                (**obj).changeBits = SInt16((**obj).changeBits | kObjChangeKind);
            }
        }
    } else {
        // Nothing painted: a mask the object had is gone; an object without one stays as it was.
        if (obj::maskRgn(obj)) {
            releaseMask(obj);
            (**obj).changeBits = SInt16((**obj).changeBits | kObjChangeMask);
        }
        // Tested apart from the mask, so a region object without a region also returns to a
        // rectangle. Polygons and ovals keep their kind here.
        if ((**obj).kind == kKindRGN) {
            (**obj).kind = kKindRECT;
            (**obj).changeBits = SInt16((**obj).changeBits | kObjChangeKind);
        }
    }
    // Reached on each path with a valid object, even when the mask was too complex and the record
    // is unchanged.
    ++upeddata;
    q7n::model::boardDisplay::updateDropFrame(false);
}

// ---- The controller ----------------------------------------------------------------------------

MaskEdit::MaskEdit() {
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load MaskEdit nib");
        return;
    }
    build();
}

MaskEdit::~MaskEdit() {
    // The guarded pointer is null if a parent panel has already destroyed the window, and deleting
    // null does nothing.
    delete mWindow_.data();
}

void MaskEdit::build() {
    auto* w = new MaskEditWindow();
    mWindow_ = w;
    w->setObjectName(QString::fromLatin1(kMaskEditNib));
    w->setWindowTitle(QStringLiteral("Mask Edit"));
    // The callback captures this, which is sound because the destructor deletes the window along
    // with the editor.
    w->closeBox = [this] { windowShouldClose(); };
    auto* layout = new QVBoxLayout(w);

    mView_ = new MaskEditView(w);
    mView_->setObjectName(QStringLiteral("maskEditView"));
    mView_->resize(416, 416);

    auto* tools = new QWidget(w);
    tools->setProperty("tag", int(kMaskActionTool));
    auto* toolRow = new QHBoxLayout(tools);
    toolRow->setContentsMargins(0, 0, 0, 0);
    // A button group is exclusive by default, so checking one tool releases the others; Rectangle
    // starts checked.
    auto* toolGroup = new QButtonGroup(tools);
    const std::pair<int, const char*> toolCells[] = {{kMaskCellRect, "Rectangle"},
                                                     {kMaskCellOval, "Oval"},
                                                     {kMaskCellPen, "Pen"},
                                                     {kMaskCellLine, "Line"}};
    for (const auto& [cell, title] : toolCells) {
        auto* b = new QPushButton(QString::fromLatin1(title), tools);
        b->setCheckable(true);
        b->setChecked(cell == kMaskCellRect);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Return could then
        // press a tool instead of OK.
        b->setAutoDefault(false);
        b->setProperty("cell", cell);
        toolGroup->addButton(b);
        toolRow->addWidget(b);
        // The window is the connection's context, so the connection ends with it. The cell is
        // copied into the lambda because the loop variable is gone when the click comes.
        QObject::connect(b, &QPushButton::clicked, w,
                         [this, cell = cell] { mView_->EditAction(kMaskActionTool, cell); });
    }

    auto* edits = new QWidget(w);
    edits->setProperty("tag", int(kMaskActionInvertClear));
    auto* editRow = new QHBoxLayout(edits);
    editRow->setContentsMargins(0, 0, 0, 0);
    const std::pair<int, const char*> editCells[] = {{kMaskCellInvert, "Invert"}, {kMaskCellClear, "Clear"}};
    for (const auto& [cell, title] : editCells) {
        auto* b = new QPushButton(QString::fromLatin1(title), edits);
        b->setAutoDefault(false);
        b->setProperty("cell", cell);
        editRow->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, w,
                         [this, cell = cell] { mView_->EditAction(kMaskActionInvertClear, cell); });
    }

    auto* penSize = ui::taggedButton(w, kMaskActionPenSize, "x1");
    mView_->setPenSizeButton(penSize);
    QObject::connect(penSize, &QPushButton::clicked, w,
                     [this] { mView_->EditAction(kMaskActionPenSize, 0); });

    auto* controls = new QHBoxLayout;
    controls->addWidget(tools);
    controls->addWidget(penSize);
    controls->addStretch();
    controls->addWidget(edits);
    layout->addLayout(controls);
    layout->addWidget(mView_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = ui::taggedButton(w, kMaskEditCancel, "Cancel");
    auto* ok = ui::taggedButton(w, kMaskEditOK, "OK");
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, w, [this] { myAction(kMaskEditCancel); });
    QObject::connect(ok, &QPushButton::clicked, w, [this] { myAction(kMaskEditOK); });

    w->setMouseTracking(true);
    ui::TMUtility::localizeWindow(w, QString::fromLatin1(kMaskEditNib));
}

short MaskEdit::openMaskEdit(OBJ** obj, QWidget* parent) {
    if (!mWindow_ && !loop_ && QApplication::instance()) {
        // The panel the editor was a sheet on went away with it: that editing ended unapplied.
        sheetObj_ = nullptr;
        delegate_ = nullptr;
        build();
    }
    // A second opening during a run is refused here, before the view's picture, the mode flag or
    // sheetObj_ is touched.
    if (!mWindow_ || !obj || !*obj || isOpen()) return 0;
    const QImage picture = maskEditBackground(obj);
    if (picture.isNull()) return 0;
    mView_->setMyImage(picture);
    isModalWindow_ = parent == nullptr;
    if (isModalWindow_) {
        mWindow_->setParent(nullptr, Qt::Dialog);
        mWindow_->setWindowModality(Qt::ApplicationModal);
    }
    mView_->setMyMask(maskEditInitialMask(obj));
    mView_->setFocus();

    if (!isModalWindow_) {
        // Set before the window is shown, so that isOpen() and endWithCode() already know the
        // sheet when its first event arrives.
        sheetObj_ = obj;
        mWindow_->setParent(parent, Qt::Sheet);
        mWindow_->setWindowModality(Qt::WindowModal);
        // Changing a widget's parent hides it, so show() must follow setParent(). The 0 returned
        // next is also the answer for an editor that did not start; isOpen() tells the two apart.
        mWindow_->show();
        return 0;
    }
    // loop_ is handed over so that endWithCode() can reach the running loop from a button or the
    // close box.
    const int code = ui::runModalWindow(*mWindow_, loop_, kMaskIdleMillis, [this] { show_MaskEdit_Win(); });
    // An exit code other than OK counts as Cancel, so that 0 stays reserved for an editor that did
    // not start.
    const int result = code == kMaskEditOK ? kMaskEditOK : kMaskEditCancel;
    endMaskEdit(obj, result);
    mWindow_->hide();
    return short(result);
}

void MaskEdit::show_MaskEdit_Win() {
    if (!mWindow_) return;
    mWindow_->raise();
    mWindow_->activateWindow();
}

void MaskEdit::myAction(int tag) {
    // The two button tags serve directly as the end codes.
    if (tag == kMaskEditOK || tag == kMaskEditCancel) endWithCode(tag);
}

void MaskEdit::windowShouldClose() {
    endWithCode(kMaskEditCancel);
}

// A modal run is only asked to exit here, and openMaskEdit() then applies the result; a sheet is
// finished on the spot. With neither running the call does nothing, so a repeated close is
// harmless.
void MaskEdit::endWithCode(int code) {
    if (loop_) {
        loop_->exit(code);
    } else if (sheetObj_) {
        sheetDidEnd(code, sheetObj_);
    }
}

void MaskEdit::endMaskEdit(OBJ** obj, int code) {
    if (code == kMaskEditOK) {
        // The mask has to be fetched before the view is emptied below. The world returned belongs
        // to this method, which disposes it after applyMaskWorld() has made its own region.
        GWorldPtr world = mView_->getMaskGWorld();
        applyMaskWorld(obj, world);
        if (world) DisposeGWorld(world);
    }
    mView_->setMyImage(QImage());
    mView_->setMyMask(QImage());
}

void MaskEdit::sheetDidEnd(int code, OBJ** obj) {
    // Cleared first, so that a close arriving while the window is hidden and reparented finds no
    // sheet and cannot end it twice.
    sheetObj_ = nullptr;
    mWindow_->hide();
    // The window is the editor's own again, whatever becomes of the panel it was a sheet on.
    mWindow_->setParent(nullptr, Qt::Dialog);
    endMaskEdit(obj, code);
    // Moved out and cleared before the call, so the delegate may set a new one or open the editor
    // again from inside it. It runs last and therefore sees the object with the mask already
    // applied.
    Delegate told = std::move(delegate_);
    delegate_ = nullptr;
    if (told) told(code, obj);
}

} // namespace q7n::stampkinds

short Open_MaskEdit_Win(OBJ** obj) {
    q7n::stampkinds::MaskEdit* editor = q7n::stampkinds::MaskEdit::getSharedController();
    return editor ? editor->open_MaskEdit_Win(obj) : 0;
}
