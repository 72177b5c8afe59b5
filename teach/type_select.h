// The object types of the stamp candidates window: the table of kinds an operator can turn a new
// object into, which of them this machine offers, and what choosing one does to the object.
//
// Every kind of check that has defaults of its own is set up here by its family's initialiser
// (doughnut, slit width, scratch and its coverage and splashes variants, solder bridge,
// through-hole, solder ball, OCR, focus cells), so that the object leaves the window ready to be
// judged. The window (teach/panels) builds its pop-up from typeSelectItems and hands the chosen
// tag to replaceObj_typeSelect. Main thread only.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

namespace q7n::teach {

// Level flags of a table entry.
enum TypeSelectLevel : UInt16 {
    kTypeOutsideNC = 0x001,
    kTypeInNC = 0x002,
    kTypeNeedsOCR = 0x004,
    kTypeNeedsUpDownCam = 0x008,
    kTypeNeedsAngleCam = 0x010,
    kTypeNeeds3D = 0x020,
    kTypeNeedsDecode = 0x040,
    kTypeNeedsDOAL = 0x080,
    kTypeNeedsSideLamp = 0x100,
    kTypeWithPack = 0x200,
    kTypeOnUVMachine = 0x400,
};

// Tags above the object kinds.
inline constexpr short kTypeSplashes = 32760;
inline constexpr short kTypeCoverage = 32761;
inline constexpr short kTypeChip3D = 32763;
inline constexpr short kTypeAngleVariant = 32764;
inline constexpr short kTypeMicroQR = 32765;
inline constexpr short kTypeFocusCell = 32766;
inline constexpr short kTypeAutoFocusCell = 32767;
// The placeholder item and the separators.
inline constexpr short kTypeNone = -9999;

struct TypeSelectEntry {
    const char* image;
    const char* title; // "-": a separator
    short tag;
    UInt16 flags;
};

// The whole table, in the pop-up's order.
std::span<const TypeSelectEntry> typeSelectTable();

// One item of the pop-up: a separator has the title "-" and the tag kTypeNone.
struct TypeSelectItem {
    std::string title;
    std::string image;
    short tag = kTypeNone;
};

// The items this machine offers in the mode (non-zero: NC teaching), in table order, without the
// placeholder the window puts first.
std::vector<TypeSelectItem> typeSelectItems(long ncMode);

// The level flags of the first entry with the tag (separators never match); 0 when none.
UInt16 candidacyLevelFrom(short tag);
// Whether the operator may choose the zoom attribute for the tag.
bool acceptChangeZoomAttr(short tag);

// The state of the window's controls when a type is applied.
struct TypeSelectChoice {
    short tag = kTypeNone;
    long ncMode = 0;
    bool zoomButton = false;    // the zoom check box, read when the type accepts a zoom choice
    bool withPackShown = false; // the with-pack box is visible
    bool withPack = false;      // and checked
};

// Turns the object into the chosen type and returns the window's result code: 0 nothing done
// (the object may have been deleted), 1 a stamp was made, 2 the object's editor opens next, 4 NC
// mode keeps the object for its caller; in NC mode 100 more when the with-pack box applies and is
// off.
long replaceObj_typeSelect(OBJ** obj, const TypeSelectChoice& choice);

} // namespace q7n::teach
