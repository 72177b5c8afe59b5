// The about window on the offscreen application: its texts from the camera's kind flags, the
// processor and the worker pool, its opening, and closing by a click or by the window's close.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <filesystem>
#include <string>

#include "camera/camera_kind.h"
#include "platform/resources/resources.h"
#include "platform/system/system_globals.h"
#include "tests/support/pool_guard.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/about_window.h"
#include "ui/qt/about_window_impl.h"

namespace q7n::ui {
namespace {

// The text tests set process-wide state (camera flags, vector unit level, worker pool, resource
// folder) and compare the strings built from it. The window tests need the QApplication made here,
// so their fixture calls this first; they then open the panel through Open_AboutVuzo and reach it
// through AboutVuzo::shared(). Teardown closes a panel still open and flushes pending deletions,
// because the next opening would otherwise reuse that panel.
void aboutTestApplication() {
    if (QApplication::instance() != nullptr) return;
    // Static because QApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "q7n_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

std::string aboutValue(const char* label) {
    for (const AboutLine& line : aboutLines())
        if (line.label == label) return line.value;
    // A missing label gives a text that shows up readably in a failed comparison. It is not empty,
    // so an emptiness check alone would not notice the missing line.
    return "<no line " + std::string(label) + ">";
}

void dropClosedWindows() {
    // processEvents does not deliver deferred deletions by itself, so they are sent explicitly
    // first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Rows run from no flag to several at once. With {1, 1, 8, 0} the board's text wins over both
// FireWire flags, and with {0, 0, 2, 18} the USB 3 text wins over the board's.
TEST(AboutTexts, CameraInterfaceFollowsTheLastMatchingFlag) {
    const struct {
        UInt8 fw;
        UInt8 iidc;
        SInt32 board;
        SInt32 usb3;
        const char* text;
    } cases[] = {
        {0, 0, 0, 0, "Analog camera"},
        {1, 0, 0, 0, "IEEE 1394"},
        {4, 1, 0, 0, "iiDC"},
        {0, 0, 16, 0, "Camera Link"},
        {0, 0, 2, 0, "Camera Link ( SXGA )"},
        {0, 0, 4, 0, "Camera Link ( UXGA )"},
        {0, 0, 8, 0, "Camera Link ( FDH )"},
        {1, 1, 8, 0, "Camera Link ( FDH )"},
        {0, 0, 0, 4, "USB3 ( UXGA )"},
        {0, 0, 0, 18, "USB3 ( 5M )"},
        {0, 0, 2, 18, "USB3 ( 5M )"},
        // A USB 3 kind without a text of its own leaves the earlier rules' answer.
        {1, 0, 0, 8, "IEEE 1394"},
        {0, 0, 0, 17, "Analog camera"},
    };
    for (const auto& c : cases) {
        // All four flags are set for each row, so a row does not depend on values found in the
        // globals.
        test::ScopedValue fw{isFWVideo, c.fw};
        test::ScopedValue iidc{isIIDC, c.iidc};
        test::ScopedValue board{isPCIVideo, c.board};
        test::ScopedValue usb3{isUSB3Video, c.usb3};
        EXPECT_EQ(cameraInterfaceText(), c.text)
            << int(c.fw) << " " << int(c.iidc) << " " << c.board << " " << c.usb3;
    }
}

TEST(AboutTexts, LinesNameTheBuildTheVectorUnitAndTheProcessors) {
    ASSERT_EQ(aboutLines().size(), 5u);
    const char* labels[] = {"Version:", "Build", "Interface:", "Accelerator:", "CPU:"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(aboutLines()[i].label, labels[i]);
    EXPECT_FALSE(aboutValue("Version:").empty());
    EXPECT_FALSE(aboutValue("Build").empty());

    const struct {
        UInt8 sse;
        const char* text;
    } levels[] = {{0, "non"}, {1, "SSE2"}, {3, "SSE3"}};
    for (const auto& l : levels) {
        test::ScopedValue sse{gHasSSE, l.sse};
        // UInt8 would be streamed as a character; the cast prints the level as a number.
        EXPECT_EQ(aboutValue("Accelerator:"), l.text) << int(l.sse);
    }

    {
        test::PoolOf pool(4);
        EXPECT_EQ(aboutValue("CPU:"), "x4(Intel)");
    }
    {
        test::PoolOf none(1);
        EXPECT_EQ(aboutValue("CPU:"), "single(Intel)");
    }
}

TEST(AboutTexts, WithoutVersionResourceNothingIsWrittenOverThePicture) {
    test::TempRoot root;
    std::filesystem::create_directories(root.path() / "res");
    // The folder exists but is empty, so no version resource can be found in it. The whole list is
    // then empty, not just the version line.
    res::setFolder(root.path() / "res");
    EXPECT_TRUE(aboutLines().empty());
    // The folder setting is global and would outlast this test; the check that follows shows that
    // the lines are back.
    res::setFolder({});
    EXPECT_FALSE(aboutLines().empty());
}

class AboutWindowTest : public ::testing::Test {
protected:
    void SetUp() override { aboutTestApplication(); }
    void TearDown() override {
        // Tests that already closed the panel leave shared() null here.
        if (AboutVuzo* open = AboutVuzo::shared()) open->close();
        dropClosedWindows();
    }
    static std::vector<AboutView*> views(QWidget* window) {
        // Qt lists children in stacking order, so the last view found is the topmost one.
        std::vector<AboutView*> found;
        for (QObject* child : window->children())
            if (auto* view = dynamic_cast<AboutView*>(child)) found.push_back(view);
        return found;
    }
};

TEST_F(AboutWindowTest, OpensWithThePictureAndAClickClosesIt) {
    ASSERT_EQ(Open_AboutVuzo(), 1);
    AboutVuzo* panel = AboutVuzo::shared();
    ASSERT_NE(panel, nullptr);
    // A QPointer turns null when its object is destroyed, so the deletion can be checked without
    // touching a dangling pointer.
    QPointer<AboutWindow> window = panel->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    const auto shown = views(window);
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_FALSE(shown[0]->image().isNull());
    EXPECT_EQ(window->size(), shown[0]->image().size());
    EXPECT_EQ(shown[0]->geometry(), window->rect());

    QTest::mouseClick(shown[0], Qt::LeftButton, {}, QPoint(30, 30));
    // The panel is gone as soon as the click returns, whereas the window's destruction is checked
    // only after the deferred deletions have run.
    EXPECT_EQ(AboutVuzo::shared(), nullptr);
    dropClosedWindows();
    EXPECT_FALSE(window) << "the closed window is destroyed";

    // The next opening makes a new panel.
    ASSERT_EQ(Open_AboutVuzo(), 1);
    ASSERT_NE(AboutVuzo::shared(), nullptr);
    EXPECT_NE(AboutVuzo::shared()->window(), nullptr);
}

TEST_F(AboutWindowTest, OpeningTwiceLaysASecondViewOnTop) {
    ASSERT_EQ(Open_AboutVuzo(), 1);
    AboutVuzo* panel = AboutVuzo::shared();
    ASSERT_EQ(Open_AboutVuzo(), 1);
    // The second opening keeps the same panel and adds a view to its window.
    EXPECT_EQ(AboutVuzo::shared(), panel);
    const auto shown = views(panel->window());
    ASSERT_EQ(shown.size(), 2u);
    // The later view is the one on top: it takes the click.
    EXPECT_EQ(panel->window()->childAt(QPoint(10, 10)), shown[1]);
}

TEST_F(AboutWindowTest, ClosingTheWindowOrTheFirstTwoTagsCloseThePanel) {
    ASSERT_EQ(Open_AboutVuzo(), 1);
    QPointer<AboutWindow> window = AboutVuzo::shared()->window();
    window->close();
    EXPECT_EQ(AboutVuzo::shared(), nullptr);
    dropClosedWindows();
    EXPECT_FALSE(window);

    // Tag 3 leaves the panel open and so comes last: the next opening would reuse that panel.
    // TearDown closes it.
    for (int tag : {1, 2, 3}) {
        ASSERT_EQ(Open_AboutVuzo(), 1);
        AboutVuzo::shared()->myAction(tag);
        EXPECT_EQ(AboutVuzo::shared() == nullptr, tag != 3) << tag;
        dropClosedWindows();
    }
}

TEST_F(AboutWindowTest, ThePictureIsDrawnDimmedAndTheTextsOnlyWithAVersionResource) {
    ASSERT_EQ(Open_AboutVuzo(), 1);
    AboutView* view = views(AboutVuzo::shared()->window()).front();
    // The same view is grabbed twice with only the resource folder changed in between, so
    // differing pixels come from the texts. This relies on the texts being fetched while painting.
    const QImage withTexts = view->grab().toImage();
    QImage bare;
    {
        test::TempRoot root;
        std::filesystem::create_directories(root.path() / "res");
        res::setFolder(root.path() / "res");
        bare = view->grab().toImage();
        res::setFolder({});
    }
    // Without texts every pixel is the picture at 0.8 over the window's ground.
    const QImage picture = view->image().convertToFormat(QImage::Format_RGB32);
    const QColor ground = view->palette().color(QPalette::Window);
    for (const QPoint at : {QPoint(3, 3), QPoint(200, 130), QPoint(400, 250), QPoint(30, 160)}) {
        const QColor got = bare.pixelColor(at);
        const QColor own = picture.pixelColor(at);
        // For example, red 200 over a ground of 240 gives 0.8 * 200 + 0.2 * 240 = 208, and 205 to
        // 211 pass. The margin absorbs rounding.
        EXPECT_NEAR(got.red(), 0.8 * own.red() + 0.2 * ground.red(), 3) << at.x() << "," << at.y();
        EXPECT_NEAR(got.blue(), 0.8 * own.blue() + 0.2 * ground.blue(), 3) << at.x() << "," << at.y();
    }
    // With them, the five lines are written from 100 pixels below the picture's top, 20 apart,
    // labels from x 24 and values from x 124; above the first line nothing changes.
    const auto differs = [&](int top, int bottom, int left, int right) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) n += withTexts.pixelColor(x, y) != bare.pixelColor(x, y);
        return n;
    };
    EXPECT_EQ(differs(0, 70, 0, view->width()), 0);
    for (int line = 0; line < 5; ++line) {
        const int base = 100 + 20 * line;
        // The label range stops at column 120, short of the values at 124, so a value cannot make
        // up for a missing label.
        EXPECT_GT(differs(base - 16, base, 24, 120), 0) << "label of line " << line;
        EXPECT_GT(differs(base - 16, base, 124, view->width()), 0) << "value of line " << line;
    }
}

} // namespace
} // namespace q7n::ui
