// Code 39 bar code reading (ISO/IEC 16388) from joined camera frames.
//
// The reader joins the frames the code area needs, copies the read region into a 16-bit world
// (turned a quarter for a code taller than wide), measures the widths of bars and spaces along the
// columns of a rectangle the size of the code area, decodes them in both reading directions, and
// tries the rectangle on growing rings around its taught place with five dark levels each, until
// a complete start-to-stop reading is found. A good text keeps its start and stop characters "*".
//
// Invariants of the measurement: runs 0 .. runCount are valid, run 0 is the first whole bar,
// spaces have odd indices, the last run is whatever was open at the right edge; both buffers hold
// at least as many entries as the widest rectangle sampled, so no run index passes their end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

struct OBJ;

namespace q7n::matching {

// Preference words of the bar-code reader (byte offsets of the stored record, 32-bit each).
enum BarcodePrefField : std::size_t {
    kPrefBarcodeErrorStop = 970, // set: an unreadable first bar code stops the run
    kPrefBarcodeReserved = 974,  // cleared with it
};

// One character of the table: nine elements (bar, space, ..., bar), bit 8 the first, 1 wide.
struct Code39Entry {
    std::uint16_t pattern;
    std::uint16_t reversedPattern; // the nine bits mirrored, filled in by initialisation
    char character;                // 0 ends the table
};

// The 43 data characters and the start/stop character, then the end entry.
inline constexpr std::size_t kCode39Entries = 44;
extern Code39Entry code39[kCode39Entries + 1];

// The nine bits in reverse order.
constexpr std::uint16_t mirrorNineBits(std::uint16_t p) {
    std::uint16_t r = 0;
    for (int i = 0; i < 9; ++i)
        if (p & (1u << i)) r = std::uint16_t(r | (1u << (8 - i)));
    return r;
}

} // namespace q7n::matching

class CBarCode {
public:
    static constexpr std::size_t kTextSize = 258;

    CBarCode();
    CBarCode(const CBarCode&) = delete;
    CBarCode& operator=(const CBarCode&) = delete;
    virtual ~CBarCode();

    virtual void Initialization();
    // The text read into text (kTextSize characters); the base reads nothing (0).
    virtual short Read(char* text);
    // Column levels and run widths of rectangle t of the read world.
    virtual void Sampling(Rect t);
    // The runs decoded into text; the base decodes nothing (0).
    virtual short Decode(char* text);
    // Samples t, decodes, reverses when reading from the right end; 1 on a complete reading.
    virtual short ReadCode(Rect t);

    // The measurement (runs 0 .. runCount).
    const std::vector<SInt32>& levels() const { return columnLevels; }
    const std::vector<SInt32>& runs() const { return runWidths; }

    std::vector<SInt32> columnLevels;
    std::vector<SInt32> runWidths;
    SInt32 columnCount = 0;
    SInt32 runCount = 0;
    SInt32 widestBar = 0;
    Boolean barSeen = false;
    Boolean reversed = false;
    GWorldPtr jointWorld = nullptr;
    GWorldPtr readWorld = nullptr;
    SInt16 jointAdjustX = 0;
    SInt16 jointAdjustY = 0;
    Boolean vertical = false;
    SInt16 tries = 5;
    Rect codeRect{};
    Rect searchRect{};
    SInt16 levelOffset = 0;
    SInt16 marginX = 32;
    SInt16 marginY = 32;
    char codeText[kTextSize]{};

protected:
    void disposeWorlds();
};

class CCode39 : public CBarCode {
public:
    CCode39();
    CCode39(Rect codeRect, short levelOffset);

    void Initialization() override;
    short Read(char* text) override;
    short Decode(char* text) override;
    short ReadCode(Rect t) override;
    // Takes the code area, level, margins and move point from the object (nothing for none).
    void SetParam(void** object);
    // Reads codeRect of a world that is already at hand (the joined frames, or the picture the
    // run captured): the read region is codeRect grown by the margins, clipped to the world.
    short ReadIn(GWorldPtr source, char* text);

    q7n::matching::Code39Entry* charTable = nullptr;
    Rect readBounds{};
    LongPoint stagePos{0, 0};

private:
    // Places the read world over the joined frames; false when it cannot be made.
    bool makeReadWorld(GWorldPtr source, Rect* region);
    short searchRings(const Rect& region, char* text);
};

// Reads the object's code into text (CBarCode::kTextSize characters); false with the text
// "BarCode Read Error" when nothing was read.
Boolean ReadBarcode39(OBJ** obj, char* text);
// Clears the error-stop setting of the first bar code and its companion word.
void InitBarCodeParam();
