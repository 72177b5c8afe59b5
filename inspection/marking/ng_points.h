// The NG place list of a board side: which objects are places to review or mark (a group once),
// where each lies on the board, the orders in which the places are visited, the four-corner
// replacement when a board has too many NG places, and the operator's category in an object.
//
// The list is an in-memory record only (never stored); the marking thread and the main-thread
// loop of the bad-marking sequence share it without locks because they run strictly in turn.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

// One place in stage units (x pairs with the image's horizontal axis); no object for a corner or
// edge point. (0, 0) is never marked.
struct NGPointEntry {
    OBJ** object;
    SInt32 x;
    SInt32 y;
};

struct badNGList {
    WindowRef window;
    SInt32 pointCount;
    SInt32 markMode;   // 1 each place, 2 the board edges (four passes), 3 one edge pass
    SInt32 edgeMask;   // bits 0..3: edges top, right, bottom, left, or the four corners
    SInt32 reviewKind; // 1 mark, 2 review then mark, 3 review only, 4 four corners
    SInt32 position;   // 1-based entry under review
    ControlRef progressBar;
    ControlRef goodButton;
    ControlRef ngButton;
    ControlRef previousButton;
    ControlRef nextButton;
    UInt32 lastActivityTick;
    UInt32 lastReminderTick;
    SInt32 passNumber;
    GWorldPtr workWorld;
    GWorldPtr overlayWorld;
    RGBColor overlayKeyColor;
    UInt8 reviewSignalPending;
    UInt8 goodPlusPicture;
    UInt8 watchIconShown;
    SInt32 result; // the marking thread's outcome (MarkingResult)
    SInt32 markerOffsetX;
    SInt32 markerOffsetY;
    LongRect edgeRect;
    OBJ** currentObject;
    UInt32 newPicture;
    UInt8 sendPicturePending;
    UInt8 editorOpened;
    UInt8 goodEnabled;
    UInt8 editorOpened2;
    UInt8 previousEnabled;
    UInt8 nextEnabled;
    UInt8 firstShow;
    NGPointEntry* entries;
};

// The marking thread's outcomes.
enum MarkingResult : SInt32 {
    kMarkingFinished = 0,
    kMarkingStrokeError = 1,
    kMarkingBreak = 2, // a user break, or a failed move while the machine error signal is up
    kMarkingMoveError = 3,
    kMarkingMachineButton = 4,
    kMarkingStopButton = 5,
};

// The last sequence marked the four board corners instead of the NG places.
extern UInt8 g4ConerMaked;

// The NG places of the current side (null when there is none or memory is refused). With
// forMarking and too many places, four zeroed entries that the caller fills with the corners.
badNGList* getNgPoint(WindowRef window, long markMode, Boolean forMarking);
// Every active object of the current side, good or NG, for the review of all objects.
badNGList* getOkNgPoint(WindowRef window);
// Places to mark: NG objects of the current side, a group once.
int getBadMarkingNum();
// The limit of NG places from which the four board corners are marked instead.
bool checkTooManyNgs(long count);
// Entries 0..3 become the corners of edgeRect (the list holds at least four entries).
void remakeNgPoint(badNGList* list);
// Frees the list and all it owns; null is ignored.
void disposeBadNGListPtr(badNGList* list);

// Orders of the places: negative, zero or positive like strcmp.
int compareLongPointXY(const NGPointEntry* a, const NGPointEntry* b);
int compareLongPointX(const NGPointEntry* a, const NGPointEntry* b);
int compareLongPointY(const NGPointEntry* a, const NGPointEntry* b);
int compareNGComment(const NGPointEntry* a, const NGPointEntry* b);
int compareByStamp(const NGPointEntry* a, const NGPointEntry* b);
int compareNGType(const NGPointEntry* a, const NGPointEntry* b);
int compareStampName(const NGPointEntry* a, const NGPointEntry* b);
int compareSymbol(const NGPointEntry* a, const NGPointEntry* b);
int sortByBlock(const NGPointEntry* a, const NGPointEntry* b);

// Sorts the entries by the order the preference names (0: list order).
void sortNgPoints(badNGList* list, long sortKey);

// Records the operator's category of a review key code in the high byte of the NG code word.
void SetTenKeyResult(OBJ** obj, UInt16 code);

// The 3D review: the first NG 3D child of a pack; whether the 3D view opens for an object;
// whether a 3D object is shown as in the demonstration.
OBJ** check3DNGinPack(OBJ** obj);
bool isOpening3DView(OBJ** obj);
bool isDemoDe3DView(OBJ** obj);
