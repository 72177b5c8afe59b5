// The whole-board automatic paste over the working file the global view's scan writes: the parts
// of a stamp found once each with their stage move points, even where windows overlap and on a
// second run; the files it refuses (another program's, another layout, damaged headers) and those
// it reads as holding nothing; a cancel.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/boardview/tests/pixel_world.h"
#include "editor/globalview/hd_image.h"
#include "files/program_records.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/settings/board_units.h"
#include "model/stamps/stamp_hooks.h"
#include "platform/qd/pictures.h"
#include "platform/qd/view_ports.h"
#include "platform/system/alert_hook.h"
#include "platform/system/run_loop.h"
#include "platform/toolbox/qd_wrappers.h"
#include "teach/board_paste.h"
#include "teach/teach_hooks.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using q7n::hooks::Hooks;

constexpr short kFieldW = 160, kFieldH = 120;
constexpr LongPoint kReference{200000, 100000};

// A steady noise of +-6 from the place.
int gvNoise(int x, int y, int salt) {
    std::uint32_t v =
        std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^ std::uint32_t(salt) * 83492791u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    return int(v % 13) - 6;
}

UInt16 gvPack16(int r, int g, int b) {
    auto q = [](int v) { return unsigned(std::clamp(v, 0, 255)) >> 3; };
    return UInt16(0x8000 | q(r) << 10 | q(g) << 5 | q(b));
}

// A QFN-like part of 44 x 28: a dark body, pads along the long sides, the pin-1 dot.
std::array<int, 3> qfnPixel(int x, int y) {
    constexpr int w = 44, h = 28;
    if ((y < 5 || y >= h - 5) && x >= 4 && x < w - 4 && (x - 4) % 6 < 3) return {205, 200, 185};
    if (y < 5 || y >= h - 5 || x < 2 || x >= w - 2) return {40, 110, 60};
    const int dx = x - 8, dy = y - 10;
    if (dx * dx + dy * dy <= 6) return {235, 235, 230};
    return {45, 45, 50};
}

class BoardPasteTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        tv = Rect{20, 20, short(20 + kFieldH), short(20 + kFieldW)};
        ClearBigGVWD();
        gSide = kSideA;
        Hooks<model::StampHooks>::get().mainWindowTitle = [this] { return title; };
        qd::registerPortContexts();
        savedView = gGView[kSideA];
        teach::teachHooks().automatic_paste_canceled = [this] { return cancel; };
        Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& p, ui::ModalSession&) {
            alerts.push_back(p.message + p.informative);
            return 1;
        };
        // The board's fiducial: the side has a move area, far from the image.
        OBJ** marker = newObj();
        (**marker).moveX = 0;
        (**marker).moveY = 0;
        (**marker).rect = Rect{40, 40, 50, 50};
    }
    void TearDown() override {
        runloop::RunLoop::main().runPosted();
        ClearBigGVWD();
        world.reset();
        dropViewPicture();
        gGView[kSideA] = savedView;
        BoardViewTest::TearDown();
    }

    // The board image, columns x rows fields, with parts centred at the given image pixels; the
    // scan writes it to the working file of the side as the global view does.
    void scan(int columns, int rows, const std::vector<std::pair<int, int>>& parts, bool named = true) {
        const short w = short(columns * kFieldW), h = short(rows * kFieldH);
        world = std::make_unique<PixelWorld>(Rect{0, 0, h, w}, [](int x, int y) {
            const int n = gvNoise(x, y, 1);
            return gvPack16(40 + n, 110 + n, 60 + n);
        });
        for (auto [cx, cy] : parts)
            for (int y = 0; y < 28; ++y)
                for (int x = 0; x < 44; ++x) {
                    const auto c = qfnPixel(x, y);
                    const int px = cx - 22 + x, py = cy - 14 + y, n = gvNoise(px, py, 2);
                    world->set(px, py, gvPack16(c[0] + n, c[1] + n, c[2] + n));
                }
        vImage_Buffer b{nullptr, vImagePixelCount(h), vImagePixelCount(w), std::size_t(w) * 2};
        ASSERT_GE(OpenHDImage(&b), 0);
        ASSERT_GE(WriteHDImage(world->w, Rect{0, 0, h, w}, LongRect{0, 0, w, h}), 0);
        if (named) Append_BigGVName();
        // The global view of the scan: its grid of fields from the reference point, and its picture.
        GlobalView& v = gGView[kSideA];
        v.startX = kReference.h;
        v.startY = kReference.v;
        v.columns = columns;
        v.rows = rows;
        dropViewPicture();
        const Rect small{0, 0, short(rows * 12), short(columns * 16)};
        ASSERT_EQ(NewGWorld(&viewPicture, 16, &small, nullptr, nullptr, 0), noErr);
        v.world = files::gvWorldId(viewPicture);
    }
    void dropViewPicture() {
        if (!viewPicture) return;
        gGView[kSideA].world = 0;
        files::forgetGVWorld(viewPicture);
        DisposeGWorld(viewPicture);
        viewPicture = nullptr;
    }
    // The stamp taught from the part at the image pixel: its frame in the middle of the camera
    // field, its picture what the board shows there.
    OBJ** teachStamp(int cx, int cy) {
        SideScope side(kSideStamp);
        OBJ** s = newObj();
        (**s).stampNo = 5;
        const short left = short(tv.left + kFieldW / 2 - 22), top = short(tv.top + kFieldH / 2 - 14);
        (**s).rect = Rect{top, left, short(top + 28), short(left + 44)};
        EXPECT_TRUE(addPic(s, getWorldPicture(world->w, Rect{short(cy - 14), short(cx - 22), short(cy + 14),
                                                             short(cx + 22)})));
        return s;
    }
    // The stage point the part at the image pixel is seen at: the image is the board turned by
    // half a turn, its last column and row at the reference point less half a field.
    static LongPoint stageOf(int cx, int cy, int columns, int rows) {
        const long right = kReference.h - model::pixelToReal(long(kFieldW)) / 2;
        const long bottom = kReference.v - model::pixelToReal(long(kFieldH)) / 2;
        return LongPoint{SInt32(model::pixelToReal(double(columns * kFieldW - cx)) + double(right)),
                         SInt32(model::pixelToReal(double(rows * kFieldH - cy)) + double(bottom))};
    }
    static std::vector<OBJ**> pasted() {
        std::vector<OBJ**> out;
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o))
            if ((**o).stampNo == 5) out.push_back(o);
        return out;
    }
    static std::filesystem::path workingFile() { return teach::boardImagePath(); }
    // Overwrites bytes of the working file at the offset.
    static void patch(std::int64_t at, const std::vector<std::uint8_t>& bytes) {
        std::fstream f(workingFile(), std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(f.good());
        f.seekp(at);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static std::vector<std::uint8_t> le32(std::uint32_t v) {
        return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    }
    long paste(OBJ** stamp) {
        const long r = teach::AutomaticPasteObj_ByGV(stamp);
        runloop::RunLoop::main().runPosted();
        return r;
    }

    TempRoot root;
    std::unique_ptr<PixelWorld> world;

public:
    // What the cases of a table change.
    std::string title = "P";
    bool cancel = false;
    std::vector<std::string> alerts;

protected:
    Hooks<model::StampHooks>::Scoped keepStampHooks;
    Hooks<teach::TeachHooks>::Scoped keepTeach;
    GlobalView savedView{};
    GWorldPtr viewPicture = nullptr;
    Hooks<ui::AlertHooks>::Scoped keepAlerts;
    Hooks<PortContextHooks>::Scoped keepContexts;
};

TEST_F(BoardPasteTest, EachPartBecomesOneObjectAtItsStagePointAndASecondRunAddsNone) {
    // One part in the middle field, which all four windows of a 3 x 3 image see, one in a corner.
    const std::vector<std::pair<int, int>> parts = {{240, 180}, {80, 300}};
    scan(3, 3, parts);
    OBJ** stamp = teachStamp(240, 180);

    EXPECT_EQ(paste(stamp), 2);
    const std::vector<OBJ**> made = pasted();
    ASSERT_EQ(made.size(), 2u);
    const long pixel = model::pixelToReal(1L) + 1;
    for (auto [cx, cy] : parts) {
        const LongPoint want = stageOf(cx, cy, 3, 3);
        int near = 0;
        for (OBJ** o : made)
            if (std::labs(long((**o).moveX) - want.h) <= pixel &&
                std::labs(long((**o).moveY) - want.v) <= pixel)
                ++near;
        EXPECT_EQ(near, 1) << cx << "," << cy;
    }
    // Centred in the camera frame.
    for (OBJ** o : made) {
        const Rect r = (**o).rect;
        EXPECT_EQ(r.left + r.right, tv.left + tv.right);
        EXPECT_EQ(r.top + r.bottom, tv.top + tv.bottom);
    }
    EXPECT_TRUE(alerts.empty());

    EXPECT_EQ(paste(stamp), 0);
    EXPECT_EQ(pasted().size(), 2u);
}

TEST_F(BoardPasteTest, WorkingFilesTheRunRefusesOrFindsEmpty) {
    struct Case {
        const char* what;
        int columns, rows;
        std::function<void(BoardPasteTest&)> spoil; // after the scan
        long result;
        const char* message; // null: none
    };
    const long kRowsOffset = 4, kWidthOffset = 8, kRowBytesOffset = 12;
    const Case cases[] = {
        {"another program's image", 3, 2, [](BoardPasteTest& t) { t.title = "Q"; }, -2,
         teach::kBoardImageOtherProgram},
        {"a trailer that is not text", 3, 2,
         [](BoardPasteTest&) { patch(16 + 2 * 480 * 240, std::vector<std::uint8_t>(256, 'A')); }, -2,
         teach::kBoardImageOtherProgram},
        {"more columns in the global view than in the image", 3, 2,
         [](BoardPasteTest&) { gGView[kSideA].columns = 4; }, -2, teach::kBoardImageOtherLayout},
        {"fewer rows in the global view", 3, 2, [](BoardPasteTest&) { gGView[kSideA].rows = 1; }, -2,
         teach::kBoardImageOtherLayout},
        {"an image one field high", 3, 1, nullptr, 0, nullptr},
        {"a header of a billion rows", 3, 2, [](BoardPasteTest&) { patch(kRowsOffset, le32(1000000000u)); },
         0, nullptr},
        {"a width of 0", 3, 2, [](BoardPasteTest&) { patch(kWidthOffset, le32(0)); }, 0, nullptr},
        {"row bytes of 0", 3, 2, [](BoardPasteTest&) { patch(kRowBytesOffset, le32(0)); }, 0, nullptr},
        {"a width its row bytes do not hold", 3, 2, [](BoardPasteTest&) { patch(kWidthOffset, le32(300)); },
         0, nullptr},
        {"no working file", 3, 2, [](BoardPasteTest&) { std::filesystem::remove(workingFile()); }, 0,
         nullptr},
        {"no global view picture", 3, 2, [](BoardPasteTest&) { gGView[kSideA].world = 0; }, 0, nullptr},
        {"cancelled", 3, 2, [](BoardPasteTest& t) { t.cancel = true; }, -10, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        title = "P";
        cancel = false;
        alerts.clear();
        scan(c.columns, c.rows, {{240, 60}});
        OBJ** stamp = teachStamp(240, 60);
        if (c.spoil) c.spoil(*this);
        EXPECT_EQ(paste(stamp), c.result);
        if (c.message) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_NE(alerts[0].find(c.message), std::string::npos) << alerts[0];
        } else {
            EXPECT_TRUE(alerts.empty());
        }
        for (OBJ** o : pasted()) disposeObj(o);
        SideScope side(kSideStamp);
        disposeObj(stamp);
    }
}

TEST_F(BoardPasteTest, AFileNoLongerThanItsTrailerIsReadWithoutComparingOne) {
    // A 16 x 3 image of 16-bit pixels: 16 + 96 bytes, no name record after it. Were its last 256
    // bytes compared, the run would stop with the message.
    scan(1, 2, {{80, 120}}, false);
    OBJ** stamp = teachStamp(80, 120);
    std::filesystem::resize_file(workingFile(), 16 + 96);
    patch(4, le32(3));
    patch(8, le32(16));
    patch(12, le32(32));
    gGView[kSideA].columns = 0;
    gGView[kSideA].rows = 0;
    EXPECT_EQ(paste(stamp), 0);
    EXPECT_TRUE(alerts.empty());
    // The same file grown past 256 bytes with something else than the program's name after it.
    std::filesystem::resize_file(workingFile(), 16 + 96 + 256);
    EXPECT_EQ(paste(stamp), -2);
    EXPECT_EQ(alerts.size(), 1u);
}

} // namespace
} // namespace q7n::test
