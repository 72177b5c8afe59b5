// The replace-colour window headless: every control, menu item, the well and the strip reach the
// editor as their item numbers; the controls follow the list's selection; the well shows the
// master colour and takes a dropped colour; the timer runs the editor's idle step while the window
// is open; showNode scrolls one tile at a time.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

#include "checks/color/panels/color_panels_registration.h"
#include "checks/color/panels/colour_picker.h"
#include "checks/color/panels/colour_strip.h"
#include "checks/color/panels/replace_colour_window.h"
#include "checks/color/solder_bridge.h"
#include "checks/matching/panels/ocr_setting_panel.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "platform/qd/pictures.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/scrollers.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::color {
namespace {

// An editor that only records the items its window sends (into its test's lists, as closing the
// window destroys it).
class ItemRecordingEditor final : public CReplaceColorEdit {
public:
    ItemRecordingEditor(std::vector<short>& items, int& idles) : items_(items), idles_(idles) {}
    Boolean HandleItemHit(short item) override {
        items_.push_back(item);
        return item == kRCItemOK || item == kRCItemCancel;
    }
    void Idle() override { ++idles_; }

private:
    std::vector<short>& items_;
    int& idles_;
};

std::vector<ReplaceColorListEntry> windowList(int n, int selected) {
    std::vector<ReplaceColorListEntry> list(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        list[std::size_t(i)].red = UInt16(0x2000 + 0x1000 * i);
        list[std::size_t(i)].green = 0x4000;
        list[std::size_t(i)].blue = 0x6000;
        list[std::size_t(i)].select = i == selected;
    }
    return list;
}

// Chooses the action with the tag in the pop-up menu once it shows (0: dismisses it).
void chooseTagInMenu(QObject* owner, int tag) {
    test::whenReady(owner, [tag] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return false;
        for (QAction* a : menu->actions())
            if (tag != 0 && a->property("tag").toInt() == tag) a->trigger();
        menu->close();
        return true;
    });
}

class ReplaceColourWindowTest : public testing::Test {
protected:
    void SetUp() override {
        test::ensureApplication();
        openEditor();
        c = getRCE();
        ASSERT_NE(c, nullptr);
        c->drawPicLis(windowList(3, 0), RGBColor{0x2000, 0x4000, 0x6000}, 0);
    }
    void TearDown() override {
        CloseReplaceColorEditClass();
        if (c) c->editorClosed();
    }
    // A recording editor in the window.
    void openEditor() {
        if (gReplaceColorEditClass == nullptr) {
            editor = new ItemRecordingEditor(items, idles);
            gReplaceColorEditClass = editor;
        }
        ASSERT_EQ(Open_ReplaceColorEdit(nullptr), 1);
        c = getRCE();
    }
    // The items sent since the last call.
    std::vector<short> sent() {
        std::vector<short> s;
        s.swap(items);
        return s;
    }
    QWidget* tagged(int tag) { return test::byTag<QWidget>(c->_window(), tag); }

    std::vector<short> items;
    int idles = 0;
    ItemRecordingEditor* editor = nullptr;
    ReplaceColorEdit* c = nullptr;
};

TEST_F(ReplaceColourWindowTest, EveryControlSendsItsItemNumber) {
    for (short tag : {kRCItemTest, kRCItemOK, kRCItemCancel}) {
        SCOPED_TRACE(tag);
        openEditor();
        c->drawPicLis(windowList(3, 1), RGBColor{1, 2, 3}, 0);
        auto* b = qobject_cast<QAbstractButton*>(tagged(tag));
        ASSERT_NE(b, nullptr);
        b->click();
        EXPECT_EQ(sent(), std::vector<short>{tag});
        // OK and Cancel close the window and with it the editor.
        EXPECT_EQ(c->_window()->isVisible(), tag == kRCItemTest);
        EXPECT_EQ(gReplaceColorEditClass != nullptr, tag == kRCItemTest);
    }
    openEditor();
    c->drawPicLis(windowList(3, 1), RGBColor{1, 2, 3}, 0);
    // The sliders: the editor's object rectangle is empty, so only the item goes.
    for (short tag : {kRCItemTolerance, kRCItemSampleSize, kRCItemArea}) {
        auto* s = qobject_cast<QSlider*>(tagged(tag));
        ASSERT_NE(s, nullptr) << tag;
        s->setValue(s->value() == s->maximum() ? s->minimum() : s->maximum());
        EXPECT_EQ(sent(), std::vector<short>{tag});
    }
}

TEST_F(ReplaceColourWindowTest, TheListMenuSendsItsItemsAsTheyAreNumbered) {
    auto* button = qobject_cast<QAbstractButton*>(tagged(kRCItemListMenu));
    ASSERT_NE(button, nullptr);
    for (int tag : {101, 102, 106, 107, 109}) {
        chooseTagInMenu(c->_window(), tag);
        button->click();
        EXPECT_EQ(sent(), std::vector<short>{short(tag)});
    }
    // The editor has no colour selected: duplicate and delete are disabled and send nothing.
    for (int tag : {103, 104}) {
        chooseTagInMenu(c->_window(), tag);
        button->click();
        EXPECT_TRUE(sent().empty()) << tag;
        EXPECT_FALSE(c->menu()->actions()[tag - 101]->isEnabled()) << tag;
    }
    // The separators are items 105 and 108; dismissing the menu sends nothing.
    ASSERT_EQ(c->menu()->actions().size(), 9);
    EXPECT_TRUE(c->menu()->actions()[4]->isSeparator());
    EXPECT_TRUE(c->menu()->actions()[7]->isSeparator());
    chooseTagInMenu(c->_window(), 0);
    button->click();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(c->menu()->actions()[0]->text(), QStringLiteral("Add colour from image"));
}

TEST_F(ReplaceColourWindowTest, TheWellOpensThePanelOnADoubleClickAndTheFillModesWithOption) {
    MasterColorView* well = c->masterColorView();
    ASSERT_EQ(tagged(kRCItemMaster), well);
    QTest::mouseClick(well, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(sent().empty()) << "a plain click does nothing";
    QTest::mouseDClick(well, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(sent(), std::vector<short>{kRCItemMaster});
    for (int tag : {1001, 1002, 1003}) {
        chooseTagInMenu(c->_window(), tag);
        QTest::mouseClick(well, Qt::LeftButton, Qt::AltModifier, QPoint(10, 10));
        EXPECT_EQ(sent(), std::vector<short>{short(tag)});
    }
    // The menu's title cannot be chosen.
    EXPECT_FALSE(c->menu2()->actions()[0]->isEnabled());
    // The editor's own question: the index chosen, the editor's item actions quiet meanwhile.
    chooseTagInMenu(c->_window(), 1002);
    EXPECT_EQ(c->popUpFillModeMenu(1), 2);
    EXPECT_TRUE(c->menu2()->actions()[1]->isChecked() || !c->menu2()->actions()[1]->isCheckable());
    EXPECT_TRUE(sent().empty());
    chooseTagInMenu(c->_window(), 0);
    EXPECT_EQ(c->popUpFillModeMenu(0), -1);
}

TEST_F(ReplaceColourWindowTest, ADroppedColourBecomesTheMasterColour) {
    MasterColorView* well = c->masterColorView();
    QImage swatch(kStripSwatchWidth, 32, QImage::Format_RGB32);
    swatch.fill(QColor(0x20, 0x40, 0x60));
    std::unique_ptr<QMimeData> data(HorizontalPicList::swatchData(swatch));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(well, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(well->focus, 1);
    // The ring in the keyboard-focus colour 2 points inside the well while the image hovers.
    const QColor ring = well->palette().color(QPalette::Highlight);
    EXPECT_EQ(QColor(well->grab().toImage().pixel(well->width() / 2, 2)), ring);
    QDragLeaveEvent leave;
    QApplication::sendEvent(well, &leave);
    EXPECT_EQ(well->focus, 0);
    EXPECT_NE(QColor(well->grab().toImage().pixel(well->width() / 2, 2)), ring);
    QApplication::sendEvent(well, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(well, &drop);
    EXPECT_EQ(sent(), std::vector<short>{kRCItemTakeMaster});
    EXPECT_EQ(well->focus, 0);
    EXPECT_EQ(QColor(well->grab().toImage().pixel(24, 24)), QColor(0x20, 0x40, 0x60)) << "the dropped colour";
    // Only the TIFF form (another program's drag): the same colour arrives.
    QMimeData tiffOnly;
    tiffOnly.setData(QStringLiteral("image/tiff"), data->data(QStringLiteral("image/tiff")));
    QDragEnterEvent tiffEnter(QPoint(10, 10), Qt::CopyAction, &tiffOnly, Qt::LeftButton, {});
    QApplication::sendEvent(well, &tiffEnter);
    EXPECT_TRUE(tiffEnter.isAccepted());
    QDropEvent tiffDrop(QPointF(10, 10), Qt::CopyAction, &tiffOnly, Qt::LeftButton, {});
    QApplication::sendEvent(well, &tiffDrop);
    EXPECT_EQ(sent(), std::vector<short>{kRCItemTakeMaster});
    EXPECT_EQ(QColor(well->grab().toImage().pixel(24, 24)), QColor(0x20, 0x40, 0x60));
    // Text is no colour: refused.
    QMimeData text;
    text.setText(QStringLiteral("red"));
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(well, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(ReplaceColourWindowTest, TheStripSendsADoubleClickedEntryToTheColourPanel) {
    HorizontalPicList* strip = c->horizontalView();
    strip->layOut();
    const QPoint at = strip->mArray()[1].viewRect.center();
    QTest::mouseDClick(strip, Qt::LeftButton, {}, at);
    EXPECT_EQ(sent(), std::vector<short>{kRCItemEditColor});
}

TEST_F(ReplaceColourWindowTest, ControlsFollowTheSelectionAndTheWellTheMasterColour) {
    const short listControls[] = {kRCItemOK,         kRCItemCancel, kRCItemMaster, kRCItemTolerance,
                                  kRCItemSampleSize, kRCItemArea,   kRCItemTest};
    c->drawPicLis(windowList(3, -1), RGBColor{0x2000, 0x4000, 0x6000}, 0);
    for (short tag : listControls) EXPECT_FALSE(tagged(tag)->isEnabled()) << tag;
    EXPECT_FALSE(tagged(kRCItemListMenu)->isEnabled()) << "no object edited";
    OBJ** obj = newObj();
    editor->editObj = obj;
    c->drawPicLis({}, RGBColor{0, 0, 0}, 0);
    EXPECT_TRUE(tagged(kRCItemListMenu)->isEnabled()) << "the first colour of an empty list can be added";
    c->drawPicLis(windowList(3, 2), RGBColor{0x2000, 0x4000, 0x6000}, 0);
    for (short tag : listControls) EXPECT_TRUE(tagged(tag)->isEnabled()) << tag;
    editor->editObj = nullptr;
    disposeObj(obj);

    // The well: the master colour inset by 3, a red frame of the fill mode's width over it; the
    // pattern without a selection or with a black master colour.
    const QSize size(48, 48);
    const RGBColor master{0x2020, 0x4040, 0x6060};
    const QImage plain = ReplaceColorEdit::masterWellImage(size, true, master, 0);
    EXPECT_EQ(QColor(plain.pixel(24, 24)), QColor(0x20, 0x40, 0x60));
    EXPECT_EQ(qAlpha(plain.pixel(1, 1)), 0);
    const QImage mode3 = ReplaceColorEdit::masterWellImage(size, true, master, 3 << kReplaceFlagFillShift);
    EXPECT_NE(QColor(mode3.pixel(24, 1 + 3)), QColor(0x20, 0x40, 0x60)) << "the red frame";
    EXPECT_EQ(QColor(mode3.pixel(24, 24)), QColor(0x20, 0x40, 0x60));
    const QImage pattern = stripPatternImage();
    for (const QImage& shown : {ReplaceColorEdit::masterWellImage(size, false, master, 0),
                                ReplaceColorEdit::masterWellImage(size, true, RGBColor{0, 0, 0}, 0)})
        EXPECT_EQ(shown.pixel(1, 1),
                  pattern.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(1, 1));
}

TEST_F(ReplaceColourWindowTest, TheTimerRunsTheIdleStepWhileTheWindowIsOpen) {
    EXPECT_TRUE(c->timerRuns());
    QElapsedTimer waited;
    waited.start();
    while (idles == 0 && waited.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_GT(idles, 0);
    // The editor destroyed from elsewhere (it tells its window) hides the window and stops the timer.
    c->editorClosed();
    EXPECT_FALSE(c->timerRuns());
    EXPECT_FALSE(c->_window()->isVisible());
    // The close box destroys the editor with the window, even with nothing selected.
    openEditor();
    c->drawPicLis(windowList(3, -1), RGBColor{1, 2, 3}, 0);
    EXPECT_TRUE(c->timerRuns());
    c->_window()->close();
    EXPECT_FALSE(c->timerRuns());
    EXPECT_FALSE(c->_window()->isVisible());
    EXPECT_EQ(gReplaceColorEditClass, nullptr);
    EXPECT_EQ(CloseReplaceColorEditClass(), 0);
}

TEST_F(ReplaceColourWindowTest, ShowNodeScrollsOneTileAtATime) {
    HorizontalPicList* strip = c->horizontalView();
    strip->setMinimumSize(0, 0);
    strip->setFixedSize(200, 47);
    QApplication::processEvents();
    c->drawPicLis(windowList(8, 0), RGBColor{1, 1, 1}, 0);
    strip->layOut();
    ASSERT_EQ(strip->visibleCount(), 3);
    ASSERT_EQ(strip->hiddenCount(), 5);
    // Two tiles beyond the visible ones: one tile on.
    c->showNode(4);
    strip->layOut();
    EXPECT_EQ(strip->firstVisible(), 1);
    EXPECT_TRUE(strip->mArray()[4].entry.select);
    EXPECT_FALSE(strip->mArray()[0].entry.select);
    // Visible already: nothing moves.
    c->showNode(2);
    strip->layOut();
    EXPECT_EQ(strip->firstVisible(), 1);
    // Before the first: one tile back, and never before the start.
    c->showNode(0);
    strip->layOut();
    EXPECT_EQ(strip->firstVisible(), 0);
    c->showNode(0);
    strip->layOut();
    EXPECT_EQ(strip->firstVisible(), 0);
    // At the end it stays.
    c->scroller()->setDoubleValue(1.0);
    strip->layOut();
    c->showNode(7);
    strip->layOut();
    EXPECT_EQ(strip->firstVisible(), 5);
}

} // namespace
} // namespace q7n::color

namespace q7n::color {
namespace {

// A 16-bit board: green ground, the object's body in its colour with ±1 of noise per channel.
struct WindowBoard {
    WindowBoard(Rect object, int r, int g, int b, unsigned seed) {
        const Rect bounds{0, 0, 160, 200};
        EXPECT_EQ(NewGWorld(&w, 16, &bounds, nullptr, nullptr, 0), noErr);
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> noise(-1, 1);
        PixMapHandle pm = GetGWorldPixMap(w);
        for (int v = 0; v < bounds.bottom; ++v)
            for (int h = 0; h < bounds.right; ++h) {
                const bool in = v >= object.top && v < object.bottom && h >= object.left && h < object.right;
                const auto ch = [&](int c) { return std::clamp(c + noise(rng), 0, 31); };
                const UInt16 px = UInt16(ch(in ? r : 2) << 10 | ch(in ? g : 18) << 5 | ch(in ? b : 4));
                std::memcpy((**pm).baseAddr + v * (**pm).rowBytes + 2 * h, &px, 2);
            }
    }
    ~WindowBoard() { DisposeGWorld(w); }
    WindowBoard(const WindowBoard&) = delete;
    WindowBoard& operator=(const WindowBoard&) = delete;
    GWorldPtr w = nullptr;
};

constexpr Rect kWindowBody{60, 70, 100, 130};

// The window with the real editor on a stamp's object with three pictures, each grabbed under
// another lighting.
class ReplaceColourWindowEditorTest : public testing::Test {
protected:
    void SetUp() override {
        test::ensureApplication();
        gPreH = NewHandleClear(kPrefersSize);
        registerColorPanels();
        // The board view has the object selected, as when the editor is opened from it.
        board = std::make_unique<WindowBoard>(kWindowBody, 12, 12, 13, 7);
        savedWorld = gWorld;
        gWorld = board->w;
        obj = newObj();
        (**obj).kind = kKindCHIP;
        (**obj).stampNo = 1;
        (**obj).rect = kWindowBody;
        const int lightings[3][3] = {{12, 12, 13}, {20, 8, 8}, {6, 10, 22}};
        SetHandleSize(obj::asHandle(obj), objSizeForPictures(3));
        for (int i = 0; i < 3; ++i) {
            WindowBoard shot(kWindowBody, lightings[i][0], lightings[i][1], lightings[i][2],
                             unsigned(40 + i));
            Rect r = kWindowBody;
            obj::setPicSlot(obj, i, GWorld2PicHandle(shot.w, &r));
        }
        (**obj).picNum = 3;
        gSelObj = obj;
    }
    void TearDown() override {
        CloseReplaceColorEditClass();
        gSelObj = nullptr;
        gWorld = savedWorld;
        board.reset();
        disposeObj(obj);
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    static bool same(RGBColor a, RGBColor b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    }

    hooks::Hooks<ReplaceColorEditHooks>::Scoped keepEditorHooks;
    hooks::Hooks<SolderBridgeHooks>::Scoped keepBridgeHooks;
    hooks::Hooks<matching::OCRSettingPanelHooks>::Scoped keepOcrHooks;
    std::unique_ptr<WindowBoard> board;
    GWorldPtr savedWorld = nullptr;
    OBJ** obj = nullptr;
};

TEST_F(ReplaceColourWindowEditorTest, TheWellTakesADroppedColourAndADoubleClickAsksForOne) {
    // Option held while opening skips the opening's live test, which this window does not need.
    constexpr int kOptionKey = 58;
    input::inputState().keyPressed(kOptionKey);
    OpenReplaceColorEditClass(obj);
    input::inputState().keyReleased(kOptionKey);
    ReplaceColorEdit* c = getRCE();
    ASSERT_NE(gReplaceColorEditClass, nullptr);
    ASSERT_NE(c, nullptr);
    CReplaceColorEdit& e = *gReplaceColorEditClass;
    EXPECT_TRUE(c->_window()->isVisible());
    EXPECT_TRUE(c->timerRuns());
    HorizontalPicList* strip = c->horizontalView();
    strip->layOut();
    ASSERT_EQ(strip->mArray().size(), 3u);
    ASSERT_EQ(e.nodes().size(), 3u);
    EXPECT_TRUE(same(e.masterColor, e.nodes()[2].color)) << "the first picture's colour";
    ASSERT_FALSE(same(e.nodes()[0].color, e.nodes()[2].color));

    // The first tile selected, its colour dragged onto the well.
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->mArray()[0].viewRect.center());
    EXPECT_EQ(e.selectedIndex(), 0);
    const QImage swatch = strip->swatchFor(strip->mArray()[0]);
    ASSERT_FALSE(swatch.isNull());
    std::unique_ptr<QMimeData> data(HorizontalPicList::swatchData(swatch));
    MasterColorView* well = c->masterColorView();
    ASSERT_TRUE(well->isEnabled());
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(well, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(well, &drop);
    EXPECT_TRUE(same(e.masterColor, e.nodes()[0].color));

    // A plain click asks nothing; a double click asks for the master colour.
    int questions = 0;
    QObject owner;
    test::whenReady(&owner, [&] {
        ColorPickerVuzo* picker = ColorPickerVuzo::getColorPickerVuzo();
        if (picker->running() == nullptr) return false;
        ++questions;
        picker->panel()->setCurrentColor(QColor(0x30, 0x60, 0x90));
        picker->panel()->accept();
        return true;
    });
    QTest::mouseClick(well, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(questions, 0);
    EXPECT_TRUE(same(e.masterColor, e.nodes()[0].color));
    QTest::mouseDClick(well, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(same(e.masterColor, RGBColor{0x3030, 0x6060, 0x9090}));

    // OK writes the record with the new master colour and closes window and editor.
    auto* ok = qobject_cast<QAbstractButton*>(test::byTag<QWidget>(c->_window(), kRCItemOK));
    ASSERT_NE(ok, nullptr);
    ok->click();
    EXPECT_EQ(gReplaceColorEditClass, nullptr);
    EXPECT_FALSE(c->_window()->isVisible());
    EXPECT_FALSE(c->timerRuns());
    UniObj** record = getUniversalHandle(obj, ReplaceColorTypeUniversal);
    ASSERT_NE(record, nullptr);
    UInt16 master[3];
    std::memcpy(master, reinterpret_cast<const UInt8*>(*record) + replace::kMasterColor, 6);
    EXPECT_EQ(master[0], 0x3030);
    EXPECT_EQ(master[1], 0x6060);
    EXPECT_EQ(master[2], 0x9090);
}

} // namespace
} // namespace q7n::color

namespace q7n::color {
namespace {

// The sliders with a camera window: the tolerance goes through a live test, the sample size moves
// the sample square at once; both end in the working record and beside their sliders.
TEST_F(ReplaceColourWindowEditorTest, TheSlidersStoreTheirValuesWithACameraWindow) {
    // The main window, whose port shows the camera.
    char standIn = 0;
    const test::ScopedValue<WindowRef> mainWindow(gMainWin, reinterpret_cast<WindowRef>(&standIn));
    const test::ScopedValue<qd::MainWindowPort> windowPort(
        qd::gMainWindowPort, qd::MainWindowPort{gMainWin, reinterpret_cast<CGrafPtr>(board->w)});
    constexpr int kOptionKey = 58;
    input::inputState().keyPressed(kOptionKey);
    OpenReplaceColorEditClass(obj);
    input::inputState().keyReleased(kOptionKey);
    ReplaceColorEdit* c = getRCE();
    ASSERT_NE(gReplaceColorEditClass, nullptr);
    CReplaceColorEdit& e = *gReplaceColorEditClass;
    ASSERT_NE(e.workList, nullptr);
    auto recorded = [&](std::size_t at) {
        SInt32 v = -1;
        if (e.workList) std::memcpy(&v, *e.workList + at, 4);
        return v;
    };
    auto* tolerance = qobject_cast<QSlider*>(test::byTag<QWidget>(c->_window(), kRCItemTolerance));
    auto* sample = qobject_cast<QSlider*>(test::byTag<QWidget>(c->_window(), kRCItemSampleSize));
    ASSERT_TRUE(tolerance && sample);
    EXPECT_EQ(tolerance->value(), e.colorLimit) << "the slider shows the editor's value";
    tolerance->setValue(40);
    EXPECT_EQ(e.colorLimit, 40);
    EXPECT_EQ(recorded(replace::kColorLimit), 40);
    EXPECT_EQ(test::byTag<QLabel>(c->_window(), kRCItemToleranceValue)->text(), QStringLiteral("40"));

    sample->setValue(20);
    EXPECT_EQ(e.sampleSize, 20);
    EXPECT_EQ(recorded(replace::kSampleSize), 20);
    EXPECT_EQ(e.sampleRect.right - e.sampleRect.left, 20);
    EXPECT_EQ(test::byTag<QLabel>(c->_window(), kRCItemSampleSizeValue)->text(), QStringLiteral("20"));
}

} // namespace
} // namespace q7n::color
