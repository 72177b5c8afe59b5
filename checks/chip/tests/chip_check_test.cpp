// The chip check's judgement: the NG code and message each failing judgement leaves, the limits,
// the body colour list and the colour distance, driven with measured and stored records built by
// hand as the measurement and the editor leave them; the picture search on a captured field; and
// the check's entry on a field without a record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "checks/chip/chip_check.h"
#include "imaging/pixels/pixels.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/shell_port.h"
#include "inspection/tests/recorded_analysis.h"
#include "machine/auto_adjust_move_point.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test::chipcheck {
namespace {

// A 1608 chip in its object's image (chip frame, 120 x 60): fillets, electrodes and a dark body
// along the horizontal axis, with the colours and sizes the measurement learns.
struct RegionSpec {
    Rect rect;
    UInt16 size;
    UInt8 red, green, blue;
};
constexpr RegionSpec kGoodChip[5] = {
    {{10, 4, 50, 14}, 300, 190, 180, 150},    // left fillet (filled pixels)
    {{15, 14, 45, 30}, 480, 225, 225, 215},   // left electrode
    {{15, 30, 45, 90}, 1800, 40, 40, 46},     // body
    {{15, 90, 45, 106}, 480, 225, 225, 215},  // right electrode
    {{10, 106, 50, 116}, 300, 190, 180, 150}, // right fillet
};
constexpr float kColourLimits[5] = {0.4f, 0.6f, 0.3f, 0.6f, 0.4f};
constexpr float kSizeLimits[5] = {0.5f, 0.4f, 0.3f, 0.4f, 0.5f};

void setColour(ChipPart& part, UInt8 red, UInt8 green, UInt8 blue) {
    part.color[0] = 0;
    part.color[1] = red;
    part.color[2] = green;
    part.color[3] = blue;
}

// The record a measurement of the good chip gives (result entries empty).
Chip measuredChip() {
    Chip c;
    std::memset(&c, 0, sizeof c);
    for (int j = 0; j < 5; ++j) {
        ChipPart& p = c.parts[j];
        p.rect = kGoodChip[j].rect;
        p.gravity = Point{short((p.rect.top + p.rect.bottom) / 2), short((p.rect.left + p.rect.right) / 2)};
        p.size = kGoodChip[j].size;
        setColour(p, kGoodChip[j].red, kGoodChip[j].green, kGoodChip[j].blue);
    }
    return c;
}

// The stored record the editor keeps for the good chip: the learned values with the usual limits,
// colour judged everywhere, size on the electrodes and the body.
Chip storedChip() {
    Chip c = measuredChip();
    for (int j = 0; j < 5; ++j) {
        ChipPart& p = c.parts[j];
        p.colorEnable = 1;
        p.sizeEnable = (j >= 1 && j <= 3) ? 1 : 0;
        p.colorLimit = kColourLimits[j];
        p.sizeLimit = kSizeLimits[j];
    }
    return c;
}

void addBodyColour(Chip& c, UInt8 flag, UInt8 red, UInt8 green, UInt8 blue) {
    UInt8* e = c.bodyColor[c.numOfBodyColor++];
    e[0] = flag;
    e[1] = red;
    e[2] = green;
    e[3] = blue;
}

std::string slotText(int slot) {
    return getUniInspectionResultMessage(slot);
}

// A chip object with the message table empty for its codes.
class ChipCheckTest : public ::testing::Test {
protected:
    ChipCheckTest() {
        iniDiffCell();
        for (int slot = 15; slot <= 19; ++slot) setUniInspectionResultMessage(slot, "");
        obj = newDefaultObj(kObjBaseSize);
        (**obj).kind = kKindCHIP;
        (**obj).rect = Rect{200, 260, 260, 380};
    }
    ~ChipCheckTest() override {
        EraseObj(obj);
        for (int slot = 15; slot <= 19; ++slot) setUniInspectionResultMessage(slot, "");
    }
    void limits(SInt16 angle, SInt16 shift) {
        obj::set<SInt16>(obj, kObjChipAngleLimit, angle);
        obj::set<SInt16>(obj, kObjChipShiftLimit, shift);
    }
    SInt16 angleResult() { return obj::get<SInt16>(obj, kObjChipAngleResult); }
    SInt16 shiftResult() { return obj::get<SInt16>(obj, kObjChipShiftResult); }

    OBJ** obj = nullptr;
};

// The measured electrode centres for an angle: dv over dh pixels between the electrodes.
void turnElectrodes(Chip& m, short dh, short dv) {
    m.parts[kChipLeftElectrode].gravity = Point{30, 10};
    m.parts[kChipRightElectrode].gravity = Point{short(30 + dv), short(10 + dh)};
}

// The left electrode sticking out of a 500-pixel fillet band by over pixels above (negative:
// below), as a fraction over / 500.
void shiftElectrode(Chip& m, short over) {
    m.parts[kChipLeftFillet].rect = Rect{0, 0, 500, 20};
    m.parts[kChipRightFillet].rect = Rect{0, 200, 500, 220};
    m.parts[kChipLeftElectrode].rect = Rect{short(-over), 20, short(500 - over), 60};
    m.parts[kChipRightElectrode].rect = Rect{0, 160, 500, 200};
}

void failColour(Chip& m) {
    setColour(m.parts[kChipBody], 200, 60, 60); // a red body instead of the dark one
}
void failSize(Chip& m) {
    m.parts[kChipLeftElectrode].size = 100; // ratio 0.21 against 0.4
}

struct JudgementCase {
    const char* name;
    bool hasRecord;
    bool found;
    std::function<void(Chip& measured, Chip& stored)> change;
    SInt16 angleLimit, shiftLimit;
    bool pass;
    SInt16 ngCode;
    SInt16 angleResult, shiftResult;
};

TEST_F(ChipCheckTest, EachFailingJudgementLeavesItsCodeAndTheLastOneWins) {
    const JudgementCase cases[] = {
        {"good chip", true, true, [](Chip&, Chip&) {}, 5, 10, true, 0, 0, 0},
        {"no record", false, true, [](Chip&, Chip&) {}, 0, 0, false, 115, 0, 0},
        {"chip not found", true, false, [](Chip&, Chip&) {}, 0, 0, false, 115, 0, 0},
        {"size fails", true, true, [](Chip& m, Chip&) { failSize(m); }, 0, 0, false, 117, 0, 0},
        {"colour and size fail", true, true,
         [](Chip& m, Chip&) {
             failColour(m);
             failSize(m);
         },
         0, 0, false, 116, 0, 0},
        {"colour, size and angle fail", true, true,
         [](Chip& m, Chip&) {
             failColour(m);
             failSize(m);
             turnElectrodes(m, 106, -10);
         },
         5, 0, false, 118, -5, 0},
        {"colour, size, angle and shift fail", true, true,
         [](Chip& m, Chip&) {
             failColour(m);
             failSize(m);
             turnElectrodes(m, 106, -10);
             shiftElectrode(m, 53);
         },
         5, 10, false, 119, -5, 11},
        {"colour and size exactly at their limits", true, true,
         [](Chip& m, Chip& s) {
             setColour(s.parts[kChipLeftElectrode], 255, 255, 255);
             setColour(m.parts[kChipLeftElectrode], 255, 255, 0); // distance 1.0
             s.parts[kChipLeftElectrode].colorLimit = 1.0f;
             m.parts[kChipRightElectrode].size = 240; // ratio 0.5
             s.parts[kChipRightElectrode].sizeLimit = 0.5f;
         },
         0, 0, true, 0, 0, 0},
        {"angle -5.4 over limit 5", true, true, [](Chip& m, Chip&) { turnElectrodes(m, 106, -10); }, 5, 0,
         false, 118, -5, 0},
        {"angle -4.9 within limit 5", true, true, [](Chip& m, Chip&) { turnElectrodes(m, 117, -10); }, 5, 0,
         true, 0, 0, 0},
        {"angle not judged with limit 0", true, true, [](Chip& m, Chip&) { turnElectrodes(m, 20, -10); }, 0,
         0, true, 0, 0, 0},
        {"shift 10.4 % within limit 10", true, true, [](Chip& m, Chip&) { shiftElectrode(m, 52); }, 0, 10,
         true, 0, 0, 0},
        {"shift 10.6 % over limit 10", true, true, [](Chip& m, Chip&) { shiftElectrode(m, 53); }, 0, 10,
         false, 119, 0, 11},
        {"shift below the band", true, true, [](Chip& m, Chip&) { shiftElectrode(m, -53); }, 0, 10, false,
         119, 0, -11},
        {"shift not judged with limit 0", true, true, [](Chip& m, Chip&) { shiftElectrode(m, 200); }, 0, 0,
         true, 0, 0, 0},
        {"angle fails, shift judged all the same", true, true,
         [](Chip& m, Chip&) {
             turnElectrodes(m, 106, -10);
             shiftElectrode(m, 53);
         },
         5, 10, false, 119, -5, 11},
        {"no sizes at all pass", true, true,
         [](Chip& m, Chip& s) { m.parts[kChipBody].size = s.parts[kChipBody].size = 0; }, 0, 0, true, 0, 0,
         0},
        {"a judged fillet without a taught rectangle fails", true, true,
         [](Chip&, Chip& s) {
             s.parts[kChipLeftFillet].sizeEnable = 1;
             s.parts[kChipLeftFillet].rect = Rect{0, 0, 0, 0};
         },
         0, 0, false, 117, 0, 0},
    };
    for (const JudgementCase& c : cases) {
        SCOPED_TRACE(c.name);
        Chip measured = measuredChip(), stored = storedChip();
        std::memset(stored.result, 0x55, sizeof stored.result); // the last judgement's results
        c.change(measured, stored);
        limits(c.angleLimit, c.shiftLimit);
        obj::set<SInt16>(obj, kObjChipAngleResult, 77);
        (**obj).ngCode = 0;
        const bool pass =
            judgeChipMeasurement(obj, c.found ? &measured : nullptr, c.hasRecord ? &stored : nullptr);
        EXPECT_EQ(pass, c.pass);
        EXPECT_EQ((**obj).ngCode, c.ngCode);
        if (c.found && c.hasRecord) {
            EXPECT_EQ(angleResult(), c.angleResult);
            EXPECT_EQ(shiftResult(), c.shiftResult);
            for (int j = 0; j < 5; ++j) {
                EXPECT_EQ(stored.result[j].rect.left, measured.parts[j].rect.left) << j;
                EXPECT_EQ(stored.result[j].rect.bottom, measured.parts[j].rect.bottom) << j;
            }
        }
        if (!c.found && c.hasRecord) {
            const Chip empty{};
            EXPECT_EQ(std::memcmp(stored.result, empty.result, sizeof empty.result), 0) << "results zeroed";
        }
    }
    // Every failing judgement filled its own slot with its message.
    EXPECT_EQ(slotText(15), "There is no chip.");
    EXPECT_EQ(slotText(16), "The colors of the Chip are different.");
    EXPECT_EQ(slotText(17), "The part size of the Chip are different.");
    EXPECT_EQ(slotText(18), "Chip angle over.");
    EXPECT_EQ(slotText(19), "Chip shift too much.");
}

// The region results: colour distance and size ratio in thousandths, negated where they failed;
// the object's colour slots hold what was measured.
TEST_F(ChipCheckTest, RegionResultsHoldTheirScoresNegatedWhereTheyFailed) {
    Chip measured = measuredChip(), stored = storedChip();
    setColour(stored.parts[kChipLeftElectrode], 255, 255, 255);
    setColour(measured.parts[kChipLeftElectrode], 255, 255, 0);
    stored.parts[kChipLeftElectrode].colorLimit = 0.99f;
    measured.parts[kChipRightElectrode].size = 240;
    stored.parts[kChipRightElectrode].sizeLimit = 0.6f;
    measured.parts[kChipBody].size = 2000; // larger than learned: ratio 1800 / 2000
    EXPECT_FALSE(judgeChipMeasurement(obj, &measured, &stored));
    EXPECT_EQ(stored.result[kChipLeftElectrode].color_match, -1000);
    EXPECT_EQ(stored.result[kChipLeftElectrode].size_match, 1000);
    EXPECT_EQ(stored.result[kChipRightElectrode].size_match, -500);
    EXPECT_EQ(stored.result[kChipBody].size_match, 900);
    EXPECT_EQ(stored.result[kChipLeftFillet].size_match, 0) << "fillet size not judged";
    EXPECT_EQ(stored.result[kChipBody].color_match, 0);
    const UInt8* slots = reinterpret_cast<const UInt8*>(*obj) + kObjChipColours;
    EXPECT_EQ(slots[4 * kChipLeftElectrode + 1], 255);
    EXPECT_EQ(slots[4 * kChipLeftElectrode + 3], 0);
    EXPECT_EQ(slots[4 * kChipBody + 1], 40);
    EXPECT_EQ(slots[4 * kChipBody + 3], 46);
}

TEST_F(ChipCheckTest, AFilledMessageSlotKeepsItsText) {
    setUniInspectionResultMessage(16, "Body colour differs (line 3)");
    Chip measured = measuredChip(), stored = storedChip();
    failColour(measured);
    failSize(measured);
    EXPECT_FALSE(judgeChipMeasurement(obj, &measured, &stored));
    EXPECT_EQ((**obj).ngCode, kChipNGColour);
    EXPECT_EQ(slotText(16), "Body colour differs (line 3)");
    EXPECT_EQ(slotText(17), "The part size of the Chip are different.");
}

// NG body colours fail a body that matches its own colour; alternative colours pass one that does
// not, else the nearest alternative is reported.
TEST_F(ChipCheckTest, BodyColourListDecidesNGAndAlternativeBodies) {
    struct Case {
        const char* name;
        UInt8 red, green, blue; // the measured body
        bool withNGEntry, withAlternatives;
        bool pass;
        short entry;
    };
    const Case cases[] = {
        {"own colour, no NG colour matches", 40, 40, 46, false, true, true, -1},
        {"own colour but an NG colour matches", 40, 40, 46, true, true, false, 2},
        {"brown alternative", 120, 80, 40, true, true, true, 1},
        {"matches nothing: nearest alternative", 20, 20, 220, true, true, false, 0},
        {"matches nothing, no alternatives", 20, 20, 220, true, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chip measured = measuredChip(), stored = storedChip();
        setColour(measured.parts[kChipBody], c.red, c.green, c.blue);
        if (c.withAlternatives) {
            addBodyColour(stored, 0, 60, 60, 160); // 0: a blue-grey body
            addBodyColour(stored, 0, 120, 80, 40); // 1: a brown body
        }
        if (c.withNGEntry) addBodyColour(stored, 0x40, 44, 42, 48); // an NG colour close to the body
        const UInt8 before[4] = {stored.parts[kChipBody].color[0], stored.parts[kChipBody].color[1],
                                 stored.parts[kChipBody].color[2], stored.parts[kChipBody].color[3]};
        short entry = -1;
        EXPECT_EQ(bool(Check_color_match_for_body(&measured, &stored, obj, &entry)), c.pass);
        EXPECT_EQ(entry, c.entry);
        EXPECT_EQ(std::memcmp(before, stored.parts[kChipBody].color, 4), 0) << "stored body colour restored";
        if (c.withAlternatives && !c.pass && c.entry == 0) {
            // The nearest alternative's score stays, not the last one compared.
            Chip copy = storedChip();
            setColour(copy.parts[kChipBody], 60, 60, 160);
            Check_color_match(&measured, &copy, kChipBody);
            EXPECT_EQ(stored.result[kChipBody].color_match, copy.result[kChipBody].color_match);
        }
    }
    // Through the judgement: a body of an NG colour fails with 116.
    Chip measured = measuredChip(), stored = storedChip();
    addBodyColour(stored, 0x10, 44, 42, 48);
    EXPECT_FALSE(judgeChipMeasurement(obj, &measured, &stored));
    EXPECT_EQ((**obj).ngCode, kChipNGColour);
    EXPECT_LT(stored.result[kChipBody].color_match, 0) << "the NG colour's distance, negated";
}

// The body's distance adds hue and chroma differences unless a colour has no chroma.
TEST_F(ChipCheckTest, HueMarksAColourWithoutChromaAndTheBodyDistanceUsesIt) {
    float chroma = -1, luma = -1;
    EXPECT_EQ(hue(0, 0, 0, &chroma, &luma), 123.0f);
    EXPECT_EQ(chroma, 0.0f);
    EXPECT_EQ(luma, 0.0f);
    EXPECT_NEAR(hue(1, 0, 0, &chroma, &luma), std::atan2(0.7, -0.3), 1e-5);
    EXPECT_NEAR(chroma, std::sqrt(0.58), 1e-5);
    EXPECT_NEAR(luma, 0.3, 1e-6);

    Chip measured = measuredChip(), stored = storedChip();
    // Black against blue: no hue for black, the plain distance 1.0.
    setColour(stored.parts[kChipBody], 0, 0, 0);
    setColour(measured.parts[kChipBody], 0, 0, 255);
    stored.parts[kChipBody].colorLimit = 1.0f;
    EXPECT_TRUE(Check_color_match(&measured, &stored, kChipBody));
    EXPECT_EQ(stored.result[kChipBody].color_match, 1000);
    // Red against blue: distance √2 + hue difference / π + chroma difference.
    setColour(stored.parts[kChipBody], 255, 0, 0);
    stored.parts[kChipBody].colorLimit = 3.0f;
    const double dH = std::atan2(0.7, -0.3) - std::atan2(-0.11, 0.89);
    const double expected = std::sqrt(2.0) + dH / M_PI + std::fabs(std::sqrt(0.58) - std::hypot(0.11, 0.89));
    EXPECT_TRUE(Check_color_match(&measured, &stored, kChipBody));
    EXPECT_NEAR(stored.result[kChipBody].color_match, expected * 1000, 1);
    // The same colours on an electrode: the plain distance only.
    setColour(stored.parts[kChipLeftElectrode], 255, 0, 0);
    setColour(measured.parts[kChipLeftElectrode], 0, 0, 255);
    EXPECT_FALSE(Check_color_match(&measured, &stored, kChipLeftElectrode));
    EXPECT_EQ(stored.result[kChipLeftElectrode].color_match, 1414);
}

// The angle of stored results and the shift of a measured record, as the editor reads them.
TEST_F(ChipCheckTest, AngleOfResultsAndShiftOfElectrodes) {
    Chip c = measuredChip();
    for (int j = 0; j < 5; ++j) c.result[j].rect = c.parts[j].rect;
    EXPECT_EQ(thetaOfChipResult(&c), 0.0);
    c.result[kChipRightElectrode].rect = Rect{-61, 90, -31, 106}; // 76 px up over 76 px along
    EXPECT_NEAR(thetaOfChipResult(&c), -45.0, 1e-4);
    EXPECT_TRUE(CheckChipTheta(&c, 0));
    EXPECT_TRUE(CheckChipTheta(&c, 46));
    EXPECT_FALSE(CheckChipTheta(&c, 44));
    c.result[kChipRightElectrode].rect = Rect{15, 10, 45, 26}; // right electrode left of the left one
    EXPECT_NEAR(thetaOfChipResult(&c), 0.0, 1e-4) << "reduced into -90 .. 90";

    Chip m = measuredChip();
    EXPECT_EQ(ChipDeviation(obj, &m), 0.0f) << "electrodes inside the band";
    shiftElectrode(m, 52);
    EXPECT_FLOAT_EQ(ChipDeviation(obj, &m), 0.104f);
    m.parts[kChipRightElectrode].rect = Rect{60, 160, 560, 200}; // 60 below: the larger wins
    EXPECT_FLOAT_EQ(ChipDeviation(obj, &m), -0.12f);
    m.parts[kChipRightFillet].rect = Rect{0, 0, 0, 0};
    EXPECT_EQ(ChipDeviation(obj, &m), 0.0f) << "no fillet: no band";
    shiftElectrode(m, 52);
    m.parts[kChipLeftElectrode].rect = Rect{-52, 20, -52, 60};
    EXPECT_EQ(ChipDeviation(obj, &m), 0.0f) << "an electrode without height gives no shift";
}

// A 32-bit field of 640 x 480 with a texture of 8 x 8 blocks.
class ChipField {
public:
    ChipField() {
        const Rect bounds{0, 0, 480, 640};
        EXPECT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(world);
        std::mt19937 rng(7);
        std::vector<UInt32> blocks(61 * 81);
        for (UInt32& b : blocks) b = rng();
        for (int v = 0; v < 480; ++v) {
            auto* row = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(v) * GetPixRowBytes(pm);
            for (int h = 0; h < 640; ++h) {
                const UInt32 c = blocks[std::size_t(v / 8 * 81 + h / 8)];
                row[4 * h] = 255;
                for (int k = 1; k < 4; ++k) row[4 * h + k] = UInt8(c >> (8 * k));
            }
        }
    }
    ~ChipField() { DisposeGWorld(world); }
    ChipField(const ChipField&) = delete;
    ChipField& operator=(const ChipField&) = delete;

    // A picture of the field's pixels at the rectangle.
    PicHandle picture(Rect at) const {
        const q7n::qd::SavedGWorld saved(world);
        PicHandle p = OpenPicture(&at);
        ClosePicture();
        return p;
    }

    GWorldPtr world = nullptr;
};

short moveH(long move) {
    return SInt16(UInt16(UInt32(move) >> 16));
}
short moveV(long move) {
    return SInt16(UInt16(UInt32(move) & 0xFFFF));
}

// The chip lies 6 pixels right of and 4 above its taught place: the search finds it, the best
// picture goes first, and the editor's tests and the move-point adjustment leave the order alone.
TEST_F(ChipCheckTest, PictureSearchFindsTheChipAndPutsTheBestPictureFirst) {
    ChipField field;
    const Rect taught = (**obj).rect;
    Rect actual = taught;
    OffsetRect(&actual, 6, -4);
    Rect elsewhere = taught;
    OffsetRect(&elsewhere, -150, 120);
    PicHandle wrong = field.picture(elsewhere), right = field.picture(actual);
    ASSERT_TRUE(addPic(obj, wrong));
    ASSERT_TRUE(addPic(obj, right));

    for (SInt16 editorTest : {1, 0}) {
        SCOPED_TRACE(editorTest);
        ScopedValue<SInt16> flag{gFrom_chipPartsTest, editorTest};
        (**obj).rect = taught;
        long score = kChipFoundScore;
        const long move = FindChipPicture(field.world, obj, &score);
        EXPECT_EQ(moveH(move), 6);
        EXPECT_EQ(moveV(move), -4);
        EXPECT_GT(score, 80);
        EXPECT_EQ((**obj).rect.left, actual.left);
        EXPECT_EQ((**obj).rect.top, actual.top);
        EXPECT_EQ((**obj).searchMargins, 0) << "the default margins are not kept";
        EXPECT_EQ(GetCurrentPicture(obj, 0), editorTest ? wrong : right);
    }
}

// Without pictures nothing moves; at the field's edge the search is cut to the field.
TEST_F(ChipCheckTest, PictureSearchNeedsPicturesAndReachesTheFieldsEdge) {
    ChipField field;
    long score = kChipFoundScore;
    EXPECT_EQ(FindChipPicture(field.world, obj, &score), 0);
    EXPECT_EQ(score, kChipFoundScore);
    EXPECT_EQ((**obj).rect.left, 260);

    (**obj).rect = Rect{0, 4, 60, 124};
    ASSERT_TRUE(addPic(obj, field.picture(Rect{0, 0, 60, 120})));
    const long move = FindChipPicture(field.world, obj, &score);
    EXPECT_EQ(moveH(move), -4);
    EXPECT_EQ((**obj).rect.left, 0);
    EXPECT_EQ((**obj).rect.top, 0);

    // An object placed at an angle is searched in a turned copy of its surroundings, which is
    // disposed of; its margins are its own again afterwards.
    (**obj).rect = Rect{200, 260, 260, 380};
    (**obj).rollAngle = 30;
    score = kChipFoundScore;
    FindChipPicture(field.world, obj, &score);
    EXPECT_EQ((**obj).searchMargins, 0);
    (**obj).rollAngle = 0;
}

// The check's entry: nothing happens without a world; another kind on a machine without DOAL
// lighting is only marked judged; a chip without a record fails with 115 at its taught place, and
// in analysis its found place is shown.
TEST_F(ChipCheckTest, EntryGuardsAndAChipWithoutRecord) {
    (**obj).ngCode = 7;
    EXPECT_FALSE(CheckChipParts(nullptr, nullptr, obj, 0));
    EXPECT_EQ((**obj).ngCode, 7);
    EXPECT_FALSE(CheckChipParts(nullptr, nullptr, nullptr, 0));

    ChipField field;
    ScopedValue<SInt32> doal{gHasDOAL, 0};
    (**obj).kind = kKindRECT;
    (**obj).flags |= kObjFlagNG;
    (**obj).inspected = 0;
    EXPECT_FALSE(CheckChipParts(nullptr, field.world, obj, 0));
    EXPECT_EQ((**obj).inspected, 1);
    EXPECT_EQ((**obj).ngCode, 0);
    EXPECT_EQ((**obj).flags & kObjFlagNG, 0u);

    (**obj).kind = kKindCHIP;
    (**obj).inspected = 0;
    const Rect taught = (**obj).rect;
    Rect actual = taught;
    OffsetRect(&actual, -5, 3);
    ASSERT_TRUE(addPic(obj, field.picture(actual)));
    UInt8* colours = reinterpret_cast<UInt8*>(*obj) + kObjChipColours;
    std::memset(colours, 9, 20);
    obj::set<SInt16>(obj, kObjChipShiftResult, 12);

    hooks::Hooks<inspection::ShellPort>::Scoped keepShell;
    inspection::test::RecordedAnalysis shownIn;
    int hidden = 0;
    inspection::shellPort().hideOverlayTVWindow = [&] { ++hidden; };

    EXPECT_FALSE(CheckChipParts(nullptr, field.world, obj, 1));
    EXPECT_EQ((**obj).ngCode, kChipNGNoChip);
    EXPECT_EQ(slotText(15), "There is no chip.");
    EXPECT_EQ((**obj).inspected, 0) << "the run marks it judged";
    EXPECT_EQ((**obj).rect.left, taught.left) << "the taught place again";
    EXPECT_EQ((**obj).rect.top, taught.top);
    const auto found = obj::chipFoundOffsetOf(obj);
    EXPECT_EQ(found.h, -5);
    EXPECT_EQ(found.v, 3);
    EXPECT_EQ(obj::get<UInt8>(obj, kObjChipFoundOffset), UInt8(-5)) << "horizontal in the low byte";
    EXPECT_EQ(obj::get<SInt16>(obj, kObjChipShiftResult), 0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(colours[i], 0) << i;
    EXPECT_EQ(shownIn.overlaysPlaced, 1);
    ASSERT_EQ(shownIn.foundFrames.size(), 1u);
    EXPECT_EQ(shownIn.foundFrames[0].rect.left, actual.left);
    EXPECT_EQ(shownIn.foundFrames[0].rect.top, actual.top);
    EXPECT_EQ(shownIn.foundFrames[0].ticks, 30u);
    EXPECT_EQ(hidden, 1);

    // A test started from the chip editor shows nothing.
    ScopedValue<SInt16> editorTest{gFrom_chipPartsTest, 1};
    shownIn.foundFrames.clear();
    shownIn.overlaysPlaced = 0;
    EXPECT_FALSE(CheckChipParts(nullptr, field.world, obj, 1));
    EXPECT_TRUE(shownIn.foundFrames.empty());
    EXPECT_EQ(shownIn.overlaysPlaced, 0);
}

} // namespace
} // namespace q7n::test::chipcheck
