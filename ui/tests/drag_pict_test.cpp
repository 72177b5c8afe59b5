// Picture drag targets on offscreen Qt windows: a picture file dropped from the desktop reaches
// the test world at the live frame's size, only file drags are highlighted, images in a drop
// arrive as picture data, files that cannot be read answer an error, and a press that does not
// move starts no drag.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "camera/camera_worlds.h"
#include "imaging/pixels/live_view_worlds.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/test_support.h"
#include "ui/drag.h"
#include "ui/qt/window_host_impl.h"
#include "ui/window.h"

namespace q7n::ui {
namespace {

// Qt widgets need a QApplication, and a process may hold just one, so an existing instance is kept
// whichever test made it. QApplication holds on to references to argc and argv, which is why they
// are static and outlive this call. The object is left alive until the process ends.
void ensureDragPictApplication() {
    if (QApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "q7n_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

// A picture the operator might drop: left half red, right half blue.
codec::ArgbImage dpHalves(long width, long height) {
    // Four bytes a pixel, in the order alpha, red, green, blue. With width 16, columns 0 to 7 are
    // red and 8 to 15 blue, so the seam falls at half the width at whatever size the picture is
    // later scaled to.
    codec::ArgbImage image(width, height);
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x) {
            std::uint8_t* p = image.row(y) + x * 4;
            p[0] = 255;
            p[1] = x < width / 2 ? 255 : 0;
            p[3] = x < width / 2 ? 0 : 255;
        }
    return image;
}

// The 1-5-5-5 pixel of a 16-bit world (big-endian in memory).
UInt16 dpPixel16(GWorldPtr world, int h, int v) {
    PixMapHandle pm = GetGWorldPixMap(world);
    // The step from row to row is the world's own row bytes, not the width times two, because rows
    // may be padded.
    const auto* row = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) + long(v) * GetPixRowBytes(pm);
    // The high byte comes first: bytes 0x7C and 0x00 give 0x7C00, full red, on a machine of either
    // byte order.
    return UInt16((row[h * 2] << 8) | row[h * 2 + 1]);
}

// Records the flavours of what lands on it.
class DpRecorder : public TDrag {
public:
    // The flavours are copied out because the tests look at them after the drop has been handled
    // and the drag may be gone.
    OSErr DragReceiveHandle(WindowRef, void*, DragRef drag) override {
        items = drag->items;
        return noErr;
    }
    // The outer list has one entry per dragged item, the inner one the flavours of that item.
    std::vector<std::vector<DragFlavor>> items;
};

// A 300 x 200 window whose content's top-left is at (h 100, v 50), a picture target on its left
// half, and a 640 x 480 live frame as the camera makes it.
struct DragPictTest : ::testing::Test {
    test::TempRoot root;
    WindowRef window = newWindow(Rect{50, 100, 250, 400});
    // Stays null until a test has called IDrag and taken the window's widget. dropAt sends its
    // events here, so it must be set first.
    QWidget* widget = nullptr;
    void SetUp() override {
        ensureDragPictApplication();
        // A failed assertion in SetUp skips the test body, so the tests may rely on the live
        // worlds being there.
        ASSERT_TRUE(camera::makeLiveWorlds(Rect{0, 0, 240, 320}, Rect{0, 0, 480, 640}));
    }
    // Targets that are locals of a test body are destroyed before this runs, so in most tests the
    // target goes before its window. The input state is shared by the whole process, so it is
    // reset to keep a pressed button from reaching the next test.
    void TearDown() override {
        ::disposeWindow(window);
        camera::disposeLiveWorlds();
        input::inputState().reset();
    }
    std::filesystem::path writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto file = root.path() / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is returned. Binary mode keeps the picture bytes
        // unchanged.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return file;
    }
    // One drag of the mime data entering at the point, moving there and dropping there.
    bool dropAt(const QMimeData& mime, QPoint at) {
        // The point is in the widget's own coordinates. sendEvent handles the event before it
        // returns, so events on the stack are enough, and enter and move come first because a drop
        // is the end of a drag already under way.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &drop);
        return drop.isAccepted();
    }
};

TEST_F(DragPictTest, ADroppedPictureFileFillsTheTestWorldAtTheLiveFramesSize) {
    TDragPict target;
    // Rect lists top, left, bottom, right, so this target is 150 wide and 200 high, and the drop
    // at x 60, y 100 falls inside it.
    target.IDrag(window, Rect{0, 0, 200, 150});
    widget = host::widgetOf(window);
    ASSERT_NE(widget, nullptr);
    const auto png = codec::encodePng(dpHalves(16, 12));
    ASSERT_TRUE(png);
    const auto file = writeFile("board.png", *png);

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    EXPECT_TRUE(dropAt(mime, QPoint(60, 100)));

    GWorldPtr test = DDTestWorld();
    ASSERT_NE(test, nullptr);
    Rect bounds{}, frame{};
    GetPortBounds(test, &bounds);
    GetPortBounds(gVDWorld, &frame);
    EXPECT_EQ(bounds.right - bounds.left, 640);
    EXPECT_EQ(bounds.bottom - bounds.top, 480);
    EXPECT_EQ(bounds.right - bounds.left, frame.right - frame.left);
    EXPECT_EQ(GetPixDepth(GetGWorldPixMap(test)), 16);
    // The picture is scaled over the whole world.
    const struct {
        int h, v;
        UInt16 pixel;
    } probes[] = {{0, 0, 0x7C00}, {300, 470, 0x7C00}, {340, 10, 0x001F}, {639, 479, 0x001F}};
    // The 16 x 12 picture grows 40 times to 640 x 480, so the seam at source column 8 lands on h
    // 320. The probes at 300 and 340 are the middles of source columns 7 and 8, clear of blending
    // at the seam. The mask drops the top bit, which carries no colour.
    for (const auto& p : probes) EXPECT_EQ(dpPixel16(test, p.h, p.v) & 0x7FFF, p.pixel) << p.h << "," << p.v;
}

TEST_F(DragPictTest, FilesThatCannotBeReadAnswerAnErrorAndLeaveTheTestWorld) {
    TDragPict target;
    target.IDrag(window, Rect{0, 0, 200, 300});
    const auto text = writeFile("notes.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't'});
    const auto png = codec::encodePng(dpHalves(4, 4));
    ASSERT_TRUE(png);
    auto cut = *png;
    // Half of the file still starts as a proper PNG, so the error has to come from decoding the
    // data and not from looking at the first bytes.
    cut.resize(cut.size() / 2);
    const auto broken = writeFile("cut.png", cut);
    const std::string longName = (root.path() / (std::string(80, 'a') + ".png")).string();
    const struct {
        const char* what;
        FlavorType flavor;
        std::string path;
    } cases[] = {
        {"text named as a picture", kFlavorTypeHFS, text.string()},
        {"picture cut short", kFlavorTypeFileURL, broken.string()},
        {"missing file", kFlavorTypeHFS, (root.path() / "gone.png").string()},
        {"name too long for a file description", kFlavorTypeHFS, longName},
        {"missing folder", kFlavorTypeFileURL, "/no/such/folder/board.png"},
    };
    // Taken before the loop, since a world may or may not exist by now. What counts is that a
    // failed drop does not replace it.
    GWorldPtr before = DDTestWorld();
    for (const auto& c : cases) {
        OpaqueDragRef drag;
        // The mouse is in screen coordinates, v first. With the content at v 50, h 100 this is
        // local v 50, h 50, inside the target.
        drag.mouse = Point{100, 150};
        drag.items.push_back({DragFlavor{c.flavor, c.path}});
        EXPECT_NE(target.DragReceiveHandle(window, &target, &drag), noErr) << c.what;
        EXPECT_EQ(DDTestWorld(), before) << c.what;
    }
    FSSpec spec{};
    EXPECT_EQ(DDOpenTest(nullptr, &spec), 1); // no window
    // The code differs from the one for a lack of a window: 1 there, -1 here for a null second
    // argument.
    EXPECT_EQ(DDOpenPicture(window, nullptr), -1);
}

TEST_F(DragPictTest, OnlyADragCarryingAFileIsHighlighted) {
    TDragPict target;
    target.IDrag(window, Rect{0, 0, 200, 150});
    widget = host::widgetOf(window);
    ASSERT_NE(widget, nullptr);
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::green);
    struct Case {
        const char* what;
        // A plain function pointer, to which only lambdas without captures convert, so the image
        // is handed in as an argument.
        void (*fill)(QMimeData&, const QImage&);
        bool lit;
    };
    const Case cases[] = {
        {"file", [](QMimeData& m, const QImage&) { m.setUrls({QUrl::fromLocalFile("/tmp/board.png")}); },
         true},
        {"text", [](QMimeData& m, const QImage&) { m.setText("board.png"); }, false},
        {"image", [](QMimeData& m, const QImage& i) { m.setImageData(i); }, false},
    };
    for (const Case& c : cases) {
        // New mime data for each case, so that formats set by one case do not show up in the next.
        QMimeData mime;
        c.fill(mime, image);
        const QPoint over(60, 100);
        QDragEnterEvent enter(over, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &enter);
        QDragMoveEvent move(over, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        EXPECT_EQ(target.hilite(), c.lit ? 1 : 0) << c.what;
        // The frame is a child widget looked up by name and may be null where nothing has been
        // lit, hence the checks before its use. isVisibleTo is asked because the window itself is
        // not shown in this test, and isVisible would answer false even for a lit frame.
        auto* frame = widget->findChild<QWidget*>(host::kDragHiliteName);
        EXPECT_EQ(frame && frame->isVisibleTo(widget), c.lit) << c.what;
        if (c.lit && frame) {
            EXPECT_EQ(frame->geometry(), QRect(0, 0, 150, 200)) << c.what;
        }
        // Sent for the unlit cases too: leaving must end with the highlight off whether or not it
        // was on.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(widget, &leave);
        EXPECT_EQ(target.hilite(), 0) << c.what;
        EXPECT_FALSE(frame && frame->isVisibleTo(widget)) << c.what;
    }
}

TEST_F(DragPictTest, AnImageInADropArrivesAsPictureData) {
    DpRecorder recorder;
    recorder.IDrag(window, Rect{0, 0, 200, 300});
    widget = host::widgetOf(window);
    ASSERT_NE(widget, nullptr);
    QImage image(6, 4, QImage::Format_ARGB32);
    // Three different channel values, so that swapped channels would be noticed.
    image.fill(QColor(10, 200, 30));
    QMimeData mime;
    mime.setImageData(image);
    EXPECT_TRUE(dropAt(mime, QPoint(20, 20)));
    ASSERT_EQ(recorder.items.size(), 1u);
    ASSERT_EQ(recorder.items[0].size(), 1u);
    EXPECT_EQ(recorder.items[0][0].type, kFlavorTypePicture);
    const std::string& bytes = recorder.items[0][0].data;
    const auto pixels =
        qd::decodePicture(std::span(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width, 6);
    EXPECT_EQ(pixels->height, 4);
    // The last pixel, row 3 and column 5, 20 bytes into its row. Byte 0 is alpha, so the colours
    // start at 1. The exact values mean that the way through picture data must lose nothing.
    const std::uint8_t* p = pixels->row(3) + 5 * 4;
    EXPECT_EQ(p[1], 10);
    EXPECT_EQ(p[2], 200);
    EXPECT_EQ(p[3], 30);
}

TEST_F(DragPictTest, ATargetMayGoAfterItsWindowAndClearsItsOwnersPointer) {
    DragPictOwner owner;
    // On the heap, because the test has to delete it after its window has gone, the reverse of the
    // usual order.
    auto* target = new TDragPict(&owner);
    owner.drag = target;
    WindowRef other = newWindow(Rect{50, 100, 150, 200});
    target->IDrag(other, Rect{0, 0, 10, 10});
    ASSERT_NE(host::widgetOf(other), nullptr);
    OpaqueDragRef drag;
    // Local v 5, h 5, inside the 10 x 10 target, so the enter step lights it.
    drag.mouse = Point{55, 105};
    drag.items.push_back({DragFlavor{kFlavorTypeHFS, "/tmp/board.png"}});
    sendDragToWindow(other, DragStep::enter, &drag); // lit while the window goes
    ASSERT_NE(target->hilite(), 0);
    ::disposeWindow(other);
    delete target; // reaches nothing of the window that went
    EXPECT_EQ(owner.drag, nullptr);
}

TEST_F(DragPictTest, APressWithoutMovementStartsNoDrag) {
    TDragPict target;
    target.IDrag(window, Rect{0, 0, 200, 150});
    Handle picture = qd::newHandleWith(codec::withPngMarkRoom(*codec::encodePng(dpHalves(8, 8))));
    ASSERT_NE(picture, nullptr);
    auto& input = input::inputState();
    const Point where{120, 160};
    // Press and release are both recorded before Draging is called, so it finds the button up and
    // the mouse where it was pressed, and answers 0.
    input.mouseMoved(where);
    input.buttonPressed(where);
    input.buttonReleased(where);
    EventRecord press{mouseDown, 0, 0, where, 0};
    EXPECT_EQ(target.Draging(reinterpret_cast<PicHandle>(picture), press, Rect{150, 110, 158, 118}), 0);
    // The overload for event references takes the place of the press from the event itself and
    // must give the same answer.
    OpaqueEventRef down;
    down.hasMouse = true;
    down.mouse = where;
    EXPECT_EQ(target.Draging(reinterpret_cast<PicHandle>(picture), &down, Rect{150, 110, 158, 118}), 0);
    // The handle stays the caller's: it is passed twice and disposed of here.
    DisposeHandle(picture);
}

TEST_F(DragPictTest, APressThatMovesDragsThePictureOut) {
    TDragPict target;
    target.IDrag(window, Rect{0, 0, 200, 150});
    widget = host::widgetOf(window);
    ASSERT_NE(widget, nullptr);
    // The drag starts from a real window, and windowHandle has one to give the release below only
    // once the widget has been created and shown.
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
    Handle picture = qd::newHandleWith(codec::withPngMarkRoom(*codec::encodePng(dpHalves(8, 8))));
    ASSERT_NE(picture, nullptr);
    auto& input = input::inputState();
    const Point where{120, 160};
    input.mouseMoved(where);
    input.buttonPressed(where);
    // The mouse is 6 down and 8 right of the press, 10 pixels away, with the button still held.
    input.mouseMoved(Point{126, 168});
    // The operator lets go somewhere: the drag ends.
    QTimer release;
    QObject::connect(&release, &QTimer::timeout, [this] {
        QTest::mouseRelease(widget->windowHandle(), Qt::LeftButton, {}, QPoint(250, 150));
    });
    // Draging does not return while the drag runs, so the release has to come from a timer. The
    // timer repeats every 50 ms, so a release that arrives before the drag is listening is
    // followed by another.
    release.start(50);
    EventRecord press{mouseDown, 0, 0, where, 0};
    EXPECT_EQ(target.Draging(reinterpret_cast<PicHandle>(picture), press, Rect{150, 110, 158, 118}), 1);
    DisposeHandle(picture);
}

} // namespace
} // namespace q7n::ui
