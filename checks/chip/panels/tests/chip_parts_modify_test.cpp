// The chip editor's result layers, modify menu and debug pane, offscreen, over a chip drawn into the
// lighting worlds and taught as the system teaches it (the measurement's record in the object's
// attachment). Judgements come from the chip check's own judgement of a changed measurement; the
// board view's object panel is a recording double that captures the current world as a picture.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "checks/chip/chip.h"
#include "checks/chip/panels/chip_parts.h"
// The chip pictures name a local "slots", which Qt keeps as a keyword.
#pragma push_macro("slots")
#undef slots
#include "checks/chip/tests/chip_images.h"
#pragma pop_macro("slots")
#include "camera/doal_worlds.h"
#include "inspection/board_view_port.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_handle.h"
#include "platform/cocoa/cocoa_geometry.h"
#include "platform/qd/pictures.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/input_state.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test::chipmodify {
namespace {

using chip::ChipParts;
using chip::DrawImageView;
using chip::ImageView;

// Key codes of the modifier keys in the key map.
constexpr int kCommandKeyCode = 0x37, kControlKeyCode = 0x3B;

// The editor over one taught chip, with the controls its window would give it.
class ChipPartsModifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        truth = worlds.draw(chipimg::ChipScene{});
        obj = worlds.obj();
        auto** u = reinterpret_cast<UniObj**>(NewHandleClear(kChipHandleSize));
        (**u).type = kChipDataTypeUniversal;
        addUniversalHandleTypes(obj, u);
        initChipParam(getChipPartsPtr(obj));
        chip::OwnedBuffer image;
        ASSERT_TRUE(GetTargetVimage(obj, 1, image.out()));
        ASSERT_EQ(makeChipParam(obj, image.get(), &measured), 1);
        Chip* stored = getChipPartsPtr(obj);
        for (int j = 0; j < 5; ++j) {
            stored->parts[j].gravity = measured.parts[j].gravity;
            stored->parts[j].rect = measured.parts[j].rect;
            stored->parts[j].size = measured.parts[j].size;
            std::memcpy(stored->parts[j].color, measured.parts[j].color, 4);
        }
        editor = ChipParts::getSharedController();
        if (!editor) {
            own = std::make_unique<ChipParts>();
            editor = own.get();
        }
        makeControls();
        editor->chipParam = measured;
        editor->myOh = obj;
        editor->modifyItems.clear();
        editor->testCount = 3;
        editor->picChangeFlag = editor->adjustRefColorFlag = editor->changeBodyColorFlag = 0;
        editor->changeThetaLimitFlag = editor->sizeChangeFlag = 0;
        for (DrawImageView* layer : editor->subviews) layer->clear();
    }
    void TearDown() override {
        editor->myOh = nullptr;
        input::inputState().reset();
        own.reset();
        delete ownedWindow;
    }

    // What the window's layout gives the editor, made here where the window has none yet.
    void makeControls() {
        if (!editor->mWindow) {
            ownedWindow = new QWidget;
            ownedWindow->setGeometry(100, 100, 600, 500);
            editor->mWindow = ownedWindow;
        }
        QWidget* window = editor->mWindow;
        if (!editor->mMainView) editor->mMainView = new QWidget(window);
        if (!editor->mDebugView) {
            editor->mDebugView = new QWidget(window);
            editor->mDebugView->setGeometry(0, 400, 600, 120);
            editor->mDebugView->hide();
        }
        if (!editor->mModifyButton) editor->mModifyButton = new QComboBox(window);
        if (!editor->mLightingButton) {
            editor->mLightingButton = new QComboBox(window);
            for (int i = 0; i < 6; ++i) editor->mLightingButton->addItem(QString::number(i));
        }
        if (!editor->mDebugButton) {
            editor->mDebugButton = new QComboBox(window);
            for (const char* title : chip::kChipDebugFilterTitles) editor->mDebugButton->addItem(title);
        }
        if (!editor->mImageView) editor->mImageView = new ImageView(window);
        editor->mImageView->resize(truth.frameWidth * 2, truth.frameHeight * 2);
        editor->mImageView->setImage(QImage(truth.frameWidth, truth.frameHeight, QImage::Format_ARGB32));
        for (int i = 0; i < 3; ++i) {
            if (!editor->subviews[i]) {
                editor->subviews[i] = new DrawImageView(editor->mImageView);
                editor->subviews[i]->setItemForView(i);
                editor->subviews[i]->editable = i == 2;
            }
            editor->subviews[i]->resize(editor->mImageView->size());
        }
    }

    // The stored record judged on the taught measurement changed by change.
    template <class F> void judge(F change) {
        Chip m = measured;
        change(m);
        judgeChipMeasurement(obj, &m, getChipPartsPtr(obj));
    }

    std::vector<std::string> menuKeys() const {
        std::vector<std::string> keys;
        for (const chip::ChipModifyItem& item : editor->modifyItems)
            keys.push_back(item.separator ? "-" : item.key);
        return keys;
    }
    int menuIndexOf(const std::string& key) const {
        for (std::size_t i = 0; i < editor->modifyItems.size(); ++i)
            if (editor->modifyItems[i].key == key) return int(i);
        return -1;
    }

    chipimg::ChipWorlds worlds;
    chipimg::ChipTruth truth;
    OBJ** obj = nullptr;
    Chip measured{};
    ChipParts* editor = nullptr;
    std::unique_ptr<ChipParts> own;
    QPointer<QWidget> ownedWindow;
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardViewScope;
};

void setColour(ChipPart& part, UInt8 r, UInt8 g, UInt8 b) {
    part.color[1] = r;
    part.color[2] = g;
    part.color[3] = b;
}

TEST_F(ChipPartsModifyTest, MenuOffersTheCorrectionsOfTheFailingJudgements) {
    struct Case {
        const char* name;
        void (*change)(Chip&);
        std::vector<std::string> keys;
        SInt32 aidTag;
    };
    const Case cases[] = {
        {"body colour alone",
         [](Chip& m) { setColour(m.parts[kChipBody], 220, 40, 40); },
         {"chip_auto_modify", "add_body_color"},
         0},
        {"left fillet and right pole colour",
         [](Chip& m) {
             setColour(m.parts[kChipLeftFillet], 255, 0, 255);
             setColour(m.parts[kChipRightElectrode], 0, 0, 255);
         },
         {"chip_auto_modify", "aid_refColor"},
         80},
        {"body colour and left pole colour",
         [](Chip& m) {
             setColour(m.parts[kChipBody], 220, 40, 40);
             setColour(m.parts[kChipLeftElectrode], 0, 0, 255);
         },
         {"chip_auto_modify", "add_body_color", "aid_refColor", "-", "chip_all_update"},
         32},
        {"nothing fails", [](Chip&) {}, {"-"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        judge(c.change);
        editor->setModifyMenu(obj);
        EXPECT_EQ(menuKeys(), c.keys);
        EXPECT_EQ(editor->mModifyButton->isEnabled(), c.keys.size() > 1);
        // The auto item leads with its arrow.
        if (c.keys.size() > 1) {
            EXPECT_FALSE(editor->mModifyButton->itemIcon(0).isNull());
        }
        const int aid = menuIndexOf("aid_refColor");
        if (c.aidTag) {
            ASSERT_GE(aid, 0);
            EXPECT_EQ(editor->mModifyButton->itemData(aid).toInt(), c.aidTag);
        }
        const int all = menuIndexOf("chip_all_update");
        if (all >= 0) {
            EXPECT_LT(editor->mModifyButton->itemData(all).toInt(), 0);
        }
    }
    // Without a record only the empty, disabled menu remains.
    editor->setModifyMenu(nullptr);
    EXPECT_EQ(menuKeys(), std::vector<std::string>{"-"});
    EXPECT_FALSE(editor->mModifyButton->isEnabled());
}

TEST_F(ChipPartsModifyTest, AllUpdateAppliesEveryCorrectionInStepOrder) {
    // Failing: the left fillet's colour, the body's size, the angle and the shift.
    judge([](Chip& m) { setColour(m.parts[kChipLeftFillet], 255, 0, 255); });
    Chip* stored = getChipPartsPtr(obj);
    stored->result[kChipBody].size_match = -300;
    // The electrodes measured turned by atan(10 / 179) = 3.2 degrees.
    stored->result[kChipLeftElectrode].rect = Rect{0, 0, 20, 20};
    stored->result[kChipRightElectrode].rect = Rect{10, 179, 30, 199};
    obj::set<SInt16>(obj, kObjChipAngleResult, 3);
    obj::set<SInt16>(obj, kObjChipShiftResult, -12);
    setColour(stored->parts[kChipLeftFillet], 200, 200, 200);
    setColour(editor->chipParam.parts[kChipLeftFillet], 100, 100, 100);
    editor->mController.assign(1, chip::ChipWindowDictionary{});

    // The area correction captures a picture before the angle and colour steps have run.
    struct Seen {
        short code;
        SInt16 angleLimit;
        UInt8 filletRed;
    };
    std::vector<Seen> seen;
    inspection::boardViewPort().extenButton = [&](OBJ** o, short code) {
        seen.push_back(
            {code, obj::get<SInt16>(o, kObjChipAngleLimit), getChipPartsPtr(o)->parts[0].color[1]});
        addPic(o, GWorld2PicHandle(gVDWorld, &(**o).rect));
    };

    editor->setModifyMenu(obj);
    EXPECT_EQ(menuKeys(),
              (std::vector<std::string>{"chip_auto_modify", "aid_refColor", "update_area_limit",
                                        "update_angle_limit", "update_shift_limit", "-", "chip_all_update"}));
    editor->mModifyButton->setCurrentIndex(menuIndexOf("chip_all_update"));
    editor->modifyMenuAction(obj);

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, 3);
    EXPECT_EQ(seen[0].angleLimit, 0);
    EXPECT_EQ(seen[0].filletRed, 200);
    EXPECT_EQ((**obj).picNum, 1);
    EXPECT_EQ(editor->picChangeFlag, 1);
    EXPECT_EQ(obj::get<SInt16>(obj, kObjChipAngleLimit), 4);
    EXPECT_EQ(editor->mController[0].chipAngleLimit, 4);
    EXPECT_EQ(editor->changeThetaLimitFlag, 1);
    EXPECT_EQ(obj::get<SInt16>(obj, kObjChipShiftLimit), 12);
    EXPECT_EQ(editor->mController[0].chipDiffLimit, 12);
    const UInt8* blended = getChipPartsPtr(obj)->parts[kChipLeftFillet].color;
    EXPECT_EQ(blended[1], 180);
    EXPECT_EQ(blended[2], 180);
    EXPECT_EQ(blended[3], 180);
    EXPECT_EQ(editor->adjustRefColorFlag, 3);
    EXPECT_EQ(editor->testCount, 0);
    EXPECT_EQ(editor->mController[0].selectedTab, 0);
}

TEST_F(ChipPartsModifyTest, AddBodyColourWithoutAGoodPictureCapturesOneAndLearnsTheColour) {
    judge([](Chip& m) { setColour(m.parts[kChipBody], 220, 40, 40); });
    int captures = 0;
    inspection::boardViewPort().extenButton = [&](OBJ** o, short code) {
        ++captures;
        if (code == 3) addPic(o, GWorld2PicHandle(gVDWorld, &(**o).rect));
    };
    editor->setModifyMenu(obj);
    editor->mModifyButton->setCurrentIndex(menuIndexOf("add_body_color"));
    const Rect before = (**obj).rect;
    editor->modifyMenuAction(obj);
    // No picture to compare with: the search scores nothing, so a picture is captured.
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(editor->picChangeFlag, 1);
    EXPECT_EQ(getChipPartsPtr(obj)->numOfBodyColor, 1);
    EXPECT_EQ(editor->changeBodyColorFlag, 1);
    EXPECT_EQ(std::memcmp(&(**obj).rect, &before, sizeof before), 0);
    EXPECT_EQ(chip::gFrom_chipPartsTest, 0);
}

TEST_F(ChipPartsModifyTest, AddBodyColourWithAGoodPictureLearnsTheWorkingColourOrAlertsWhenFull) {
    judge([](Chip& m) { setColour(m.parts[kChipBody], 220, 40, 40); });
    // The object's picture is the world its search compares with: the score is high.
    ASSERT_TRUE(addPic(obj, GWorld2PicHandle(GetTargetWorld((**obj).worldNo, 0), &(**obj).rect)));
    const long score = editor->ShouldAddPicture(obj);
    EXPECT_GE(score, 61);
    EXPECT_EQ(chip::gFrom_chipPartsTest, 0);

    std::vector<std::string> alerts;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    hooks::Hooks<ui::AlertHooks>::get().runModal = [&](const ui::AlertPanel& panel, ui::ModalSession&) {
        alerts.push_back(panel.message);
        return 1;
    };
    int captures = 0;
    inspection::boardViewPort().extenButton = [&](OBJ**, short) { ++captures; };
    editor->setModifyMenu(obj);
    editor->mModifyButton->setCurrentIndex(menuIndexOf("add_body_color"));
    editor->modifyMenuAction(obj);
    const UInt8* working = editor->chipParam.parts[kChipBody].color;
    ASSERT_EQ(getChipPartsPtr(obj)->numOfBodyColor, 1);
    EXPECT_EQ(std::memcmp(getChipPartsPtr(obj)->bodyColor[0] + 1, working + 1, 3), 0);
    EXPECT_EQ(editor->changeBodyColorFlag, 1);
    EXPECT_EQ(captures, 0);
    EXPECT_TRUE(alerts.empty());

    // A full list: the alert, and nothing changes.
    for (int i = 1; i < kMaxBodyColors; ++i) ASSERT_TRUE(addBody_Color(obj, UInt8(i), 0, 0));
    editor->modifyMenuAction(obj);
    EXPECT_EQ(getChipPartsPtr(obj)->numOfBodyColor, kMaxBodyColors);
    EXPECT_EQ(editor->changeBodyColorFlag, 1);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Because I exceeded the number of the limits, the processing failed.");
}

TEST_F(ChipPartsModifyTest, ResultRectanglesFrameEveryRegionAndMarkCentresButTheBody) {
    judge([](Chip& m) { setColour(m.parts[kChipBody], 220, 40, 40); });
    DrawImageView* results = editor->subviews[1];
    EXPECT_EQ(editor->drawResultRects(obj, true), 1);
    ASSERT_EQ(results->pathList.size(), 1u);
    EXPECT_EQ(results->pathList[0].color, QColor(Qt::red));
    results->pathList.clear();

    EXPECT_EQ(editor->drawResultRects(obj, false), 5);
    int frames = 0, marks = 0;
    for (const chip::ChipPath& p : results->pathList) {
        (p.isFill ? marks : frames) += 1;
        if (p.isFill) {
            EXPECT_EQ(p.color, QColor(Qt::green));
        }
        EXPECT_FALSE(p.selectable);
    }
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(marks, 4); // every region but the body
    // The body's frame: its rectangle in image coordinates (bottom-left origin).
    const Rect body = editor->chipParam.parts[kChipBody].rect;
    EXPECT_EQ(results->pathList[4].rect, QRectF(body.left, truth.frameHeight - body.bottom,
                                                body.right - body.left, body.bottom - body.top));

    // The edit layer's paths go with the result layer's unselectable ones; a selectable result stays.
    results->addPathRect(QRectF(1, 1, 4, 4), std::nullopt, false, true);
    editor->subviews[2]->addPathRect(QRectF(1, 1, 4, 4), std::nullopt, false, true);
    editor->removeResultsRect();
    EXPECT_EQ(results->pathList.size(), 1u);
    EXPECT_TRUE(editor->subviews[2]->pathList.empty());
    EXPECT_EQ(editor->drawResultRects(nullptr, false), 0);
}

TEST_F(ChipPartsModifyTest, DebugPaneTogglesBackToTheFirstSizeAndFiltersTheChosenLighting) {
    QWidget* window = editor->mWindow;
    const QRect first = window->geometry();
    const QSize firstMinimum = window->minimumSize();
    const char firstMode = editor->debugMode;
    EXPECT_FALSE(editor->enterDebugMode()); // no modifiers: the caller cancels
    auto& keys = input::inputState();
    keys.keyPressed(kCommandKeyCode);
    keys.keyPressed(kControlKeyCode);
    ASSERT_TRUE(editor->enterDebugMode());
    const int d = editor->mDebugView->height();
    EXPECT_EQ(window->geometry().height(), first.height() + (firstMode & 1 ? -d : d));
    EXPECT_EQ(editor->debugMode & 1, (firstMode & 1) ^ 1);
    ASSERT_TRUE(editor->enterDebugMode());
    EXPECT_EQ(window->geometry(), first);
    EXPECT_EQ(window->minimumSize(), firstMinimum);
    EXPECT_EQ(editor->debugMode, firstMode);
    keys.reset();

    // "R" over the raw DOAL frame (the lighting pop-up's second item) shows the red fillets; the
    // coaxial world's fillets are dark.
    const Rect fillet = editor->chipParam.parts[kChipLeftFillet].rect;
    ASSERT_FALSE(EmptyRect(&fillet));
    const QPoint at((fillet.left + fillet.right) / 2, (fillet.top + fillet.bottom) / 2);
    editor->mDebugButton->setCurrentIndex(chip::kChipDebugRed);
    editor->mLightingButton->setCurrentIndex(1);
    editor->debugImage();
    QImage shown = editor->subviews[2]->image();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), QSize(truth.frameWidth, truth.frameHeight));
    QColor c = shown.pixelColor(at);
    EXPECT_GT(c.red(), 150);
    EXPECT_EQ(c.green(), 0);
    EXPECT_EQ(c.blue(), 0);
    editor->mLightingButton->setCurrentIndex(2);
    editor->debugImage();
    EXPECT_LT(editor->subviews[2]->image().pixelColor(at).red(), 80);
}

// A layer over an image of 100 x 50 in a view of 200 x 100: view = 2 x image.
class EditLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(200, 100);
        host.setImage(QImage(100, 50, QImage::Format_ARGB32));
        layer = new DrawImageView(&host);
        layer->resize(200, 100);
        layer->setItemForView(2);
        layer->editable = true;
        layer->addPathRect(QRectF(10, 10, 20, 10), std::nullopt, false, true); // view (20, 20, 40, 20)
    }
    // Hover, press, drag by (dx, dy) and release, in view coordinates.
    void drag(QPointF from, double dx, double dy) {
        layer->mouseMoved(from);
        layer->mouseDown(from);
        layer->mouseDragged(from + QPointF(dx, dy));
        layer->mouseUp(from + QPointF(dx, dy));
    }
    bool application = (ensureApplication(), true); // before the first widget
    ImageView host;
    DrawImageView* layer = nullptr;
};

TEST_F(EditLayerTest, DraggingMovesOrStretchesAPathAndAnEmptyReleaseDeletesIt) {
    QRectF image, draw;
    layer->getViewRect(&image, &draw);
    EXPECT_EQ(image, QRectF(0, 0, 100, 50));
    EXPECT_EQ(draw, QRectF(0, 0, 200, 100));

    drag(QPointF(28, 20), 10, 4); // the bottom border between handles: a move
    ASSERT_EQ(layer->pathList.size(), 1u);
    EXPECT_EQ(layer->pathList[0].rect, QRectF(15, 12, 20, 10));
    EXPECT_EQ(layer->pathList[0].sel, 1);
    EXPECT_TRUE(layer->trackRect.isEmpty());

    drag(QPointF(70, 34), 20, 0); // the right side's middle handle: a stretch
    ASSERT_EQ(layer->pathList.size(), 1u);
    EXPECT_EQ(layer->pathList[0].rect, QRectF(15, 12, 30, 10));

    drag(QPointF(90, 34), -60, 0); // squeezed to no width: released empty
    EXPECT_TRUE(layer->pathList.empty());
    EXPECT_EQ(layer->selectedPath, -1);

    layer->addPathRect(QRectF(10, 10, 20, 10), std::nullopt, false, true);
    drag(QPointF(28, 20), 500, 0); // dragged off the image
    EXPECT_TRUE(layer->pathList.empty());
}

TEST_F(EditLayerTest, OnlySelectableActivePathsAreFoundAndAClickInsideGrabsOne) {
    layer->addPathRect(QRectF(60, 20, 20, 10), QColor(Qt::red), false); // not selectable
    layer->mouseMoved(QPointF(130, 40));                                // on the unselectable path's border
    EXPECT_EQ(layer->selectedPath, -1);
    layer->mouseMoved(QPointF(28, 20));
    EXPECT_EQ(layer->selectedPath, 0);
    EXPECT_EQ(layer->rect_anchor, kRectPartMove);
    layer->mouseMoved(QPointF(5, 5));
    EXPECT_EQ(layer->selectedPath, -1);
    // A press inside (not on the border) grabs the path; every other path is inactive meanwhile.
    layer->mouseDown(QPointF(40, 30));
    EXPECT_EQ(layer->selectedPath, 0);
    EXPECT_EQ(layer->pathList[0].sel, 2);
    EXPECT_EQ(layer->pathList[1].sel, 0);
    EXPECT_EQ(layer->trackRect, QRectF(10, 10, 20, 10));
    layer->mouseUp(QPointF(40, 30));
    EXPECT_EQ(layer->pathList[0].sel, 1);
    EXPECT_EQ(layer->pathList[0].rect, QRectF(10, 10, 20, 10));
    // A released track rectangle without a grabbed path becomes a new, orange, selectable path.
    layer->selectedPath = -1;
    layer->setTrackRect(QRectF(1, 1, 5, 5));
    layer->mouseUp(QPointF(0, 0));
    ASSERT_EQ(layer->pathList.size(), 3u);
    EXPECT_TRUE(layer->pathList[2].selectable);
    EXPECT_EQ(layer->pathList[2].color, QColor(255, 165, 0));
    layer->removeUnSelectablePath();
    EXPECT_EQ(layer->pathList.size(), 2u);
    layer->removePath();
    EXPECT_TRUE(layer->pathList.empty());
}

} // namespace
} // namespace q7n::test::chipmodify

namespace q7n::test::chipmodify {
namespace {

// The window's mouse events reach the state machine flipped into view coordinates, and only on
// the edit layer.
TEST_F(EditLayerTest, QtPressesReachOnlyTheEditLayerFlippedUpward) {
    layer->editable = false;
    QTest::mousePress(layer, Qt::LeftButton, Qt::NoModifier, QPoint(40, 70)); // view (40, 30)
    EXPECT_EQ(layer->pathList[0].sel, 1);
    layer->editable = true;
    QTest::mousePress(layer, Qt::LeftButton, Qt::NoModifier, QPoint(40, 70));
    EXPECT_EQ(layer->mouseDownLoc, QPointF(40, 30));
    EXPECT_EQ(layer->pathList[0].sel, 2);
    QTest::mouseRelease(layer, Qt::LeftButton, Qt::NoModifier, QPoint(40, 70));
    EXPECT_EQ(layer->pathList[0].sel, 1);
    EXPECT_EQ(layer->pathList[0].rect, QRectF(10, 10, 20, 10));
}

// The result layer as the window shows it: frames where their rectangles map, the message in red
// on its dark plate in the middle.
TEST_F(EditLayerTest, ResultLayerDrawsFramesAtTheirPlaceAndTheMessageInTheMiddle) {
    layer->setItemForView(1);
    layer->removePath();
    layer->addPathRect(QRectF(10, 10, 20, 10), QColor(Qt::blue), false); // view x 20..60, y 20..40
    QImage picture = layer->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The left side of the frame, at widget row 100 - 30 = 70.
    EXPECT_EQ(picture.pixelColor(20, 70).blue(), 255);
    EXPECT_EQ(picture.pixelColor(20, 70).red(), 0);
    EXPECT_EQ(picture.pixelColor(100, 50).alpha(), 0); // nothing drawn in the middle yet

    layer->setMessage(QString("There is no chip."));
    picture = layer->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int red = 0, plate = 0;
    for (int y = 35; y < 65; ++y)
        for (int x = 20; x < 180; ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.alpha() > 0) ++plate;
            if (c.red() > 150 && c.green() < 60 && c.blue() < 60) ++red;
        }
    EXPECT_GT(plate, 500);
    EXPECT_GT(red, 10);
}

} // namespace
} // namespace q7n::test::chipmodify
