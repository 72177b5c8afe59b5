// Whole cell copies as an operator runs them, each pinned by a fingerprint of the side it leaves:
// every object in list order with its kind, place, flags, reference word, block and group numbers,
// length number, symbol, pictures and length links (partners by their place in the list). Object
// ids are random, so only whether an object has one is part of it. A change to how the copy walks
// the side must leave every fingerprint as it is.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "checks/measure/length_links.h"
#include "checks/measure/length_measure.h"
#include "editor/tools/edit/dup_cell.h"
#include "files/model_variation.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/tests/picture_patterns.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/sys_config.h"
#include "platform/toolbox/sound.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::edit;

// The answers the operator gives to the copy's questions.
struct Answers : DupCellQuestions {
    short blockModeAnswer = 1;
    short noPicturesAnswer = 1;
    short blockMode() override { return blockModeAnswer; }
    short noPictures() override { return noPicturesAnswer; }
};

class DupCellRunsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        std::memcpy(savedConfig.data(), myConfig, sizeof myConfig);
        dupInvalid().clear();
        hooks::Hooks<SoundHooks>::get().playAlertSound = [] {};
    }
    void TearDown() override {
        dupInvalid().clear();
        std::memcpy(myConfig, savedConfig.data(), sizeof myConfig);
        StoreTest::TearDown();
    }

    // A part taught in the active cell.
    static OBJ** part(SInt16 kind, SInt32 x, SInt32 y, const char* symbol) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect =
            Rect{short(100 + y / 1000), short(100 + x / 1000), short(130 + y / 1000), short(150 + x / 1000)};
        (**o).moveX = x;
        (**o).moveY = y;
        (**o).flags |= kObjFlagActiveCell;
        if (symbol) setObjSymbol(o, symbol, 0);
        return o;
    }
    // The operator's map of the grid with the cells toggled on it left out.
    static DupMapImage mapOf(const DupCellSettings& s) {
        DupMapImage map;
        updateDupMap(map, 240, 180, s, dupInvalid());
        return map;
    }
    // A length link made as the link editor makes it.
    static void link(OBJ** fiducial, OBJ** target) {
        files::addObjectId(fiducial);
        files::addObjectId(target);
        measure::LMSetting s;
        s.distanceX = 2.5f;
        addParamToObj(fiducial, *measure::makeSettingEntry(measure::objIdOf(target), s).dict());
        addParamToObj(target, *measure::makeResultEntry(measure::objIdOf(fiducial)).dict());
    }

    static std::uint64_t fnv(std::uint64_t h, const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ULL;
        return h;
    }
    // The fingerprint of the current side and how many objects it holds.
    static std::pair<std::uint64_t, std::size_t> fingerprint() {
        std::map<OBJ**, long> place;
        long n = 0;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) place[o] = n++;
        std::uint64_t h = 14695981039346656037ULL;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
            const OBJ& r = **o;
            char symbol[256] = {};
            getObjSymbol(o, symbol);
            char line[512];
            std::snprintf(line, sizeof line, "%d|%d,%d,%d,%d|%d,%d|%x|%d|%d|%d,%d,%d|%d|%u|%s|%d|%d|%d",
                          r.kind, r.rect.top, r.rect.left, r.rect.bottom, r.rect.right, int(r.moveX),
                          int(r.moveY), unsigned(r.flags), int(r.refCon), r.blockNo, r.groupNo, r.groupSubNo,
                          r.groupFlags, r.stampNo, unsigned(r.params464[32]), symbol,
                          int(files::hasObjectId(o)), r.picNum, int(r.dataHandle != 0));
            h = fnv(h, line, std::strlen(line));
            for (short i = 0; i < r.picNum; ++i)
                if (PicHandle p = GetCurrentPicture(o, i)) {
                    const long size = GetHandleSize(reinterpret_cast<Handle>(p));
                    h = fnv(h, &size, sizeof size);
                    h = fnv(h, *p, std::size_t(size));
                }
            for (const plist::Value& e : arrayFromObj(o)) {
                const int type = measure::entryDataType(e);
                long partner = -1;
                if (const auto id = measure::entryObjId(e))
                    if (OBJ** other = measure::findLinkPartner(*id))
                        partner = place.count(other) ? place[other] : -2;
                const long entry[2] = {type, partner};
                h = fnv(h, entry, sizeof entry);
            }
        }
        return {h, std::size_t(n)};
    }

    static std::size_t hidden() {
        std::size_t n = 0;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) n += ((**o).flags & kObjFlagHidden) != 0;
        return n;
    }

    std::array<SInt32, kMyConfigWords> savedConfig{};
    RecordingPresenter presenter;
    hooks::Hooks<SoundHooks>::Scoped soundRestore;
    ScopedValue<long> side{gSide, kSideA};
};

// A second copy of the cell snaps onto the first one's copies (pitches 30 units off, within the
// snapping distance) and fills the cell the first left out.
TEST_F(DupCellRunsTest, ASecondCopySnapsOntoTheFirstOnesCopies) {
    const char* symbols[] = {"R1", "R2", "C1", "C2", "U1", "D1"};
    for (int i = 0; i < 6; ++i)
        part(SInt16(i % 4), 100000 + 2000 * (i % 3), 60000 + 2500 * (i / 3), symbols[i]);
    DupCellSettings s;
    s.xnum = 2;
    s.ynum = 1;
    s.xpich = 15000;
    s.ypich = -12000;
    Answers ask;
    markDupCellSnapping(false);
    dupInvalid().toggle(2, 1);
    EXPECT_EQ(dupWith(s, mapOf(s), false, false, ask), 6 * 4);

    dupInvalid().clear();
    s.xpich = 15030;
    s.ypich = -11970;
    markDupCellSnapping(false);
    EXPECT_EQ(dupWith(s, mapOf(s), false, false, ask), 6 * 5);
    const auto [print, count] = fingerprint();
    EXPECT_EQ(count, 6u + 24u + 30u);
    EXPECT_EQ(print, 0x7837BAE0A179EAFBULL) << std::hex << print;
    // The third column lies 60 units off, beyond the snapping distance: its copy stays.
    EXPECT_EQ(hidden(), 18u) << "the first run's copies in the two nearer columns were taken over";
}

// Numbered parts copied with their pictures: the copies take the next length numbers, and one
// part without pictures asks once before the copy goes on.
TEST_F(DupCellRunsTest, NumberedPartsAreCopiedWithTheirPictures) {
    for (int i = 0; i < 5; ++i) {
        OBJ** o = part(SInt16(40 + i), 80000 + 3000 * i, 90000, nullptr);
        char symbol[16];
        std::snprintf(symbol, sizeof symbol, "N%d", i + 1);
        setObjSymbol(o, symbol, 0);
        (**o).params464[32] = UInt8(i + 1);
        if (i != 3) {
            ASSERT_TRUE(addPic(o, checkerPicture(16, 12, 2 + i, 0x20A040, 0xF0F0F0)));
        }
    }
    part(0, 95000, 95000, "R9"); // an ordinary part copied beside them
    DupCellSettings s;
    s.xnum = 3;
    s.ynum = 2;
    s.xpich = -18000;
    s.ypich = 9000;
    dupInvalid().toggle(1, 1);
    Answers ask;
    markDupCellSnapping(false);
    EXPECT_EQ(dupWith(s, mapOf(s), true, true, ask), 6 * 10);
    const auto [print, count] = fingerprint();
    EXPECT_EQ(count, 6u + 60u);
    EXPECT_EQ(print, 0x803EEC6A31FB049EULL) << std::hex << print;
}

// A cell of a board with blocks: markers of block 1, a bad mark, one marker without a block (left
// out with a note), the operator taking block mode; the panel opened for a selected part, so old
// objects whose rectangles lie in a copy's are taken over by it.
TEST_F(DupCellRunsTest, ABlockCellWithASelectionTakesOverOldObjects) {
    OBJ** m1 = part(kKindMarker1, 50000, 50000, nullptr);
    (**m1).blockNo = 1;
    OBJ** m2 = part(kKindMarker2, 58000, 56000, nullptr);
    (**m2).blockNo = 1;
    part(kKindMarker1, 52000, 57000, nullptr); // no block
    OBJ** bad = part(kKindBADM, 54000, 51000, "BAD");
    (**bad).blockNo = 1;
    for (int i = 0; i < 4; ++i) {
        OBJ** o = part(SInt16(i), 51000 + 1500 * i, 53000, nullptr);
        char symbol[16];
        std::snprintf(symbol, sizeof symbol, "Q%d", i + 1);
        setObjSymbol(o, symbol, 0);
        (**o).blockNo = 1;
        if (i % 2 == 0) (**o).flags |= kObjFlagSelected;
    }
    // Old objects of an earlier teaching inside the rectangles of Q1 and Q3, where their copies of
    // the next cell to the left will land (a little off: they snap onto them).
    const Rect oldRects[] = {{154, 152, 182, 200}, {154, 155, 182, 203}};
    for (int i = 0; i < 2; ++i) {
        OBJ** old = newObj();
        (**old).kind = SInt16(2 * i);
        (**old).rect = oldRects[i];
        (**old).moveX = 51000 + 3000 * i + 12000 + 20;
        (**old).moveY = 53000 - 10;
    }
    // A second one in Q1's square, later in the list: the first one found is taken over.
    OBJ** later = newObj();
    (**later).rect = oldRects[0];
    (**later).moveX = 63000 - 25;
    (**later).moveY = 53000 + 15;
    DupCellSettings s;
    s.xnum = 2;
    s.ynum = 2;
    s.xpich = 12000;
    s.ypich = 10000;
    Answers ask;
    markDupCellSnapping(true);
    const long made = dupWith(s, mapOf(s), false, false, ask);
    EXPECT_EQ(presenter.messages.size(), 1u) << "the marker without a block is noted";
    const auto [print, count] = fingerprint();
    EXPECT_EQ(made, 7 * 8);
    EXPECT_EQ(count, 11u + 56u);
    EXPECT_EQ(print, 0x8A60C8DD383167F7ULL) << std::hex << print;
    EXPECT_EQ(hidden(), 2u) << "both old objects were taken over";
    EXPECT_EQ((**later).flags & kObjFlagHidden, 0u);
}

// A dense circuit of 40 parts: three measured parts linked to a fiducial, a group of three, and
// parts of kinds the copy leaves out of the cell.
TEST_F(DupCellRunsTest, ADenseCircuitWithMeasuredPartsAndAGroup) {
    OBJ** parts[40] = {};
    for (int i = 0; i < 40; ++i) {
        char symbol[16];
        std::snprintf(symbol, sizeof symbol, "P%d", i + 1);
        const SInt16 kind = i == 17 ? SInt16(128) : i == 29 ? SInt16(131) : SInt16(i % 5);
        parts[i] = part(kind, 120000 + 700 * (i % 8), 40000 + 900 * (i / 8), symbol);
    }
    for (int i = 10; i < 13; ++i) {
        (**parts[i]).groupNo = 3;
        (**parts[i]).groupSubNo = 1;
    }
    (**parts[0]).params464[32] = 1;
    for (int i : {4, 21, 33}) {
        link(parts[0], parts[i]);
        (**parts[i]).params464[32] = UInt8(i);
    }
    DupCellSettings s;
    s.xnum = 4;
    s.ynum = 4;
    s.xpich = 8000;
    s.ypich = 7000;
    dupInvalid().toggle(3, 0);
    dupInvalid().toggle(0, 2);
    dupInvalid().toggle(4, 4);
    Answers ask;
    markDupCellSnapping(false);
    const long made = dupWith(s, mapOf(s), false, false, ask);
    const auto [print, count] = fingerprint();
    EXPECT_EQ(made, 36 * 21);
    EXPECT_EQ(count, 40u + 38u * 21u);
    EXPECT_EQ(print, 0xF35D201C927A1845ULL) << std::hex << print;
}

} // namespace
} // namespace q7n::test
