// The third demo board: an ordinary SMT board of chips, polarised parts, gull-wing ICs, a marked
// IC and a Data Matrix label, drawn as a lit scene (sim/board_scene.h) at the parts' real sizes, so
// that each light of the machine shows what it shows on a real board: the coaxial DOAL light the
// flat tin of pads, terminals and lead feet, the rings the slopes of the fillets that mirror them,
// every light the matte mask, bodies, marking and label.
//
// Geometry as the other demo boards (demo_board.h): the demo machine's optics, a view pixel of
// 50 µm, a board-picture pixel of 25 µm; three by two camera fields (the fourth board three by
// three); two round fiducial markers, in the first field and the last;
// the nominal, good (shifted and slightly turned) and defective forms. Sizes on the board are in
// µm of the part's own axes: x along a chip's terminals, or along an IC's rows of leads.
//
// What a part is drawn of, from the board up:
//  - a two-terminal chip (0402, 0603, 0805, 1206, the tantalum capacitor, the diode): two pads of
//    solder-covered copper (flat tin); on each, a fillet from the terminal's end face down towards
//    the pad's outer end, facing away from the part: a meniscus (one curvature across its run, so
//    its gentle foot runs long) whose slope falls from `filletTop` degrees where it meets the
//    terminal to `filletFoot`, the solder's wetting angle where it meets the pad; the terminals'
//    tops (flat tin), the body between them (matte), and on the
//    polarised parts a band at the marked end (the tantalum's anode, the diode's cathode);
//  - a gull-wing IC: per lead a pad; from the body's edge outward the lead's flat top, its leg
//    bending down (steep, facing outward), the foot flat on the pad, the heel fillet under the leg
//    (facing the body) and the toe fillet beyond the foot (facing outward); the body (matte) with a
//    pin-1 dimple, and on one IC its printed marking;
//  - the label: a white matte label carrying a Data Matrix symbol (libdmtx) in black modules.
// Sizes, places within their slots, body shades and fillet slopes are drawn from the seed; the
// parts, their fields and the fault each carries are the same for every seed.
//
// The defective twin carries one fault of each kind, each on its own part (ThirdFault). The part
// list (thirdObjects) holds the inspection objects an operator frames on the nominal board to
// teach the board's program: each entry is one object, its family, the part it belongs to, its
// camera field and its frame in view coordinates, drawn round the body, the leads and their
// fillets with a margin; an OCR entry also holds the text the marking should read, a code entry
// the symbol's payload.
#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolbox/quickdraw_types.h"
#include "sim/board_scene.h"
#include "sim/demo/demo_board.h"
#include "sim/demo/through_hole_joint.h"

namespace q7n::sim::demo {

enum class ThirdPackage {
    Chip0402,
    Chip0603,
    Chip0805,
    Chip1206,
    Tantalum, // case A (3216), band at the anode
    Diode,    // SOD-123F, band at the cathode
    Soic8,
    Soic14,
    Soic16,
    Tssop20,
    Qfp48, // 7 x 7 mm body at 0.5 mm pitch
    Label, // a Data Matrix label
    // The fourth board's solder side: the joint of one lead of a leaded part through its plated
    // hole (through_hole_joint.h).
    ThroughHole,
};

enum class ThirdFault {
    None,
    MissingChip,        // bare pads where a chip should be
    ShiftedChip,        // moved across its pads by about half its width
    TurnedChip,         // turned by `ThirdBoard::turnDegrees` on its pads
    Tombstone,          // standing on one end, the other pad bare
    ReversedPolarity,   // a polarised part placed the other way round
    InsufficientSolder, // one joint with too little solder: a small meniscus, the pad showing
    ChipBridge,         // solder bridging this chip's pad to the next chip's (`mate`)
    BentLead,           // one lead (`lead`) bent sideways along its row
    LiftedLead,         // one lead (`lead`) raised off its pad: no fillets, its foot tilted
    LeadBridge,         // solder between lead `lead` and the next one along the row
    MissingIc,          // bare pads where an IC should be
    WrongMarking,       // the marking of another part (`wrongMarking`)
    DamagedCode,        // the label scuffed across its symbol
    // Faults of the fourth board.
    WrongBrightness, // a part of the same kind but another shade (`wrongAlbedo`): its body lighter or darker
    WrongColour,     // a part whose body is of another colour (`wrongAlbedo`) at about the same brightness
    ForeignPart,     // a loose small chip lying beside the part
    MissingPart,     // bare pads where a part judged by learned difference should be
    MissingSolder,   // a through-hole joint left without solder: the hole open round the lead
    Blowhole,        // a through-hole joint with a void in its fillet
    SolderBall,      // a stray ball of solder on the mask beside the part (`ballDiameter`, `ballAt`)
};

// The name of a fault as the fault list writes it ("missing-chip", ...).
const char* thirdFaultName(ThirdFault fault);

// An IC's leads: `perSide` on each of its two (SOIC, TSSOP) or four (QFP) sides. Pins are numbered
// counter-clockwise as seen from above from pin 1 at the body's -x end of its +y side.
struct LeadRow {
    int sides = 2;
    int perSide = 4;
    int pitch = 1270;    // µm
    int leadWidth = 450; // µm
    int span = 6000;     // lead tip to lead tip across the body, µm
};

// An IC package: its body, rows, and how far a pad reaches beyond a lead's tip (µm).
struct IcShape {
    int length, width;
    LeadRow row;
    int toeExtension;
    int padWidth;
};
// View pixels an operator leaves round an IC when framing its object.
inline constexpr int kIcFrameMargin = 6;

struct ThirdPart {
    std::string name; // "R1", "C4", "U2", "LBL1" ...
    ThirdPackage package = ThirdPackage::Chip0402;
    StagePos centre; // nominal machine position
    StagePos cell;   // the camera field (machine position)
    // Degrees: 0 or 180 flat (x along view X), 90 or 270 upright; a polarised part's band and an
    // IC's pin 1 lie at its -x end.
    int rotation = 0;
    // Drawn from the seed (µm, degrees, BGR).
    int length = 0; // body along x
    int width = 0;  // body across
    double filletTop = 50;
    double filletFoot = 10;
    cv::Vec3b bodyAlbedo;
    ThirdFault fault = ThirdFault::None;
    int lead = 0;     // the faulted lead, numbered from 1 as the pins are
    int mate = -1;    // the other chip of a close pair (index), -1 none; a chip bridge reaches it
    std::string text; // the marking, or the label's payload
    std::string wrongMarking;
    cv::Vec3b wrongAlbedo; // the body of the wrong part a brightness or colour fault puts there
    // Judged by learned difference: the fourth board's one such part of a field, whose object
    // learns the whole field as the camera shows it.
    bool learned = false;
    // A through-hole joint's sizes (its fault is the part's, on the defective twin).
    ThroughHoleJoint joint;
    // An IC drawn to sizes of its own instead of its package's (a package the board does not
    // carry), and the view pixels the operator leaves round it when framing its IC object.
    std::optional<IcShape> ownShape;
    int icFrameMargin = kIcFrameMargin;
    // The chip beside which its field's solder-ball object looks; on the defective twin the stray
    // ball of a solder-ball fault lies there: its diameter and its centre in the part's axes (µm).
    bool ballWatch = false;
    double ballDiameter = 0;
    cv::Point2d ballAt;
    bool upright() const { return rotation == 90 || rotation == 270; }
};

// A package's IC sizes, and a part's (its own when it has them).
IcShape icShape(ThirdPackage p);
IcShape icShape(const ThirdPart& part);

// A two-terminal package, µm along its x (terminals) from its centre, and across.
struct ChipShape {
    int length, width;   // the body
    int bodyHalf;        // the visible body reaches ±bodyHalf between the terminals
    int termIn, termOut; // a terminal's top reaches from termIn to termOut
    int termWidth;
    int padIn, padOut, padWidth;
    int thickness;
    cv::Vec3b albedo; // the body, BGR
};
ChipShape chipShape(ThirdPackage p);

// Along a lead from the body's edge (µm): its flat top, then the leg down to the foot; the pad
// starts kPadFromBody out.
inline constexpr int kLeadTop = 150;
inline constexpr int kLeadLeg = 250;
inline constexpr int kPadFromBody = 250;
inline constexpr double kLegSlope = 65;

bool isIc(ThirdPackage p);
bool isTwoTerminal(ThirdPackage p);
bool isPolarised(ThirdPackage p);
LeadRow leadRow(ThirdPackage p);

enum class ObjectFamily {
    Chip,         // a two-terminal part: body, terminals, fillets
    IcLeads,      // an IC's body and every lead
    LeadGap,      // the gaps along one row of an IC's leads (solder bridges)
    SolderBridge, // the gap between two close chips (colour pick of solder)
    Fillet,       // one joint's fillet
    Ocr,          // printed marking
    Code,         // a Data Matrix code
    Histogram,    // the level distribution of a chip's body
    LearnedDiff,  // a chip and its surroundings against what good boards showed
    ThroughHole,  // a through-hole joint: its lead found, blowholes looked for
    SolderBall,   // stray solder balls anywhere in a camera field, the placed objects masked
};
const char* objectFamilyName(ObjectFamily family);

// The family of the object that should call a fault.
ObjectFamily faultFamily(ThirdFault fault);

struct ThirdObject {
    ObjectFamily family = ObjectFamily::Chip;
    int part = -1;    // index into ThirdBoard::parts
    int side = 0;     // a lead-gap object's row (0 to sides - 1), a fillet's joint (0 the -x end)
    StagePos cell;    // the camera field
    Rect frame{};     // view coordinates (the TV rectangle's), on the nominal board
    Rect inner{};     // a histogram object's frame drawn over its picture (view coordinates)
    std::string text; // what an OCR object reads, a code object's payload
};

// Which board a ThirdBoard is: both are lit SMT boards of the same geometry and drawing, the
// fourth carrying the parts and objects of the families the third does not.
enum class LitBoard { Third, Fourth };

struct ThirdBoard {
    LitBoard which = LitBoard::Third;
    DemoOptics optics;
    DemoPlacement placement;
    std::array<DemoMarker, 2> markers;
    std::vector<StagePos> cells;
    std::vector<ThirdPart> parts;
    int boardWidth = 0;
    int boardHeight = 0;
    std::uint32_t seed = 0;
    double turnDegrees = 17; // the turned chip's turn
    int codeModule = 250;    // µm, the label's module size
};

inline constexpr std::uint32_t kThirdSeed = 5309;
inline constexpr std::uint32_t kFourthSeed = 7717;
// The sensor noise (standard deviation in grey levels of 255) the board is run under.
inline constexpr std::array<double, 3> kThirdNoiseLevels{0, 3, 6};

// Where a point of a part's own axes (µm from its centre, before any fault moves it) lies in the
// board picture of a form.
cv::Point2d thirdBoardPixel(const ThirdBoard& board, const ThirdPart& part, BoardForm form,
                            cv::Point2d local);
// A point by a lead in its part's own axes (µm), pins counted from 1: `along` from the lead's
// centre line along its row, `out` from the part's centre away from the body.
cv::Point2d leadPoint(const ThirdPart& part, int pin, double along, double out);
// The centre of a lead's foot, and how far its foot reaches from the part's centre (µm).
cv::Point2d leadFoot(const ThirdPart& part, int pin);

// The third board of a seed, the same on every call.
ThirdBoard thirdBoard(std::uint32_t seed = kThirdSeed);
// The fourth board of a seed: chips judged by histogram objects over their bodies, one carrying a
// part of the wrong brightness and one of the wrong colour on the defective twin (both in the first
// three fields); in each of the next three fields one chip judged by learned difference, on the
// defective twin one with a foreign part beside it and one missing; in a row of fields below them
// the solder side of leaded parts, through-hole joints, one without solder and one with a blowhole
// on the defective twin; in the last two fields chips again, on the defective twin a stray solder
// ball beside one chip of each (one of 150 to 300 µm, one of 300 to 450 µm).
ThirdBoard fourthBoard(std::uint32_t seed = kFourthSeed);
// The board's scene in one form.
BoardScene drawThirdBoard(const ThirdBoard& board, BoardForm form);
// The parts that carry a fault, in list order.
std::vector<const ThirdPart*> thirdFaultyParts(const ThirdBoard& board);
// The inspection objects an operator frames on the nominal board (see the header comment): per
// two-terminal part a chip object and a fillet object on each joint, per close pair of chips a
// solder-bridge object over their gap, per IC an IC-leads object and a lead-gap object per row of
// leads, an OCR object over the marking and a code object over the label; on the fourth board per
// chip a histogram object round the chip whose frame covers its body between the terminals, or for
// a chip judged by learned difference an object round the chip and the board beside it, per
// through-hole joint an object round its pad, and in each field of solder balls one solder-ball
// object framed beside the chip it watches (its check looks over the whole field).
std::vector<ThirdObject> thirdObjects(const ThirdBoard& board);

} // namespace q7n::sim::demo
