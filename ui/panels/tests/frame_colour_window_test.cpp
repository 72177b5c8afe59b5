// The frame colour settings window headless, over a preference record with the board view's
// default frame colours: the window is driven through its controls while its modal run is open,
// and the record is read afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "editor/boardview/frame_colors.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "ui/panels/frame_colour_window.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using ui::MyFColor;

class FrameColourWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        gPreH = NewHandleClear(long(kPrefersSize));
        boardview::iniFrameColor();
        prefs::write<SInt32>(kPrefUpdateFlag, 41);
    }
    void TearDown() override {
        gNowDZoom2 = 0;
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }

    static MyFColor& panel() { return *ui::sharedMyFColor(); }
    static QAbstractButton* button(int tag) {
        for (auto* b : panel().window()->findChildren<QAbstractButton*>())
            if (b->property("tag").toInt() == tag) return b;
        return nullptr;
    }
    static void click(int tag, QPoint at = {}) {
        QAbstractButton* b = button(tag);
        ASSERT_NE(b, nullptr) << tag;
        QTest::mouseClick(b, Qt::LeftButton, {}, at.isNull() ? b->rect().center() : at);
    }
    // The right half of well 5 (the zoom colour) and its left half.
    static QPoint zoomHalf() { return QPoint(button(5)->width() * 3 / 4, button(5)->height() / 2); }
    static QPoint frameHalf() { return QPoint(button(5)->width() / 4, button(5)->height() / 2); }
    // A point of the zoom half clear of the frame's stroke and of the "x2" mark.
    static QPoint zoomSample() { return QPoint(button(5)->width() - 8, button(5)->height() - 7); }
    // The colour the well shows at a point.
    static QColor wellPixel(int tag, QPoint at) {
        QAbstractButton* b = button(tag);
        return b->icon().pixmap(b->iconSize()).toImage().pixelColor(at);
    }

    // Opens the window and runs script inside its modal run; the script must end the run.
    static int openAndRun(std::function<void()> script) {
        whenReady(panel().window(), [script = std::move(script)] {
            if (!panel().window()->isVisible()) return false;
            script();
            return true;
        });
        return panel().open_MyFColor();
    }

    // The bytes a saving would change: the frame colour record, the counter, the zoom colour.
    static std::vector<std::uint8_t> savedBytes() {
        std::vector<std::uint8_t> bytes(*gPreH + kPrefFrameColor, *gPreH + kPrefUpdateFlag + 4);
        bytes.insert(bytes.end(), *gPreH + kPrefZoomColour, *gPreH + kPrefZoomColour + 4);
        return bytes;
    }
    // Picks the blend item with the text from the pop-up of item 10.
    static void chooseBlend(const QString& text) {
        whenReady(panel().window(), [text] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return false;
            for (QAction* a : menu->actions())
                if (a->text() == text) a->trigger();
            menu->close();
            return true;
        });
        click(10);
    }
};

TEST_F(FrameColourWindowTest, PenSizeStaysWithinOneToFive) {
    struct Case {
        int ups, downs;
        short expected;
    } cases[] = {{0, 0, 2}, {2, 0, 4}, {10, 0, 5}, {10, 1, 4}, {0, 1, 1}, {0, 9, 1}, {9, 9, 1}};
    for (const Case& c : cases) {
        prefs::record()->framecolor.pensize = 2;
        short seenMax = 0, seenMin = 99;
        const int code = openAndRun([&] {
            for (int i = 0; i < c.ups + c.downs; ++i) {
                click(i < c.ups ? 7 : 8);
                seenMax = std::max(seenMax, panel().fc().pensize);
                seenMin = std::min(seenMin, panel().fc().pensize);
            }
            click(1);
        });
        EXPECT_EQ(code, 1);
        EXPECT_EQ(prefs::record()->framecolor.pensize, c.expected) << c.ups << " up, " << c.downs << " down";
        EXPECT_LE(seenMax, 5);
        EXPECT_GE(seenMin, 1);
    }
}

TEST_F(FrameColourWindowTest, TheSameWellTwiceClosesTheColourPanel) {
    const RGBColor ng = prefs::record()->framecolor.color[1];
    openAndRun([&] {
        click(3);
        ASSERT_NE(panel().colorPanel(), nullptr);
        EXPECT_TRUE(panel().colorPanel()->isVisible());
        EXPECT_EQ(panel().editTag(), 3);
        // Another well switches the open panel to its colour; that starting report changes nothing.
        click(4);
        ASSERT_NE(panel().colorPanel(), nullptr);
        EXPECT_EQ(panel().editTag(), 4);
        EXPECT_EQ(panel().fc().color[1].red, ng.red);
        EXPECT_EQ(panel().colorPanel()->currentColor(), panel().RGBColor2NSColor(&ng));
        click(4);
        EXPECT_EQ(panel().colorPanel(), nullptr);
        EXPECT_FALSE(panel().window()->findChild<QColorDialog*>()->isVisible());
        // Opened again, the panel's own close box detaches it.
        click(6);
        ASSERT_NE(panel().colorPanel(), nullptr);
        panel().colorPanel()->close();
        EXPECT_EQ(panel().colorPanel(), nullptr);
        click(2);
    });
}

TEST_F(FrameColourWindowTest, AChosenColourReachesItsWellAndTheRecordOnOk) {
    openAndRun([&] {
        // Opened again on the colour it already shows, the panel reports no starting change: the
        // operator's first choice must still count.
        click(4);
        click(4);
        click(4);
        ASSERT_NE(panel().colorPanel(), nullptr);
        panel().colorPanel()->setCurrentColor(QColor(0x20, 0x40, 0x60));
        EXPECT_EQ(wellPixel(4, button(4)->rect().center()), QColor(0x20, 0x40, 0x60));
        click(1);
    });
    const RGBColor c = prefs::record()->framecolor.color[1];
    EXPECT_EQ(c.red >> 8, 0x20);
    EXPECT_EQ(c.green >> 8, 0x40);
    EXPECT_EQ(c.blue >> 8, 0x60);
    // The other colours stay as they were.
    EXPECT_EQ(prefs::record()->framecolor.color[0].blue, 0xFFFF);
}

// The zoom colour is kept as 0x00RRGGBB; the window shows it in the right half of well 5 while the
// view is zoomed, and a colour chosen there comes back the same at the next opening.
TEST_F(FrameColourWindowTest, ZoomColourRoundTripsAsRRGGBB) {
    EXPECT_EQ(ui::zoomWordOf(ui::zoomColourOf(0x00123456)), 0x00123456u);
    EXPECT_EQ(ui::zoomColourOf(0x00123456).red, 0x1200);
    EXPECT_EQ(ui::zoomColourOf(0x00123456).green, 0x3400);
    EXPECT_EQ(ui::zoomColourOf(0x00123456).blue, 0x5600);

    gNowDZoom2 = 1;
    prefs::write<UInt32>(kPrefZoomColour, 0x00123456);
    openAndRun([&] {
        EXPECT_EQ(wellPixel(5, zoomSample()), QColor(0x12, 0x34, 0x56));
        EXPECT_EQ(wellPixel(5, frameHalf()), QColor(0, 0xFF, 0)) << "the current field's colour";
        click(5, zoomHalf());
        EXPECT_EQ(panel().editTag(), ui::kZoomColourEditTag);
        panel().colorPanel()->setCurrentColor(QColor(0xAB, 0xCD, 0xEF));
        click(1);
    });
    EXPECT_EQ(prefs::read<UInt32>(kPrefZoomColour), 0x00ABCDEFu);
    EXPECT_EQ(prefs::record()->framecolor.color[2].green, 0xFFFF) << "well 5's own colour is untouched";
    RGBColor shown{};
    openAndRun([&] {
        shown = panel().ZoomFrameRgb();
        // 0xAB00 is one step below 0xABAB: the 8-bit picture may show 0xAA.
        const QColor pixel = wellPixel(5, zoomSample());
        EXPECT_NEAR(pixel.red(), 0xAB, 1);
        EXPECT_NEAR(pixel.green(), 0xCD, 1);
        EXPECT_NEAR(pixel.blue(), 0xEF, 1);
        click(2);
    });
    EXPECT_EQ(ui::zoomWordOf(shown), 0x00ABCDEFu);
    EXPECT_EQ(boardview::getZoomColor().red, 0xAB00);
}

// Cancel and the close box answer 2 and write none of 650-681, 682 and 994, whatever was edited.
TEST_F(FrameColourWindowTest, CancelAndTheCloseBoxWriteNothing) {
    const std::vector<std::uint8_t> before = savedBytes();
    for (const bool closeBox : {true, false}) {
        const int code = openAndRun([&] {
            click(7);
            click(9);
            chooseBlend("FULL");
            click(5, zoomHalf());
            panel().colorPanel()->setCurrentColor(QColor(1, 2, 3));
            if (closeBox)
                panel().window()->close();
            else
                click(2);
        });
        EXPECT_EQ(code, 2) << (closeBox ? "close box" : "Cancel");
        EXPECT_EQ(savedBytes(), before) << (closeBox ? "close box" : "Cancel");
        EXPECT_EQ(panel().colorPanel(), nullptr) << "the colour panel closes with the window";
        EXPECT_FALSE(panel().window()->isVisible());
    }
}

TEST_F(FrameColourWindowTest, OkWritesTheEditsAndRaisesTheCounterByOne) {
    const int code = openAndRun([&] {
        click(8);
        click(9);
        chooseBlend("25%");
        EXPECT_EQ(panel().fc().blendLevel, 2);
        unsigned char menuText[256] = {};
        boardview::getBlendStr(2, menuText);
        EXPECT_EQ(button(10)->text().toStdString(),
                  std::string(reinterpret_cast<char*>(menuText + 1), menuText[0]));
        click(1);
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(prefs::read<SInt32>(kPrefUpdateFlag), 42);
    const MyFrameColor& f = prefs::record()->framecolor;
    EXPECT_EQ(f.pensize, 1);
    EXPECT_EQ(f.moveMode, 1);
    EXPECT_EQ(f.blendLevel, 2);
    EXPECT_EQ(prefs::read<UInt32>(kPrefZoomColour), 0x00FFFF00u) << "the default zoom colour is kept";

    // The next opening starts from the record: the check box and the blend text follow it, and a
    // second OK raises the counter once more.
    openAndRun([&] {
        EXPECT_TRUE(panel().window()->findChild<QCheckBox*>()->isChecked());
        EXPECT_EQ(panel().fc().blendLevel, 2);
        click(1);
    });
    EXPECT_EQ(prefs::read<SInt32>(kPrefUpdateFlag), 43);
}

} // namespace
} // namespace q7n::test
