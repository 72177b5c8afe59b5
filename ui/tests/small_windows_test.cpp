// The Qt side of the snapshot panel and encoders, the progress windows and the drag feedback and
// poof, driven headless.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

#include <fstream>
#include <vector>

#include "platform/base/pascal_strings.h"
#include "platform/cocoa/progress_window.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/snapshot_files.h"
#include "platform/system/user_defaults.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "platform/ui/progress_bar.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/progress_windows.h"
#include "ui/qt/progress_windows_impl.h"
#include "ui/qt/small_controls_impl.h"
#include "ui/qt/snapshot_panel_impl.h"
#include "ui/small_controls.h"
#include "ui/snapshot_panel.h"

namespace q7n::ui {
namespace {

// Works the Qt windows without an operator and checks what they leave on screen, on disk and in
// the preferences. Each fixture registers its Qt implementation in SetUp and takes it out in
// TearDown; in between, tests call the toolkit's own entry points and look at the widgets that
// result. The save panel blocks its caller, so a timer queued beforehand works the dialog from
// inside. The drag runs on scripted input, while the poof needs Qt's event loop. The encoder tests
// use no fixture: they encode a painted world and decode the result.
void ensureSmallWindowsApplication() {
    if (QApplication::instance() != nullptr) return;
    // These stay static because QApplication holds on to argc and argv after its constructor
    // returns.
    static int argc = 1;
    static char name[] = "q7n_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

// A 32-bit world of w x h whose pixel (x, y) is colour(x, y).
template <class F> GWorldPtr makeWorld(short w, short h, F colour) {
    GWorldPtr world = nullptr;
    Rect bounds{0, 0, h, w};
    // The caller owns the returned world and has to dispose of it; nullptr means that it could not
    // be made.
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr) return nullptr;
    PixMapHandle pm = GetGWorldPixMap(world);
    auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    for (short y = 0; y < h; ++y)
        for (short x = 0; x < w; ++x) {
            const QRgb c = colour(x, y);
            // Rows may be longer than w x 4 bytes, so each is found by the pixel map's own row
            // length. The bytes of a pixel are alpha, red, green, blue.
            UInt8* p = base + y * GetPixRowBytes(pm) + x * 4;
            p[0] = 255;
            p[1] = UInt8(qRed(c));
            p[2] = UInt8(qGreen(c));
            p[3] = UInt8(qBlue(c));
        }
    return world;
}

QImage decoded(const std::vector<std::uint8_t>& data) {
    return QImage::fromData(data.data(), int(data.size()));
}

TEST(SnapshotEncoders, EveryFormatDecodesToThePicture) {
    ensureSmallWindowsApplication();
    // Primary colours in quarters, and a grey ramp: all on the GIF palette exactly.
    GWorldPtr world = makeWorld(40, 30, [](int x, int y) {
        // Whole-number division brings the ramp to multiples of 51: x = 20 gives 5100 / 39 = 130,
        // then 130 / 51 = 2, so 102. Other greys would be changed by the GIF palette and fail the
        // zero tolerance.
        if (y >= 20) return qRgb(x * 255 / 39 / 51 * 51, x * 255 / 39 / 51 * 51, x * 255 / 39 / 51 * 51);
        if (x < 20) return y < 10 ? qRgb(255, 0, 0) : qRgb(0, 255, 0);
        return y < 10 ? qRgb(0, 0, 255) : qRgb(255, 255, 255);
    });
    ASSERT_NE(world, nullptr);
    struct Case {
        int type;
        const char* magic;
        int tolerance; // per channel
    };
    const Case cases[] = {
        {0, "BM", 0}, {1, "\xFF\xD8", 40}, {2, "II", 0}, {3, "GIF89a", 0}, {4, "\x89PNG", 0}};
    for (const Case& c : cases) {
        const auto data = encodeSnapshot(world, c.type);
        ASSERT_TRUE(data) << c.type;
        ASSERT_GE(data->size(), std::strlen(c.magic));
        EXPECT_EQ(std::memcmp(data->data(), c.magic, std::strlen(c.magic)), 0) << c.type;
        if (c.type == 2) continue; // Qt reads TIFF only with an extra plug-in
        const QImage img = decoded(*data);
        ASSERT_FALSE(img.isNull()) << c.type;
        ASSERT_EQ(img.width(), 40);
        ASSERT_EQ(img.height(), 30);
        // Each point lies well inside one of the four 20 x 10 blocks, away from the edges where
        // JPEG mixes neighbouring colours.
        for (auto [x, y, want] : {std::tuple{5, 5, qRgb(255, 0, 0)},
                                  {5, 15, qRgb(0, 255, 0)},
                                  {30, 5, qRgb(0, 0, 255)},
                                  {30, 15, qRgb(255, 255, 255)}}) {
            const QRgb got = img.pixel(x, y);
            EXPECT_NEAR(qRed(got), qRed(want), c.tolerance) << c.type << " at " << x << "," << y;
            EXPECT_NEAR(qGreen(got), qGreen(want), c.tolerance) << c.type;
            EXPECT_NEAR(qBlue(got), qBlue(want), c.tolerance) << c.type;
        }
    }
    // The PNG is interlaced (interlace byte of the header).
    const auto png = encodeSnapshot(world, 4);
    // Offset 28 is 8 bytes of signature, 4 of chunk length, 4 of chunk type and the 12 header
    // bytes that precede the interlace byte.
    EXPECT_EQ((*png)[28], 1);
    EXPECT_FALSE(encodeSnapshot(world, 5));
    EXPECT_FALSE(encodeSnapshot(nullptr, 0));
    DisposeGWorld(world);
}

TEST(SnapshotEncoders, LargeGifKeepsEveryPixelThroughTableResets) {
    ensureSmallWindowsApplication();
    // Enough different runs to fill the 4,096-code table several times.
    GWorldPtr world = makeWorld(300, 200, [](int x, int y) {
        // k runs from 0 to 215 and is split into three base-six digits, each times 51. For k = 100
        // the digits are 2, 4 and 4, which makes the colour 102, 204, 204.
        const int k = (x * 7 + y * 13 + (x * y) % 11) % 216;
        return qRgb(k / 36 * 51, k / 6 % 6 * 51, k % 6 * 51);
    });
    const auto gif = encodeSnapshot(world, 3);
    ASSERT_TRUE(gif);
    const QImage img = decoded(*gif);
    ASSERT_FALSE(img.isNull());
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            const int k = (x * 7 + y * 13 + (x * y) % 11) % 216;
            // Mismatches are counted, not reported one by one: a decoder that loses step at a
            // table reset can spoil thousands of the 60,000 pixels after it.
            if (img.pixel(x, y) != qRgb(k / 36 * 51, k / 6 % 6 * 51, k % 6 * 51)) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    DisposeGWorld(world);
}

// The operator goes to the folder and types the name.
void typeName(QFileDialog* dialog, const std::filesystem::path& folder, const char* name) {
    dialog->setDirectory(QString::fromStdString(folder.string()));
    // This is the object name Qt gives the name field of its own file dialog. A native dialog has
    // no such child, so the panel must not use one.
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromLatin1(name));
}

// Members are built before SetUp and destroyed after TearDown, so the Qt hooks are registered and
// unregistered within the life of the scoped hooks, and the folder is made under a root that
// already exists.
class SnapshotPanel : public ::testing::Test {
protected:
    void SetUp() override {
        ensureSmallWindowsApplication();
        registerQtSnapshots();
        folder = root.path() / "pictures";
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { unregisterQtSnapshots(); }

    test::TempRoot root;
    hooks::Hooks<qd::SnapshotHooks>::Scoped scoped;
    // The live view is made 20 by 20 so that a test can choose a rect's size relative to it; the
    // proposed name depends on that.
    test::ScopedValue<Rect> liveView{tvRect, Rect{20, 20, 40, 40}};
    std::filesystem::path folder;
};

TEST_F(SnapshotPanel, SaveThroughThePanelWithTheFormatPopUp) {
    UserDefaults::standard().set(qd::kSnapFileTypeKey, plist::Value{4});
    GWorldPtr world = makeWorld(40, 10, [](int, int) { return qRgb(10, 200, 30); });
    QString proposed;
    int shownType = -1;
    // doSaveImage does not return until the dialog is closed, so the operator's part is queued
    // first and runs from the dialog's own event loop. Queued after the call, it would never get
    // its turn.
    QTimer::singleShot(50, [&] {
        QFileDialog* dialog = openSnapshotPanel();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        proposed = dialog->selectedFiles().value(0);
        auto* formats = dialog->findChild<QComboBox*>("snapshotFormat");
        ASSERT_NE(formats, nullptr);
        shownType = formats->currentIndex();
        typeName(dialog, folder, "board7.png");
        // accept is protected in QFileDialog, so it is called by name through the meta-object; the
        // direct connection runs it before the lambda ends.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    FSSpec spec{};
    // A rect twice the camera view wide: the whole board.
    const Rect whole{0, 0, 10, 40};
    EXPECT_EQ(doSaveImage(world, &whole, &spec), 1);
    EXPECT_TRUE(proposed.endsWith("World.png")) << proposed.toStdString();
    EXPECT_EQ(shownType, 4);
    const auto file = folder / "board7.png";
    ASSERT_TRUE(std::filesystem::exists(file));
    const QImage img(QString::fromStdString(file.string()));
    EXPECT_EQ(img.pixel(3, 3), qRgb(10, 200, 30));
    auto stored = UserDefaults::standard().object(qd::kSnapFileNameKey);
    ASSERT_TRUE(stored && stored->string());
    EXPECT_EQ(*stored->string(), "board7");
    EXPECT_EQ(fm::pathOf(spec).value_or(""), file);

    // Cancelled: nothing more is written.
    QTimer::singleShot(50, [] {
        if (QFileDialog* dialog = openSnapshotPanel()) dialog->reject();
    });
    const auto before = std::distance(std::filesystem::directory_iterator(folder), {});
    const Rect r{0, 0, 10, 40};
    doSaveImage(world, &r, nullptr);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), before);
    DisposeGWorld(world);
}

TEST_F(SnapshotPanel, ChangingTheFormatChangesTheExtension) {
    GWorldPtr world = makeWorld(8, 8, [](int, int) { return qRgb(0, 0, 0); });
    QTimer::singleShot(50, [&] {
        QFileDialog* dialog = openSnapshotPanel();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QComboBox*>("snapshotFormat")->setCurrentIndex(1);
        EXPECT_EQ(dialog->defaultSuffix(), "jpeg");
        // A name typed with another extension still gets the format's own.
        typeName(dialog, folder, "shot.png");
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    const Rect r{0, 0, 8, 8};
    doSaveImage(world, &r, nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder / "shot.jpeg"));
    EXPECT_EQ(UserDefaults::standard().integerForKey(qd::kSnapFileTypeKey), 1);
    DisposeGWorld(world);
}

TEST_F(SnapshotPanel, EverySavedFormatLoadsBackScaledIntoTheRect) {
    GWorldPtr world =
        makeWorld(20, 10, [](int x, int) { return x < 10 ? qRgb(255, 0, 0) : qRgb(0, 0, 255); });
    for (int type = 0; type < qd::kSnapshotFormatCount; ++type) {
        const auto data = encodeSnapshot(world, type);
        ASSERT_TRUE(data);
        const auto file = folder / (std::string("pic.") + qd::kSnapshotFormats[type].extension);
        {
            // The inner block closes the stream, so the whole file is on disk before it is loaded.
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(data->data()), std::streamsize(data->size()));
        }
        // Replacing the hook answers the open panel at once with this round's file, which is
        // captured by value. That lets the loop cover TIFF too, which the decoding test above
        // skips.
        hooks::Hooks<qd::SnapshotHooks>::get().openPanel =
            [file](const std::string&) -> std::optional<std::filesystem::path> { return file; };
        const Rect r{0, 0, 20, 40}; // twice the picture's size
        GWorldPtr loaded = doLoadImage(&r);
        ASSERT_NE(loaded, nullptr) << type;
        CGrafPtr saved = nullptr;
        GDHandle device = nullptr;
        // GetCPixel reads the current port, so the loaded world is made current for the two
        // samples. The earlier port is put back before that world is disposed of, or a disposed
        // world would stay current.
        GetGWorld(&saved, &device);
        SetGWorld(loaded, nullptr);
        RGBColor left{}, right{};
        GetCPixel(4, 10, &left);
        GetCPixel(36, 10, &right);
        SetGWorld(saved, device);
        // The limits are a quarter of the range from each end, which leaves room for what JPEG and
        // the scaling do to pure colours.
        EXPECT_GT(left.red, 0xC000) << type;
        EXPECT_LT(left.blue, 0x4000) << type;
        EXPECT_GT(right.blue, 0xC000) << type;
        DisposeGWorld(loaded);
    }
    DisposeGWorld(world);
}

// A picture file whose header declares a frame its few bytes could never fill is refused before
// anything is decoded; the same formats with their data load.
TEST_F(SnapshotPanel, PicturesDeclaringMoreThanTheirDataHoldAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // GIF: a 5000 x 5000 screen and image, then a minimal code stream and the end.
    std::vector<std::uint8_t> gif = {'G',  'I',  'F',  '8',  '9',  'a',  0x88, 0x13, 0x88, 0x13,
                                     0x00, 0x00, 0x00, 0x2C, 0,    0,    0,    0,    0x88, 0x13,
                                     0x88, 0x13, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    // BMP: 24-bit, 4000 x 4000, no pixel data after the headers.
    std::vector<std::uint8_t> bmp(54, 0);
    // Writes a number with its lowest byte first, as BMP headers want it: 4000 is 0x0FA0 and
    // becomes A0 0F 00 00. The frame declared below would need 4000 x 4000 x 3 = 48,000,000 bytes,
    // against a file of 54.
    auto put32 = [&bmp](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) bmp[at + std::size_t(k)] = std::uint8_t(v >> (8 * k));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, 4000);
    put32(22, 4000);
    bmp[26] = 1;
    bmp[28] = 24;
    for (const Case& c : {Case{"huge.gif", gif}, Case{"huge.bmp", bmp}}) {
        const auto file = folder / c.name;
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete when readPicture opens it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        EXPECT_FALSE(hooks::Hooks<qd::SnapshotHooks>::get().readPicture(file)) << c.name;
    }
    GWorldPtr world = makeWorld(8, 6, [](int, int) { return qRgb(0, 128, 0); });
    for (int type = 0; type < qd::kSnapshotFormatCount; ++type) {
        const auto data = encodeSnapshot(world, type);
        ASSERT_TRUE(data);
        const auto file = folder / (std::string("small.") + qd::kSnapshotFormats[type].extension);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(data->data()), std::streamsize(data->size()));
        const auto read = hooks::Hooks<qd::SnapshotHooks>::get().readPicture(file);
        ASSERT_TRUE(read) << type;
        EXPECT_EQ(read->width, 8) << type;
    }
    DisposeGWorld(world);
}

class ProgressWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ensureSmallWindowsApplication();
        registerQtProgressWindows();
    }
    // The windows are closed while the Qt side is still registered. Doing it here and not only in
    // the tests also covers a test that stops at a failed assertion.
    void TearDown() override {
        closeProgressBar();
        cocoa::releaseSideCamWaitWindow();
        unregisterQtProgressWindows();
    }
    test::ScriptedInput script;
};

TEST_F(ProgressWindows, OlderWindowFollowsItsModel) {
    EXPECT_EQ(olderProgressWidget(), nullptr);
    drawProgressBar(4, 1, PascalString("Loading").bytes);
    QWidget* w = olderProgressWidget();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->width(), 320);
    EXPECT_EQ(w->height(), 48);
    // The pointer is fetched once and read again after the second draw, so that draw has to update
    // the same bar and not build a new window.
    auto* bar = w->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    // A full bar is 288, so step 1 of 4 gives 288 / 4 = 72.
    EXPECT_EQ(bar->value(), 72);
    script.tick(10);
    drawProgressBar(4, 4, PascalString("Saving").bytes);
    EXPECT_EQ(bar->value(), 288);
    closeProgressBar();
    EXPECT_EQ(olderProgressWidget(), nullptr);
}

TEST_F(ProgressWindows, WaitWindowCoversTheScreenWithAFallbackFont) {
    Open_progress_Win4WaitSideCam();
    MyProgressWindow* model = cocoa::sideCamWaitWindow();
    ASSERT_NE(model, nullptr);
    QWidget* w = progressWindowWidget(model);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    auto* bar = w->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->maximum(), 0); // indeterminate
    const std::string family = progressFontFamily(cocoa::kSideCamWaitFont);
    EXPECT_FALSE(family.empty());
    // Some machines do have the wanted font, and there the family may be the font itself; a
    // substitute is demanded only where it is not installed.
    if (!QFontDatabase::families().contains(cocoa::kSideCamWaitFont)) {
        EXPECT_NE(family, cocoa::kSideCamWaitFont);
    }
    Close_progress_Win4WaitSideCam();
    // Closing hides the window but does not destroy it, so w can still be read here; TearDown
    // releases it.
    EXPECT_FALSE(w->isVisible());
}

class DragFeedback : public ::testing::Test {
protected:
    void SetUp() override {
        ensureSmallWindowsApplication();
        registerQtSmallControls();
        SetPort(nullptr);
    }
    void TearDown() override { unregisterQtSmallControls(); }
    test::ScriptedInput script;
};

TEST_F(DragFeedback, WindowOpensFollowsAndCloses) {
    script.at(0, [](input::InputFeed& f) { f.buttonPressed(Point{100, 100}); });
    // Points are vertical first, so from 100, 100 to 130, 140 is 30 down and 40 right. The ticks
    // between press, move and release give the drag loop time to see each on its own.
    script.at(2, [](input::InputFeed& f) { f.mouseMoved(Point{130, 140}); });
    script.at(4, [](input::InputFeed& f) { f.buttonReleased(Point{130, 140}); });
    {
        cocoa::TrackRectDrag drag(Rect{90, 80, 120, 140}, nullptr, nullptr);
        QWidget* w = dragFeedbackWidget();
        ASSERT_NE(w, nullptr);
        EXPECT_NEAR(w->windowOpacity(), 0.5, 0.01);
        const QPoint start = w->pos();
        EXPECT_EQ(start, QPoint(80, 90));
        while (drag.step()) {
            script.tick();
            // The widget is asked for afresh on each pass and not read through w, because the
            // window goes away when the drag ends.
            if (dragFeedbackWidget() != nullptr && dragFeedbackWidget()->pos() != start) {
                EXPECT_EQ(dragFeedbackWidget()->pos(), QPoint(120, 120)); // 40 right, 30 down
            }
        }
        // The window is already gone when step returns false, while the drag object still exists.
        EXPECT_EQ(dragFeedbackWidget(), nullptr);
    }
    poofAnimation_vuzo(Point{300, 300});
    EXPECT_EQ(poofsShowing(), 1);
    // The poof is waited for in real time with Qt's events running, since no scripted tick
    // advances here. The limit of 5 seconds turns a poof that never ends into a failure and not a
    // hang.
    QElapsedTimer t;
    t.start();
    while (poofsShowing() > 0 && t.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(poofsShowing(), 0);
}

} // namespace
} // namespace q7n::ui
