// A fillet object taught through the filter editor and through the teaching steps without its
// window gives the same bytes. The object is framed on one joint of the third demo board, whose
// field is lit as the simulated camera lights it under the white ring and the side lamp, so that
// the picture OK takes shows the fillet's slope in the side lamp's red.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSlider>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "editor/boardview/take_pictures.h"
#include "editor/params/fillet_teach.h"
#include "editor/params/panels/edit_filter.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "model/settings/tests/cleared_preferences.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/quickdraw.h"
#include "sim/demo/third_board.h"
#include "sim/light_sim.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::params;
namespace demo = q7n::sim::demo;

// Handle fields of the record: ids a copy renews, compared by what they hold.
constexpr std::size_t kHandleFields[] = {kObjNext,        kObjUndoPartner, kObjMaskRgn,     kObjDataHandle,
                                         kObjErrPic,      kObjPoly,        kObjBlockMarker, kObjPastResult,
                                         kObjSavedErrPic, kObjUniversal,   kObjPointMem,    kObjPrev,
                                         kObjCacheWorlds};

std::vector<UInt8> handleBytes(Handle h) {
    if (!h || !*h) return {};
    const auto* p = reinterpret_cast<const UInt8*>(*h);
    return {p, p + GetHandleSize(h)};
}

struct Taught {
    std::vector<UInt8> record;
    std::vector<std::vector<UInt8>> pictures;
    bool operator==(const Taught&) const = default;
};

Taught taughtOf(OBJ** o) {
    Taught out;
    out.record = handleBytes(reinterpret_cast<Handle>(o));
    for (std::size_t at : kHandleFields) std::memset(out.record.data() + at, 0, 4);
    for (std::size_t at = kObjPicSlots; at + 4 <= out.record.size(); at += 4)
        std::memset(out.record.data() + at, 0, 4);
    for (short i = 0; i < (**o).picNum; ++i)
        out.pictures.push_back(handleBytes(reinterpret_cast<Handle>(GetCurrentPicture(o, i))));
    return out;
}

// The field of a part of the third board as the camera shows it under the white ring at full level,
// with the side lamp at full level or without it (BGR, the view's size), by the simulator's light
// law.
cv::Mat litView(const demo::ThirdBoard& board, const sim::BoardScene& scene, demo::StagePos cell,
                bool sideLamp) {
    const cv::Mat albedo = board.optics.view(scene.albedo(), cell);
    const sim::BoardScene view =
        sim::BoardScene::fromPictures(albedo, board.optics.view(scene.surface(), cell));
    sim::FrameLights lights;
    lights.white = 1;
    lights.side = sideLamp ? 1 : 0;
    cv::Mat out(albedo.size(), CV_8UC3);
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.cols; ++x) {
            const auto f = sim::surfaceFactors(lights, view.finish(x, y), view.slopeDegrees(x, y));
            const cv::Vec3b a = albedo.at<cv::Vec3b>(y, x);
            for (int c = 0; c < 3; ++c)
                out.at<cv::Vec3b>(y, x)[c] =
                    cv::saturate_cast<UInt8>(std::lround(a[c] * f[std::size_t(2 - c)]));
        }
    return out;
}

// A 32-bit world of a view, its bounds the view rectangle's.
GWorldPtr worldOf(const demo::ThirdBoard& board, const cv::Mat& view) {
    const Rect bounds{SInt16(board.optics.viewTop), SInt16(board.optics.viewLeft),
                      SInt16(board.optics.viewTop + view.rows), SInt16(board.optics.viewLeft + view.cols)};
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0) != noErr) return nullptr;
    PixMapHandle pm = GetGWorldPixMap(w);
    auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    for (int y = 0; y < view.rows; ++y)
        for (int x = 0; x < view.cols; ++x) {
            UInt8* p = base + std::ptrdiff_t(y) * GetPixRowBytes(pm) + 4 * x;
            const cv::Vec3b c = view.at<cv::Vec3b>(y, x);
            p[0] = 255;
            p[1] = c[2];
            p[2] = c[1];
            p[3] = c[0];
        }
    return w;
}

class FilletTeachingTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ensureApplication();
        editor = EditFilter::getSharedController();
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor->mWindow, nullptr);
        editor->myoh = nullptr;
        editor->dialogMode = 0;
        editor->debuggingModeValue = 0;
        gSide = kSideA;
        alerts.runModal = [this](const ui::AlertPanel& panel, ui::ModalSession&) {
            cautions.push_back(panel.message);
            return panel.buttons.front().code; // the new picture is wanted
        };
        const demo::ThirdBoard board = demo::thirdBoard();
        for (const demo::ThirdObject& t : demo::thirdObjects(board))
            if (t.family == demo::ObjectFamily::Fillet) {
                joint = t;
                break;
            }
        ASSERT_EQ(joint.family, demo::ObjectFamily::Fillet);
        const sim::BoardScene scene = demo::drawThirdBoard(board, demo::BoardForm::Nominal);
        view = litView(board, scene, joint.cell, true);
        field = worldOf(board, view);
        whiteField = worldOf(board, litView(board, scene, joint.cell, false));
        ASSERT_NE(field, nullptr);
        ASSERT_NE(whiteField, nullptr);
    }
    void TearDown() override {
        if (editor) {
            editor->hide_EditFilter(1);
            editor->myoh = nullptr;
            if (editor->myoh2) EraseObj(editor->myoh2);
            editor->myoh2 = nullptr;
        }
        gWorld = savedWorld;
        gVDWorld = savedVDWorld;
        for (GWorldPtr w : {field, whiteField})
            if (w) DisposeGWorld(w);
        StoreTest::TearDown();
    }

    // The pixels of the joint's frame in which red stands out: the fillet's slope under the side
    // lamp.
    int redPixels() const {
        int n = 0;
        const Rect r = joint.frame;
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h) {
                const cv::Vec3b c = view.at<cv::Vec3b>(v - (**GetGWorldPixMap(field)).bounds.top,
                                                       h - (**GetGWorldPixMap(field)).bounds.left);
                if (c[2] > c[1] + 60) ++n;
            }
        return n;
    }

    // A new object framed on the joint, as the board editor leaves it in the list: with the
    // picture it takes of what it frames, under the white ring. The side lamp is on afterwards.
    OBJ** framed() {
        OBJ** o = makeList(2).front();
        (**o).kind = 0;
        (**o).stampNo = 0;
        (**o).rect = joint.frame;
        (**o).moveX = SInt32(joint.cell.x);
        (**o).moveY = SInt32(joint.cell.y);
        gWorld = gVDWorld = whiteField;
        boardview::doCapture(boardview::noPreviewWindow(), o);
        gWorld = gVDWorld = field;
        return o;
    }

    ClearedPreferenceRecord prefs;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    ui::AlertHooks& alerts = hooks::Hooks<ui::AlertHooks>::get();
    std::vector<std::string> cautions;
    EditFilter* editor = nullptr;
    demo::ThirdObject joint;
    cv::Mat view;                   // the field, BGR, from the view's top-left corner
    GWorldPtr field = nullptr;      // under the side lamp, as the fillet filter wants it
    GWorldPtr whiteField = nullptr; // under the white ring alone, as the object was drawn
    GWorldPtr savedWorld = gWorld;
    GWorldPtr savedVDWorld = gVDWorld;
};

// Opened modally from the board editor on a new object, the fillet switch clicked, the sensitivity
// and the auto level left or moved, OK: the same as the teaching steps with those values. Both
// take one new picture of the joint, under the side lamp, in place of the one the object was drawn
// with.
TEST_F(FilletTeachingTest, TeachingWithoutTheWindowStoresTheEditorsBytes) {
    prefs::write<SInt32>(kPrefSeekDefault, 6);
    prefs::write<SInt32>(kPrefFilletAutoLevelMax, 5);
    ASSERT_GT(redPixels(), 4) << "the joint's fillet shows red";
    struct Case {
        const char* name;
        bool moved; // the sliders moved to the edits
        FilletEdits edits;
    } const cases[] = {{"a new fillet filter as it comes", false, {}},
                       {"sensitivity 4, auto level 3", true, {4, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ** o = framed();
        ASSERT_EQ((**o).picNum, 1) << "drawn with its picture";
        const Taught asDrawn = taughtOf(o);
        ObjectBackup drawn(o);
        ASSERT_TRUE(drawn.ok());

        QObject owner;
        whenReady(&owner, [&] {
            if (!editor->modalLoop) return false;
            auto* fillet = dynamic_cast<QCheckBox*>(editor->boundControls.at("fillet"));
            EXPECT_NE(fillet, nullptr);
            if (fillet) fillet->click();
            EXPECT_EQ(editor->mSlider3->maximum(), 10) << "the hue slider is the sensitivity";
            EXPECT_EQ(editor->mSlider4->maximum(), 5) << "the saturation slider is the auto level";
            if (c.moved) {
                editor->mSlider3->setValue(int(c.edits.sensitivity));
                editor->mSlider4->setValue(int(c.edits.autoLevel));
            }
            editor->mOk->click();
            return true;
        });
        cautions.clear();
        EXPECT_EQ(Open_EidtFilter(o, 1), 1);
        EXPECT_EQ(cautions.size(), 1u) << "OK asks before it takes the new picture";
        const Taught byEditor = taughtOf(o);

        ASSERT_TRUE(drawn.restore());
        cautions.clear();
        teachFilletObj(o, c.edits);
        EXPECT_TRUE(cautions.empty());
        EXPECT_EQ(taughtOf(o), byEditor);

        const UInt32 flags = obj::get<UInt32>(o, kObjFlags);
        EXPECT_EQ(flags & (kObjFlagFilletFilter | kObjFlagBlurType | kObjFlagFilterInit | kObjFlagLimitVH),
                  kObjFlagFilletFilter | kObjFlagBlurType | kObjFlagFilterInit);
        EXPECT_EQ(obj::get<SInt16>(o, kObjHue), c.edits.sensitivity);
        EXPECT_EQ(obj::get<SInt16>(o, kObjSaturation), c.edits.autoLevel);
        EXPECT_EQ(obj::get<UInt16>(o, kObjBlur), kNewFilletBlur * 16 + kNewFilletBlurType - 1);
        EXPECT_EQ(obj::get<SInt8>(o, kObjSeek), 6) << "the first opening's search margin";
        EXPECT_EQ(obj::get<UInt16>(o, kObjEditState), 9);
        EXPECT_EQ((**o).picNum, 1);
        EXPECT_NE(taughtOf(o).pictures, asDrawn.pictures) << "the picture is the side-lit one";
    }
}

} // namespace
} // namespace q7n::test
