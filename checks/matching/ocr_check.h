// The OCR check of an OCR object (kind 27) and the operations the inspection run calls around it:
// the availability of the add-in's reading, lot auto-preservation, the operator's key input after
// a failed read, the read text handed over as the board's barcode, and the switching of objects to
// the filter set of a camera gain set and back. Main thread only.
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

struct OBJ;

// NG codes of the check: match process passed / failed, read process passed / failed.
inline constexpr SInt16 kOCRNGMatchOK = 134;
inline constexpr SInt16 kOCRNGMatch = 131;
inline constexpr SInt16 kOCRNGReadOK = 138;
inline constexpr SInt16 kOCRNGRead = 139;
// The result table's slot of the OCR messages, and the messages the check puts there (only into
// an empty slot).
inline constexpr int kOCRMessageSlot = 31;
inline constexpr const char* kOCRNotAvailableMessage = "OCR is not available";
inline constexpr const char* kOCRNoImageMessage = "OCR image could not be made";
// The result entry of a read that returned nothing.
inline constexpr const char* kOCRReadError = "Read Error";

// 2 usable and switched on, 1 usable but switched off, anything else not usable.
short isOCRAvaiable();
// Availability 2 and bit 5 of the preference word at 2122.
bool isLotAutoPreservationAvailable();
// The key-input mode: 2, 1 or 0 (bits 5 and 4 of the preference word at 2030).
short OCR_HasKeyInput();
void OCR_setKeyInput(short mode);

// Judges one object on the captured world; mode is the run's Analysis | gRechekStart (0 in an
// inspection run). True when the object passed (also when there was nothing to read).
Boolean CheckOCR(WindowRef window, GWorldPtr world, OBJ** obj, int mode);
// After a failed read in a run: the operator types the text; true when he did.
Boolean OCR_KeyInput(OBJ** obj);
// The read text becomes the board's barcode text; true when it did.
Boolean OCR_SetToBarcode(OBJ** obj);
// The object's lighting switched to its filter set of the gain set (0: back); true when one was
// found and applied.
Boolean OCR_SetInspectionLighting(OBJ** obj, SInt16 gainSet);
void OCR_ResetInspectionLighting();
// Binarises the buffer so that the brightest share fraction of its pixels turns white.
void OCR_BinaryFilter(vImage_Buffer* buffer, float fraction);

namespace q7n::matching {

// The judgement of the add-in's results for one filter set.
struct OCRJudgement {
    bool passed = false;
    plist::Array reported; // what result_string becomes
    plist::Array all;      // every returned result (the editor's debug log)
};
// results: what the add-in returned (none or empty: "Read Error").
OCRJudgement judgeOCRResults(const plist::Dict& param, const std::optional<plist::Array>& results);
// The distance of a candidate text from the expected one (UTF-16 units), saturating.
std::uint64_t ocrCandidateDistance(std::string_view expected, std::string_view text);

// The OCR picture of one filter set, ready to be read (steps up to the binarisation).
struct OCRImage {
    vImage_Buffer buffer{}; // A, R, G, B; freed by freeOCRImage
    short score = 100;      // position search score (100 when no search ran)
    SInt16 offsetH = 0, offsetV = 0;
};
enum class OCRImageStatus {
    Ready,    // out holds the picture
    NoWorld,  // no image of that lighting: the set is not judged
    NoMemory, // a world or buffer could not be made
};
// Cuts, searches, filters, turns and binarises the object's picture for the set; mode as CheckOCR.
OCRImageStatus prepareOCRImage(WindowRef window, GWorldPtr world, OBJ** obj, const plist::Dict& param,
                               const plist::Dict& set, int mode, OCRImage* out);
void freeOCRImage(OCRImage* image);

// What the check asks of the run above it (inspection) and of the review-server link.
struct OCRRunHooks {
    static constexpr const char* kHookBag = "matching.ocrRun";
    template <class Sig> using Slot = hooks::Slot<Sig>;
    // The result table's message slots (read, and written).
    Slot<std::string(int slot)> resultMessage{"resultMessage", [](int) { return std::string(); }};
    Slot<void(int slot, const char* text)> setResultMessage{"setResultMessage", [](int, const char*) {}};
    // The print-out's last non-empty barcode text and its barcode sheet text, which the key input
    // backs up around the keyboard panel (the board's own barcode text is the machine's). Without
    // the print-out store they read empty and keep nothing.
    Slot<std::string()> OCR_GetRollPrinterBarCodeNumberLast{"OCR_GetRollPrinterBarCodeNumberLast",
                                                            [] { return std::string(); }};
    Slot<void(const char* text)> OCR_SetRollPrinterBarCodeNumberLast{"OCR_SetRollPrinterBarCodeNumberLast",
                                                                     [](const char*) {}};
    Slot<std::string()> OCR_GetRollPrinterBarCodeSheetStr{"OCR_GetRollPrinterBarCodeSheetStr",
                                                          [] { return std::string(); }};
    Slot<void(const char* text)> OCR_SetRollPrinterBarCodeSheetStr{"OCR_SetRollPrinterBarCodeSheetStr",
                                                                   [](const char*) {}};
    // The board view's arrow at a point of the current port, in a direction, scaled (no board
    // view: no arrow).
    Slot<void(Point at, short angle, short distance, float scale)> drawArrow{
        "drawArrow", [](Point, short, short, float) {}};
    // The run's upright copy of an object placed at an angle (disposed with DisposeGWorld); none:
    // the object is read in the world itself.
    Slot<GWorldPtr(OBJ** obj, GWorldPtr world, short dh, short dv)> OCR_ForAngleWorld{
        "OCR_ForAngleWorld", [](OBJ**, GWorldPtr, short, short) { return GWorldPtr(nullptr); }};
    // An object rectangle converted to the main window's view; the factor from view to object
    // lengths. Without a view the rectangle stays as it is.
    Slot<double(Rect* rect, OBJ** obj)> OCR_RectToViewRect{"OCR_RectToViewRect",
                                                           [](Rect*, OBJ**) { return 1.0; }};
    // The review-server link: whether it is open, the picture id its next picture carries, and its
    // JPEG sender (0 sent). Without the link nothing is sent.
    Slot<bool()> OCR_connectedLAN{"OCR_connectedLAN", [] { return false; }};
    Slot<void(long id)> OCR_setSendPicID{"OCR_setSendPicID", [](long) {}};
    Slot<short(GWorldPtr world, Rect rect, short kind, const char* name)> OCR_SendJPEG32{
        "OCR_SendJPEG32", [](GWorldPtr, Rect, short, const char*) { return short(-1); }};
};
inline OCRRunHooks& ocrRunHooks() {
    return hooks::Hooks<OCRRunHooks>::get();
}

// What the check and the result texts ask of the OCR setting editor (a window above).
struct OCREditorHooks {
    static constexpr const char* kHookBag = "matching.ocrEditor";
    template <class Sig> using Slot = hooks::Slot<Sig>;
    // The object the open editor edits; null when it is not open.
    Slot<OBJ**()> current_obj{"current_obj", [] { return static_cast<OBJ**>(nullptr); }};
    // The selected filter set while lot auto-preservation is on; INT_MAX when none.
    Slot<int()> selectedFilterIndex{"selectedFilterIndex", [] { return INT_MAX; }};
    // The editor's debug log cleared, and showing the results of a read.
    Slot<void()> clearDebugLog{"clearDebugLog", [] {}};
    Slot<void(const plist::Array& results)> showDebugLog{"showDebugLog", [](const plist::Array&) {}};
};
inline OCREditorHooks& ocrEditorHooks() {
    return hooks::Hooks<OCREditorHooks>::get();
}
// The editor is open on this very object.
bool ocrEditorOpenOn(OBJ** obj);

} // namespace q7n::matching

extern template class q7n::hooks::Hooks<q7n::matching::OCRRunHooks>;
extern template class q7n::hooks::Hooks<q7n::matching::OCREditorHooks>;
