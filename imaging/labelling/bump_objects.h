// What the blob labelling and the gold-pattern extras read and write of an inspection object,
// and the calls they make up to the camera, the inspection run and the main window.
//
// The image layer does not know the object record: the object store fills ObjectAccess at
// start-up. Without it an object reads as having no settings (every field 0), nothing is
// written back, and there are no other objects to mask.
#pragma once

#include <vector>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

struct OBJ;

namespace q7n::labelling {

// The object's fields that the bump judgement uses.
struct BumpObject {
    Rect rect{};      // the object's rectangle
    Rect viewRect{};  // where its NG picture is shown in the analysis display
    SInt32 moveX = 0; // stage position of its camera frame
    SInt32 moveY = 0;
    UInt32 flags = 0;        // flag word (NG bit 0x8, zoom bit 0x100000)
    SInt16 kind = 0;         // 14 pack, 1 painted as an oval
    SInt16 aspectLimit = 0;  // percent
    SInt16 rollAngle = 0;    // 0, 90, 180 or 270 from its rotation flag
    SInt16 bumpDiameter = 0; // d, stage units
    SInt16 minDiameter = 0;  // e, stage units
    UInt8 aspectCheck = 0;
    UInt8 mode = 0;          // 1: a board without bumps
    UInt8 innerMinCount = 0; // minimum pixel count of blobs inside the inner gold rectangle
    SInt16 bumpArea[4]{};    // top offset, left offset, height, width at rotation 0
    UInt8 colourCheck = 0;
    SInt8 colourLimit = 0; // percent above 1
    SInt8 minCount = 0;    // minimum blob pixel count
    SInt16 pictureCount = 0;
    bool zoomed() const { return (flags & 0x100000) != 0; }
};

struct ObjectAccess {
    static constexpr const char* kHookBag = "imaging.labellingObjects";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The object's fields; false (and a zeroed record) for none.
    Slot<bool(OBJ** obj, BumpObject* out)> read{"read", [](OBJ**, BumpObject*) { return false; }};
    // Writes the two diameters back (after a value below 1 was replaced).
    Slot<void(OBJ** obj, SInt16 diameter, SInt16 minDiameter)> writeDiameters{"writeDiameters",
                                                                              [](OBJ**, SInt16, SInt16) {}};
    // The result code and the number of NG findings.
    Slot<void(OBJ** obj, SInt16 code, SInt32 ngCount)> writeResult{"writeResult",
                                                                   [](OBJ**, SInt16, SInt32) {}};
    // Sets the NG bit of the flag word.
    Slot<void(OBJ** obj)> setNG{"setNG", [](OBJ**) {}};
    // The object's NG picture; replacing it disposes of the old one. Without an object record
    // to keep it, the new picture is let go at once.
    Slot<PicHandle(OBJ** obj)> ngPicture{"ngPicture", [](OBJ**) -> PicHandle { return nullptr; }};
    Slot<void(OBJ** obj, PicHandle picture)> replaceNgPicture{
        "replaceNgPicture", [](OBJ**, PicHandle picture) { KillPicture(picture); }};
    // The object's first stored picture is asked of the picture formats' bag
    // (imaging/formats/png_pictures.h).
    // The object list of the current side (the next object of a list is asked of the log's model
    // access, platform/log/model_access.h), and a pack's members (empty for other objects).
    Slot<OBJ**()> headObj{"headObj", []() -> OBJ** { return nullptr; }};
    Slot<std::vector<OBJ**>(OBJ** obj)> packMembers{"packMembers",
                                                    [](OBJ**) { return std::vector<OBJ**>(); }};
    // Preference words: the camera's x resolution P and the bump size margin M.
    Slot<SInt32()> xResolution{"xResolution", []() -> SInt32 { return 0; }};
    Slot<SInt32()> bumpSizeMargin{"bumpSizeMargin", []() -> SInt32 { return 0; }};
};

inline ObjectAccess& objectAccess() {
    return hooks::Hooks<ObjectAccess>::get();
}

// The object's fields through the object access (zeros without the object store).
BumpObject readBumpObject(OBJ** obj);

struct LabellingHooks {
    static constexpr const char* kHookBag = "imaging.labelling";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Inspection run: one slot of the result-message table (nothing without the run layer).
    Slot<void(int slot, const char* text)> setUniInspectionResultMessage{"setUniInspectionResultMessage",
                                                                         [](int, const char*) {}};
    // Inspection run: the analysis display switch.
    Slot<bool()> analysisOn{"analysisOn", [] { return false; }};
    // Inspection run: the object's rectangle grown by two margins turned back by its angle (a new
    // world the caller disposes of), null when it needs no turning.
    Slot<GWorldPtr(OBJ** obj, GWorldPtr world, short a, short b)> forAngleWorld{
        "forAngleWorld", [](OBJ**, GWorldPtr, short, short) -> GWorldPtr { return nullptr; }};
    // Inspection run: rectangles between the zoomed and the un-zoomed image. Without a zooming
    // camera no object is zoomed, so no rectangle needs converting.
    Slot<void(Rect* r)> zoomToUnZoomRect{"zoomToUnZoomRect", [](Rect*) {}};
    Slot<void(Rect* r)> unZoomToZoomRect{"unZoomToZoomRect", [](Rect*) {}};
    // Pattern matching: the four-direction edge picture of a 32-bit buffer, in place. Without
    // the matching layer the buffer stays as it is.
    Slot<void(vImage_Buffer* buffer)> sobel4{"sobel4", [](vImage_Buffer*) {}};
    // Camera: the image world of a lighting selection, and the raw DOAL world (none without a
    // camera).
    Slot<GWorldPtr(UInt8 lighting, UInt8 zoom)> getTargetWorld{
        "getTargetWorld", [](UInt8, UInt8) -> GWorldPtr { return nullptr; }};
    Slot<GWorldPtr(UInt8 zoom)> getDOALRawWorld{"getDOALRawWorld",
                                                [](UInt8) -> GWorldPtr { return nullptr; }};
    // Main window: its window (null without one), a JPEG or other picture drawn into a rectangle
    // of the current port.
    Slot<WindowRef()> mainWindow{"mainWindow", []() -> WindowRef { return nullptr; }};
    Slot<void(PicHandle picture, const Rect* r)> drawJpegPicture{"drawJpegPicture",
                                                                 [](PicHandle, const Rect*) {}};
    // Window toolkit: a picture drawn scaled into a rectangle of a world.
    Slot<void(GWorldPtr world, PicHandle picture, const Rect* r)> drawPictureInWorld{"drawPictureInWorld",
                                                                                     plainDrawPictureInWorld};
    // Special stamps: whether the bump setting panel is open.
    Slot<int()> openedC4Bump{"openedC4Bump", [] { return 0; }};

    static void plainDrawPictureInWorld(GWorldPtr world, PicHandle picture, const Rect* r);
};

inline LabellingHooks& labellingHooks() {
    return hooks::Hooks<LabellingHooks>::get();
}

} // namespace q7n::labelling

extern template class q7n::hooks::Hooks<q7n::labelling::ObjectAccess>;
extern template class q7n::hooks::Hooks<q7n::labelling::LabellingHooks>;
