// The object record OBJ: one placed inspection object, stamp or working copy.
//
// This header is the one place that knows the record's byte layout. Every other file reaches a
// field through the named members, the kObj* offsets or the accessors below, never through a
// bare number.
//
// Layout rules:
//  - 1,242 bytes, packed with 2-byte alignment, so 32-bit fields may sit at offsets that are
//    even but not multiples of four. The in-memory layout is the stored layout; stored records
//    differ only in byte order (fields are host order in memory, big-endian in files).
//  - Handle and pointer fields are 32-bit ids of the process-wide HandleTable (0 = none): a
//    64-bit address does not fit. Ids are meaningless in a file and are cleared or replaced on
//    load.
//  - The picture slots start at +1238; slot 0 lies inside the base record, slot i at
//    +1238 + 4 * i, so a record with n pictures is max(1,242, 1,238 + 4 * n) bytes long.
//  - Words called kind-specific belong to the checks and editors; the model only keeps their
//    place, width and byte order, and every copy, save and load keeps them.
//  - The found offset (how far a check found the object from its taught place, two signed bytes
//    of pixels) has one byte order per check, so each is read only through its check's accessor:
//    a chip (kind 25) keeps it at +202 with the horizontal shift in the low byte and the vertical
//    in the high byte; the OCR check (kind 27), like the measure offset, keeps it at +184 with the
//    horizontal shift in the high byte; a lead gap (kind 5) keeps its lead offset at +184 with the
//    rows (vertical) in the low byte.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/base/mac_types.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw_types.h"

#pragma pack(push, 2)
struct OBJ {
    UInt32 next;              // +0    next record of the same side list
    UInt32 undoPartner;       // +4    undo copy (side 4) or the object the copy was made from
    SInt16 undoMark;          // +8    0 none, 1 hidden/shown by last edit, 2 has undo copy, 3 added
    Rect rect;                // +10   bounding rectangle in board-image coordinates
    Rect viewRect;            // +18   where the object was last drawn in the board view
    Rect kindRect;            // +26   kind-specific rectangle (markers, block markers)
    SInt32 moveX;             // +34   move point: stage x of the camera field
    SInt32 moveY;             // +38   move point: stage y
    SInt16 ngCode;            // +42   NG code of the last inspection
    SInt16 kindWord44;        // +44
    SInt32 score;             // +46   score of the last judgement
    UInt32 flags;             // +50   flag word (kObjFlag*)
    UInt8 inspected;          // +54   1 once judged in the current run
    UInt8 kindByte55;         // +55
    SInt16 kind;              // +56   kind of object (ObjKind); negative: fiducial markers
    SInt16 stampNo;           // +58   stamp number (1..N, 0 none); on a stamp its own number
    SInt16 changeBits;        // +60   parts changed that must go into the stamp
    SInt32 filterParam62;     // +62
    SInt16 defaultParam;      // +66   from the preference record's word at byte 20
    SInt16 filterParam68;     // +68
    SInt16 rollFlag;          // +70   orientation relative to the stamp
    SInt16 filterParam72;     // +72
    SInt16 filterFlags;       // +74
    UInt8 filterByte76;       // +76
    SInt8 searchMargin;       // +77   search margin on all sides (when +78 is 0, flag bit 24 clear)
    UInt16 searchMargins;     // +78   low byte horizontal, high byte vertical
    UInt32 maskRgn;           // +80   mask region handle
    UInt32 dataHandle;        // +84   stamp name text, or the 100-byte information record
    SInt32 refCon;            // +88   free mark of editing and stamp code
    UInt32 errPic;            // +92   NG picture (JPEG data)
    SInt16 picNum;            // +96   number of pictures, 0..24
    UInt32 poly;              // +98   polygon handle
    UInt8 kindByte102;        // +102
    UInt8 kindByte103;        // +103
    SInt16 rollAngle;         // +104  angle of the rotated rectangle, degrees
    SInt16 rollRectFlag;      // +106  non-zero: outline is rect2 turned by rollAngle
    Rect rect2;               // +108  second rectangle (rotated-rectangle frame, bump area)
    SInt16 groupNo;           // +116  0: not grouped
    SInt16 groupSubNo;        // +118
    UInt32 blockMarker;       // +120  block-marker handle
    UInt32 pastResult;        // +124  past-result handle
    SInt32 savedFlags;        // +128  flag word of the previous result
    UInt32 savedErrPic;       // +132  NG picture of the previous result
    SInt16 badMarkY;          // +136
    SInt16 badMarkX;          // +138
    SInt16 ngStopState;       // +140
    SInt16 savedNgStopState;  // +142
    SInt16 kindWords144[5];   // +144
    SInt32 ngStopCounters[2]; // +154
    UInt32 universal;         // +162  first universal handle
    UInt32 pointMem;          // +166  point-memory handle
    SInt16 srcStampNo;        // +170  stamp used before grouping
    SInt16 groupFlags;        // +172  bit 1: group stamp names appended for saving
    UInt32 prev;              // +174  previous record of the same side list
    UInt32 cacheWorlds;       // +178  cached image worlds (image cache of the pixel layer)
    UInt16 searchMargins2;    // +182  margins used when flag bit 24 is set
    SInt16 kindWord184;       // +184  chip: shift result (percent); OCR, lead gap: found offset
    SInt16 blockNo;           // +186
    SInt16 blockFlags;        // +188  bit 3: block has its own Z move point at +440
    SInt32 inspectTime;       // +190
    UInt8 kindByte194;        // +194
    UInt8 worldNo;            // +195  image world (lighting screen) the object is judged in
    SInt16 gainSet;           // +196  own camera gain and lighting set, 0 none
    SInt16 kindWords198[3];   // +198  chip: angle limit, angle result, found offset (+202 cleared on copy)
    UInt16 flags204;          // +204  bit 7: takes no undo copy
    UInt8 kindBytes206[8];    // +206
    SInt32 kindLong214;       // +214
    UInt8 useKind;            // +218
    UInt8 kindByte219;        // +219
    SInt32 runWords220[2];    // +220  cleared on copy
    char timeStamp[32];       // +228  on a stamp: modification time stamp text
    SInt16 kindWord260;       // +260
    UInt8 flagBytes262[2];    // +262  bit 3 of +263: model-variation mark
    SInt32 runWord264;        // +264  per-run word
    float exactCentreX;       // +268  exact centre of the rectangle (0.0: not set)
    float exactCentreY;       // +272
    char uuid[60];            // +276  on a stamp: 32 hex characters and a zero
    SInt16 params336[29];     // +336
    float originalCentreX;    // +394
    float originalCentreY;    // +398
    SInt16 params402[10];     // +402
    UInt32 referPics;         // +422  borrowed stamp pictures (stamp-picture reference code)
    UInt32 referWork;         // +426  working block of the stamp-picture reference code
    SInt16 centreH;           // +430
    SInt16 centreV;           // +432
    SInt16 candidacySize;     // +434  on a stamp: bytes of its picture-analysis block (valid at 4,104)
    UInt32 candidacyBlock;    // +436  on a stamp: its picture-analysis block (a handle), 0 none
    SInt32 zMovePoint;        // +440
    UInt8 objId[16];          // +444  UUID; zeros: no id yet
    UInt8 kindBytes460[2];    // +460
    UInt8 runByte462;         // +462
    UInt8 machineNo;          // +463  separated inspection: 0 unset, 1..3
    UInt8 params464[772];     // +464  kind-specific parameters of the checks
    UInt8 ngLimit;            // +1236 continuous-NG limit
    UInt8 ngCount;            // +1237 continuous-NG count
    UInt32 pic[1];            // +1238 picture slots; slot i at +1238 + 4 * i
};
#pragma pack(pop)

using OBJPtr = OBJ*;
using OBJHandle = OBJ**;

// Byte offsets of the named fields, for code that addresses a record as bytes (converters,
// file code) and for the layout test.
enum ObjOffset : std::size_t {
    kObjNext = 0,
    kObjUndoPartner = 4,
    kObjUndoMark = 8,
    kObjRect = 10,
    kObjViewRect = 18,
    kObjKindRect = 26,
    kObjMoveX = 34,
    kObjMoveY = 38,
    kObjNgCode = 42,
    kObjKindWord44 = 44,
    kObjScore = 46,
    kObjFlags = 50,
    kObjInspected = 54,
    kObjKindByte55 = 55,
    kObjKind = 56,
    kObjStampNo = 58,
    kObjChangeBits = 60,
    kObjFilterParam62 = 62,
    kObjDefaultParam = 66,
    kObjFilterParam68 = 68,
    kObjRollFlag = 70,
    kObjFilterParam72 = 72,
    kObjFilterFlags = 74,
    kObjFilterByte76 = 76,
    kObjSearchMargin = 77,
    kObjSearchMargins = 78,
    kObjMaskRgn = 80,
    kObjDataHandle = 84,
    kObjRefCon = 88,
    kObjErrPic = 92,
    kObjPicNum = 96,
    kObjPoly = 98,
    kObjKindByte102 = 102,
    kObjMarkerPictureMatch = 102, // u8 of a marker object: not 0, the marker is found by its picture
    kObjKindByte103 = 103,
    kObjRollAngle = 104,
    kObjRollRectFlag = 106,
    kObjRect2 = 108,
    kObjGroupNo = 116,
    kObjGroupSubNo = 118,
    kObjBlockMarker = 120,
    kObjPastResult = 124,
    kObjSavedFlags = 128,
    kObjSavedErrPic = 132,
    kObjBadMarkY = 136,
    kObjBadMarkX = 138,
    kObjNgStopState = 140,
    kObjSavedNgStopState = 142,
    kObjKindWords144 = 144,
    kObjNgStopCounters = 154,
    kObjUniversal = 162,
    kObjPointMem = 166,
    kObjSrcStampNo = 170,
    kObjGroupFlags = 172,
    kObjPrev = 174,
    kObjCacheWorlds = 178,
    kObjSearchMargins2 = 182,
    kObjKindWord184 = 184,
    kObjBlockNo = 186,
    kObjBlockFlags = 188,
    kObjInspectTime = 190,
    kObjKindByte194 = 194,
    kObjWorldNo = 195,
    kObjGainSet = 196,
    kObjKindWords198 = 198,
    kObjFlags204 = 204,
    kObjKindBytes206 = 206,
    kObjKindLong214 = 214,
    kObjUseKind = 218,
    kObjKindByte219 = 219,
    kObjRunWords220 = 220,
    kObjTimeStamp = 228,
    kObjKindWord260 = 260,
    kObjFlagBytes262 = 262,
    kObjRunWord264 = 264,
    kObjExactCentreX = 268,
    kObjExactCentreY = 272,
    kObjUuid = 276,
    kObjParams336 = 336,
    kObjOriginalCentreX = 394,
    kObjOriginalCentreY = 398,
    kObjParams402 = 402,
    kObjReferPics = 422,
    kObjReferWork = 426,
    kObjCentreH = 430,
    kObjCentreV = 432,
    kObjCandidacySize = 434,
    kObjCandidacyBlock = 436,
    kObjZMovePoint = 440,
    kObjId = 444,
    kObjKindBytes460 = 460,
    kObjRunByte462 = 462,
    kObjMachineNo = 463,
    kObjParams464 = 464,
    kObjNgLimit = 1236,
    kObjNgCount = 1237,
    kObjPicSlots = 1238,
};

// Fields of a corner-reference object (kind 131) that its measurement reads and writes. The edge
// quality is the score (+46), the lighting the world kind (+195) and the found position the
// measure offset (+184: vertical in byte 184, horizontal in byte 185).
enum ObjCornerOffset : std::size_t {
    kObjCornerAxisH = 78, // UInt8: with +79, the search axis (both 0: the rectangle's shape)
    kObjCornerAxisV = 79, // UInt8: vertical when greater than +78
    kObjCornerFound = 184,
};

// Fields of the board view, the blocks and the run's block sequence, by meaning. Several share
// their place with a member named above after another use of the same bytes.
enum ObjBoardOffset : std::size_t {
    kObjDisplayFrame = 18,      // Rect: frame as last drawn in the board image
    kObjResultByte = 54,        // UInt8: 3 judged NG in this run, 0 no result
    kObjFilterState = 60,       // UInt16: settings of its own that differ from its stamp
    kObjSizeParam = 66,         // SInt16: size parameter
    kObjNgMarkLink = 74,        // SInt16: of an "MKNG" object, the block it marks
    kObjFindMargins = 78,       // UInt16: high byte vertical, low byte horizontal
    kObjRealCentreX = 128,      // SInt32: cached board position x (0: compute again)
    kObjFindMargins2 = 182,     // UInt16: second margin pair
    kObjRealCentreY = 190,      // SInt32: cached board position y
    kObjBadBlockLink = 260,     // SInt16: of a "B_NB" object, the block it marks
    kObjBadBlockLinkKept = 262, // UInt8: 0 the "B_NB" object lies outside the block it marks
    kObjPackCode = 392,         // SInt16: of a pack, its code field
    kObjMoveCorrectionX = 394,  // SInt32: move-point correction
    kObjMoveCorrectionY = 398,  // SInt32
    kObjZFocusUpper = 404,      // SInt16: of a z-focus stamp, the upper limit of its height
    kObjZFocusHeight = 406,     // SInt16: of a z-focus stamp, its focus height (0.01 mm)
    kObjZFocusLower = 408,      // SInt16: of a z-focus stamp, the lower limit of its height
    kObjZFocusSubType = 420,    // SInt16: of a z-focus stamp (kind 199), its stage 0 or 1
    kObjBlockHeight = 440,      // SInt32: up-down camera height of the block, stage units
    kObjZFocusOrder = 460,      // UInt8: 0 ordinary, 1 and 2 after the rest of the block
    // The drawing pass, the shapes and the marks of the board view.
    kObjJudgeValue = 184,       // SInt16: of a "KADO" object, its judge value
    kObjThetaLimit = 198,       // SInt16: theta limit, tenths of a degree
    kObjCellAidTheta = 200,     // SInt16: theta found by the cell aid or measured, tenths of a degree
    kObjCellAidFilletArea = 77, // UInt8: of a cell aid (kind 6), its fillet find area, pixels
    kObjIconByte = 206,         // UInt8: bit 2 the object shows a badge; three bytes follow
    kObjLinkFramed = 262,       // UInt8: the link block's badge is framed
    kObjVariationByte = 263,    // UInt8: bit 3 a variation object
    kObjFalseNGCount = 264,     // SInt32: false-NG counter
    kObjThetaValue = 336,       // SInt16: theta value, tenths of a degree
    kObj3DInspection = 461,     // UInt8: not 0 the object has a 3D inspection
    kObjBlockColour = 496,      // UInt8: block colour index
    kObjLedResults = 368,       // UInt16: of an LED package object, its result bits (kObjLedCrackFound ...)
    // UInt8, the same byte seen from the z-focus stamps: bits 0 and 1 the type of the stamp that
    // governs the object's cell (0 none, 1 manual, 2 autofocus), bit 2 the marker bit.
    kObjZFocusFlag = 460,
    kObjZFocusDisabledByte = 263, // UInt8: bit 3 on a z-focus stamp: the stamp is disabled
};
// Fields of an LED package object (kind 136) that the LED checks read and write. Several share
// their place with a member named above after another use of the same bytes.
enum ObjLedOffset : std::size_t {
    kObjLedLightness = 66,      // SInt16: the LED's lightness found by the bubble detection
    kObjLedDetectLevel = 72,    // SInt16: dust detect level
    kObjLedDotsLevel = 74,      // SInt16: dust dots level
    kObjLedSearchMargin = 78,   // UInt16: low byte horizontal, high byte vertical, in pixels
    kObjLedSetUp = 196,         // SInt16: 1 once the LED window has applied its settings
    kObjLedAngle = 198,         // SInt16: package angle, hundredths of a degree (or -90, angle - 90)
    kObjLedAngleCopy = 200,     // SInt16: mirrors +198
    kObjLedDustParam = 350,     // DustFindParam, 20 bytes (+350 .. +369)
    kObjLedFoundX = 364,        // SInt16: where the reference picture was found (DustFindParam findX)
    kObjLedFoundY = 366,        // SInt16: (DustFindParam findY)
    kObjLedCandidateSize = 370, // SInt16: largest bubble candidate, stage units
    kObjLedBubbleLimit = 372,   // SInt16: bubble size limit, stage units
    kObjLedPictureX = 380,      // SInt16: stored LED picture's offset from the check rectangle
    kObjLedPictureY = 382,      // SInt16
    kObjLedPicture = 384,       // Handle: the stored LED picture (PNG or JPEG bytes)
    kObjLedPictureMark = 392,   // SInt16: kLedPictureMark while +384 is valid
    kObjLedTerminals = 464,     // Rect[4]: terminal rectangles in the half-size stored picture
};
// The stored-picture mark ("BI").
constexpr SInt16 kLedPictureMark = 16969;
// Bit 3 of the LED result bits (+368): a crack was found in the package body or along its edges.
constexpr UInt16 kObjLedCrackFound = 0x8;
// Bit 3 of +263 on a z-focus stamp: the stamp is disabled.
constexpr UInt8 kObjZFocusDisabled = 0x8;

// Fields of the bump check (kind 23) and the image cache, by meaning. Several share their place
// with a member named above after another use of the same bytes.
enum ObjBumpOffset : std::size_t {
    kObjBumpAspectLimit = 66,    // SInt16: aspect limit in percent
    kObjBumpDiameter = 72,       // SInt16: bump diameter d (below 1 reads as 90)
    kObjBumpMinDiameter = 74,    // SInt16: minimum bump diameter e (below 1 reads as 45)
    kObjBumpAspectCheck = 76,    // UInt8: aspect check on
    kObjBumpMode = 102,          // UInt8: 1 a board without bumps (gold-pattern mode)
    kObjBumpInnerMinCount = 103, // UInt8: minimum pixel count of blobs inside the inner gold rectangle
    kObjBumpArea = 108,          // four SInt16: top offset, left offset, height, width at rotation 0
    kObjPackCacheFlags = 205,    // UInt8: bit value 4, a pack's children keep their image caches
    kObjBumpColourCheck = 207,   // UInt8: colour check on
    kObjBumpColourLimit = 208,   // SInt8: colour limit in percent above 1
    kObjBumpMinCount = 209,      // SInt8: minimum blob pixel count
    kObjBumpRefCount = 44,       // SInt16: reference bumps found in the stamp picture (written by the check)
    kObjBumpFoundCount = 46,     // SInt32: bumps found (written by the simple check)
    kObjBumpSearchMargins = 78,  // UInt16: position search, low byte horizontal, high byte vertical; 0 none
    kObjBumpRed = 384,           // SInt16: bump colour R, G, B (0 .. 255)
    kObjBumpGreen = 386,
    kObjBumpBlue = 388,
    kObjBumpColourRange = 390, // SInt16: tolerance around the bump colour on every channel
};
constexpr UInt8 kObjPackChildrenKeepCaches = 0x4;

// Fields of the solder-ball check (kind 134); lengths in board units of 10 um.
enum ObjSolderBallOffset : std::size_t {
    kObjBallDiameter = 72,     // SInt16: diameter of the largest ball (0 reads as 40)
    kObjBallMinDiameter = 74,  // SInt16: smallest ball diameter (0 reads as 10)
    kObjBallMaskPlaced = 76,   // UInt8: not 0, the other placed objects of the field are masked
    kObjBallRedSense = 207,    // SInt8: copy of the machine's ring sensitivity (tenths)
    kObjBallBlueSense = 208,   // SInt8: copy of the centre sensitivity
    kObjBallWhiteSense = 209,  // SInt8: copy of the highlight sensitivity
    kObjBallDetectLevel = 384, // SInt16: detection level (0, 1 or 2)
    kObjBallChipSide = 386,    // SInt16: extension of the chip end zones (0 reads as 30)
};
// Fields of the flexible-PCB pattern objects (kind 135).
enum ObjFlexiOffset : std::size_t {
    kObjFlexiIntegralW = 72, // SInt16: local-mean window width, pixels (below 1 reads as 48)
    kObjFlexiIntegralH = 74, // SInt16: local-mean window height, pixels (below 1 reads as 48)
    kObjFlexiBlackEx = 207,  // UInt8: dark-sensitivity boost inside pair candidates, percent
    kObjFlexiWhite = 208,    // SInt8: bright-threshold setting
    kObjFlexiBlack = 209,    // SInt8: dark-threshold setting
};
// Position correction of any placed object found in the run (signed 8-bit pixels each).
constexpr std::size_t kObjPosCorrectionH = 202;
constexpr std::size_t kObjPosCorrectionV = 203;

// Fields of a colour-extraction object, by meaning.
enum ObjColourExtractionOffset : std::size_t {
    kObjTrapShape =
        207, // UInt8: shape of its traps (and of a doughnut's ring): non-zero rectangle, zero ellipse
};

// Fields of the scratch objects (kind 19) with picked colour points, by meaning. They share their
// place with the members named above.
enum ObjScratchOffset : std::size_t {
    kObjScratchMin = 72,       // SInt16: smallest long side of an area, board units
    kObjScratchSearch = 77,    // SInt8: alignment search range, pixels (0 no alignment)
    kObjScratchVariant = 378,  // SInt16: 0 scratch, 1 coverage, 2 splashes
    kObjScratchMinShort = 468, // UInt16: smallest short side of an area, board units
    kObjScratchAreaMode = 478, // UInt8: not 0 the check measures coverage
    kObjScratchEachArea = 480, // UInt8: not 0 the coverage is measured per region
};
// Flag word (+50) of a scratch object: compare with its taught picture (the bit a stamp keeps its
// picture lock in).
constexpr UInt32 kObjFlagScratchUseTaught = 0x40000;

// Fields of the code objects (kinds 204, 205, 207, 208), by meaning. They share their place with
// the members named above; the grey-filter flag word is also the member filterFlags, the code-pack
// marker of a pack kObjBarcodePack (+392).
enum ObjCodeOffset : std::size_t {
    kObjCodeOptions = 72,   // UInt16: bit 0 the decoded text is the part number (and goes to the line)
    kObjCodeGrayFlags = 74, // UInt16: the grey-filter flag word
    kObjCodeSheetNo = 496,  // UInt8: block sheet number, 0 none; one object of a side per number
};
constexpr UInt16 kObjCodeUseForPartsNo = 0x1;

// Block flags (+188).
enum : UInt16 {
    kObjBlockHidden = 0x1,
    kObjBlockPending = 0x2,
    kObjBlockSkipped = 0x4,
    kObjBlockSpecial = 0x8,
};
namespace q7n::obj {
// A field of the record by its offset, in host order.
template <typename T> inline T get(OBJ** o, std::size_t offset) {
    T v;
    std::memcpy(&v, reinterpret_cast<const char*>(*o) + offset, sizeof(T));
    return v;
}
template <typename T> inline void set(OBJ** o, std::size_t offset, T value) {
    std::memcpy(reinterpret_cast<char*>(*o) + offset, &value, sizeof(T));
}
} // namespace q7n::obj

// Fields that the result texts, the result box and the review pictures read, by meaning.
enum ObjResultOffset : std::size_t {
    // SInt16: the measure offset (found position shift), two signed bytes of pixels: horizontal
    // in the high byte, vertical in the low byte. Read and written only through measureOffsetOf
    // and setMeasureOffset, so that every caller agrees on the byte order.
    kObjMeasureOffset = 184,
    kObjThreshold = 44, // SInt16: the judgement's threshold (percent)
    // UInt8: the side-camera result of a V45 object; 0 until the side camera passed it.
    kObjSideCamResult = 55,
    kObjGapExpected = 207,    // UInt8: the IC lead-gap check's expected count
    kObjGapFound = 209,       // SInt8: the IC lead-gap check's found count
    kObjInspectComment = 218, // UInt8: inspection-comment number; 0 none
    kObjThetaValid = 336,     // SInt16: not 0 when the cell-aid theta (+200) holds a measured angle
    kObjBaseLineSwitch = 350, // SInt16: of a pack, not 0 when it measures from base lines
    kObjBaseLineFoundH = 380, // SInt16: of a pack, base line found (0 not found)
    kObjBaseLineFoundV = 382, // SInt16
    kObjMeasureValue = 436,   // SInt32: measurement (0.001 mm for 3D parts, percent for DONUT)
};
// Fields of an IC lead-gap object (kind 5), by meaning. They share their place with the members
// named above; the learned and found gap counts are the bytes the result texts read
// (kObjGapExpected, kObjGapFound).
enum ObjLeadGapOffset : std::size_t {
    kObjEndLeadSplit = 44,     // SInt16: end-lead split of the third version, at least 1 = on (60 when set)
    kObjLeadLevel = 62,        // SInt16: lead level -15..15
    kObjLeadContrast = 64,     // SInt16: the common contrast word after the lead level
    kObjGapMark = 68,          // UInt16: 0x0201 on every lead-gap object
    kObjGapLevel = 72,         // SInt16: binarisation level -15..15, the common filter level
    kObjGapFlags = 74,         // UInt16: kGapFlag* below
    kObjShadeLevel = 77,       // SInt8: shading level 0..5
    kObjLeadSearch = 78,       // UInt16: high byte rows up and down, low byte columns left and right
    kObjShortPoints = 166,     // handle: the short-point list (LegShortInfo entries), memory only
    kObjLeadOffset = 184,      // UInt16: low byte rows moved, high byte columns moved (8 bits each)
    kObjGapOptions = 204,      // UInt16: kGapOption* below
    kObjGapCountLearned = 207, // UInt8: learned number of gaps, 0 not learned yet
    kObjGapCountCheck = 208,   // UInt8: bit 0 compare the gap count with the learned one
    kObjGapCountFound = 209,   // SInt8: gaps found when they differed from the learned count, else 0
};
// The lead-gap mark every lead-gap object carries (+68).
constexpr UInt16 kGapMark = 0x0201;
// Gap flag word (+74).
enum : UInt16 {
    kGapFlagDetourMask = 0x00FF,    // detour limit 0..15 (15: fill, shown "F")
    kGapFlagDotSmoothing = 0x0100,  // bit 8
    kGapFlagGrading = 0x0200,       // bit 9
    kGapFlagLocalContrast = 0x0400, // bit 10
    kGapFlagArrange = 0x0800,       // bit 11
    kGapFlagPitchMask = 0x3000,     // bits 12-13: pitch tolerance index 0..3 = 50, 40, 30, 20 %
    kGapFlagVersionMask = 0xC000,   // bits 14-15: clear first, 0x8000 second, bit 14 third
    kGapFlagThird = 0x4000,
    kGapFlagSecond = 0x8000,
};
// Option word (+204) of a lead-gap object.
enum : UInt16 {
    kGapOptionColourBoost = 0x0001, // grade and colour boost before tracing
    kGapOptionRevision = 0x0002,    // gap revision at the row's end
    kGapOptionArrowTurn = 0x0020,   // rotated object: the short-point arrow turned a further -90
    kGapOptionFrameTurn = 0x0040,   // rotated object: included objects framed turned a further -90
    kGapOptionTurnAlways = 0x0080,  // the common flag: taken as rotated for checking and drawing
};
// Flag word (+50) bits of a lead-gap object: judge the fillet objects included in it; the changed
// mark its settings and conversion set; show the result marks (the object of the current field).
constexpr UInt32 kObjFlagGapIncludesFillets = 0x80;
constexpr UInt32 kObjFlagChangedMark = 0x1000;
constexpr UInt32 kObjFlagShowMarks = 0x200000;

namespace q7n::obj {
// The lead-block search range of a lead-gap object.
inline int leadSearchRows(OBJ** o) {
    return get<UInt16>(o, kObjLeadSearch) >> 8;
}
inline int leadSearchColumns(OBJ** o) {
    return get<UInt16>(o, kObjLeadSearch) & 0xFF;
}
// Where the lead-block search moved the row; each byte keeps the low 8 bits of its value.
inline void setLeadOffset(OBJ** o, int rows, int columns) {
    set<UInt16>(o, kObjLeadOffset, UInt16((UInt8(columns) << 8) | UInt8(rows)));
}
inline int leadOffsetRows(OBJ** o) {
    return SInt8(UInt8(get<UInt16>(o, kObjLeadOffset) & 0xFF));
}
inline int leadOffsetColumns(OBJ** o) {
    return SInt8(UInt8(get<UInt16>(o, kObjLeadOffset) >> 8));
}
// The gaps found when they differed from the learned count, read as the run reads it (signed).
inline int gapCountFound(OBJ** o) {
    return get<SInt8>(o, kObjGapCountFound);
}
inline UInt16 gapFlags(OBJ** o) {
    return get<UInt16>(o, kObjGapFlags);
}
inline UInt16 gapOptions(OBJ** o) {
    return get<UInt16>(o, kObjGapOptions);
}
} // namespace q7n::obj

// A measured angle (kObjCellAidTheta) of this value means that no angle could be measured.
constexpr SInt16 kNoMeasuredAngle = -3600;

namespace q7n::obj {
// The measure offset as signed pixels.
struct MeasureOffset {
    int h = 0;
    int v = 0;
};
inline MeasureOffset measureOffsetOf(OBJ** o) {
    const UInt16 w = UInt16(get<SInt16>(o, kObjMeasureOffset));
    return {SInt8(UInt8(w >> 8)), SInt8(UInt8(w & 0xFF))};
}
// Each byte keeps the low 8 bits of its value (wraps as the stored byte does).
inline void setMeasureOffset(OBJ** o, MeasureOffset m) {
    set<SInt16>(o, kObjMeasureOffset, SInt16(UInt16((UInt8(m.h) << 8) | UInt8(m.v))));
}
} // namespace q7n::obj

// Fields of a chip object (kind 25) that its check reads and writes, by meaning. Several share
// their place with a member named above after another use of the same bytes.
enum ObjChipOffset : std::size_t {
    kObjChipShiftLimit = 182,  // SInt16: shift limit in percent, 0 no shift judgement
    kObjChipShiftResult = 184, // SInt16: the failing shift in percent, else 0
    kObjChipAngleLimit = 198,  // SInt16: angle limit in degrees, 0 no angle judgement
    kObjChipAngleResult = 200, // SInt16: the failing angle in degrees, else 0
    // Two signed bytes of pixels: the horizontal move in the LOW byte, the vertical in the high
    // byte (the reverse of the measure offset at +184). Read and written only through
    // chipFoundOffsetOf and setChipFoundOffset.
    kObjChipFoundOffset = 202,
    kObjChipColours = 350, // 5 x 4 bytes: 0, red, green, blue measured in each region
    kObjChipOptions = 378, // UInt16: bit 0 the electrode detection option (kObjChipPoleDetect)
};
constexpr int kObjChipRegions = 5;
// The electrode detection option of a chip: its electrodes' top and bottom are found on world 3.
constexpr UInt16 kObjChipPoleDetect = 0x1;

namespace q7n::obj {
// The chip's found offset as signed pixels.
inline MeasureOffset chipFoundOffsetOf(OBJ** o) {
    const UInt16 w = UInt16(get<SInt16>(o, kObjChipFoundOffset));
    return {SInt8(UInt8(w & 0xFF)), SInt8(UInt8(w >> 8))};
}
// Each byte keeps the low 8 bits of its value.
inline void setChipFoundOffset(OBJ** o, MeasureOffset m) {
    set<SInt16>(o, kObjChipFoundOffset, SInt16(UInt16((UInt8(m.v) << 8) | UInt8(m.h))));
}
} // namespace q7n::obj

// A new record is this long, zero-filled; slot 0 of the pictures lies inside it.
constexpr long kObjBaseSize = 1242;
constexpr int kMaxObjPictures = 24;
static_assert(sizeof(OBJ) == kObjBaseSize);

// The record size for a picture count: room for every slot, never below the base size.
constexpr long objSizeForPictures(long count) {
    return count <= 0 ? kObjBaseSize
                      : (kObjPicSlots + 4 * count < kObjBaseSize ? kObjBaseSize : kObjPicSlots + 4 * count);
}

// Flag word (+50) bits that the model and the file code use.
enum : UInt32 {
    kObjFlagHidden = 0x1,                // bit 0
    kObjFlagSelected = 0x4,              // bit 2, cleared while written
    kObjFlagNG = 0x8,                    // bit 3, cleared while written
    kObjFlagActiveCell = 0x20,           // bit 5, cleared while written
    kObjFlagPackViewMark = 0x40,         // bit 6
    kObjFlagPlacementPoint = 0x100,      // bit 8
    kObjFlagTurnGrowsByMargin = 0x2000,  // bit 13
    kObjFlagFindLevelDrop = 0x10000,     // bit 16, the finder takes one pyramid level less
    kObjFlag180 = 0x20000,               // bit 17
    kObjFlagStampPicLocked = 0x40000,    // bit 18
    kObjFlagHiddenForMoment = 0x80000,   // bit 19
    kObjFlagZoomed = 0x100000,           // bit 20
    kObjFlagPackGeometryMark = 0x200000, // bit 21
    kObjFlagInShownField = 0x200000,     // bit 21 seen from the board view: lies in the field shown
    kObjFlagInspectAgain = 0x800000,     // bit 23, inspected again even when already judged
    kObjFlagSearchMargin182 = 0x1000000, // bit 24
};
// Flag bits a new object and a pasted copy start without: hidden to pack view mark (bits 0 to 6)
// and the placement point (bit 8).
// The image-filter fields the filter editor and the filter copy work on (aliases of the kind-neutral
// names above where the record already names the place).
enum ObjFilterOffset : std::size_t {
    kObjOwnPercent = 44,      // SInt16: magnitude the pass percentage, positive = in force
    kObjEditState = 60,       // UInt16: kObjEdit* values
    kObjLightContrast = 62,   // UInt32: low half brightness, high half the contrast negated
    kObjGrid = 66,            // UInt16: low 15 bits grid + 4 (0 = 29), bit 15 grid type 2
    kObjBlur = 68,            // UInt16: blur level << 4 | blur type - 1
    kObjHue = 72,             // SInt16
    kObjSaturation = 74,      // SInt16
    kObjBump = 76,            // SInt8: bump + 1, 0 for none
    kObjSeek = 77,            // SInt8
    kObjFindVH = 78,          // UInt16: pixel search limits, high byte vertical
    kObjEmphasisBits = 102,   // UInt8: colour-emphasis bits
    kObjEmphasisLevel = 103,  // UInt8: colour-emphasis level
    kObjLimitVH = 182,        // UInt16: search limits from distances
    kObjFilletWord184 = 184,  // UInt16
    kObjKindOfWorld = 195,    // UInt8: lighting world
    kObjFwGainIndex = 196,    // SInt16: camera gain set, 0 standard
    kObjFilletWord198 = 198,  // UInt16
    kObjFilletWord200 = 200,  // UInt16
    kObjStampWord = 204,      // UInt16: 0x80 the angle may not be set
    kObjVolumeBits = 206,     // UInt8: bits 0-1 the brightness check, bit 2 histogram stamp
    kObjVolumeStandard = 207, // UInt8: standard brightness level in percent
    kObjVolumeUpper = 208,    // SInt8
    kObjVolumeLower = 209,    // SInt8
    kObjLetterRGB = 216,      // UInt8: letter colour, 0 off
    kObjKindOfItem = 218,     // UInt8: NG kind
    kObjFilterRunWord = 264,  // UInt32: cleared on every filter copy's destination
    kObjGammaWord414 = 414,   // UInt16
    kObjGammaStep = 416,      // UInt16
};

// Fields of an object made from NC placement data (the NC import, the join and the board view's NC
// placement mode), by meaning. They share their places with members named above after other uses of
// the same bytes; the sequence number and the pin number matter only until the join replaces the
// NC object by a pasted stamp.
enum ObjNCOffset : std::size_t {
    kObjNCObjAngle = 104,  // SInt16: the object's angle, degrees (rollAngle)
    kObjNCSequence = 214,  // SInt32: the record's NC sequence + 1; 0 the object has no NC sequence
    kObjNCFineAngle = 412, // SInt16: fine angle, degrees
    kObjNCAngle = 418,     // SInt16: the angle as the join left it, read by the NC placement mode
    kObjNCPinNo = 462,     // UInt8: pin number
};
// Flag word bit of an object made from NC data and not yet joined to a stamp.
constexpr UInt32 kObjFlagNCObject = kObjFlagPlacementPoint;

// Fields of a histogram stamp (kind 16) that its check reads and writes, by meaning. They share
// their places with members named above after other uses of the same bytes.
enum ObjHistOffset : std::size_t {
    kObjHistPreFilter = 74,    // UInt16: not 0 the area is levelled and smoothed before judging
    kObjHistLocalSteps = 76,   // SInt8: the frames' own offset search, steps each way
    kObjHistFoundOffset = 202, // UInt16: vertical offset in the high byte, horizontal in the low byte
    kObjHistOptions = 414,     // UInt16: kObjHistContrast
};
// Option bit of a histogram stamp: the area's contrast is stretched by its histogram first.
constexpr UInt16 kObjHistContrast = 0x1;

// Edit-state word (+60) values.
constexpr UInt16 kObjEditFiltered = 2;           // filter copied in or shown filtered
constexpr UInt16 kObjEditMaskChanged = 4;        // mask to go to the stamp and its frames
constexpr UInt16 kObjEditNewPicture = 8;         // a new picture was taken
constexpr UInt16 kObjEditReplacePicture = 0x100; // the replace-colour picture was refreshed

// Fields of the histogram check of an object whose byte +206 has bit 2 set (the bytes the
// brightness check reads as its level and band).
enum ObjHistogramCheckOffset : std::size_t {
    kObjHistogramRequired = 207, // UInt8: share of the pixels required inside the window, percent
    kObjHistogramUpper = 208,    // SInt8: upper end of the brightness window, percent of full scale
    kObjHistogramLower = 209,    // SInt8: lower end, percent of full scale
};

// Byte +206: the brightness check's bits and the histogram-stamp mark.
constexpr UInt8 kObjVolumeCheckBits = 0x3;
constexpr UInt8 kObjVolumeHistogramStamp = 0x4;

// Flag word (+50) bits of the filter.
constexpr UInt32 kObjFlagFilletFilter = 0x200;
constexpr UInt32 kObjFlagBlurType = 0x400;
constexpr UInt32 kObjFlagEdge = 0x800;
constexpr UInt32 kObjFlagBrightContrast = 0x1000;
constexpr UInt32 kObjFlagFindVH = 0x2000;
constexpr UInt32 kObjFlagNGisOK = 0x4000;
constexpr UInt32 kObjFlagFilterInit = 0x8000;
constexpr UInt32 kObjFlagLetter = 0x10000;
constexpr UInt32 kObjFlagLimitVH = 0x1000000;
constexpr UInt32 kObjFlagGridType = 0x4000000;
constexpr UInt32 kObjFlagWaveAnalyzer = 0x40000000;
// +88 ORed in while the filter editor inspects its object again in a modal run.
constexpr UInt32 kObjRefConRecheckMark = 0x74704F6A;
// A filter copy joins these bits of the destination with the source's and takes the others (bits
// 7, 9 to 18, 20, 24, 26, 30 and 31) from the source alone; then it clears the selection and puts
// the destination's zoom bit (20) back.
constexpr UInt32 kObjFlagsKeptByFilterCopy = 0x3AE8017F;

constexpr UInt32 kObjFlagsClearedOnPlacing = 0x17F;
// Flag bits a copy of another object's settings keeps (bits 7, 9 to 18, 20, 24, 26, 30 and 31).
constexpr UInt32 kObjFlagsKeptBySettingsCopy = 0xC517FE80;
// +172: a member that stands for its group alone; pasted, it leaves the group.
constexpr SInt16 kObjGroupFlagStandIn = 0x1;

// +204: a record that takes no undo copy.
constexpr UInt16 kObjFlags204NoUndo = 0x80;
// +204: an EP object whose learning is accepted at the end of the inspection.
constexpr UInt16 kObjFlags204LearnEP = 0x1000;
// +204: pack-edit marks: a member shown for pack editing (the same bit as above), a pack under
// edit.
constexpr UInt16 kObjFlags204PackMember = 0x80;
constexpr UInt16 kObjFlags204PackUnderEdit = 0x400;
// +204: the object carries a symbol-edit reference (attachment type 8).
constexpr UInt16 kObjFlags204SymbolEditRef = 0x80;
// +204: mirror marks of a placed object, mirrored after it took its stamp: bit 2 top to bottom
// (flip direction 1), bit 3 left to right (flip direction 0).
constexpr UInt16 kObjFlags204MirrorV = 0x4;
constexpr UInt16 kObjFlags204MirrorH = 0x8;
// +204: hidden for the moment by the run (with the hidden flag), shown again by PopTempHide.
constexpr UInt16 kObjFlags204TempHidden = 0x800;
// +204: left out of the run because of a bad mark, with the NG code kNgCodeBadMarkSkip.
constexpr UInt16 kObjFlags204BadMarkSkip = 0x10;
constexpr SInt16 kNgCodeBadMarkSkip = 255;

// Change bits (+60) of a placed object: the parts that changed and must go into its stamp.
enum : SInt16 {
    kObjChangeOutline = 0x1,
    kObjChangeFilter = 0x2,
    kObjChangeMask = 0x4,
    kObjChangePictures = 0x8,
    kObjChangeKind = 0x10,
    kObjChangeMerged = 0x20,
    kObjChangeApplying = 0x40,
    kObjChangeReplaceColor = 0x100,
    kObjChangeAreaColor = 0x200,
    kObjChangeFindAreas = 0x400,
};
// +172: the group's stamp names travel after the group record when saved.
constexpr SInt16 kObjGroupFlagStampNames = 0x2;
// +188: the block has its own Z move point at +440.
constexpr SInt16 kObjBlockFlagOwnZ = 0x8;
// Bit 3 of +263: the model-variation mark.
constexpr UInt8 kObjModelVariationMark = 0x8;
// Bit 2 of +263: placed by the automatic paste and not yet reviewed.
constexpr UInt8 kObjAutoPasteMark = 0x4;

// Kinds (+56) with the tags the system prints for them.
enum ObjKind : SInt16 {
    kKindRECT = 0,
    kKindOVAL = 1,
    kKindRGN = 2,
    kKindPOLY = 4,
    kKindICGAP = 5,
    kKindCELLA = 6,
    kKindST05 = 7,
    kKindBADM = 8,
    kKindBC39 = 9,
    kKindSOLD = 10,
    kKindSOLDM = 11,
    kKindCAPT = 13,
    kKindPACK = 14,
    kKindLBADM = 15,
    kKindHISTs = 16,
    kKindDONUT = 17,
    kKindSLIT = 18,
    kKindSCRA = 19,
    kKindANGLE = 21,
    kKindV45 = 22,
    kKindCCCC = 23,
    kKindV45C = 24,
    kKindCHIP = 25,
    kKindOCR = 27,
    kKind3D = 28,
    kKindSBRG = 30,
    kKindPTPCB = 130,
    kKindKADO = 131,
    kKindB_NB = 132, // target-frame judge (bad-block mark)
    kKindB_FM = 133, // target frame of a judge's group
    kKindSLBL = 134,
    kKindFLXD = 135,
    kKind3DCA = 198,
    kKindMKNG = 200,
    kKindMKOK = 201,
    kKindMKAW = 202,
    kKindBCIL = 203,
    kKindBCQR = 204,
    kKindBCDM = 205,
    kKindEP = 206,
    kKindBC128 = 207,
    kKindBC39L = 208,
    // Kinds printed without a tag.
    kKindPlain3 = 3,
    kKindPlain12 = 12,
    kKindMatrix = 20,
    kKindICType = 26,
    kKindPlain29 = 29,
    kKindThroughHole = 31,
    kKindPlain32 = 32,
    kKindIcon133 = 128, // side-check object of side A
    kKindIcon134 = 129, // side-check object of side B
    kKindLEDPackage = 136,
    kKindZFocus = 199,
    kKindOldV45 = 209, // an older file's V45, made V45 when loaded
    kKindMarker1 = -1,
    kKindMarker2 = -2,
    kKindMarker3 = -3,
};

// The tag printed for a kind ("RECT", "PACK" ...); "GROUP" for a grouped object is decided by
// objTag. Unknown kinds give an empty text.
std::string_view kindTag(SInt16 kind);
// The tag printed for an object: "GROUP" when it is grouped, else its kind's tag.
std::string_view objTag(OBJ** obj);
// objTag copied into out with its terminating zero (at most 6 characters and the zero: out holds
// 7 bytes); a null object gives the empty text. Returns out.
char* GetObjTypeName(OBJ** obj, char* out);

// ---- Typed accessors of the handle fields ------------------------------------------------------

namespace q7n::obj {

// The handle behind a 32-bit id field, typed.
template <typename T> inline T** fromId(UInt32 id) {
    return reinterpret_cast<T**>(IdToHandle(id));
}
template <typename T> inline UInt32 toId(T** h) {
    return HandleToId(reinterpret_cast<Handle>(h));
}

inline OBJ** asObj(Handle h) {
    return reinterpret_cast<OBJ**>(h);
}
inline Handle asHandle(OBJ** h) {
    return reinterpret_cast<Handle>(h);
}

inline OBJ** next(OBJ** o) {
    return fromId<OBJ>((**o).next);
}
inline void setNext(OBJ** o, OBJ** n) {
    (**o).next = toId(n);
}
inline OBJ** prev(OBJ** o) {
    return fromId<OBJ>((**o).prev);
}
inline void setPrev(OBJ** o, OBJ** p) {
    (**o).prev = toId(p);
}

inline Handle field(OBJ** o, std::size_t offset) {
    UInt32 id;
    std::memcpy(&id, reinterpret_cast<const char*>(*o) + offset, 4);
    return IdToHandle(id);
}
inline void setField(OBJ** o, std::size_t offset, Handle h) {
    UInt32 id = HandleToId(h);
    std::memcpy(reinterpret_cast<char*>(*o) + offset, &id, 4);
}

inline RgnHandle maskRgn(OBJ** o) {
    return fromId<MacRegion>((**o).maskRgn);
}
inline Handle dataHandle(OBJ** o) {
    return IdToHandle((**o).dataHandle);
}
inline Handle errPic(OBJ** o) {
    return IdToHandle((**o).errPic);
}
inline PolyHandle poly(OBJ** o) {
    return fromId<MacPolygon>((**o).poly);
}
inline Handle blockMarker(OBJ** o) {
    return IdToHandle((**o).blockMarker);
}
inline Handle pastResult(OBJ** o) {
    return IdToHandle((**o).pastResult);
}
inline Handle pointMem(OBJ** o) {
    return IdToHandle((**o).pointMem);
}
inline OBJ** undoPartner(OBJ** o) {
    return fromId<OBJ>((**o).undoPartner);
}

// Picture slot i; the caller checks i against the handle size.
inline UInt32 picSlotId(OBJ** o, int i) {
    UInt32 id;
    std::memcpy(&id, reinterpret_cast<const char*>(*o) + kObjPicSlots + 4 * i, 4);
    return id;
}
inline PicHandle picSlot(OBJ** o, int i) {
    return fromId<Picture>(picSlotId(o, i));
}
inline void setPicSlotId(OBJ** o, int i, UInt32 id) {
    std::memcpy(reinterpret_cast<char*>(*o) + kObjPicSlots + 4 * i, &id, 4);
}
inline void setPicSlot(OBJ** o, int i, PicHandle p) {
    setPicSlotId(o, i, toId(p));
}
// Number of slots the handle has room for: (size - 1,238) / 4.
inline long picSlotCapacity(OBJ** o) {
    return (GetHandleSize(asHandle(o)) - long(kObjPicSlots)) / 4;
}

inline bool isHidden(OBJ** o) {
    UInt32 f = (**o).flags;
    return (f & kObjFlagHidden) && !(f & kObjFlagHiddenForMoment);
}
inline bool isMarker(OBJ** o) {
    return (**o).kind < 0;
}

} // namespace q7n::obj
