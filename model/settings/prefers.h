// The preference record Prefers: its layout, its named offsets and the checksum that guards it.
//
// One 9,078-byte record behind gPreH, read and written at fixed byte offsets by every subsystem.
// In memory it is the packed layout in host order; in its files it is big-endian, converted field
// by field by PrefersConvertToHost (prefers_convert.h).
//
// Every subsystem that gives a preference word a role names its offset here, so that no code
// elsewhere carries a bare number.
//
// Invariants:
//  - the stored checksum (+9074) is the signed-byte sum of bytes 0 to 9,069 with updateflag
//    (+682) counted as zero; byte reversal inside a field keeps a byte sum, so the sum of the file
//    image equals the sum of the record in memory;
//  - updateflag is zero in every file written from the record;
//  - the save counter (+9070) only grows; its parity chooses the backup that is overwritten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/base/mac_types.h"
#include "platform/toolbox/memory.h"

// The loaded preference record (null until it is read).
extern Handle gPreH;

#pragma pack(push, 2)
// Camera user parameters.
struct VDUserPara {
    SInt16 setNeed;
    SInt16 input;
    UInt16 brightness;
    UInt16 contrast;
    UInt16 hue;
    UInt16 sharpness;
    UInt16 saturation;
    UInt16 white;
    UInt16 black;
    UInt16 gain;
    SInt16 refCon;
};

// Frame colours of the board view.
struct MyFrameColor {
    SInt16 pensize;
    SInt16 moveMode;
    RGBColor color[4];
    UInt8 blendLevel;
    UInt8 reserv;
    SInt16 refCon;
};

struct Prefers {
    SInt32 syscon[50];        // +0     general settings
    UInt8 robotMarker[4][90]; // +200   four fiducial marker records (MarkerRec of the run)
    float roboConer[4][2];    // +560   corners in machine coordinates (h, v)
    float realConer[4][2];    // +592   corners in real coordinates (h, v)
    SInt32 distortionAvtive;  // +624   stage distortion correction on
    VDUserPara vdcset;        // +628   camera user parameters
    MyFrameColor framecolor;  // +650   frame colours
    SInt32 updateflag;        // +682   non-zero while the record has unsaved changes
    SInt32 syscon2[1024];     // +686   further settings
    SInt32 myConfigSys[1074]; // +4782  stored copy of myConfig; last two words: counter, checksum
};
#pragma pack(pop)

static_assert(sizeof(VDUserPara) == 22);
static_assert(sizeof(MyFrameColor) == 32);
static_assert(offsetof(Prefers, robotMarker) == 200);
static_assert(offsetof(Prefers, roboConer) == 560);
static_assert(offsetof(Prefers, realConer) == 592);
static_assert(offsetof(Prefers, distortionAvtive) == 624);
static_assert(offsetof(Prefers, vdcset) == 628);
static_assert(offsetof(Prefers, framecolor) == 650);
static_assert(offsetof(Prefers, updateflag) == 682);
static_assert(offsetof(Prefers, syscon2) == 686);
static_assert(offsetof(Prefers, myConfigSys) == 4782);
static_assert(sizeof(Prefers) == 9078);

using PrefersPtr = Prefers*;
using PrefersHandle = Prefers**;

// Named offsets of the record (bytes; 32-bit words unless stated).
enum PrefersField : std::size_t {
    kPrefersSize = 9078,
    kPrefDefaultObjParam = 20, // 16-bit: default of a new object's word +66 (its cell size)
    kPrefNgCellPercent = 24,   // NG cells an object may have, percent of its difference cells
    kPrefMinObjectArea = 12,   // smallest area of a drawn object, square pixels (with the limits on)
    kPrefMaxObjectArea = 16,   // largest area of a drawn object, square pixels
    kPrefOperationLog = 2046,  // byte: bit value 2 switches the operation log on
    kPrefSeekDefault = 8,      // 32-bit: low byte the search margin a new object's filter starts with
    kPrefFilterEditor =
        1954, // 32-bit: bit value 1 the filter editor was used, 2 real-time check, 4 modal by default
    kPrefABContinuousFlags = 2066, // 32-bit: bit 1 the A/B continuous check on; other bits are other settings
    kPrefSeparatedFlags = 2074,    // byte: bit 0 kPrefCreateSquareStampsBit, bit 1 separated inspection on
    kPrefMachineNumber = 2077,     // byte: this machine's number for separated inspection
    kPrefChecksumEnd = 9070,       // the checksum covers bytes 0 .. kPrefChecksumEnd - 1

    kPrefResolution = 0,       // resolution setting; 0 counts as 200
    kPrefStageLimitFirst = 48, // six stage-limit words +48 .. +68, cleared by the stage fit
    kPrefStageLimitLast = 68,
    kPrefStageAreaX = 84, // stage-size words chosen from the controller's move limits
    kPrefStageAreaY = 88,
    kPrefStageTravelX = 92,
    kPrefStageTravelY = 96,
    kPrefStageLowestX = 798,    // the stage's lowest X (negative: the stage goes below 0)
    kPrefSyscon32 = 128,        // syscon[32]: read as unsigned, 0 or 1; larger values are reset
    kPrefViewWidthMM = 144,     // syscon[36]: 320,000 / resolution
    kPrefViewHeightMM = 148,    // syscon[37]: 240,000 / resolution
    kPrefSettingsVersion = 176, // syscon[44]: settings version (migration)
    kPrefPasswordCopies = 180,  // +180 .. +195: operator password copies
    kPrefUserLevel = 196,       // operator user level
    kPrefMarkerRecords = 200,   // four 90-byte marker records
    kPrefMarkerRecordSize = 90,
    kPrefMarkerPointerField = 30, // inside a marker record: run-time pointer word, 0 in files
    kPrefVdcSetNeed = 628,        // 16-bit: setNeed of the camera user parameters
    kPrefFrameColor = 650,        // 32-byte frame colour record
    kPrefUpdateFlag = 682,
    kPrefSyscon2 = 686,
    kPrefStartupCleared = 702,           // syscon2[4]: cleared at every start
    kPrefCoarseScale = 690,              // coarse pixel scale of the 1 cm setting
    kPrefScaleType = 810,                // 16-bit at the word's own offset: 0 mm, 1 inch, 2 mil
    kPrefGroupJudgement = 834,           // non-zero: grouped objects are judged, placed and marked as one
    kPrefInfoTexts = 842,                // byte: bit value 2 shows an object's comment after its symbol
    kPrefLampLifeFirst = 878,            // lamp-life words +878 .. +894
    kPrefStartupSet902 = 902,            // set to 1 at every start
    kPrefSeparatorChar = 906,            // folder separator character of stamp names: must be 58 (':')
    kPrefStampPaletteEnabled = 902,      // 32-bit: the stamp palette is made when first shown while not 0
    kPrefStampPaletteColumns = 910,      // 32-bit: the stamp palette's number of columns
    kPrefStampPaletteAutoSlide = 914,    // 32-bit: the stamp palette slides aside
    kPrefStampPaletteColumnWidths = 918, // five 32-bit words +918 .. +934: each column's full width
    kPrefStampListByFrequency = 938,     // 32-bit: the stamp list by use frequency instead of A to Z
    kPrefStartupSet1010 = 1010,          // set to 1 at every start
    kPrefChangePic0 = 1026,              // the ten 32-bit change-picture settings, +1026 .. +1062
    kPrefChangePic1 = 1030,
    kPrefChangePic2 = 1034,
    kPrefChangePic3 = 1038,
    kPrefChangePic4 = 1042,
    kPrefChangePic5 = 1046,
    kPrefChangePic6 = 1050,
    kPrefChangePic7 = 1054,
    kPrefChangePic8 = 1058,
    kPrefChangePic9 = 1062,
    kPrefAcceptChecksum = 1070,  // 5: a checksum mismatch of the preference file is accepted
    kPrefAbsorptionFirst = 1078, // stamp snapping words +1078 .. +1098
    kPrefConfigWord43 = 1262,    // copied into myConfig[43]
    kPrefConfigWord44 = 1270,    // copied into myConfig[44] with the maker's in-line loader
    kPrefInlineWord1274 = 1274,  // in-line loader words kept in myConfig at 2718 and 2722
    kPrefInlineWord1278 = 1278,
    kPrefInlineFlags = 1282,         // byte: bit 1 keeps the words at 1274 and 1278 with the program
    kPrefInlineLoaderBits = 1290,    // int: bit 0 automatic start, bit 1 passed to the rail-width setting
    kPrefInlinePassMode = 1294,      // not 0: the loader passes boards through (pass mode)
    kPrefInlineNGPutY = 1302,        // not 0: an ejected board may leave from the NG put position
    kPrefConfigWord45 = 1314,        // copied into myConfig[45]
    kPrefConfigWord46 = 1318,        // copied into myConfig[46]
    kPrefConfigWord2074 = 1402,      // copied into myConfig's 32-bit word at byte 2074
    kPrefBarcodeFlags = 1530,        // byte: bit 7 barcode program change with a number file
    kPrefCellPictures = 1538,        // byte: bit value 4 keeps a picture per camera cell for review
    kPrefReviewOptions = 1538,       // the same place as a 32-bit word (set to 1 for a pack's parent)
    kPrefProgramsInMemory = 1570,    // not 0: programs are kept in memory
    kPrefWhiteCutOffset = 1578,      // added to the colour pick's white cut while the live channel pick runs
    kPrefRejectColorLevel = 1582,    // colour-rejection level L (fillet editor keeps -2 .. 6)
    kPrefRejectColorSwitches = 1618, // colour rejection: bit 0 red, 1 green, 2 blue; 0 off
    kPrefPickUpRedCapture = 1618,    // the same word seen from the colour pick-up: not 0 takes a red frame
    kPrefFilletRedRange = 1622,      // 0 .. 12: the most the spectrum correction may add or subtract
    kPrefFilletSpectrumOptions = 1626, // bit 0 display, bits 1-2 peak options, bit 4 add, bit 5 subtract
    kPrefFilletWeight1 = 1630,         // weighting percentages of the spectrum judgement's choices 1..3
    kPrefFilletWeight2 = 1634,
    kPrefFilletWeight3 = 1638,
    kPrefTeliScreenOver = 1694,      // bit 2 of this byte: camera may be read beyond its frame
    kPrefPackOptions = 1826,         // byte: bit 1 follow parents and anchor keys of packs allowed
    kPrefColourEmphasisLevel = 1830, // 32-bit: colour-emphasis level of the previews, 30 .. 300
    kPrefPackFollowDefault = 1834,   // 32-bit: bit 0 follow parents for new packs
    kPrefProgramOptions1838 = 1838,  // byte: bit 1 from the loaded program's configuration byte 2126
    kPrefSimulateMoveTime = 1842,    // not 0: stage moves take simulated time without a controller
    kPrefSimSpeed = 1846,            // 32-bit: the simulated moves' speed, as entered
    kPrefSimAcceleration = 1850,     // 32-bit: their acceleration value x 10000
    kPrefSimSettle = 1854,           // 32-bit: their extra time x 10000
    kPrefTurnAngleLimit = 1970,      // right-angle limit of the part-turning check, in 1/100
    kPrefVersionUp1986 = 1986,       // byte: bit 2 asks the version-4 step of a program load
    kPrefFilletAutoLevelMax = 1554,  // 32-bit: the highest "auto level" of the fillet filter
    kPrefConfigSys = 4782,           // myConfigSys

    // The global view: the label-and-mirror words (settings version 19 on) and the mirroring of a
    // picture shown beside the view (bit 0 rows, bit 1 columns).
    kPrefGlobalViewLabelsA = 1590, // 32-bit: side A's word
    kPrefGlobalViewLabelsB = 1594, // 32-bit: every other side's word
    kPrefPopUpPictureMirror = 730, // 32-bit

    // The main window's start and the lamps.
    kPrefSupervisorFlag = 1758, // with kPrefUserLevel at 0: 1 supervisor level, 0 programmer
    kPrefFireWireWord946 = 946, // set to 1 on a new record with the FireWire camera
    kPrefFireWireWord950 = 950, // likewise
    // The camera calibration's words: the last confirmed calibration (seconds since 1904), the
    // scheduled calibration's switches, interval (minutes) and next time, the standard set's shutter
    // menu item (the logical shutter above) and the gain-over limit in percent.
    kPrefFWCalibDate = 942,
    kPrefFWCalibAutoLight = 946,
    kPrefFWCalibAutoWhite = 950,
    kPrefFWCalibMinuteStr = 954,
    kPrefFWCalibNextTime = 958,
    kPrefFWShutter = 962,
    kPrefFWGainOverPercent = 966,
    // The automatic calibration's words. The standard row shutter is kPrefRowShutter; these are
    // the second row shutters found under the three virtual sheets (the third never below 125)
    // and the one of the 3D low-angle light, the sheets' levels in percent, the shutter menu's
    // custom shutter, its settle wait (a byte, 0 .. 30), the side lamp's target red mean (0 reads
    // as 128), the option byte whose bit 1 logs the scheduled calibration, and the capture board's
    // interrupt timing.
    kPrefFWShutterRowSpeed1 = 2302,
    kPrefFWShutterRowSpeed2 = 2306,
    kPrefFWShutterRowSpeed3 = 2310,
    kPrefFWShutterRowSpeed3D = 2314,
    kPrefFWVirtualSheet1 = 2318,
    kPrefFWVirtualSheet2 = 2322,
    kPrefFWVirtualSheet3 = 2326,
    kPrefFWCustomShutter = 2330,
    kPrefFWShutterWait = 2334,
    kPrefSideLampTarget = 2338,
    kPrefCalibOptionFlags = 2342,
    kPrefPCIDMATiming = 2346,
    kPrefNoNgFrameInHiSpeed =
        1450,                    // 32-bit, 0: in high-speed mode an NG area object is framed red on the view
    kPrefSideLampLevel = 1486,   // side-lamp (HML red) level
    kPrefSideLedIsBlue = 1490,   // not 0: the side LED of the RGB board is blue
    kPrefTempGainSpare = 1494,   // 32-bit spare word after the standard set's side-lamp words
    kPrefBarcodePort = 1530,     // first barcode port setting word; bit 3 a USB-serial reader
    kPrefBarcodePort2 = 1534,    // second barcode port setting word
    kPrefCustomerDisplay = 1586, // 32-bit: bit 0 the customer display shows the note, bit 1 centred
    kPrefDisplayMode = 1650,     // stored display mode (width high, height low 16 bits); 0 none
    kPrefReplaceFillMode = 1670, // 32-bit: the replace-colour editor's last fill mode (1..3; 0 none yet)
    kPrefInlineOptions = 1674,   // in-line options; cleared at start without an in-line type
    kPrefInlineCounterLimit = 1678,   // the board counter's limit (bit 1 of 1674: counted down from it)
    kPrefInlineCounter = 1682,        // the board counter
    kPrefRowShutter = 1706,           // camera row shutter
    kPrefWLEDSysLevel = 1710,         // white-LED system level; 0 reads as 200
    kPrefSideWhiteLEDLevel = 2142,    // side white LED level of the red and white side LED (100 when new)
    kPrefDOALSysLevel = 1714,         // DOAL system level; 0 reads as 255
    kPrefDOALSysRestrainLevel = 1722, // DOAL restraint level; 0 reads as 100
    kPrefDOALOptions = 1726,          // DOAL options: bit 2 mixed red
    kPrefDOALSaturation = 1734,       // DOAL saturation level of the black-and-white worlds
    kPrefBallRedSense = 2054,         // SInt8: solder-ball ring sensitivity in tenths
    kPrefBallBlueSense = 2055,        // SInt8: solder-ball centre sensitivity in tenths
    kPrefBallWhiteSense = 2056,       // SInt8: solder-ball highlight sensitivity in tenths
    kPrefDOALGreenCorrection = 1738,  // DOAL colour correction of green (signed)
    kPrefDOALBlueCorrection = 1742,   // DOAL colour correction of blue (signed)
    kPrefCameraGain = 646,            // 16-bit: the camera gain the RGB LED window sets
    kPrefHMLOutputLevel = 1746,       // level of the second DOAL output of the RGB board
    kPrefRowShutterCopy = 1806,       // copy of the camera row shutter
    kPrefHMLGreenLevel = 1910,        // HML green working level
    kPrefHMLBlueLevel = 1914,         // HML blue working level
    kPrefLoadVsCellByCell = 1946,     // the companion "_vs" file is loaded cell by cell
    // The making machine's values a whole-board map puts in force while it is loaded, beside
    // the resolution, travel, board put position, origins and difference levels named elsewhere.
    kPrefCalibPosX = 56,             // calibration position X
    kPrefCalibPosY = 60,             // calibration position Y
    kPrefScalePosX = 64,             // scale position X
    kPrefScalePosY = 68,             // scale position Y
    kPrefCornerActive = 624,         // the stage corner (distortion) correction on
    kPrefTempGain = 1454,            // the 32-byte temporary gain record, +1454 .. +1485
    kPrefTempGainSize = 32,          // its size in bytes
    kPrefTempGainWord1458 = 1458,    // its words that a map sets for the SXGA face: 46,
    kPrefTempGainWord1462 = 1462,    // 2,
    kPrefTempGainWord1466 = 1466,    // 32,767,
    kPrefTempGainFlags1474 = 1474,   // and bit value 0x10 of this byte
    kPrefSolderBallRBW = 2054,       // 32-bit: the solder-ball values (the sensitivity bytes below)
    kPrefSolderBallRBW2 = 2222,      // 32-bit: their second copy
    kPrefStopTableMove = 1962,       // cleared with controller type 2 and an in-line type
    kPrefOriginSlowSpeed = 1958,     // origin slow speed chosen by the user (500 .. 20,000; else 0)
    kPrefDoubleSideOptions = 2166,   // bit 2: the double-sided model inspects both sides
    kPrefRoboCornerX = 560,          // float: first machine corner X (large stages exceed 30,000)
    kPrefAngleCamera = 1974,         // bit 0: the angle camera is in use
    kPrefReviewWaitOptions = 1974,   // the same word: bit 12 closes the side-camera wait window
    kPrefNGCellsToOverlay = 846,     // byte: bit value 2 sends the NG cells to the overlay window
    kPrefNGListMode = 846,           // 32-bit: the NG list mode (0, 1, 2); its low byte is the one above
    kPrefReviewLanLink = 1498,       // not 0: the review-server LAN link is on
    kPrefLanCellMode = 1514,         // not 0: the overlay link's cell mode over the LAN link
    kPrefLanRemoteKeys = 1518,       // not 0: remote keys come over the LAN link
    kPrefLanPort = 1502,             // 32-bit, low 16 bits: the review server's TCP port
    kPrefLanAddress = 1506,          // 32-bit: the review server's IPv4 address, first octet on top
    kPrefLanSendResults = 1510,      // not 0: inspection results are sent over the LAN link
    kPrefLanNoConnectNoStart = 1542, // not 0: no inspection start without the LAN link
    kPrefLanAlertFlags = 1546,       // 32-bit: value 2 a disconnection shows an alert
    kPrefLanOpenWait = 2006,         // 32-bit, low 16 bits: seconds the link's opening waits; 0 means 10
    kPrefStampDockOptions = 1766,    // bit 2: the stamp dock; the word is also the page-out watch's
    kPrefEPDifferenceLimit = 1770,   // 32-bit: the most difference blobs of an EP object learned unasked
    kPrefReopenLastProgram = 1990,   // not 0: the last program is re-opened at start
    kPrefSaveDialogKeepsName = 1998, // 32-bit, not 0: the save dialog proposes the program file itself
    kPrefInfoOutputFlags = 1922,     // 32-bit: bit 0 false alarms, bit 1 extra information in info files
    kPrefSleepLevelOption = 2014,    // 1: white-LED sleep level 0, HML outputs to 0 at quit
    kPrefCellAidRetryMode = 2034,    // 32-bit: cell-aid retry, bit 0 alternate, bit 1 by the matching library
    kPrefRemoteControl = 2166,       // not 0: remote control with a partner machine is in use
    kPrefResultServerPort = 2214,    // 16-bit: customer result server port
    kPrefResultServerTimeout = 2216, // byte: its time-out in seconds

    // The main window's command row and message line.
    kPrefBoardPutX = 48,            // board put position X (the same words as the first stage limits)
    kPrefBoardPutY = 52,            // board put position Y
    kPrefABAlternating = 1106,      // A/B alternating inspection: 0 off, 1 on, 2 on in its second variant
    kPrefABABWantedSide = 1110,     // A/B alternating inspection: 1 side B wanted for the next board
    kPrefABABThirdValue = 1114,     // A/B alternating inspection: zeroed when the sequence starts anew
    kPrefMagnifierMode = 1686,      // message-line magnifier: 0 off, 1, 2 (stepped by clicks on its icon)
    kPrefStopLiveImage = 1966,      // not 0: the live image is stopped
    kPrefSideCamDebugWord = 1974,   // option bits; bit 15 the side-camera debug
    kPrefBarcodeNumberCheck = 1530, // byte: bit 7 the barcode number check

    // The marker search (the marker setting panel edits them).
    kPrefMarkerSettleTime = 1118,     // settle time after a move, ms (0 .. 3000)
    kPrefMarkerRetryCount = 1122,     // s16: retry passes (1 .. 10)
    kPrefMarkerDeviationLimit = 1126, // the sub marker's allowed deviation, pixels; 0 no limit

    // The up-down camera.
    kPrefPlateRise = 1286,    // plate rise distance of the plate lifts, 0.01 mm
    kPrefCalibrationZ = 2118, // calibration Z position, 0.01 mm
    // The Z-movable area (0.01 mm; an edge of 0 leaves the stage's own limit) and the height limit.
    kPrefZLimitLeft = 2094,
    kPrefZLimitRight = 2098,
    kPrefZLimitFront = 2102,
    kPrefZLimitRear = 2106,
    kPrefZLimitHeight = 2110,
    // bit 0: the movement-limit window's reversed scale; bit 1: the board-height option.
    kPrefZAxisOptions = 2126,
    kPrefBoardHeight = 2130, // the board surface above the standard height, 0.01 mm, less 1.6 mm
    // Editing options, a byte: bit 0 packs of more than 32 children judged by their OR ids alone,
    // bit 1 the unnamed objects of a stamp numbered, bit 2 the stamp information's extra lines.
    kPrefEditOptions = 2090,

    // Doors, sensors, the signal tower and the controller's error reports.
    kPrefAutoStepOutRecovery = 702,   // not 0: a step-out during a run returns to the origin and back
    kPrefLoaderClampAllowance = 1270, // in-line loader: clamp allowance
    kPrefLoaderWidthOffset = 1310,    // in-line loader: offset of the width axis
    kPrefCustomerCode = 2049,         // byte: customer (line-interface) code; 6 the board-sensor customer
    kPrefTHTOutputs = 2134,           // bit 0: the THT machine's origin-success and error outputs are wired

    // The controller board settings panel.
    kPrefRoboSpeedPercent = 694, // stage speed, per cent (10 .. 100)
    kPrefPulseRatePercent = 698, // maximum pulse rate, per cent of the board's maximum (30 .. 140)
    kPrefDistanceSpeed = 706,    // stored-version boards: speed chosen by the move's distance
    kPrefSlowDistance = 1306,    // stored-version boards: the distance of that choice, stage units
    kPrefUseDCommand = 1662,     // stored-version boards: moves use the board's D command
    kPrefLinearEncoderBits =
        1694, // bit 0 encoder fitted, bit 1 its scale factors, bit 2 set: no screen overrun

    // The board view's drawing pass.
    kPrefPrintMode = 100,            // 32-bit: 0 NG shapes, 1 global view, else the roll paper
    kPrefResultLabels = 124,         // 0: result labels shown on judged objects
    kPrefZoomColour = 994,           // zoom colour 0x00RRGGBB, then 12 zero bytes
    kPrefGlobalViewGridColour = 850, // address grid of the global view, 0x00RRGGBB
    kPrefStampOptions = 1102,        // 32-bit: kPrefAutoGoldStampBit, kPrefNCCandidateModeBit
    kPrefCameraSubPicture = 1010,    // camera sub-picture option (1 by default)
    kPrefLabelStyle = 1838,          // byte: bit 0 black labels over a white copy
    kPrefContinuousNGShown = 2070,   // not 0: the continuous-NG counter is shown
    kPrefAddInSwitch = 2086,         // bit 0: the add-in switch
    kPrefOCRKeyInput = 2030,     // 32-bit: bit 4 OCR key input in the run, bit 5 OCR text input in the review
    kPrefCustomerOptions = 2122, // bit 3 lot control, bit 4 DP plate, bit 5 lot auto-preservation
                                 // (32-bit word: bit 1 every decoded code text goes to the line)
    kPrefDataMatrixCellMargin = 2002, // 32-bit: the Data Matrix rebuild's cell margin (0: 8; else 8..32)
    // 32-bit: the chip editor's word; bit 0 its limit table changes left and right together, the
    // most significant byte (signed) is the capture dwell time in 10 ms steps.
    kPrefChipEditor = 2042,
    // 32-bit: the NG share of a field, percent, beyond which the cell-aid objects retry (0: 10);
    // the run reads its low word.
    kPrefCellAidRetryPercent = 2038,

    // The NG-count line stop and the board size check.
    kPrefQFBSOnOff = 742,     // not 0: objects count their NG boards in a row
    kPrefQFBSLineStop = 746,  // not 0: a reached count stops the line at the end of inspection
    kPrefQFBSNGs = 750,       // NG boards in a row that mark an object; 2,147,483,647 never
    kPrefQFBSNGsTTL = 754,    // boards since the last OK that mark an object; likewise
    kPrefQFBManyNGStop = 762, // NG objects on one board that stop the line; 0 off
    kPrefBoardEdgeX = 766,    // the board's reference edge offsets of the board size shift
    kPrefBoardEdgeY = 770,

    // The camera.
    kPrefUsableTvWidth = 1338,      // usable TV width of a camera cell, percent
    kPrefUsableTvHeight = 1342,     // usable TV height of a camera cell, percent
    kPrefCellsByPercent = 1794,     // not 0: camera cells are limited to the usable percentages
    kPrefCaptureWait = 4,           // capture wait of the bulk trigger, in units of 6 ticks (negative: ticks)
    kPrefShutterIndex = 962,        // logical shutter: the 1-based row of the camera's shutter table
    kPrefVdcSet = 628,              // the 22-byte camera user parameters (VDUserPara)
    kPrefDisplayFlags = 1690,       // bits 0x7D choose the large display modes
    kPrefFWDarkLevel = 1822,        // darkening of the frame while the camera calibration is open; 100 none
    kPrefBoardShutterSpeed = 1810,  // shutter speed (1/x s) of the full-HD capture boards
    kPrefBoardShutterSpeed2 = 1814, // the second shutter speed of those boards
    kPrefCaptureOptions = 2030,     // bit 3: no picture turn on capture-board kind 4
    kPrefFHDsideLampStd = 2018,     // target level of the capture board's side-lamp adjustment; 0 means 128

    // The block finders of two-tone images.
    kPrefBlockGapNarrow = 1406,     // 16-bit: gap limit of rows and columns when (flags & 6) == 2
    kPrefBlockGapWide = 1410,       // 16-bit: gap limit otherwise
    kPrefBlockMinArea = 1414,       // smallest block area
    kPrefBlockMinSide = 1418,       // smallest block width and height
    kPrefBlockMaxAspect = 1422,     // largest side ratio (the second finder: smallest, in percent)
    kPrefBlockMaxGapPercent = 1426, // largest share of gap-closing pixels, percent of the area
    // The solder-paste paint pattern (32-bit words).
    kPrefPasteSaturationBoost = 1434, // saturation boost amount, applied when 3 .. 29
    kPrefPasteSmoothing = 1438,       // smoothing passes, at most 5 applied
    kPrefPasteLongestStreak = 1442,   // longest run removed as a streak, 0 none
    kPrefPasteJoinDistance = 1446,    // growth distance for joining blocks, 0 none
    // The defaults of a new solder-paste area record (32-bit unless marked) and the area check's
    // own words. The colour-up amounts of a new record are kPrefConfigWord2074 (1402).
    kPrefAreaBaseColor16 = 1354, // 16-bit: paste colour, RGB555
    kPrefAreaSpare1356 = 1356,   // 16-bit, read by nothing
    kPrefAreaBaseColor32 = 1358, // paste colour, 24-bit RGB
    kPrefAreaSpare1362 = 1362,   // two words read by nothing
    kPrefAreaSense = 1370,       // sensitivity
    kPrefAreaLevelShift = 1374,  // level shift of the paint engine
    kPrefAreaOutside = 1378,     // allowed growth, percent of the outer ring
    kPrefAreaInside = 1382,      // allowed loss, percent of the inner ring, negative
    kPrefAreaPosDiff = 1386,     // shift limits: X in the high 16 bits, Y in the low 16 bits
    kPrefAreaShapeDiff = 1390,   // match rate limit in the low 16 bits
    kPrefAreaRetryBase = 1394,   // retry base R: the check allows 2 R retries per phase
    kPrefAreaSheet1398 = 1398,   // kept by the editor's system sheet only
    kPrefAreaSheet1406 = 1406,   // the same place as kPrefBlockGapNarrow
    kPrefAreaFitShape = 1430,    // not 0: automatically made area objects are fitted to a shape
    kPrefAreaShiftByte = 1538,   // byte, bit 0: the area check keeps the paste's shift in OBJ word 184

    // The image cache and the bump check.
    kPrefImageCache = 1654,     // 32-bit: the per-object image cache, 0 off
    kPrefBumpSizeMargin = 1866, // 32-bit: bump size margin; 0 turns the too-large check off

    // The slit-width panel.
    kPrefSlitLimitStep = 1862, // 32-bit: the automatic limits' step in board units; 0 is taken as 2

    // The histogram editor's channel preview.
    kPrefHistOptions = 1882,         // 32-bit: bit 0 channel preview on, bit 1 a set per colour
    kPrefHistPreviewStrength = 1886, // 32-bit: channel-preview strength in percent
    // The histogram stamp check.
    kPrefHistExpandTrapArea = 1890, // 32-bit: not 0 a failing frame is also tried one ring further out
    kPrefHistExpandLevel = 1894,    // 32-bit: the level windows' widening, percent of the range x 100
    kPrefHistGlobalSearch = 2058,   // 8-bit: single search margin of a new histogram stamp
    kPrefHistLocalSearch = 2059,    // 8-bit: local search steps of a new histogram stamp

    // The result texts, the result box and the review pictures.
    kPrefResultSymbol = 790,  // not 0: the object's symbol leads its reference text
    kPrefResultComment = 794, // not 0: the object's comment follows in its reference text
    kPrefVisualReview = 1686, // the visual review mode (the same word as kPrefMagnifierMode)
    kPrefJpegFine = 1526,     // not 0: review pictures at quality 95 (else 45)
    kPrefJpegBest = 1546,     // byte: bit 0 review pictures at quality 100

    // The picture search of an object.
    kPrefFindAreaScale = 36,   // search area in hundreds of percent of an object without margins
    kPrefFindLevelSize = 40,   // size unit of the finder's pyramid levels; raised to 6 when below
    kPrefFindLevelDrop = 1074, // not 0: objects with flag bit 16 take one pyramid level less
    // The same long read by the lead-gap check: the sampling divisor of its lead-block search.
    kPrefLeadBlockSampling = 40,

    // The loader's manual windows (32-bit words; lengths in 0.01 mm). The clamp is
    // kPrefLoaderClampAllowance (1270), the loader bits kPrefInlineFlags (1282).
    kPrefLoaderInSpeed = 1274,        // in-feed conveyor speed "LS1", 10 to 590
    kPrefLoaderOutSpeed = 1278,       // out-feed conveyor speed "LS2", 10 to 590
    kPrefLoaderBoardThickness = 1314, // back-up plate position for a board (negative)
    kPrefLoaderPinDrop = 1318,        // back-up plate lowered position (0 or negative)
    kPrefLoaderPinHeight = 1322,      // back-up pin height: the limit of both plate positions

    // The head-mounted barcode reader's offset from an object's reading position: a 32-bit word
    // whose high half (signed) is added to X and low half (signed) to Y.
    kPrefBarcodeReaderOffset = 1610,

    // The preview strip beside the board view: how its pictures are laid out and drawn (the
    // kPreview* bits below).
    kPrefPreviewFlags = 1666,

    // The whole-board map: values of the machine that made a map, and how maps are read.
    kPrefHueDiffLevel = 104,      // hue difference level
    kPrefSatuDiffLevel = 108,     // saturation difference level
    kPrefMachineOriginX = 1330,   // stage X origin
    kPrefMachineOriginY = 1334,   // stage Y origin
    kPrefPcbOriginX = 1898,       // board origin X
    kPrefPcbOriginY = 1902,       // board origin Y
    kPrefReadMapsDirectly = 1946, // not 0: maps are read row by row straight from their files

    // The whole-board map's folders and records: how many cell-image sets and dated map folders
    // stay beside a program (0 stands for 100 for the map folders), and one word of bits: which
    // objects a cell-image set's record names (kCellRecordChoice* in bits 6 and 7) and when maps
    // are made (kAutoMap* bits).
    kPrefMapKeepCount = 1782,
    kPrefMapFlags = 1786,

    kPrefSaveCounter = 9070,
    kPrefChecksum = 9074,
};

// Bit of the byte kPrefSeparatedFlags: the automatic stamps of NC data run also for files without
// body sizes, making square stamps of the default size.
inline constexpr UInt8 kPrefCreateSquareStampsBit = 0x01;

// Bits of the word kPrefStampOptions: a resized stamped object makes its gold stamp; NC placement
// offers the stamp candidates for a taught part.
inline constexpr UInt32 kPrefAutoGoldStampBit = 0x01;
inline constexpr UInt32 kPrefNCCandidateModeBit = 0x02;

// Bit of the byte kPrefCalibOptionFlags: the scheduled camera calibration writes its decisions to
// the debug log.
inline constexpr UInt8 kCalibLogFlag = 0x02;

// Bits 6 and 7 of kPrefMapFlags: the objects a cell-image set's record names.
constexpr int kCellRecordChoiceShift = 6;
constexpr UInt32 kCellRecordChoiceMask = 0x3;
enum : UInt32 {
    kCellRecordPassed = 0, // flag bit 25 (passed) set and the NG flag clear
    kCellRecordNG = 1,     // the NG flag set
    kCellRecordEither = 2, // either
    kCellRecordNone = 3,   // none
};

// Bits 8 to 10 of kPrefMapFlags: every map is also saved to another disk; the side-lamp and DOAL maps
// are made too; a map is made at inspection (with kAutoMapSaveAlways clear).
constexpr UInt32 kAutoMapSaveAlways = 0x100;
constexpr UInt32 kAutoMapWithSideLights = 0x200;
constexpr UInt32 kAutoMapAtInspection = 0x400;

// The chip editor's word (kPrefChipEditor): its left-and-right bit and where its dwell byte lies.
constexpr UInt32 kPrefChipEditorLRSame = 0x1;
constexpr int kPrefChipEditorDwellShift = 24;

// Bit of kPrefABContinuousFlags: the scratch check's exclusion colours are NG colours.
constexpr UInt32 kPrefScratchDeMatchNG = 0x4;
// Bit value of the pack-options byte (kPrefPackOptions): the base-line check of packs is available.
constexpr UInt8 kPrefPackBaseLine = 0x8;

// Bits of kPrefPreviewFlags. The layout, the masks and the fit mode last with the record; the
// temporary single view lasts until the next preview drawing; the review image sets the plain,
// no-highlight and polygon-mask bits for its own drawing only.
constexpr UInt32 kPreviewAllPictures = 0x01;  // all pictures in a grid instead of the current one
constexpr UInt32 kPreviewPlain = 0x02;        // no header band, header lines or text
constexpr UInt32 kPreviewTempSingle = 0x04;   // a long press shows one picture until the next drawing
constexpr UInt32 kPreviewNoHighlight = 0x08;  // the current cell of the grid is not highlighted
constexpr UInt32 kPreviewPolygonMasks = 0x10; // a polygon object masked by its polygon, others by kind
constexpr UInt32 kPreviewNoMasks = 0x20;      // with kPreviewPolygonMasks: no masks at all
constexpr UInt32 kPreviewFitMode = 0x40;      // every picture scaled to fill its cell

// The words a partner machine's preference packet overwrites (each a 32-bit word copied whole), and
// the one word of which only kPrefPartnerBit is taken.
inline constexpr std::size_t kPrefPartnerWords[] = {946,  950, 954, 958, 1102, 2058, 850,  1562,
                                                    1566, 814, 818, 822, 826,  830,  854,  858,
                                                    862,  866, 870, 874, 1574, 1730, 1950, 834};
inline constexpr std::size_t kPrefPartnerBitWord = 1666;
inline constexpr UInt32 kPrefPartnerBit = 0x20;

constexpr SInt32 kCurrentSettingsVersion = 82;
constexpr UInt8 kSeparatorCharColon = 58;

// Finder type of every preference-type file, and the program's creator.
constexpr OSType kPreferFileType = FOUR_CHAR_CODE("Ispp");
constexpr OSType kQ7NCreator = FOUR_CHAR_CODE("Q7N4");

namespace q7n::prefs {

// The loaded record, null when there is none or it is shorter than the layout.
inline Prefers* record() {
    if (!gPreH || !*gPreH || std::size_t(GetHandleSize(gPreH)) < sizeof(Prefers)) return nullptr;
    return reinterpret_cast<Prefers*>(*gPreH);
}

// Reads a field of the loaded record; 0 when there is no record or it is too short.
template <typename T> inline T read(std::size_t offset) {
    T v{};
    if (gPreH && *gPreH && std::size_t(GetHandleSize(gPreH)) >= offset + sizeof(T))
        std::memcpy(&v, *gPreH + offset, sizeof(T));
    return v;
}

// Writes a field of the loaded record; nothing when there is no record or it is too short.
template <typename T> inline void write(std::size_t offset, T value) {
    if (gPreH && *gPreH && std::size_t(GetHandleSize(gPreH)) >= offset + sizeof(T))
        std::memcpy(*gPreH + offset, &value, sizeof(T));
}

// Field access inside any record image (a copy being checked, a backup being read).
template <typename T> inline T get(std::span<const std::uint8_t> rec, std::size_t offset) {
    T v{};
    if (rec.size() >= offset + sizeof(T)) std::memcpy(&v, rec.data() + offset, sizeof(T));
    return v;
}
template <typename T> inline void put(std::span<std::uint8_t> rec, std::size_t offset, T value) {
    if (rec.size() >= offset + sizeof(T)) std::memcpy(rec.data() + offset, &value, sizeof(T));
}

// The checksum of a record image in host order (bytes 0 .. 9,069 as signed bytes, updateflag
// counted as zero). A shorter image counts as zero-padded.
SInt32 checksum(std::span<const std::uint8_t> rec);
// The checksum of the record behind a handle (0 for a null handle).
SInt32 checksumOf(Handle h);

// The record's change mark; 0 without a record.
inline SInt32 updateFlag() {
    return read<SInt32>(kPrefUpdateFlag);
}
inline void setUpdateFlag(SInt32 v) {
    write<SInt32>(kPrefUpdateFlag, v);
}
inline void bumpUpdateFlag() {
    setUpdateFlag(updateFlag() + 1);
}

// Clears the run-time pointer words of the marker records, as every conversion to file order
// does, so that a checksum taken before a save matches the bytes that reach the file.
void clearRunTimeFields(std::span<std::uint8_t> rec);

} // namespace q7n::prefs
