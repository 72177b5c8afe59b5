// The type pop-up of the candidates window: what a DOAL machine offers in and outside NC teaching,
// and one new object of every type made by the choice, its record holding its family's defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "camera/live_capture.h"
#include "editor/boardview/editor_dispatch.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/boardview/tests/pixel_world.h"
#include "machine/camera_kind_flag.h"
#include "machine/controller_identity.h"
#include "machine/lighting_state.h"
#include "model/objects/doughnut_fields.h"
#include "model/objects/obj_lists.h"
#include "model/objects/scratch_fields.h"
#include "model/objects/slit_width_fields.h"
#include "model/objects/universal_handle.h"
#include "teach/type_select.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

// A board of green solder mask with a bright pad and a darker slit across it.
UInt16 padAndSlitPixel(int h, int v) {
    // The pad covers h 261 to 379 and v 181 to 299, and the slit crosses it at v 231 to 249. The
    // rectangle made by drawn() lies inside the pad and spans the slit.
    const bool pad = h > 260 && h < 380 && v > 180 && v < 300;
    const bool slit = pad && v > 230 && v < 250;
    // The slit is asked first because each of its pixels is also a pad pixel; the other way round
    // it would never be dark.
    const int g = slit ? 6 : pad ? 28 : 12 + (h * 7 + v * 3) % 5;
    // Pad and slit use one value for all three colours and so are grey: a pad pixel is 0x8000 | 28
    // << 10 | 28 << 5 | 28 = 0xF39C.
    return UInt16(0x8000 | (pad ? g : 4) << 10 | g << 5 | (pad ? g : 6));
}

class TypeSelectTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        // The board world and the camera's own full-resolution world, as on a machine whose live
        // frame is a world of its own.
        board = std::make_unique<PixelWorld>(tv, padAndSlitPixel);
        video = std::make_unique<PixelWorld>(tv, padAndSlitPixel);
        gWorld = board->w;
        gVDWorld = video->w;
        gSide = kSideA;
    }
    void TearDown() override {
        // gWorld must leave the board world before that world is destroyed.
        gWorld = savedWorld;
        board.reset();
        video.reset();
        BoardViewTest::TearDown();
    }
    // A new object over the pad, as the board view's selection makes it.
    static OBJ** drawn() {
        // No picture is taken here, and the fixture does not keep the object: the test that calls
        // this disposes of it.
        OBJ** o = newObj();
        (**o).rect = Rect{200, 280, 280, 360};
        (**o).viewRect = (**o).rect;
        return o;
    }

    std::unique_ptr<PixelWorld> board, video;
    GWorldPtr savedWorld = gWorld;
    // DOAL is on by default in this fixture; tests of a machine without it set the flag to 0
    // themselves.
    ScopedValue<SInt32> doal{gHasDOAL, 1};
};

// Leaves out the entries that carry kTypeNone and keeps the order of the rest, so callers can
// compare whole lists.
std::vector<short> tagsOf(const std::vector<TypeSelectItem>& items) {
    std::vector<short> tags;
    for (const TypeSelectItem& i : items)
        if (i.tag != kTypeNone) tags.push_back(i.tag);
    return tags;
}

TEST_F(TypeSelectTest, ADOALMachineOffersTheCheckFamiliesOutsideNCTeachingAndThePackingTypesInIt) {
    const std::vector<short> outside = tagsOf(typeSelectItems(0));
    for (short tag : {5, 16, 17, 18, 19, 21, 30, 134, 204, 205, 206, 207, 208})
        EXPECT_NE(std::find(outside.begin(), outside.end(), tag), outside.end()) << "tag " << tag;
    // These three are absent from the pop-up outside NC teaching, yet replaceObj_typeSelect still
    // accepts their tags, as the table of kinds below shows. The cast gives the braces a single
    // element type.
    for (short tag : {short(0), kTypeCoverage, kTypeSplashes})
        EXPECT_EQ(std::find(outside.begin(), outside.end(), tag), outside.end()) << "tag " << tag;

    const std::vector<TypeSelectItem> nc = typeSelectItems(1);
    ASSERT_GE(nc.size(), 3u);
    EXPECT_EQ(nc[0].title, "pack(matching)");
    EXPECT_EQ(nc[1].title, "pack(Check by the histograms)");
    const std::vector<short> ncTags = tagsOf(nc);
    EXPECT_NE(std::find(ncTags.begin(), ncTags.end(), 19), ncTags.end()) << "Scratch";
    EXPECT_EQ(std::find(ncTags.begin(), ncTags.end(), 17), ncTags.end()) << "Doughnut";

    // typeSelectItems has to look at the flag on each call: the same process now gets a list
    // without the DOAL types.
    gHasDOAL = 0;
    const std::vector<short> plain = tagsOf(typeSelectItems(0));
    for (short tag : {25, 134, 17, 30})
        EXPECT_EQ(std::find(plain.begin(), plain.end(), tag), plain.end()) << "without DOAL, tag " << tag;
}

// One tag with the return value, kind and zoom expected from it. An empty defaults function means
// that the record's fields are not checked further.
struct KindCase {
    const char* name;
    short tag;
    long result;
    SInt16 kind;
    bool zoomed;
    std::function<void(OBJ**)> defaults;
};

TEST_F(TypeSelectTest, EachTypeMakesItsKindWithItsFamilysDefaults) {
    namespace sc = obj::scratch;
    const std::vector<KindCase> cases = {
        {"plain rectangle", 0, 2, kKindRECT, false,
         [](OBJ** o) { EXPECT_TRUE((**o).flags & kObjFlagStampPicLocked) << "uses its stamp's pictures"; }},
        {"IC lead", 5, 2, kKindICGAP, false, nullptr},
        {"doughnut", 17, 2, kKindDONUT, false,
         [](OBJ** o) {
             EXPECT_EQ((**o).worldNo, 4);
             EXPECT_GT(obj::get<SInt8>(o, obj::doughnut::kInset), 0);
             EXPECT_FALSE((**o).flags & kObjFlagStampPicLocked) << "takes its own pictures";
         }},
        {"slit width", 18, 2, kKindSLIT, false,
         [](OBJ** o) {
             // Only the distance between the limits is fixed at 60; the limits themselves are not
             // checked.
             EXPECT_EQ(obj::get<SInt16>(o, obj::slit::kMax) - obj::get<SInt16>(o, obj::slit::kMin), 60);
             EXPECT_EQ(obj::get<UInt16>(o, obj::slit::kOptions), obj::slit::kLPF | obj::slit::kRCut);
         }},
        {"scratch", 19, 2, kKindSCRA, false,
         [](OBJ** o) {
             // Scratch, coverage and splashes share kKindSCRA and differ by this variant: 0, 1 and
             // 2. The kind alone therefore cannot tell them apart.
             EXPECT_EQ(obj::get<SInt16>(o, sc::kVariant), 0);
             EXPECT_EQ(obj::get<SInt16>(o, sc::kMin), 10);
             EXPECT_EQ(obj::get<SInt16>(o, sc::kMax), 100);
             EXPECT_EQ(obj::get<UInt8>(o, sc::kDetectLevel), 128);
             EXPECT_EQ(obj::get<UInt8>(o, sc::kArea), 0);
         }},
        {"coverage", kTypeCoverage, 2, kKindSCRA, false,
         [](OBJ** o) {
             EXPECT_EQ(obj::get<SInt16>(o, sc::kVariant), 1);
             EXPECT_EQ(obj::get<SInt16>(o, sc::kMax), 5000);
             EXPECT_EQ(obj::get<UInt16>(o, sc::kAreaVal), 300);
             EXPECT_EQ(obj::get<UInt8>(o, sc::kArea), 1);
             EXPECT_EQ(obj::get<UInt8>(o, sc::kDetectEachArea), 0);
         }},
        {"splashes", kTypeSplashes, 2, kKindSCRA, false,
         [](OBJ** o) {
             EXPECT_EQ(obj::get<SInt16>(o, sc::kVariant), 2);
             EXPECT_EQ(obj::get<UInt8>(o, sc::kDetectEachArea), 1);
             EXPECT_EQ(obj::get<UInt16>(o, sc::kAreaVal), 0);
         }},
        {"angle", 21, 2, kKindANGLE, true,
         [](OBJ** o) {
             // The drawn rectangle is 80 by 80, already above this lower bound.
             EXPECT_GE((**o).rect.right - (**o).rect.left, 36);
             EXPECT_GE((**o).rect.bottom - (**o).rect.top, 36);
         }},
        {"chip", 25, 2, kKindCHIP, true, nullptr},
        {"OCR", 27, 2, kKindOCR, true, nullptr},
        {"solder bridge", 30, 2, kKindSBRG, false, nullptr},
        {"through-hole", 31, 1, kKindThroughHole, true,
         [](OBJ** o) {
             EXPECT_EQ((**o).worldNo, 1);
             EXPECT_NE(getUniversalHandle(o, kThroughHoleTypeUniversal), nullptr) << "its parameters";
         }},
        {"solder ball", 134, 2, kKindSLBL, true,
         [](OBJ** o) {
             EXPECT_EQ(obj::get<SInt16>(o, kObjBallDiameter), 40);
             EXPECT_EQ(obj::get<SInt16>(o, kObjBallMinDiameter), 10);
         }},
        {"extra parts", 206, 2, kKindEP, false, nullptr},
        {"QR code", 204, 1, kKindBCQR, false, nullptr},
        {"histogram outside NC teaching", 16, 1, kKindRECT, false, nullptr},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ** o = drawn();
        // A fresh choice for each case, so the zoom box and the NC settings keep their initial
        // values and nothing carries over from the previous tag.
        TypeSelectChoice choice;
        choice.tag = c.tag;
        EXPECT_EQ(replaceObj_typeSelect(o, choice), c.result);
        EXPECT_EQ((**o).kind, c.kind);
        EXPECT_EQ(((**o).flags & kObjFlagZoomed) != 0, c.zoomed);
        // The nullptr entries give an empty std::function, and calling one would throw.
        if (c.defaults) c.defaults(o);
        disposeObj(o);
    }
}

TEST_F(TypeSelectTest, TheZoomBoxCountsOnlyForTypesThatLetTheOperatorChoose) {
    // Both tags get the ticked zoom box. Scratch (19), unzoomed in the table above, follows it;
    // extra parts (206) ignores it and stays unzoomed.
    for (const auto& [tag, zoomed] : {std::pair{short(19), true}, std::pair{short(206), false}}) {
        OBJ** o = drawn();
        TypeSelectChoice choice;
        choice.tag = tag;
        choice.zoomButton = true;
        replaceObj_typeSelect(o, choice);
        EXPECT_EQ(((**o).flags & kObjFlagZoomed) != 0, zoomed) << "tag " << tag;
        disposeObj(o);
    }
}

TEST_F(TypeSelectTest, InNCTeachingScratchWithoutItsPackAdds100AndThePlaceholderDoesNothing) {
    OBJ** o = drawn();
    TypeSelectChoice choice;
    choice.tag = 19;
    choice.ncMode = 1;
    choice.withPackShown = true;
    // Scratch normally returns 2. With the pack box shown but not ticked, 100 is added and 102
    // comes back; ticking the box brings back plain 2.
    EXPECT_EQ(replaceObj_typeSelect(o, choice), 102);
    choice.withPack = true;
    EXPECT_EQ(replaceObj_typeSelect(o, choice), 2);
    choice.tag = kTypeNone;
    EXPECT_EQ(replaceObj_typeSelect(o, choice), 0);
    disposeObj(o);
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

using namespace q7n::teach;

// Builds on the worlds and the DOAL setting of TypeSelectTest, and adds recorded alerts and a
// replaceable editor dispatch.
class TypeTableTest : public TypeSelectTest {
protected:
    void TearDown() override {
        // The UV setting lives in the controller singleton and has no ScopedValue here, so it is
        // put back by hand for the tests that follow.
        CMMCB::singleton->setUVSideLighting(false);
        TypeSelectTest::TearDown();
    }
    RecordingPresenter alerts;
    hooks::Hooks<boardview::EditorDispatchPort>::Scoped keptDispatch;
    ScopedValue<SInt32> face{isRenewalWindowFace, 0x04};
    ScopedValue<SInt32> pci{isPCIVideo, 0};
};

TEST_F(TypeTableTest, NCTeachingOffersThePackingTypesAndScratchAndAUVMachineNoChipPacking) {
    // A lambda, so that the items are asked for anew after the UV setting changes.
    const auto ncTags = [] {
        std::vector<short> tags;
        for (const TypeSelectItem& i : typeSelectItems(1))
            if (i.tag != kTypeNone) tags.push_back(i.tag);
        return tags;
    };
    // Entries 0 to 2 (the packing types), 11 (scratch); the OCR entry 19 needs the OCR.
    EXPECT_EQ(ncTags(), (std::vector<short>{0, 16, 25, 19}));
    // Entry numbers are not tags: entry 2 carries tag 25, the chip packing, which is the one that
    // disappears, while entry 11 carries tag 19.
    CMMCB::singleton->setUVSideLighting(true);
    EXPECT_EQ(ncTags(), (std::vector<short>{0, 16, 19})) << "entry 2 is not for a UV machine";
}

TEST_F(TypeTableTest, ChipWithoutDOALStaysPlainMicroQRMakesAStampAndTheHistogramOpensItsEditor) {
    int histogramEditors = 0;
    // The replacement counts its calls and opens no editor. It holds a reference to a local
    // variable, so it must not be called after this test has ended.
    boardview::editorDispatchPort().Open_VuzoHistDe = [&](OBJ**) {
        ++histogramEditors;
        return 1;
    };
    gHasDOAL = 0;
    OBJ** chip = drawn();
    TypeSelectChoice choice;
    choice.tag = 25;
    // The result is 2, just as with DOAL. Only the kind, which stays kKindRECT where the table
    // above expects kKindCHIP, and the single alert show that the choice was turned down.
    EXPECT_EQ(replaceObj_typeSelect(chip, choice), 2);
    EXPECT_EQ((**chip).kind, kKindRECT);
    EXPECT_EQ(alerts.messages.size(), 1u) << "the operator is told why";
    disposeObj(chip);

    OBJ** qr = drawn();
    choice.tag = kTypeMicroQR;
    EXPECT_EQ(replaceObj_typeSelect(qr, choice), 1);
    EXPECT_EQ((**qr).kind, kKindBCQR);
    disposeObj(qr);

    OBJ** histogram = drawn();
    choice.tag = 16;
    // The tag returns 1 and must reach the dispatch hook exactly once; the chip and micro QR
    // choices before it may not have raised the counter.
    EXPECT_EQ(replaceObj_typeSelect(histogram, choice), 1);
    EXPECT_EQ(histogramEditors, 1);
    disposeObj(histogram);
}

} // namespace
} // namespace q7n::test
