// The Gerber reader on files built as the CAD side writes them: files that are none stay with the
// caller, damaged files are refused whole before anything is made, records share part types by
// frame (and key), refused pads stay in the list without a position, and the pads become objects
// with their copper as mask, one stamp per part type, hidden where an object is already present.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "checks/stampkinds/doughnut_stamp.h"
#include "editor/boardview/gerber_reader.h"
#include "editor/boardview/nc_format.h"
#include "editor/boardview/nc_teach_port.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/boardview/tests/gerber_file_builder.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/objects/universal_convert.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/stamp_store.h"
#include "platform/toolbox/regions.h"
#include "tests/support/rect_compare.h"

namespace q7n::test {
namespace {

// Feeds ReadMyGarberFile byte images assembled by GerberFile and checks the return value, the
// alerts, the records handed to the edit window and the objects left in the side's list. No window
// opens, because the fixture replaces the doEditNCdata hook with a lambda that copies the records
// into shown, runs edit, and answers with answerMode. A test therefore sets edit and answerMode
// first, calls read(), and then looks at shown, sideObjects() and stampCount(). Where the objects
// of one case would disturb the next, the loop calls resetProgramState() before building its file.
constexpr const char* kAbnormal = "Because data are abnormal, it is not continued work";

// The cases below rest on three kinds of answer from the reader: 0 for data it leaves with the
// caller, -1 for a damaged file or a cancelled edit, and otherwise the number of records, refused
// pads included.
class GerberReaderTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        resetWindowResults();
        ncHooks().doEditNCdata = [this](WindowRef, Handle records, short* mode, Boolean) {
            ++windowCalls;
            // The window's globals get their defaults on each call, before edit runs, so an edit
            // function can override them and a turn chosen in one case does not reach the next. A
            // zoom flag of 1 still leaves pads at the screen's scale in tests that set up no
            // digital zoom.
            gGarberAllZoom = 1;
            resetWindowResults();
            // The record count comes from the handle's size: three records are 3 * kNCFormatSize
            // bytes. The copy is taken before edit runs, so shown holds what the reader produced,
            // not what the test changed.
            shown.assign(std::size_t(GetHandleSize(records)) / kNCFormatSize, NCFormat{});
            if (!shown.empty()) std::memcpy(shown.data(), *records, shown.size() * kNCFormatSize);
            if (edit) edit(records);
            *mode = answerMode;
            // An answer of 0 cancels the edit; another value goes back through mode and chooses
            // the kind of object made.
            return Boolean(answerMode != 0);
        };
    }
    void TearDown() override {
        // These globals outlive the fixture, so they are cleared for whichever test runs next.
        resetWindowResults();
        gGarberAllZoom = 0;
        BoardViewTest::TearDown();
    }
    static void resetWindowResults() {
        gNCPosEdit_Win_form2 = 0;
        gNCPosEdit_Win_roll = 0;
        gNCPosEdit_Win_H = 0;
        gNCPosEdit_Win_V = 0;
    }
    static boardview::NCTeachServices& ncHooks() { return hooks::Hooks<boardview::NCTeachServices>::get(); }

    // Copies the bytes into a new handle. An empty vector is kept away from memcpy because its
    // data() may be null.
    static Handle held(const std::vector<std::uint8_t>& bytes) {
        Handle h = NewHandle(Size(bytes.size()));
        if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
        return h;
    }
    // The handle is not kept or disposed of here, so this helper suits files that carry the GBT1
    // magic. Data the reader answers with 0 stays the caller's, and such a test must call held()
    // itself and dispose of the handle afterwards.
    int read(const std::vector<std::uint8_t>& bytes) {
        return boardview::ReadMyGarberFile(held(bytes), false);
    }
    int read(const GerberFile& f) { return read(f.bytes()); }

    // Walks the list of the current side from its head. The tests index the result by record,
    // since objects come out in the order of the pads.
    static std::vector<OBJ**> sideObjects() {
        std::vector<OBJ**> v;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) v.push_back(o);
        return v;
    }
    // Stamps are objects on a side of their own, so the scope switches sides while they are
    // counted. The count is taken before the scope ends.
    static long stampCount() {
        SideScope scope(kSideStamp);
        return long(sideObjects().size());
    }
    static std::string stampName(short number) {
        char name[256] = {};
        searchShapeName(number, name);
        return name;
    }
    // Makes a pad whose object lands at moveX = -x, moveY = y. The part box is in micrometres and
    // positions are in units of 10, hence the factor: padAt(100, 50) has its box at (1000, 500)
    // and is listed at (-100, 50). The box may shrink to a point because the pad's size comes from
    // the image and its resolution.
    static GerberPad padAt(std::int32_t x, std::int32_t y) {
        GerberPad p;
        p.x1 = p.x2 = x * 10;
        p.y1 = p.y2 = y * 10;
        return p;
    }

    std::vector<NCFormat> shown;
    std::function<void(Handle)> edit;
    short answerMode = 1;
    int windowCalls = 0;
    // As a member it is constructed before SetUp assigns the hook and destroyed after TearDown, so
    // its lifetime encloses that of the replaced hook, whose lambda captures this.
    hooks::Hooks<boardview::NCTeachServices>::Scoped savedTeach;
};

TEST_F(GerberReaderTest, DataThatIsNoGerberFileStaysWithTheCaller) {
    EXPECT_EQ(boardview::ReadMyGarberFile(nullptr, false), 0);
    // Empty data, data shorter than the magic, another format's start, and the magic in lower
    // case: the comparison is exact and must not read beyond a short handle.
    const std::vector<std::vector<std::uint8_t>> others = {
        {}, {'G', 'B', 'T'}, {'N', '0', '0', '1', 'X', '1', '0', '0'}, {'g', 'b', 't', '1', 0, 0, 0, 0}};
    for (const auto& bytes : others) {
        Handle h = held(bytes);
        EXPECT_EQ(boardview::ReadMyGarberFile(h, false), 0);
        ASSERT_EQ(GetHandleSize(h), Size(bytes.size())) << "the caller still holds its data";
        EXPECT_EQ(bytes.empty() ? 0 : std::memcmp(*h, bytes.data(), bytes.size()), 0);
        DisposeHandle(h);
    }
    EXPECT_EQ(windowCalls, 0);
    EXPECT_TRUE(presenter.messages.empty());
}

TEST_F(GerberReaderTest, DamagedFilesAreRefusedBeforeAnythingIsMade) {
    GerberFile good;
    good.pad(GerberPad{}).pad(padAt(100, 100)).pad(padAt(200, 200));
    const std::vector<std::uint8_t> file = good.bytes();
    // A default pad is 20 x 10 pixels, so 3 bytes a row and 30 for the image. With 53 bytes ahead
    // of the image a record takes 83, which puts the second at 40 + 83 = 123, the third at 206 and
    // the end of the file at 289.
    const std::size_t second = GerberFile::recordOffset(good.pads(), 1);
    const std::size_t third = GerberFile::recordOffset(good.pads(), 2);
    using Damage = std::function<void(std::vector<std::uint8_t>&)>;
    // Offsets inside a record count from its magic: width at 4, height at 8, bytes per row at 32.
    // The record count is at offset 8 of the file. Several cases damage the second or third
    // record, so a reader that made objects while still checking would leave the first pad behind.
    const struct Case {
        const char* name;
        Damage damage;
    } cases[] = {
        {"a wrong record magic after two good records", [&](auto& b) { b[third + 3] = 'x'; }},
        {"a header cut short", [](auto& b) { b.resize(30); }},
        {"a record header running past the end", [&](auto& b) { b.resize(second + 20); }},
        {"an image running past the end", [&](auto& b) { b.resize(b.size() - 1); }},
        {"a count larger than the data", [](auto& b) { GerberFile::set32(b, 8, 4); }},
        {"a huge count", [](auto& b) { GerberFile::set32(b, 8, 0x7FFFFFFF); }},
        {"a negative count", [](auto& b) { GerberFile::set32(b, 8, 0xFFFFFFFF); }},
        {"no records", [](auto& b) { GerberFile::set32(b, 8, 0); }},
        {"rows too short for the width", [&](auto& b) { GerberFile::set32(b, second + 32, 1); }},
        {"a negative height", [&](auto& b) { GerberFile::set32(b, second + 8, 0xFFFFFFF6); }},
        {"height x bytes per row beyond 32 bits",
         [&](auto& b) {
             // The product is 2 to the power 60, whose low 32 bits are zero. In 32-bit arithmetic
             // the image would seem to take no bytes and pass the length check.
             GerberFile::set32(b, second + 8, 0x40000000);
             GerberFile::set32(b, second + 32, 0x40000000);
         }},
        {"a negative width", [&](auto& b) { GerberFile::set32(b, second + 4, 0x80000000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter.messages.clear();
        // Damage works on a fresh copy, so cases do not add up.
        std::vector<std::uint8_t> bytes = file;
        c.damage(bytes);
        EXPECT_EQ(read(bytes), -1);
        EXPECT_EQ(alerts(kAbnormal), 1);
        EXPECT_EQ(presenter.messages.size(), 1u);
        // windowCalls is not reset in the loop, so this also covers the cases before.
        EXPECT_EQ(windowCalls, 0) << "nothing reaches the edit window";
        EXPECT_TRUE(sideObjects().empty());
        EXPECT_EQ(stampCount(), 0);
    }
}

TEST_F(GerberReaderTest, RecordsOfOneFrameShareAPartTypeKeyedFromTheNewerVersion) {
    // Types are numbered from 1 in the order they first appear: keys 7, 8, 7 give types 1, 2, 1.
    // In the older version the key field is ignored and the record's index is kept as its
    // sequence, so three equal frames with keys 1, 2, 3 share type 1 and carry 0, 1, 2.
    const struct Case {
        const char* name;
        std::int32_t version;
        std::vector<std::int32_t> keys;
        std::vector<std::int32_t> widths;
        std::vector<SInt32> types;
        std::vector<SInt32> keysKept;
    } cases[] = {
        {"older file: keys not read", 0x00010000, {1, 2, 3}, {20, 20, 20}, {1, 1, 1}, {0, 1, 2}},
        {"keyed file, one key", kGarberKeyedVersion, {5, 5, 5}, {20, 20, 20}, {1, 1, 1}, {5, 5, 5}},
        {"keyed file, three keys", kGarberKeyedVersion, {1, 2, 3}, {20, 20, 20}, {1, 2, 3}, {1, 2, 3}},
        {"keyed file, a key again", 0x00020000, {7, 8, 7}, {20, 20, 20}, {1, 2, 1}, {7, 8, 7}},
        {"older file, frames differ", 0x00010000, {0, 0, 0}, {20, 30, 20}, {1, 2, 1}, {0, 1, 2}},
    };
    // The hook fills shown before it answers, so a cancelled edit still shows the list and leaves
    // no objects for the next case.
    answerMode = 0; // only the list is looked at
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GerberFile f(c.version);
        for (std::size_t i = 0; i < 3; ++i) {
            GerberPad p = padAt(100 * std::int32_t(i + 1), 50);
            p.key = c.keys[i];
            p.width = c.widths[i];
            f.pad(p);
        }
        EXPECT_EQ(read(f), -1) << "a cancelled edit";
        ASSERT_EQ(shown.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(shown[i].z, c.types[i]) << i;
            EXPECT_EQ(shown[i].sequence, c.keysKept[i]) << i;
        }
    }
    EXPECT_TRUE(sideObjects().empty());
}

// The position is the middle of the part box in units of 10 micrometres with x negated. For the
// wide pad, x is (1000 + 3000) / 2 / 10 = 200, listed as -200, and y is 300. For the tall one the
// middles are 15 and -15, so 1.5 and -1.5 are cut to 1 and -1, and x is then negated.
TEST_F(GerberReaderTest, RecordsCarryPositionAngleAndScaledFrame) {
    GerberPad wide; // 20 x 10 at 20 um, the screen's own scale
    wide.x1 = 1000, wide.x2 = 3000, wide.y1 = 2000, wide.y2 = 4000;
    GerberPad tall = wide;
    tall.width = 10, tall.height = 20;
    tall.x1 = 10, tall.x2 = 20, tall.y1 = -10, tall.y2 = -20; // quotients truncated toward zero
    GerberPad coarse = wide;
    coarse.resolution = 400; // 40 um a pixel: twice the screen's pixels
    GerberPad quarter = wide;
    // Read as tenths, this would be 2.5 micrometres. At 25 micrometres the 16 pixels span 400,
    // which is 20 screen pixels of 20 micrometres, as the last frame expects.
    quarter.resolution = 25; // the value 25 means 25 um
    quarter.width = 16, quarter.height = 16;
    answerMode = 0;
    EXPECT_EQ(read(GerberFile().pad(wide).pad(tall).pad(coarse).pad(quarter)), -1);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].x, -200);
    EXPECT_EQ(shown[0].y, 300);
    EXPECT_EQ(shown[0].angle, 0);
    EXPECT_EQ(shown[1].x, -1);
    EXPECT_EQ(shown[1].y, -1);
    EXPECT_EQ(shown[1].angle, 90);
    const auto frame = [](const NCFormat& r) {
        // viewBox is in Rect order, top, left, bottom, right, so the wide pad's {0, 0, 10, 20} is
        // 10 high and 20 wide.
        return Rect{r.viewBox[0], r.viewBox[1], r.viewBox[2], r.viewBox[3]};
    };
    EXPECT_EQ(frame(shown[0]), (Rect{0, 0, 10, 20}));
    EXPECT_EQ(frame(shown[1]), (Rect{0, 0, 20, 10}));
    EXPECT_EQ(frame(shown[2]), (Rect{0, 0, 20, 40}));
    EXPECT_EQ(frame(shown[3]), (Rect{0, 0, 20, 20}));
    EXPECT_TRUE(presenter.messages.empty());
}

// Refused pads still count in the return value and keep their place, so record numbers match the
// file. The bad pad sits at (500, 500), where a position of 0, 0 cannot be its own, and it appears
// twice to show that its alert comes once.
TEST_F(GerberReaderTest, RefusedPadsStayListedWithoutPositionAndMakeNoObject) {
    const struct Case {
        const char* name;
        std::int32_t width, height;
        const char* alert;
    } cases[] = {
        {"800 pixels wide", 800, 10, "A too big rectangle be including"},
        {"higher than the picture", 10, 481, "A too big rectangle be including"},
        {"two pixels wide", 2, 10, "A too small rectangle be including"},
        {"no width", 0, 10, "An abnormal rectangle be including"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::resetProgramState();
        presenter.messages.clear();
        GerberPad bad = padAt(500, 500);
        bad.width = c.width, bad.height = c.height;
        GerberFile f;
        f.pad(bad).pad(padAt(100, 100)).pad(bad);
        EXPECT_EQ(read(f), 3);
        EXPECT_EQ(presenter.messages, (std::vector<std::string>{c.alert})) << "each alert once a file";
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[0].x, 0);
        EXPECT_EQ(shown[0].y, 0);
        EXPECT_EQ(shown[2].x, 0);
        EXPECT_EQ(shown[1].x, -100);
        const auto made = sideObjects();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ((**made[0]).moveX, -100);
        EXPECT_EQ((**made[0]).moveY, 100);
    }
}

// The single pad is valid and reaches the edit window, and the answer counts it, yet neither an
// object nor a stamp is made. That is why the tests that look at objects put at least two pads
// into a file.
TEST_F(GerberReaderTest, OneRecordMakesNoObject) {
    EXPECT_EQ(read(GerberFile().pad(GerberPad{})), 1);
    EXPECT_EQ(windowCalls, 1);
    EXPECT_TRUE(sideObjects().empty());
    EXPECT_EQ(stampCount(), 0);
}

TEST_F(GerberReaderTest, PadsBecomeAreaObjectsWithTheirCopperAsMaskAndOneStampPerType) {
    // Half the pad is bare so that the mask can be told from the frame: the frame spans h 310 to
    // 330, the mask only 310 to 320, and the 10 x 10 copper pixels give the 100 dots expected
    // below.
    GerberPad half = padAt(100, 100); // the left half of a 20 x 10 pad is copper
    half.filled = false;
    for (int v = 0; v < 10; ++v)
        for (int h = 0; h < 10; ++h) half.copper.push_back({h, v});
    GerberPad other = padAt(300, 100);
    other.width = 30;
    // Changes the first record in the handle, as a user's typing would. It goes through a local
    // copy because the handle holds plain bytes. The texts must then turn up on the first object.
    edit = [](Handle records) {
        NCFormat r{};
        std::memcpy(&r, *records, kNCFormatSize);
        std::strcpy(r.symbol, "R12");
        std::strcpy(r.name, "PAD 0603");
        std::memcpy(*records, &r, kNCFormatSize);
    };
    EXPECT_EQ(read(GerberFile().pad(half).pad(other).pad(padAt(200, 100))), 3);
    const auto made = sideObjects();
    ASSERT_EQ(made.size(), 3u);

    // Centred in the TV picture at the screen's scale.
    EXPECT_EQ((**made[0]).rect, (Rect{235, 310, 245, 330}));
    EXPECT_EQ((**made[1]).rect, (Rect{235, 305, 245, 335}));
    RgnHandle mask = obj::maskRgn(made[0]);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ((**mask).rgnBBox, (Rect{235, 310, 245, 320}));
    EXPECT_TRUE(PtInRgn(Point{240, 315}, mask));
    EXPECT_FALSE(PtInRgn(Point{240, 325}, mask));

    char text[64] = {};
    getObjSymbol(made[0], text);
    EXPECT_STREQ(text, "R12");
    getObjName(made[0], text);
    EXPECT_STREQ(text, "PAD 0603");

    for (OBJ** o : made) {
        EXPECT_EQ((**o).kind, kKindSOLD);
        EXPECT_EQ((**o).picNum, 0) << "the picture went into the stamp";
        EXPECT_EQ((**o).refCon, 0);
        const auto payload = getUniversalPayload(o, 5);
        ASSERT_TRUE(payload.has_value());
    }
    auto area = [](OBJ** o) {
        const auto bytes = getUniversalPayload(o, 5).value();
        SolPasteParam p{};
        // Copies no more than the payload holds; a shorter one leaves the remaining fields zero.
        std::memcpy(&p, bytes.data(), std::min(bytes.size(), sizeof p));
        return p;
    };
    const SolPasteParam first = area(made[0]);
    EXPECT_EQ(first.set.dots, 100) << "the copper pixels counted";
    EXPECT_EQ(first.set.rect, (**made[0]).rect);
    EXPECT_EQ(first.set.shapeDiff, prefs::read<SInt16>(kPrefAreaShapeDiff) / 2) << "a small pad halves it";
    EXPECT_EQ(first.result.dots, 0);

    // The same frame makes the same part type, so pads 1 and 3 share a stamp named after its size.
    EXPECT_EQ((**made[0]).stampNo, (**made[2]).stampNo);
    EXPECT_NE((**made[0]).stampNo, (**made[1]).stampNo);
    EXPECT_EQ(stampCount(), 2);
    // The numbers are the pad's sides in whole tenths of a millimetre: 20 x 10 pixels of 20
    // micrometres are 400 x 200, hence 4x2, and 30 pixels are 600, hence 6.
    EXPECT_EQ(stampName((**made[0]).stampNo), "s4x2");
    EXPECT_EQ(stampName((**made[1]).stampNo), "s6x2");
}

// The answered mode picks the kind, but form2 overrides it: mode 3 gives pending rectangles with
// form2 at 0 and area objects with form2 at 1. Both pads have one frame, so a mode that makes
// stamps adds exactly one.
TEST_F(GerberReaderTest, TheEditWindowsFormChoosesWhatIsMade) {
    const struct Case {
        const char* name;
        short mode;
        UInt8 form2;
        SInt16 kind;
        bool mask, pending, named;
    } cases[] = {
        {"area objects", 1, 0, kKindSOLD, true, false, true},
        {"regions", 2, 0, kKindRGN, true, false, false},
        {"NC-pending rectangles", 3, 0, kKindRECT, false, true, false},
        {"doughnuts", 4, 0, 17, false, false, true},
        {"plain area objects", 5, 0, kKindSOLD, true, false, false},
        {"the second form makes named area objects", 3, 1, kKindSOLD, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::resetProgramState();
        {
            // The scope closes before read(), which must run on the side where the objects are
            // expected.
            SideScope scope(kSideStamp); // one stamp already there: the part types count on from it
            OBJ** s = newObj();
            (**s).stampNo = 1;
        }
        answerMode = c.mode;
        edit = [&c](Handle) { gNCPosEdit_Win_form2 = c.form2; };
        EXPECT_EQ(read(GerberFile().pad(padAt(100, 100)).pad(padAt(200, 100))), 2);
        const auto made = sideObjects();
        ASSERT_EQ(made.size(), 2u);
        for (OBJ** o : made) {
            EXPECT_EQ((**o).kind, c.kind);
            EXPECT_EQ(obj::maskRgn(o) != nullptr, c.mask);
            EXPECT_EQ(((**o).flags & kObjFlagPlacementPoint) != 0, c.pending);
            EXPECT_EQ(getUniversalHandle(o, 5) != nullptr, c.kind == kKindSOLD && c.mode != 5);
        }
        if (c.pending) {
            // A pending rectangle is an empty frame at the picture's centre, v 240 and h 320. It
            // carries its part type as a stamp number, offset by the one stamp present: 1 + 1 = 2.
            EXPECT_EQ((**made[0]).rect, (Rect{240, 320, 240, 320}));
            EXPECT_EQ((**made[0]).stampNo, 2) << "part type 1 after the stamp there";
        }
        // The stamp made above counts as one, so 2 means that a single new stamp was added.
        EXPECT_EQ(stampCount(), c.named ? 2 : 1);
        if (c.named) {
            EXPECT_EQ((**made[0]).stampNo, (**made[1]).stampNo);
        }
    }
}

TEST_F(GerberReaderTest, WithTheDigitalZoomPadsBecomeZoomObjectsAtTheZoomedScale) {
    // Without this call the pads stay at the screen's scale although the hook sets the zoom flag
    // to 1, as the frames in the earlier tests show.
    camera(0); // the digital zoom is there, and off
    const struct Case {
        const char* name;
        UInt8 allZoom;
        std::int32_t width, height;
        bool zoomed;
        Rect frame;
    } cases[] = {
        {"every pad when the window asks", 1, 20, 10, true, {229, 299, 249, 339}},
        {"a pad that stays big enough", 0, 20, 14, false, {233, 310, 247, 330}},
        {"a pad under 12 pixels high", 0, 20, 10, true, {229, 299, 249, 339}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::resetProgramState();
        // Runs after the hook has set the flag to 1, so the case's value is the one the reader
        // sees.
        edit = [&c](Handle) { gGarberAllZoom = c.allZoom; };
        GerberPad pad = padAt(100, 100);
        pad.width = c.width, pad.height = c.height;
        GerberPad other = pad;
        // Moves the second pad 800 units away from the first, so neither counts as lying on the
        // other.
        other.x1 = other.x2 = 9000;
        EXPECT_EQ(read(GerberFile().pad(pad).pad(other)), 2);
        const auto made = sideObjects();
        ASSERT_EQ(made.size(), 2u);
        EXPECT_EQ(((**made[0]).flags & kObjFlagZoomed) != 0, c.zoomed);
        EXPECT_EQ((**made[0]).rect, c.frame) << "twice the pixels at the zoomed scale";
        // The stamp name measures the frame with the object's own scale: the same pad size.
        EXPECT_EQ(stampName((**made[0]).stampNo), "s4x2");
    }
}

TEST_F(GerberReaderTest, TheWindowsTurnAndMirrorReshapeTheMask) {
    // An L of copper filling its 20 x 10 box: a bar down the left and a foot along the bottom.
    GerberPad ell = padAt(100, 100);
    ell.filled = false;
    for (int v = 0; v < 10; ++v)
        for (int h = 0; h < 20; ++h)
            if (h < 4 || v >= 7) ell.copper.push_back({h, v});
    // The copper and bare points tell the shapes apart. As drawn, (236, 328) is row 1, column 18,
    // above the foot and right of the bar, so bare; either mirroring brings copper there. After
    // the quarter turn the bar lies along the top and the foot down the left. Turned the other
    // way, (248, 323) would be copper.
    const struct Case {
        const char* name;
        SInt32 roll;
        UInt8 h, v;
        Rect frame;
        Point copper, bare; // v, h
    } cases[] = {
        {"as drawn", 0, 0, 0, {235, 310, 245, 330}, {236, 311}, {236, 328}},
        {"mirrored left to right", 0, 1, 0, {235, 310, 245, 330}, {236, 328}, {236, 311}},
        {"mirrored top to bottom", 0, 0, 1, {235, 310, 245, 330}, {236, 328}, {244, 328}},
        {"a full turn is none", 360, 0, 0, {235, 310, 245, 330}, {236, 311}, {236, 328}},
        {"a quarter turn, back clockwise", 90, 0, 0, {230, 315, 250, 325}, {231, 323}, {248, 323}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::resetProgramState();
        edit = [&c](Handle) {
            gNCPosEdit_Win_roll = c.roll;
            gNCPosEdit_Win_H = c.h;
            gNCPosEdit_Win_V = c.v;
        };
        EXPECT_EQ(read(GerberFile().pad(ell).pad(padAt(300, 100))), 2);
        const auto made = sideObjects();
        ASSERT_EQ(made.size(), 2u);
        EXPECT_EQ((**made[0]).rect, c.frame);
        RgnHandle mask = obj::maskRgn(made[0]);
        ASSERT_NE(mask, nullptr);
        // The L reaches all four sides of its box, so its mask must fill the frame exactly; a turn
        // that left the shape in its old box would show here.
        EXPECT_EQ((**mask).rgnBBox, c.frame) << "the result mapped onto the frame";
        EXPECT_TRUE(PtInRgn(c.copper, mask));
        EXPECT_FALSE(PtInRgn(c.bare, mask));
    }
}

// The window is reached once, so the file itself was accepted and the -1 comes from the answer.
TEST_F(GerberReaderTest, ACancelledEditMakesNothing) {
    answerMode = 0;
    EXPECT_EQ(read(GerberFile().pad(padAt(100, 100)).pad(padAt(200, 100))), -1);
    EXPECT_EQ(windowCalls, 1);
    EXPECT_TRUE(sideObjects().empty());
}

// Half of 40 units times 1.2 is 24, and the limit itself is outside: 23 hides the pad, 24 does
// not. The vertical positions are equal, so dx alone decides.
TEST_F(GerberReaderTest, APadOnAnObjectAlreadyThereIsMadeHidden) {
    // The pad is 20 x 10 pixels, 40 x 20 stage units: within 1.2 times that is 24 units either
    // way horizontally.
    const struct Case {
        const char* name;
        SInt32 dx;
        bool hidden;
    } cases[] = {
        {"on it", 0, true},          {"20 units off", 20, true}, {"23 units off", -23, true},
        {"24 units off", 24, false}, {"far off", 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::resetProgramState();
        // Its frame is centred in the picture, so its real centre equals moveX and moveY, and dx
        // is the true distance from the first pad at (-100, 100). Being made first, it is all[0]
        // and the pads follow.
        OBJ** there = newObj();
        (**there).rect = Rect{230, 310, 250, 330}; // centred in the TV picture
        (**there).moveX = -100 + c.dx;
        (**there).moveY = 100;
        EXPECT_EQ(read(GerberFile().pad(padAt(100, 100)).pad(padAt(5000, 5000))), 2);
        const auto all = sideObjects();
        ASSERT_EQ(all.size(), 3u);
        EXPECT_EQ(obj::get<SInt32>(there, kObjRealCentreX), -100 + c.dx) << "its real centre is kept";
        EXPECT_EQ(((**all[1]).flags & kObjFlagHidden) != 0, c.hidden);
        // Hiding is recorded as a hide/show step for undo, in the object's mark and in undoJob,
        // while the pad far away stays visible.
        EXPECT_EQ((**all[1]).undoMark, c.hidden ? kUndoMarkHideShow : kUndoMarkNone);
        EXPECT_EQ((**all[2]).flags & kObjFlagHidden, 0u);
        if (c.hidden) {
            EXPECT_EQ(undoJob, kUndoHideShow);
        }
    }
}

// A plain pixel counts as two stage units, so 10 left adds 20 and 30 above adds 60: left and up
// are positive here. With the zoom flag the same pixels add 10 and 30.
TEST_F(GerberReaderTest, RealCentreIsTheCellPlusTheFramesDistanceFromThePictureCentre) {
    OBJ** o = newObj();
    (**o).moveX = 1000;
    (**o).moveY = 2000;
    (**o).rect = Rect{200, 300, 220, 320}; // centre (210, 310): 10 left of and 30 above the middle
    LongPoint c = GetRealObjectCenter(o);
    EXPECT_EQ(c.h, 1000 + 20);
    EXPECT_EQ(c.v, 2000 + 60);
    (**o).flags |= kObjFlagZoomed; // half the stage units a pixel
    c = GetRealObjectCenter(o);
    EXPECT_EQ(c.h, 1000 + 10);
    EXPECT_EQ(c.v, 2000 + 30);
    // Stores the centre in the object itself. The flag is still set, so the value kept is the
    // zoomed one, 2030 and not 2060.
    EXPECT_EQ(SetRealObjectCenter(), 1);
    EXPECT_EQ(obj::get<SInt32>(o, kObjRealCentreY), 2030);
}

} // namespace
} // namespace q7n::test
