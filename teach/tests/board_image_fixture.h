// Fixture of the whole-board paste tests: a board of QFN-like parts on noisy laminate, written to
// the side's working file as the global view's scan writes it, the global view record of that
// scan, and a stamp taught from one of its parts. The alerts shown and the program's title are the
// test's; everything the fixture changes comes back at its end.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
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
#include "teach/tests/generated_parts.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {

inline constexpr short kBoardFieldW = 160, kBoardFieldH = 120;
inline constexpr LongPoint kBoardReference{200000, 100000};
inline constexpr short kBoardStampNo = 5;

inline UInt16 gvPack16(int r, int g, int b) {
    auto q = [](int v) { return unsigned(std::clamp(v, 0, 255)) >> 3; };
    return UInt16(0x8000 | q(r) << 10 | q(g) << 5 | q(b));
}

class BoardImageTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        tv = Rect{20, 20, short(20 + kBoardFieldH), short(20 + kBoardFieldW)};
        ClearBigGVWD();
        gSide = kSideA;
        hooks::Hooks<model::StampHooks>::get().mainWindowTitle = [this] { return title; };
        qd::registerPortContexts();
        savedView = gGView[kSideA];
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& p, ui::ModalSession&) {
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
        const short w = short(columns * kBoardFieldW), h = short(rows * kBoardFieldH);
        world = std::make_unique<PixelWorld>(Rect{0, 0, h, w}, [](int x, int y) {
            const int n = boardNoise(x, y, 1);
            return gvPack16(40 + n, 110 + n, 60 + n);
        });
        for (auto [cx, cy] : parts)
            for (int y = 0; y < 28; ++y)
                for (int x = 0; x < 44; ++x) {
                    const auto c = qfnPixel(x, y);
                    const int px = cx - 22 + x, py = cy - 14 + y, n = boardNoise(px, py, 2);
                    world->set(px, py, gvPack16(c[0] + n, c[1] + n, c[2] + n));
                }
        vImage_Buffer b{nullptr, vImagePixelCount(h), vImagePixelCount(w), std::size_t(w) * 2};
        ASSERT_GE(OpenHDImage(&b), 0);
        ASSERT_GE(WriteHDImage(world->w, Rect{0, 0, h, w}, LongRect{0, 0, w, h}), 0);
        if (named) Append_BigGVName();
        // The global view of the scan: its grid of fields from the reference point, and its picture.
        GlobalView& v = gGView[kSideA];
        v.startX = kBoardReference.h;
        v.startY = kBoardReference.v;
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
        (**s).stampNo = kBoardStampNo;
        const short left = short(tv.left + kBoardFieldW / 2 - 22),
                    top = short(tv.top + kBoardFieldH / 2 - 14);
        (**s).rect = Rect{top, left, short(top + 28), short(left + 44)};
        EXPECT_TRUE(addPic(s, getWorldPicture(world->w, Rect{short(cy - 14), short(cx - 22), short(cy + 14),
                                                             short(cx + 22)})));
        return s;
    }
    // The stage point the part at the image pixel is seen at: the image is the board turned by
    // half a turn, its last column and row at the reference point less half a field.
    static LongPoint stageOf(int cx, int cy, int columns, int rows) {
        const long right = kBoardReference.h - model::pixelToReal(long(kBoardFieldW)) / 2;
        const long bottom = kBoardReference.v - model::pixelToReal(long(kBoardFieldH)) / 2;
        return LongPoint{SInt32(model::pixelToReal(double(columns * kBoardFieldW - cx)) + double(right)),
                         SInt32(model::pixelToReal(double(rows * kBoardFieldH - cy)) + double(bottom))};
    }
    static std::vector<OBJ**> pasted() {
        std::vector<OBJ**> out;
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o))
            if ((**o).stampNo == kBoardStampNo) out.push_back(o);
        return out;
    }
    // Each part of the board has exactly one pasted object within a pixel of its stage point,
    // centred in the camera frame, and nothing else was pasted.
    void expectOneObjectOnEachPart(const std::vector<std::pair<int, int>>& parts, int columns,
                                   int rows) const {
        const std::vector<OBJ**> made = pasted();
        EXPECT_EQ(made.size(), parts.size());
        const long pixel = model::pixelToReal(1L) + 1;
        for (auto [cx, cy] : parts) {
            const LongPoint want = stageOf(cx, cy, columns, rows);
            int near = 0;
            for (OBJ** o : made)
                if (std::labs(long((**o).moveX) - want.h) <= pixel &&
                    std::labs(long((**o).moveY) - want.v) <= pixel)
                    ++near;
            EXPECT_EQ(near, 1) << "part at " << cx << "," << cy;
        }
        for (OBJ** o : made) {
            const Rect r = (**o).rect;
            EXPECT_EQ(r.left + r.right, tv.left + tv.right);
            EXPECT_EQ(r.top + r.bottom, tv.top + tv.bottom);
        }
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

    TempRoot root;
    std::unique_ptr<PixelWorld> world;

public:
    // What the cases of a table change.
    std::string title = "P";
    std::vector<std::string> alerts;

protected:
    hooks::Hooks<model::StampHooks>::Scoped keepStampHooks;
    ScopedValue<long> keepSide{gSide, gSide};
    GlobalView savedView{};
    GWorldPtr viewPicture = nullptr;
    hooks::Hooks<ui::AlertHooks>::Scoped keepAlerts;
    hooks::Hooks<PortContextHooks>::Scoped keepContexts;
};

} // namespace q7n::test
