// Colour extraction: an object's record of parts, traps and reference colours (attachment type 14),
// the per-stamp statistics of the percentages it judged (attachment type 12 of the stamp), and the
// check that judges an object by how much of each trap shows the chosen colours.
//
// The record is the 32-byte attachment header followed by the non-keyed archive (typedstream) of an
// array of part dictionaries; in memory it is the structs below, which keep every key this system
// does not read in `others`, so that writing what was read loses nothing. Reading:
//  - no record: the default parts "lead", "fillet1", "fillet2";
//  - a record of 32 bytes or less: no parts (nothing is judged);
//  - a record whose archive or shape is damaged (wrong kinds of values, data of the wrong length):
//    refused with a log line, and the defaults are returned, so an editor shows sane parts and the
//    damaged bytes stay on the object until the operator writes new ones;
//  - older reference colours ("red", "green", "blue" or "color") become "hsv_color" once, and every
//    reference colour gets its swatch; a "group" kept as a number (one tolerance) becomes the word
//    with that tolerance in all three bytes.
// Writing never stores "percent" or the swatches. Tolerance bytes come from a pipette range clamped
// to 255, so the three bytes never overlap.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "checks/color/spuit_color.h"
#include "imaging/vimage/vimage.h"
#include "model/objects/obj_record.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::cex {

// Keys of the part, trap, spuit and statistics dictionaries.
inline constexpr std::string_view kPartCheck = "partCheck", kPartNo = "partNo", kPartName = "partName",
                                  kThreshold = "threshold", kTraps = "traps", kPercent = "percent",
                                  kKind = "kind";
inline constexpr std::string_view kKindOfWorld = "kindOfWorld", kArea = "area", kAreaMin = "areaMin",
                                  kAreaMax = "areaMax", kSpuits = "spuits";
inline constexpr std::string_view kHsvColor = "hsv_color", kGroup = "group", kColorGray = "color_gray",
                                  kExclusion = "exclusion", kImage = "image", kRed = "red", kGreen = "green",
                                  kBlue = "blue", kColor = "color";
inline constexpr std::string_view kStatName = "name", kStatData = "data", kStatDataNum = "dataNum",
                                  kStatSelected = "selected";

// The statistics counters: one per percentage 0..100, each a little-endian 32-bit word.
inline constexpr int kStatCounters = 101;
inline constexpr std::size_t kStatDataBytes = kStatCounters * 4;

// "color_gray": how a reference colour is compared.
enum ColourMode : int { kModeColour = 0, kModeNoBrightness = 1, kModeGrey = 2 };

// Pipette tolerances run 0..255 per byte of "group".
inline constexpr int kMaxTolerance = 255;

// Mask words of a trap: outside it (opaque black), inside and not matched (opaque white), inside
// and matched.
inline constexpr UInt32 kOutsideWord = 0x000000FF, kInsideWord = 0xFFFFFFFF, kMarkedWord = 0x00FFFFFF;

} // namespace q7n::cex

// The "hsv_color" word: bits 2..11 hue in thousandths of a turn, 12..21 saturation and 22..31
// brightness in thousandths; bits 0..1 zero.
struct ColourHsvWord {
    int hue = 0, saturation = 0, brightness = 0; // thousandths
};
UInt32 hsvWordOf(ColourHsvWord hsv);
ColourHsvWord hsvFieldsOf(UInt32 word);
// The word of a colour of channels 0..255 (through rgb2hsv, hue taken modulo 360).
UInt32 hsvWordOfRGB(int red, int green, int blue);
// The word of hue (degrees, any value), saturation and brightness 0..1.
UInt32 hsvWordOfHSV(double hue, double saturation, double brightness);
// The colour of a word as channels 0..255: hsv2rgb of 360 x hue / 1000, s / 1000, v / 1000, each
// channel rint(255 x c).
void rgbOfHsvWord(UInt32 word, int* red, int* green, int* blue);

// The "group" word: bits 8..15 hue, 16..23 saturation, 24..31 brightness tolerance; bits 0..7 zero.
struct ColourTolerances {
    int hue = 0, saturation = 0, brightness = 0; // 0..255, fraction byte / 200
};
UInt32 groupWordOf(ColourTolerances t);
ColourTolerances tolerancesOf(UInt32 group);
// The word of a pipette range: the range clamped to 0..255 in all three bytes.
UInt32 groupWordOfRange(int range);

// One reference colour of a trap.
struct ColourExtractionSpuit {
    UInt32 hsvColor = 0;     // "hsv_color"
    UInt32 group = 0;        // "group" (tolerance word)
    int colorGray = 0;       // "color_gray": q7n::cex::ColourMode
    long exclusion = 0;      // "exclusion": lowest bit set, the colour takes no part in the check
    SpuitSwatch image{};     // swatch of the colour; made on reading, never stored
    q7n::plist::Dict others; // keys this system does not read, kept as read

    bool excluded() const { return (exclusion & 1) != 0; }
};
// A reference colour picked with the pipette: (red, green, blue) 0..255, its range and mode.
ColourExtractionSpuit colourSpuitFromPick(int red, int green, int blue, int range, int mode);

// One trap: a rectangle or ellipse of `area` percent of the base rectangle, centred in the object,
// judged on the image world of `kindOfWorld`.
struct ColourExtractionTrap {
    int kindOfWorld = 1;
    int area = 50;
    int areaMin = 1, areaMax = 100;
    int threshold = 50; // copy of the part's threshold made with the defaults; not read by the check
    std::vector<ColourExtractionSpuit> spuits;
    q7n::plist::Dict others;
};

// One part: judged when partCheck is set; fails when its percentage is below threshold.
struct ColourExtractionPart {
    bool partCheck = false;
    int partNo = 0;
    std::string partName; // also the key that joins the part to its statistics entry
    int threshold = 50;
    bool hasTraps = true; // false: the record has no "traps" for this part (it gets 0 percent)
    std::vector<ColourExtractionTrap> traps;
    std::optional<int> percent; // last percentage of the editor's preview; never stored
    q7n::plist::Dict others;    // for example "kind", copied into the statistics entry by the editor
};
using ColourExtractionParts = std::vector<ColourExtractionPart>;

// The three default parts, their names localised from the application's default strings table.
ColourExtractionParts defaultColourExtractionParts();

// The archive form (an array value) of parts and back. partsFromArchiveValue answers nothing when
// the value's shape is damaged; it migrates older reference colours and makes the swatches.
q7n::plist::Value archiveValueOf(const ColourExtractionParts& parts);
std::optional<ColourExtractionParts> partsFromArchiveValue(const q7n::plist::Value& value);

// One entry of a stamp's statistics. `data` is kept as read; it is counted only when usable().
struct ColourStatistic {
    std::string name;      // the part's "partName"
    q7n::plist::Data data; // 101 little-endian 32-bit counters
    long dataNum = q7n::cex::kStatCounters;
    q7n::plist::Dict others; // "threshold", "kind", "selected" the editor adds, and unknown keys

    bool usable() const {
        return dataNum == q7n::cex::kStatCounters && data.bytes.size() >= q7n::cex::kStatDataBytes;
    }
    // Counter i (0..100) of a usable entry, 0 otherwise.
    UInt32 counter(int i) const;
    // Adds one to counter i when the entry is usable and 0 <= i <= 100; false otherwise.
    bool addOne(int i);
};
using ColourStatistics = std::vector<ColourStatistic>;

// A fresh statistics entry per part: its name, 404 zero bytes, 101.
ColourStatistics newColourStatistics(const ColourExtractionParts& parts);
// The stamp's type-12 record: nothing when there is none, an empty list when it holds 32 bytes or
// less, nothing (with a log line) when it is damaged. *present tells a missing record from the rest.
std::optional<ColourStatistics> readColourStatistics(OBJ** stamp, bool* present = nullptr);
// Replaces the stamp's type-12 record; false, the stamp unchanged, when it cannot be written.
bool writeColourStatistics(OBJ** stamp, const ColourStatistics& statistics);
// Removes the stamp's statistics.
void deleteColourStatistics(OBJ** stamp);

// The record's reader and writer, shared by the check and the editor (one instance).
class ColorExtraction {
public:
    static ColorExtraction& defaultObject();

    // The parts of the object's record (the defaults when it has none or it is damaged); nothing for a
    // record of 32 bytes or less. Clears isDataLoading.
    std::optional<ColourExtractionParts> arrayFromObject(OBJ** obj);
    // Writes the record: drops every part's "percent" and every swatch from *parts (it changes the
    // given parts), archives them and replaces the object's type-14 record. Nothing when either is
    // null, or when the record cannot be made (the object keeps its old one).
    void setArrayToObject(ColourExtractionParts* parts, OBJ** obj);

    // While set, the editor's observed changes schedule no preview.
    bool isDataLoading = false;
    // Whether the editor's window is shown; the editor keeps it.
    bool isShowEditor = false;
};

// Whether the colour-extraction editor's window is visible.
bool isShowEditorOfColorExtraction();

// The check: 0 pass (also without a record), -1 when at least one judged part's percentage is below
// its threshold (its trap rectangle is appended to the object's NG point list). A null world counts
// each judged part's percentage in the stamp's statistics instead; otherwise world is not read (each
// trap names its own image world). base is the rectangle whose size "area" scales.
int checkColorInspection(OBJ** obj, GrafPtr world, Rect base);

// One trap marked over the object's rectangle: the image copy of the trap's lighting kind (blurred
// with kernel 7) and the mask, whose words are cex::kOutsideWord outside the trap, kMarkedWord where
// a non-excluded colour matches and kInsideWord elsewhere; total counts the trap's pixels, matched
// the marked ones. The check and the editor's preview share it.
struct ColourTrapImages {
    OwnedVimageBuffer image, mask;
    Rect trapRect{};
    unsigned long total = 0, matched = 0;
};
enum class ColourTrapMark {
    Marked,    // the trap was sized and marked
    NoColours, // the trap has no colours: nothing sized or marked (the image copy is made)
    NoWorld,   // no image world for the trap's lighting kind
    NoImages,  // the working images cannot be made
};
// *trapRect is the rectangle to scale (the base, or the previous trap's) and becomes the sized trap
// (whole pixels, centred on the object) when the trap is marked. The object's zoom attribute picks
// the world's size and its trap-shape byte the shape (non-zero rectangle, zero ellipse).
ColourTrapMark markColourTrap(OBJ** obj, const ColourExtractionTrap& trap, Rect* trapRect,
                              ColourTrapImages* out);

// The trap rectangle of a part's traps: each trap scales the previous rectangle by area / 100 and is
// centred on the object's rectangle. Returns the whole-pixel rectangle.
Rect colourTrapRect(Rect previous, int area, Rect objectRect);

// Marks the mask pixels equal to 0xFFFFFFFF within rect whose source colour (rgb2hsv) lies within the
// bounds: the hue distance to hue (degrees, folded to at most 180) over 180 at most hueTolerance, and
// saturation and brightness within their tolerances (all tolerances as fractions, range / 200); they
// get value. A tolerance of 1 or more accepts every value of its coordinate. Source and mask have one
// geometry; strips of rows on the worker pool.
void PaintColorHSV(const vImage_Buffer* source, vImage_Buffer* mask, Rect rect, float hue, float saturation,
                   float brightness, float hueTolerance, float saturationTolerance, float brightnessTolerance,
                   UInt32 value);
// The bounds of a reference colour under its mode and tolerance word, as PaintColorHSV takes them.
struct ColourBounds {
    float hue = 0, saturation = 0, brightness = 0;
    float hueTolerance = 0, saturationTolerance = 0, brightnessTolerance = 0;
};
ColourBounds colourBoundsOf(const ColourExtractionSpuit& spuit);
