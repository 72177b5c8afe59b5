// The mask editor, headless and driven through its window: what OK makes of the object's mask
// region and kind (unpainted ovals, painted rectangles, a picture twice the object's size, clear,
// an inverted full mask, region objects), Cancel and the close box leaving the object alone, no
// picture, the sheet and its delegate, and the board view's picture editing reaching the editor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

#include <cstring>
#include <functional>
#include <vector>

#include "checks/stampkinds/panels/mask_edit.h"
#include "checks/stampkinds/panels/mask_edit_view.h"
#include "checks/stampkinds/panels/stampkinds_panels_registration.h"
#include "editor/boardview/object_state.h"
#include "editor/boardview/view_hooks.h"
#include "imaging/fill/image_regions.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "machine/controller_identity.h"
#include "machine/lighting_state.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/objects/tests/picture_patterns.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using stampkinds::MaskEdit;
using stampkinds::MaskEditView;

constexpr Rect kObjRect{100, 200, 160, 280}; // 80 x 60

// The pixels QuickDraw paints in r, as a region.
RgnHandle paintedShape(Rect r, const std::function<void()>& paintIt) {
    GWorldPtr world = nullptr;
    EXPECT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
    {
        const q7n::qd::SavedGWorld saved(world);
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
        RGBBackColor(&white);
        EraseRect(&r);
        RGBForeColor(&black);
        paintIt();
    }
    RgnHandle shape = myBitMapToRegion(GetGWorldPixMap(world), r, kRgnSelectNotWhite);
    DisposeGWorld(world);
    return shape;
}

RgnHandle paintedOval(Rect r) {
    return paintedShape(r, [&r] { PaintOval(&r); });
}

// A triangle inside the object rectangle, in board coordinates.
PolyHandle triangle() {
    // Lines are recorded in the current port.
    GWorldPtr world = nullptr;
    EXPECT_EQ(NewGWorld(&world, 32, &kObjRect, nullptr, nullptr, 0), noErr);
    const q7n::qd::SavedGWorld saved(world);
    PolyHandle poly = OpenPoly();
    MoveTo(210, 105);
    LineTo(270, 130);
    LineTo(215, 155);
    LineTo(210, 105);
    ClosePoly();
    DisposeGWorld(world);
    return poly;
}

// An L of two rectangles inside the object rectangle.
RgnHandle lShape() {
    RgnHandle a = NewRgn(), b = NewRgn();
    SetRectRgn(a, 205, 105, 225, 155);
    SetRectRgn(b, 205, 135, 275, 155);
    UnionRgn(a, b, a);
    DisposeRgn(b);
    return a;
}

// Pixels of r in exactly one of the two regions.
int differingPixels(RgnHandle a, RgnHandle b, Rect r) {
    int n = 0;
    for (short v = r.top; v < r.bottom; ++v)
        for (short h = r.left; h < r.right; ++h)
            if (bool(PtInRgn(Point{v, h}, a)) != bool(PtInRgn(Point{v, h}, b))) ++n;
    return n;
}

RgnHandle rectRegion(Rect r) {
    RgnHandle rgn = NewRgn();
    RectRgn(rgn, &r);
    return rgn;
}

class MaskEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        model::resetProgramState();
        gPreH = NewHandleClear(long(kPrefersSize));
        stampkinds::registerStampKindPanels();
        boardDisplay.onUpdateDropFrame = [this](bool redraw) { refreshes_.push_back(redraw); };
    }
    void TearDown() override {
        MaskEdit::release();
        model::resetProgramState();
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }

    // An object of the kind with a picture of w x h (its own size by default).
    static OBJ** object(SInt16 kind, short w = 80, short h = 60) {
        SideScope scope(0);
        OBJ** o = newObj();
        (**o).rect = kObjRect;
        (**o).kind = kind;
        if (w > 0) addPic(o, checkerPicture(w, h, 5, 0x406080, 0x80A040));
        return o;
    }
    static void setMask(OBJ** o, Rect r) { (**o).maskRgn = obj::toId(rectRegion(r)); }

    // Runs the editor modally on the object; act runs inside its run and ends it.
    static short runOn(OBJ** obj, std::function<void(MaskEdit&)> act) {
        QObject owner;
        whenReady(&owner, [act = std::move(act)] {
            MaskEdit* e = MaskEdit::shared();
            if (!e || !e->window() || !e->window()->isVisible()) return false;
            act(*e);
            return true;
        });
        return ::Open_MaskEdit_Win(obj);
    }
    static void press(MaskEdit& e, int tag) {
        auto* b = byTag<QPushButton>(e.window(), tag);
        ASSERT_NE(b, nullptr) << tag;
        b->click();
    }
    static void cell(MaskEdit& e, int tag, int cellTag) {
        for (QWidget* w : e.window()->findChildren<QWidget*>()) {
            if (w->property("tag").toInt() != tag || qobject_cast<QPushButton*>(w)) continue;
            for (auto* b : w->findChildren<QPushButton*>())
                if (b->property("cell").toInt() == cellTag) return b->click();
        }
        ADD_FAILURE() << "no cell " << cellTag << " in " << tag;
    }
    // A drag over the picture from a to b, in picture pixels.
    static void paint(MaskEdit& e, QPointF a, QPointF b) {
        MaskEditView* v = e.view();
        const QRectF whole(QPointF(0, 0), QSizeF(v->myImage().size()));
        const QPointF from = stampkinds::maskMapPoint(a, whole, v->imageRect());
        const QPointF to = stampkinds::maskMapPoint(b, whole, v->imageRect());
        auto send = [v](QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
            QMouseEvent ev(type, p, v->mapToGlobal(p),
                           type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                           Qt::NoModifier);
            QApplication::sendEvent(v, &ev);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    hooks::Hooks<model::ObjectEditHooks>::Scoped editHooks_;
    hooks::Hooks<boardview::BoardViewHooks>::Scoped viewHooks_;
    std::vector<bool> refreshes_;
    q7n::test::BoardDisplayRecorder boardDisplay;
};

TEST_F(MaskEditTest, OKUnpaintedOnAnOvalGivesTheOvalAsRegionObject) {
    for (short scale : {1, 2}) {
        OBJ** o = object(kKindOVAL, short(80 * scale), short(60 * scale));
        const short before = upeddata;
        refreshes_.clear();
        EXPECT_EQ(runOn(o, [](MaskEdit& e) { press(e, stampkinds::kMaskEditOK); }), 1);
        EXPECT_EQ((**o).kind, kKindRGN) << scale;
        RgnHandle mask = obj::maskRgn(o);
        ASSERT_NE(mask, nullptr) << scale;
        EXPECT_EQ((**o).changeBits & (kObjChangeMask | kObjChangeKind), kObjChangeMask);
        EXPECT_EQ(upeddata, short(before + 1));
        EXPECT_EQ(refreshes_, std::vector<bool>{false});
        RgnHandle oval = paintedOval(kObjRect);
        Rect bounds{};
        GetRegionBounds(mask, &bounds);
        if (scale == 1) {
            EXPECT_TRUE(EqualRgn(mask, oval));
        } else {
            // A picture twice the object's size: the region scaled down onto the object rectangle,
            // true to a pixel along the outline.
            EXPECT_LE(differingPixels(mask, oval, kObjRect), 60);
            EXPECT_LE(std::abs(bounds.left - kObjRect.left) + std::abs(bounds.top - kObjRect.top), 2);
            EXPECT_LE(std::abs(bounds.right - kObjRect.right) + std::abs(bounds.bottom - kObjRect.bottom), 2);
        }
        EXPECT_FALSE(PtInRgn(Point{kObjRect.top, kObjRect.left}, mask));
        EXPECT_TRUE(PtInRgn(Point{130, 240}, mask));
        DisposeRgn(oval);
    }
}

// Opening the editor and pressing OK keeps the shape the object had: its mask region, its polygon or
// its oval, pixel for pixel.
TEST_F(MaskEditTest, OKUnpaintedKeepsTheShapeTheEditorStartedFrom) {
    struct Case {
        const char* name;
        SInt16 kind;
        std::function<void(OBJ**)> shape;
        std::function<RgnHandle()> expected;
    } cases[] = {
        {"mask region", kKindRGN, [](OBJ** o) { (**o).maskRgn = obj::toId(lShape()); },
         [] { return lShape(); }},
        {"mask region on Scratch", kKindSCRA, [](OBJ** o) { (**o).maskRgn = obj::toId(lShape()); },
         [] { return lShape(); }},
        {"polygon", kKindPOLY, [](OBJ** o) { (**o).poly = obj::toId(triangle()); },
         [] {
             PolyHandle p = triangle();
             RgnHandle r = paintedShape(kObjRect, [p] { PaintPoly(p); });
             KillPoly(p);
             return r;
         }},
    };
    for (const Case& c : cases) {
        OBJ** o = object(c.kind);
        c.shape(o);
        EXPECT_EQ(runOn(o, [](MaskEdit& e) { press(e, stampkinds::kMaskEditOK); }), 1) << c.name;
        RgnHandle expected = c.expected();
        ASSERT_NE(obj::maskRgn(o), nullptr) << c.name;
        EXPECT_TRUE(EqualRgn(obj::maskRgn(o), expected)) << c.name;
        EXPECT_EQ((**o).kind, c.kind == kKindSCRA ? kKindSCRA : kKindRGN) << c.name;
        DisposeRgn(expected);
    }
}

TEST_F(MaskEditTest, APaintedRectangleIsCutOutOfTheObjectRectangle) {
    OBJ** o = object(kKindRECT);
    EXPECT_EQ(runOn(o,
                    [](MaskEdit& e) {
                        paint(e, {10, 10}, {30, 20});
                        press(e, stampkinds::kMaskEditOK);
                    }),
              1);
    EXPECT_EQ((**o).kind, kKindRGN);
    RgnHandle expected = rectRegion(kObjRect);
    RgnHandle hole = rectRegion(Rect{110, 210, 120, 230});
    DiffRgn(expected, hole, expected);
    ASSERT_NE(obj::maskRgn(o), nullptr);
    EXPECT_TRUE(EqualRgn(obj::maskRgn(o), expected));
    DisposeRgn(expected);
    DisposeRgn(hole);
}

TEST_F(MaskEditTest, CancelAndTheCloseBoxLeaveTheObjectAlone) {
    const std::function<void(MaskEdit&)> endings[] = {
        [](MaskEdit& e) { press(e, stampkinds::kMaskEditCancel); },
        [](MaskEdit& e) { e.window()->close(); },
        // Escape typed in the painting view reaches the window.
        [](MaskEdit& e) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(e.view(), &escape);
        },
    };
    for (const auto& end : endings) {
        OBJ** o = object(kKindOVAL);
        setMask(o, Rect{110, 210, 150, 270});
        const Rect maskBounds = (**obj::maskRgn(o)).rgnBBox;
        std::vector<char> before(reinterpret_cast<char*>(*o), reinterpret_cast<char*>(*o) + kObjPicSlots);
        const short counter = upeddata;
        refreshes_.clear();
        EXPECT_EQ(runOn(o,
                        [&end](MaskEdit& e) {
                            paint(e, {0, 0}, {40, 40});
                            e.view()->EditAction(stampkinds::kMaskActionInvertClear,
                                                 stampkinds::kMaskCellClear);
                            end(e);
                        }),
                  2);
        EXPECT_EQ(std::memcmp(before.data(), *o, before.size()), 0);
        EXPECT_EQ(std::memcmp(&(**obj::maskRgn(o)).rgnBBox, &maskBounds, sizeof(Rect)), 0);
        EXPECT_EQ(upeddata, counter);
        EXPECT_TRUE(refreshes_.empty());
        // The view gives up the picture when the editing ends.
        EXPECT_TRUE(MaskEdit::shared()->view()->myImage().isNull());
    }
}

TEST_F(MaskEditTest, KindRulesOfAnOK) {
    struct Case {
        const char* name;
        SInt16 kind;
        bool masked;
        std::function<void(MaskEdit&)> edit;
        SInt16 kindAfter;
        bool maskAfter;
        SInt16 changeBits;
    } cases[] = {
        // Clearing everything releases the mask; a Scratch object keeps its kind.
        {"clear on Scratch", kKindSCRA, true,
         [](MaskEdit& e) { cell(e, stampkinds::kMaskActionInvertClear, stampkinds::kMaskCellClear); },
         kKindSCRA, false, kObjChangeMask},
        {"clear on a region", kKindRGN, true,
         [](MaskEdit& e) { cell(e, stampkinds::kMaskActionInvertClear, stampkinds::kMaskCellClear); },
         kKindRECT, false, kObjChangeMask | kObjChangeKind},
        // Unpainted without a mask: a region object becomes a rectangle, a rectangle stays as it was.
        {"unpainted region", kKindRGN, false, [](MaskEdit&) {}, kKindRECT, false, kObjChangeKind},
        {"unpainted rectangle", kKindRECT, false, [](MaskEdit&) {}, kKindRECT, false, 0},
        // A whole excluded picture inverted leaves nothing excluded: the region equals the object
        // rectangle and is released, the object becomes a rectangle (a Scratch panel restores 19).
        {"inverted full mask", kKindSCRA, false,
         [](MaskEdit& e) {
             paint(e, {-5, -5}, {90, 70});
             cell(e, stampkinds::kMaskActionInvertClear, stampkinds::kMaskCellInvert);
         },
         kKindRECT, false, kObjChangeMask | kObjChangeKind},
        // A painted part on a through-hole object: the region is kept, the kind too.
        {"through-hole painted", kKindThroughHole, false,
         [](MaskEdit& e) {
             paint(e, {0, 0}, {20, 20});
         },
         kKindThroughHole, true, kObjChangeMask},
    };
    for (const Case& c : cases) {
        OBJ** o = object(c.kind);
        if (c.masked) setMask(o, Rect{110, 210, 150, 270});
        const auto& edit = c.edit;
        EXPECT_EQ(runOn(o,
                        [&edit](MaskEdit& e) {
                            edit(e);
                            press(e, stampkinds::kMaskEditOK);
                        }),
                  1)
            << c.name;
        EXPECT_EQ((**o).kind, c.kindAfter) << c.name;
        EXPECT_EQ(obj::maskRgn(o) != nullptr, c.maskAfter) << c.name;
        EXPECT_EQ((**o).changeBits, c.changeBits) << c.name;
    }
}

TEST_F(MaskEditTest, NoPictureNoEditor) {
    OBJ** o = object(kKindOVAL, 0);
    bool shown = false;
    EXPECT_EQ(runOn(o,
                    [&shown](MaskEdit& e) {
                        shown = true;
                        press(e, stampkinds::kMaskEditOK);
                    }),
              0);
    EXPECT_FALSE(shown);
    EXPECT_EQ((**o).kind, kKindOVAL);
    EXPECT_EQ(::Open_MaskEdit_Win(nullptr), 0);
}

TEST_F(MaskEditTest, ASheetTellsItsDelegateOnceAndAppliesTheResult) {
    QWidget panel;
    panel.resize(600, 500);
    panel.show();
    MaskEdit* editor = MaskEdit::getSharedController();
    OBJ** o = object(kKindOVAL);
    std::vector<std::pair<int, OBJ**>> told;
    editor->setDelegate([&told](int code, OBJ** obj) { told.emplace_back(code, obj); });
    EXPECT_EQ(editor->openMaskEdit(o, &panel), 0);
    EXPECT_FALSE(editor->isModalWindow());
    EXPECT_TRUE(editor->window()->isVisible());
    EXPECT_EQ((**o).kind, kKindOVAL); // nothing yet
    press(*editor, stampkinds::kMaskEditOK);
    EXPECT_FALSE(editor->window()->isVisible());
    EXPECT_EQ(told, (std::vector<std::pair<int, OBJ**>>{{1, o}}));
    EXPECT_EQ((**o).kind, kKindRGN);
    EXPECT_FALSE(editor->hasDelegate());

    // The next sheet, cancelled, has nobody to tell and changes nothing.
    OBJ** other = object(kKindOVAL);
    EXPECT_EQ(editor->openMaskEdit(other, &panel), 0);
    press(*editor, stampkinds::kMaskEditCancel);
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ((**other).kind, kKindOVAL);
    EXPECT_EQ(obj::maskRgn(other), nullptr);
}

// On a machine with UV side lighting, coverage and splashes objects are painted over their place in
// the lighting-8 image; every other case paints over the object's own picture.
TEST_F(MaskEditTest, UVMachinesPaintCoverageAndSplashesOverTheLightingImage) {
    const Rect field{0, 0, 300, 400};
    GWorldPtr frame = nullptr;
    ASSERT_EQ(NewGWorld(&frame, 32, &field, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(frame);
    for (int v = 0; v < field.bottom; ++v)
        for (int h = 0; h < field.right; ++h) store32(pixelAddress(pm, h, v), 0xFF112233u);
    ScopedValue<GWorldPtr> liveFrame(gVDWorld, frame);
    ScopedValue<SInt32> noDOAL(gHasDOAL, 0);
    struct Case {
        SInt16 kind, variant;
        bool uv;
        bool lit;
    } cases[] = {
        {kKindSCRA, 1, true, true},   {kKindSCRA, 2, true, true},  {kKindSCRA, 0, true, false},
        {kKindSCRA, 1, false, false}, {kKindRECT, 1, true, false},
    };
    for (const Case& c : cases) {
        CMMCB::singleton->setUVSideLighting(c.uv);
        OBJ** o = object(c.kind);
        obj::set<SInt16>(o, kObjScratchVariant, c.variant);
        (**o).flags |= kObjFlagZoomed;
        QImage seen;
        EXPECT_EQ(runOn(o,
                        [&seen](MaskEdit& e) {
                            seen = e.view()->myImage();
                            press(e, stampkinds::kMaskEditCancel);
                        }),
                  2);
        ASSERT_EQ(seen.size(), QSize(80, 60)) << c.variant;
        const bool lit =
            seen.pixel(0, 0) == qRgb(0x11, 0x22, 0x33) && seen.pixel(79, 59) == qRgb(0x11, 0x22, 0x33);
        EXPECT_EQ(lit, c.lit) << c.kind << " variant " << c.variant << " uv " << c.uv;
    }
    CMMCB::singleton->setUVSideLighting(false);
    DisposeGWorld(frame);
}

// A panel closed under its sheet takes the editor's window with it; that editing ends unapplied
// and the next opening works on a new window.
TEST_F(MaskEditTest, APanelGoingAwayUnderItsSheetLeavesAWorkingEditor) {
    auto* panel = new QWidget;
    panel->show();
    MaskEdit* editor = MaskEdit::getSharedController();
    OBJ** o = object(kKindOVAL);
    bool told = false;
    editor->setDelegate([&told](int, OBJ**) { told = true; });
    EXPECT_EQ(editor->openMaskEdit(o, panel), 0);
    delete panel;
    EXPECT_EQ(editor->window(), nullptr);
    OBJ** other = object(kKindOVAL);
    EXPECT_EQ(runOn(other, [](MaskEdit& e) { press(e, stampkinds::kMaskEditOK); }), 1);
    EXPECT_EQ((**other).kind, kKindRGN);
    EXPECT_EQ((**o).kind, kKindOVAL);
    EXPECT_FALSE(told);
    EXPECT_FALSE(editor->hasDelegate());
}

TEST_F(MaskEditTest, TheBoardViewsPictureEditingOpensTheEditor) {
    OBJ** oval = object(kKindOVAL);
    OBJ** scratch = object(kKindSCRA);
    QObject owner;
    whenReady(&owner, [] {
        MaskEdit* e = MaskEdit::shared();
        if (!e || !e->window() || !e->window()->isVisible()) return false;
        paint(*e, {0, 0}, {20, 20});
        press(*e, stampkinds::kMaskEditOK);
        return true;
    });
    boardview::EditPic(oval, 0);
    EXPECT_EQ((**oval).kind, kKindRGN);
    EXPECT_NE(obj::maskRgn(oval), nullptr);
    // The board view keeps the special kinds it edits.
    whenReady(&owner, [] {
        MaskEdit* e = MaskEdit::shared();
        if (!e || !e->window() || !e->window()->isVisible()) return false;
        press(*e, stampkinds::kMaskEditOK);
        return true;
    });
    boardview::EditPic(scratch, 0);
    EXPECT_EQ((**scratch).kind, kKindSCRA);
}

} // namespace
} // namespace q7n::test
