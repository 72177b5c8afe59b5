// What the application shell asks of pattern matching, recognition and the OCR add-in. Without a
// registration no OCR add-in is installed.
#pragma once

#include "imaging/pixels/pixels.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::services {

struct MatchingServices {
    static constexpr const char* kHookBag = "services.matching";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Notes whether the OCR add-in is installed; true when it is.
    Slot<Boolean()> hasOCRApp{"hasOCRApp", [] { return Boolean(false); }};
    // Ends the OCR add-in.
    Slot<void()> closeOCRApp{"closeOCRApp", [] {}};
    // Whether the QR-picture editor is open.
    Slot<bool()> isOpenQRPicEdit{"isOpenQRPicEdit", [] { return false; }};

    // Picture search and candidate ranking, for the inspection run. Without the matching library
    // nothing is found (score 0, the rectangle as given, count 0) and rankings keep their order.
    Slot<long(OBJ** obj, GWorldPtr world, GWorldPtr* pictures, Point* offsets, short* count, Rect* r,
              long level, short* angle)>
        FindObjNew{"FindObjNew",
                   [](OBJ**, GWorldPtr, GWorldPtr*, Point*, short* count, Rect*, long, short* angle) {
                       if (count) *count = 0;
                       if (angle) *angle = 0;
                       return 0L;
                   }};
    Slot<short(GWorldPtr world, GWorldPtr* worlds, PicHandle* pictures, short* indices, Rect area,
               short count)>
        PicMatchRank{"PicMatchRank",
                     [](GWorldPtr, GWorldPtr*, PicHandle*, short*, Rect, short count) { return count; }};
    Slot<short(GWorldPtr world, GWorldPtr* worlds, PicHandle* pictures, short* indices, Rect area,
               Rect search, short count)>
        PicMatchRankPlus{"PicMatchRankPlus", [](GWorldPtr, GWorldPtr*, PicHandle*, short*, Rect, Rect,
                                                short count) { return count; }};
    Slot<short(GWorldPtr world, GWorldPtr* pictures, Rect search, Rect pattern, Point* points, short* best)>
        NoVecFind16{"NoVecFind16", [](GWorldPtr, GWorldPtr*, Rect, Rect, Point*, short* best) {
                        if (best) *best = 0;
                        return short(0);
                    }};
    // The sum of |dR| + |dG| + |dB| over r between two maps, and the clearing of r to 0.
    Slot<long(PixBases* a, PixBases* b, Rect r)> GetDiffWorld{"GetDiffWorld",
                                                              [](PixBases*, PixBases*, Rect) { return 0L; }};
    Slot<void(PixBases* pb, Rect r)> VectorBlackWorld{"VectorBlackWorld", [](PixBases*, Rect) {}};

    // Colour replacement. Without the matching library no object has its colours replaced
    // (percent 0, the picture untouched) and no list is rebuilt.
    Slot<short(GWorldPtr world, OBJ** obj, Rect r)> ReplaceObjColor{
        "ReplaceObjColor", [](GWorldPtr, OBJ**, Rect) { return short(0); }};
    Slot<short(GWorldPtr world, OBJ** obj, Rect r, RGBColor colour)> ReplaceMasterPicColor{
        "ReplaceMasterPicColor", [](GWorldPtr, OBJ**, Rect, RGBColor) { return short(0); }};
    Slot<short(GWorldPtr world, OBJ** obj, Rect r, RGBColor colour)> doPaintMaster{
        "doPaintMaster", [](GWorldPtr, OBJ**, Rect, RGBColor) { return short(0); }};
    Slot<void(GWorldPtr* worlds, OBJ** obj, Rect r, short n)> doPaintMasterAll{
        "doPaintMasterAll", [](GWorldPtr*, OBJ**, Rect, short) {}};
    Slot<short(GWorldPtr world, Rect r)> GetFlatNess{"GetFlatNess", [](GWorldPtr, Rect) { return short(0); }};
    // The inner area and the sample square of an object's area; without the library both are the
    // area itself.
    Slot<void(const Rect* area, Rect* inside, Rect* sample, short percent, short size)> ReplaceMakeInsideRect{
        "ReplaceMakeInsideRect", [](const Rect* area, Rect* inside, Rect* sample, short, short) {
            if (inside) *inside = *area;
            if (sample) *sample = *area;
        }};
    Slot<Boolean(OBJ** obj)> UpdateReplacePicture{"UpdateReplacePicture",
                                                  [](OBJ**) { return Boolean(false); }};

    // Character reading of the per-object judgement: false when the text was not read (without
    // the reader nothing is read); the operator's keyed text (none accepted without the reader);
    // the read text handed to the barcode store.
    Slot<Boolean(WindowRef window, GWorldPtr world, OBJ** obj, int analysis)> CheckOCR{
        "CheckOCR", [](WindowRef, GWorldPtr, OBJ**, int) { return Boolean(false); }};
    Slot<Boolean(OBJ** obj)> OCR_KeyInput{"OCR_KeyInput", [](OBJ**) { return Boolean(false); }};
    Slot<void(OBJ** obj)> OCR_SetToBarcode{"OCR_SetToBarcode", [](OBJ**) {}};
    // Reads the Code 39 bar code of a barcode object in the current port into text (at least 256
    // bytes); false when unreadable. Until the reader registers, nothing is read.
    Slot<Boolean(OBJ** obj, char* text)> ReadBarcode39{"ReadBarcode39", [](OBJ**, char* text) {
                                                           Q7N_NOT_YET("ReadBarcode39");
                                                           if (text) text[0] = 0;
                                                           return Boolean(false);
                                                       }};
};

inline MatchingServices& matchingServices() {
    return hooks::Hooks<MatchingServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::MatchingServices>;
