// The editing view on an offscreen widget, driven by synthetic mouse events and the input-state
// service's keys, over an EP object's node that learned from generated boards: the rectangle and
// width drags of mode 2, the tools of mode 1 with undo and the burning into the difference world,
// the read-out of the information modes, the low-high images, and drawn shapes going through the
// object's stored block.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <cstring>
#include <memory>
#include <vector>

#include "checks/learndiff/ep_check.h"
#include "checks/learndiff/learndiff_calc.h"
#include "checks/learndiff/learndiff_node.h"
#include "checks/learndiff/learndiff_update.h"
#include "checks/learndiff/panels/learndiff_edit_view.h"
#include "checks/learndiff/tests/ep_board_images.h"
#include "checks/matching/pool_jobs.h"
#include "imaging/quartz/port_painter.h"
#include "imaging/sharedmem/sharemem.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_file.h"
#include "platform/toolbox/input_state.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::learndiff {
namespace {

constexpr short kViewW = 160;
constexpr short kViewH = 120;
// Virtual key codes of the modifiers as the input state holds them.
constexpr int kViewCommandKey = 55; // the Ctrl key
constexpr int kViewShiftKey = 56;
constexpr int kViewOptionKey = 58;  // the Alt key
constexpr int kViewControlKey = 59; // the Meta key

UInt8* viewPixel(GWorldPtr world, int x, int y) {
    PixMapHandle m = GetGWorldPixMap(world);
    return reinterpret_cast<UInt8*>(GetPixBaseAddr(m)) + y * GetPixRowBytes(m) + x * 4;
}

class EditViewTest : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        quartz::registerQuartz();
        matching::registerPoolJobs();
        registerPoolJobs();
        obj = newObj();
        (**obj).kind = kKindEP;
        (**obj).rect = Rect{0, 0, kViewH, kViewW};
        node = newExtraPartNode(obj);
        ASSERT_NE(node, nullptr);
        for (int i = 0; i <= 12; ++i) {
            GWorldPtr image = test::boardImage(kViewW, kViewH, 900 + unsigned(i));
            doCalc(*node, image, 1, 1.0F, 0, 0);
            doCalc_Accept(*node, 1);
            DisposeGWorld(image);
        }
        ASSERT_NE(node->GetLearnedGWorld(), nullptr);
        view = std::make_unique<RectsSetupView>();
        view->setStrMouseInfo(&mouseInfo);
        view->setLearnDiff(node);
        view->setSrcMaskData(node->maskData);
        node->ShareMemLockImages();
        view->setImageGWorld(node->GetLearnedGWorld());
        view->setDiffGWorld(node->GetDifferenceGWorld());
        view->setDiffGWorld2(node->GetDifferenceGWorld2());
        view->setTarGWorld(node->GetTargetGWorld());
        node->ShareMemUnlockImages();
        view->resize(kViewW + 60, kViewH + 40);
        view->show();
        view->setMatchingRect(Rect{10, 10, 50, 60});
    }
    void TearDown() override {
        view.reset();
        input::inputState().reset();
        disposeExtraPartList();
        ShareMem_CleanAll();
        StoreTest::TearDown();
    }

    // Lays the view out as it is drawn (the image area comes from drawing).
    void draw() { (void)view->grab(); }
    // The widget point over an image position, drawing first (the image sits centred in a larger
    // view); loops over many points draw once and ask the view directly.
    QPoint at(int x, int y) {
        draw();
        return view->widgetPointOf({x, y});
    }
    void send(QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(p), QPointF(view->mapToGlobal(p)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(view.get(), &e);
    }
    // A press at the first point, moves through all but the last and the release at the last.
    void drag(std::initializer_list<QPoint> points) {
        draw();
        send(QEvent::MouseButtonPress, *points.begin(), Qt::LeftButton);
        const QPoint* last = points.end() - 1;
        for (const QPoint* p = points.begin(); p != last; ++p) send(QEvent::MouseMove, *p, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, *last, Qt::NoButton);
    }
    unsigned short rectCount() const {
        unsigned short n = 0;
        view->getMatchingRect(nullptr, &n);
        return n;
    }
    static void hold(int key) { input::inputState().keyPressed(key); }
    static void letGo(int key) { input::inputState().keyReleased(key); }

    struct Application {
        Application() { test::ensureApplication(); }
    } application;
    OBJ** obj = nullptr;
    ULearnDiff* node = nullptr;
    QLabel mouseInfo;
    std::unique_ptr<RectsSetupView> view;
};

TEST_F(EditViewTest, RectangleModeClickDropsExtrasAndCommandDragsStopAtNinetyNine) {
    view->setEditMode(kEditRects);
    hold(kViewCommandKey);
    drag({at(70, 70), at(80, 80), at(90, 90)});
    drag({at(20, 70), at(40, 90)});
    ASSERT_EQ(rectCount(), 3);
    EXPECT_EQ(mouseInfo.text(), "X:40 Y:90");
    drag({at(100, 100)}); // a click with Command keeps the list
    EXPECT_EQ(rectCount(), 3);
    letGo(kViewCommandKey);
    drag({at(100, 100)}); // a click without drops every extra rectangle
    EXPECT_EQ(rectCount(), 1);
    Rect own{};
    unsigned short n = 0;
    view->getMatchingRect(&own, &n);
    EXPECT_EQ(own.bottom, 50);

    hold(kViewCommandKey);
    for (int i = 0; i < 98; ++i) drag({at(i, 0), at(i + 1, 2)});
    ASSERT_EQ(rectCount(), 99);
    drag({at(120, 100), at(150, 110)});
    std::vector<Rect> rects(kMaxMatchingRects);
    view->getMatchingRect(rects.data(), &n);
    EXPECT_EQ(n, 99);
    EXPECT_EQ(rects[98].left, 120);
    EXPECT_EQ(rects[98].bottom, 110);
    EXPECT_EQ(rects[97].left, 96);
}

TEST_F(EditViewTest, ControlDragsTheMatchingWidth) {
    view->setEditMode(kEditRects);
    view->setMatchingWidth(Point{20, 20});
    hold(kViewControlKey);
    drag({at(50, 50), at(60, 52), at(62, 52)});
    EXPECT_EQ(view->getMatchingWidth().h, 32);
    EXPECT_EQ(view->getMatchingWidth().v, 32);
    EXPECT_EQ(mouseInfo.text(), "H:-16~+16 V:-16~+16");
    EXPECT_EQ(rectCount(), 1);
    view->setMatchingWidthEditable(0);
    drag({at(50, 50), at(100, 100)});
    EXPECT_EQ(view->getMatchingWidth().h, 32);
}

TEST_F(EditViewTest, MaskToolsUndoAndBurnIntoTheDifference) {
    view->setEditMode(kEditMask);
    // A Shift line 30 right and 10 down of its start ends on the start's row.
    view->LineBtnAction();
    hold(kViewShiftKey);
    drag({at(20, 30), at(35, 35), at(50, 40)});
    letGo(kViewShiftKey);
    ULearnDiffMaskData* shapes = view->edit().maskData.get();
    ASSERT_NE(shapes, nullptr);
    ASSERT_EQ(shapes->GetNumOfNode(), 1);
    Rect r{};
    shapes->shape(0)->GetRectData(&r);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.bottom, 30);
    EXPECT_EQ(r.right, 50);

    // Tool buttons are exclusive.
    auto* rectBtn = qobject_cast<QPushButton*>(view->control(kViewRectBtn));
    ASSERT_NE(rectBtn, nullptr);
    rectBtn->click();
    EXPECT_TRUE(rectBtn->isChecked());
    EXPECT_FALSE(qobject_cast<QPushButton*>(view->control(kViewLineBtn))->isChecked());
    drag({at(100, 60), at(130, 90)});
    ASSERT_EQ(shapes->GetNumOfNode(), 2);
    EXPECT_EQ(shapes->shape(0)->GetPenMode(), kMaskRect);
    EXPECT_FLOAT_EQ(shapes->shape(0)->GetPenAlpha(), 1.0F);

    // The overlay on the learned image shows the new rectangle in red, transparent elsewhere.
    draw();
    EXPECT_GT(viewPixel(view->overlay(), 115, 75)[1], 200);
    EXPECT_LT(viewPixel(view->overlay(), 115, 75)[2], 50);
    EXPECT_EQ(viewPixel(view->overlay(), 5, 5)[0], 0);

    // The new shapes burn into a difference world as white mask.
    GWorldPtr diff = node->GetDifferenceGWorld();
    node->LockDifferenceGWorld();
    view->updateDiffGWorld(diff);
    EXPECT_EQ(viewPixel(diff, 115, 75)[1], 255);
    EXPECT_EQ(viewPixel(diff, 115, 75)[3], 255);
    node->UnlockDifferenceGWorld();

    // Undo takes back the newest shapes of this editing and never the node's stored mask.
    node->maskData->AddRectData(&r, 1.0F, 1.0F, 0);
    view->UndoBtnAction();
    view->UndoBtnAction();
    view->UndoBtnAction();
    EXPECT_EQ(shapes->GetNumOfNode(), 0);
    EXPECT_EQ(node->maskData->GetNumOfNode(), 1);
}

TEST_F(EditViewTest, PenStrokeOfTenThousandAndOnePointsKeepsTenThousand) {
    view->setEditMode(kEditMask);
    draw();
    send(QEvent::MouseButtonPress, at(0, 0), Qt::LeftButton);
    for (int i = 0; i < int(kMaxPathPoints) + 1; ++i)
        send(QEvent::MouseMove, view->widgetPointOf({i % kViewW, (i / kViewW) % kViewH}), Qt::LeftButton);
    EXPECT_EQ(long(view->edit().pathList.size()), kMaxPathPoints);
    send(QEvent::MouseButtonRelease, at(5, 5), Qt::NoButton);
    unsigned long n = 0;
    view->edit().maskData->shape(0)->referPenData(&n);
    EXPECT_EQ(long(n), kMaxPathPoints);
    EXPECT_TRUE(view->edit().pathList.empty());
}

TEST_F(EditViewTest, InformationLineReadsOffsetPositionAndPixel) {
    node->matchingOffset = Point{1, 5};     // v, h
    node->matchingBaseOffset = Point{3, 2}; // so the offset reads X:3 Y:-2
    node->matchingType = 1;
    view->setEditMode(kEditInfo);
    draw();
    // The image is centred in the view; image rows run down from its top edge, view y up.
    const NSRect drawn = view->drawedRect();
    EXPECT_EQ(drawn.origin.x, 30.0F);
    EXPECT_EQ(drawn.origin.y, 20.0F);
    EXPECT_EQ(view->widgetPointOf({7, 9}), QPoint(37, 29));
    send(QEvent::MouseMove, QPoint(37, 29), Qt::NoButton);
    node->LockTargetGWorld();
    const UInt8* px = viewPixel(node->GetTargetGWorld(), 7, 9);
    const std::string pixel = pixelInfoText(px[1], px[2], px[3]);
    node->UnlockTargetGWorld();
    EXPECT_EQ(mouseInfo.text().toStdString(), "*[Offset X:3 Y:-2] X:   7 Y:   9" + pixel);
    node->matchingType = 2;
    send(QEvent::MouseMove, at(kViewW + 40, kViewH + 40), Qt::NoButton); // clamped to the last pixel
    EXPECT_TRUE(mouseInfo.text().startsWith("**[Offset X:3 Y:-2] X: 159 Y: 119"))
        << mouseInfo.text().toStdString();
}

TEST_F(EditViewTest, DetectionBlobsAndLowHighImages) {
    // A board with a foreign blob: the node labels it in its last calculation.
    GWorldPtr board = test::boardImage(kViewW, kViewH, 990, {test::Blob{70, 40, 14}});
    doCalc(*node, board, 1, 1.0F, 0, 0);
    node->SetRGBWeightTotal(300);
    node->LockTargetGWorld();
    GWorldPtr target = node->GetTargetGWorld();
    const UInt8 planted[2][3] = {{100, 100, 99}, {100, 100, 101}};
    for (int i = 0; i < 2; ++i) std::memcpy(viewPixel(target, i, 0) + 1, planted[i], 3);
    node->UnlockTargetGWorld();

    view->setTarGWorld(board);
    view->setEditMode(kEditInfo2);
    view->makeDetectImage();
    ASSERT_TRUE(view->detectImage());
    ASSERT_GE(view->labelInfoNum(), 1U);
    ASSERT_TRUE(view->tarLowHiImage());
    ASSERT_TRUE(view->detectLowHiImage());
    auto rep = std::dynamic_pointer_cast<NSBitmapImageRep>(view->tarLowHiImage()->representations().front());
    ASSERT_TRUE(rep);
    std::uint8_t out[4];
    rep->rgbaAt(0, 0, out);
    EXPECT_EQ(out[0], 254);
    EXPECT_EQ(out[1], 0);
    rep->rgbaAt(1, 0, out);
    EXPECT_EQ(out[0], 127);
    EXPECT_EQ(out[2], 127);

    // Which image the information modes show: the detection check box, swapped while Control is
    // held, and the low-high form with Option.
    struct Shown {
        bool detectionBox;
        bool control, option;
        SInt16 image;
    } const shown[] = {
        {false, false, false, kShowTarget},       {true, false, false, kShowDetect},
        {false, true, false, kShowDetect},        {true, true, false, kShowTarget},
        {false, false, true, kShowTargetLowHigh}, {true, false, true, kShowDetectLowHigh},
    };
    auto* box = qobject_cast<QCheckBox*>(view->control(kViewClearChk));
    ASSERT_NE(box, nullptr);
    for (const Shown& c : shown) {
        box->setChecked(c.detectionBox);
        input::inputState().reset();
        if (c.control) hold(kViewControlKey);
        if (c.option) hold(kViewOptionKey);
        view->flagsChanged();
        draw();
        EXPECT_EQ(view->selectDispImage(), c.image) << c.detectionBox << c.control << c.option;
    }
    input::inputState().reset();
    box->setChecked(false);
    draw();

    // The blob under the mouse is described; away from it the line is empty.
    draw();
    send(QEvent::MouseMove, at(76, 46), Qt::NoButton);
    EXPECT_TRUE(view->labelInfoLine().startsWith("Rect\t:[T:")) << view->labelInfoLine().toStdString();
    send(QEvent::MouseMove, at(5, 110), Qt::NoButton);
    EXPECT_TRUE(view->labelInfoLine().isEmpty());
    DisposeGWorld(board);
}

TEST_F(EditViewTest, DrawnShapesReachTheNodeInOrderAndSurviveTheStoredBlock) {
    view->setEditMode(kEditMask);
    drag({at(10, 10), at(20, 15), at(30, 12)}); // pen
    view->RoundBtnAction();
    drag({at(60, 60), at(80, 100)});
    view->RectBtnAction();
    hold(kViewOptionKey); // Option changes nothing in mode 1
    drag({at(5, 100), at(25, 110)});
    letGo(kViewOptionKey);
    const long before = node->maskData->GetNumOfNode();
    view->updateMaskData(node->maskData);
    ASSERT_EQ(node->maskData->GetNumOfNode(), before + 3);
    const UInt16 kinds[] = {kMaskRect, kMaskRound, kMaskPen};
    for (long i = 0; i < 3; ++i) EXPECT_EQ(node->maskData->shape(i)->GetPenMode(), kinds[i]) << i;
    unsigned long points = 0;
    node->maskData->shape(2)->referPenData(&points);
    EXPECT_EQ(points, 3UL);

    model::MemorySink sink;
    ASSERT_EQ(SaveExtraPart(obj, sink), noErr);
    std::vector<std::uint8_t> data(sink.bytes().begin() + 4, sink.bytes().end());
    OBJ** loaded = newObj();
    (**loaded).kind = kKindEP;
    model::MemorySource source(data);
    char name[256] = "";
    ASSERT_EQ(LoadExtraPart(loaded, source, std::uint32_t(data.size()), name), noErr);
    auto* copy = static_cast<ULearnDiff*>(getLearnMaster()->GetNodeFromName(name));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, node);
    ASSERT_EQ(copy->maskData->GetNumOfNode(), node->maskData->GetNumOfNode());
    for (long i = 0; i < 3; ++i) {
        const ULearnDiffMaskDataNode* a = node->maskData->shape(i);
        const ULearnDiffMaskDataNode* b = copy->maskData->shape(i);
        EXPECT_EQ(a->GetPenMode(), b->GetPenMode()) << i;
        Rect ra{}, rb{};
        a->GetRectData(&ra);
        b->GetRectData(&rb);
        EXPECT_EQ(std::memcmp(&ra, &rb, sizeof ra), 0) << i;
        unsigned long na = 0, nb = 0;
        const CGPoint* pa = a->referPenData(&na);
        const CGPoint* pb = b->referPenData(&nb);
        ASSERT_EQ(na, nb) << i;
        for (unsigned long k = 0; k < na; ++k) EXPECT_TRUE(pa[k].x == pb[k].x && pa[k].y == pb[k].y) << i;
    }
    disposeObj(loaded);
}

} // namespace
} // namespace q7n::learndiff
