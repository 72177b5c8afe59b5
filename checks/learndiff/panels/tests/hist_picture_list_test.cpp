// The editor's picture list widget offscreen: a row chosen by the operator is tried and shown in
// the colour of its result, a stepped run goes on the list's own 0.05 s timer until it ends or is
// stopped, the folder panel loads only "jpg" pictures, and a widget that goes away stops its run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include <unistd.h>

#include "checks/learndiff/hist_editor.h"
#include "checks/learndiff/hist_editor_frames.h"
#include "checks/learndiff/hist_object.h"
#include "checks/learndiff/hist_picture_trials.h"
#include "checks/learndiff/panels/hist_editor_window.h"
#include "checks/learndiff/panels/hist_picture_list.h"
#include "imaging/formats/bitmap_worlds.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/panels/tests/panels_test_support.h"

namespace {

using namespace q7n;
using namespace q7n::learndiff;

// SetUp writes this same size into the frame's outline, so the test pictures and the frame share
// one coordinate space.
constexpr short kPicW = 64, kPicH = 48;

// A noisy grey object; the left `spoiled` share of its columns smeared dark.
NSImagePtr noisyObject(unsigned seed, double spoiled = 0) {
    // A seed gives the same noise again within one build, while different seeds give pictures that
    // differ in noise alone. With spoiled 0.7 the dark part is int(0.7 * 64) = 44 columns, so
    // columns 0 to 43 are dark and 44 to 63 stay bright.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-12, 12);
    Rect bounds{0, 0, kPicH, kPicW};
    GWorldPtr world = nullptr;
    NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
    PixMapHandle pm = GetGWorldPixMap(world);
    for (int v = 0; v < kPicH; ++v)
        for (int h = 0; h < kPicW; ++h) {
            const int base = h < int(spoiled * kPicW) ? 30 : 150;
            // Rows are stepped by the world's row bytes, not by 64 * 4, because a row may be
            // padded.
            UInt8* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + h * 4;
            p[0] = 255;
            // The three colour bytes draw their noise separately, so a pixel is nearly grey, not
            // exactly. Dark columns stay within 18..42 and bright ones within 138..162.
            for (int c = 1; c < 4; ++c) p[c] = UInt8(std::clamp(base + noise(rng), 0, 255));
        }
    // The image has to be made before the world is disposed, since the pixels belong to the world.
    NSImagePtr image = GWorldToNSImage(world);
    DisposeGWorld(world);
    return image;
}

class HistPictureListTest : public test::PackTest {
protected:
    // The application must exist before a widget is built, and the shared object and editor state
    // outlive a test, so they are reset before the list is created last.
    void SetUp() override {
        PackTest::SetUp();
        test::ensureApplication();
        HistObject::shared()->loadFromBytes(nullptr, 0);
        histEditor() = HistEditor{};
        nowSettingPicController = false;
        // One frame drawn over the part of a good picture, as the editor makes it.
        hist::HistImageView& view = histEditor().view;
        // The good picture has to be in the view while the frame is added; the view is emptied
        // again afterwards, so the tests start with no picture shown.
        view.shown = view.named = noisyObject(1);
        hist::HistEditorFrames frames(*HistObject::shared());
        frames.setImageView(&view);
        const plist::Value outline =
            plist::Array{plist::Array{0.0, 0.0, double(kPicW), double(kPicH), 1, 1.0, 0, 0},
                         plist::Array{8.0, 8.0, 48.0, 32.0}};
        ASSERT_TRUE(frames.addFrameArray(outline));
        view = hist::HistImageView{};
        list = std::make_unique<HistPictureList>();
    }
    void TearDown() override {
        // The list goes first, while the editor state it works on is still in place. The shutdown
        // after it serves the window test, and runs for the others too.
        list.reset();
        ShutDown_VuzoHistDe();
        newer();
        histPictureHooks() = HistPictureHooks{};
        histEditor() = HistEditor{};
        PackTest::TearDown();
    }
    static const std::vector<HistPictEntry>& entries() { return histEditor().pictures.entries(); }
    void add(const NSImagePtr& p) { histEditor().pictures.addPictsImage(p, kPlainPicture, 0, 0); }
    // Runs the event loop until the step timer stops, at most ten seconds.
    bool waitForRunEnd() {
        // The time limit turns a run that does not end into a failed assertion instead of a
        // hanging test.
        QElapsedTimer clock;
        clock.start();
        while (list->stepTimer()->isActive() && clock.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return !list->stepTimer()->isActive();
    }

    // Held by pointer so that a test can destroy the widget early, to watch its run stop or to
    // make room for the window's own list.
    std::unique_ptr<HistPictureList> list;
};

TEST_F(HistPictureListTest, ARowChosenByTheOperatorIsTriedAndShownInItsResultsColour) {
    add(noisyObject(2));
    add(noisyObject(3, 0.7));
    list->reload();
    ASSERT_EQ(list->count(), 2);
    EXPECT_TRUE(list->item(0)->text().isEmpty()) << "an untried picture shows no result";

    // A row set from code raises the same change signal as the operator's choice, so the trial
    // runs inside this call and its result can be read on the next line.
    list->setCurrentRow(1);
    EXPECT_EQ(histEditor().pictures.selected(), 1);
    ASSERT_FALSE(entries()[1].plain);
    EXPECT_EQ(entries()[1].flag, 0);
    EXPECT_EQ(list->item(1)->text(), QString::number(entries()[1].percent));
    EXPECT_EQ(list->item(1)->foreground().color(), QColor::fromRgbF(1, 0, 0));
    EXPECT_EQ(list->currentRow(), 1);

    list->setCurrentRow(0);
    EXPECT_EQ(list->item(0)->foreground().color(), QColor::fromRgbF(0, 0, 1));
}

TEST_F(HistPictureListTest, ASteppedRunGoesOnTheTimerAndEndsWithTheFailureFirst) {
    // The pointer is kept because the run reorders the entries: this picture is added last, at
    // index 2, and is looked for at index 0 afterwards.
    const NSImagePtr bad = noisyObject(5, 0.7);
    add(noisyObject(4));
    add(noisyObject(6));
    add(bad);
    list->reload();

    list->checkByPiclist(true);
    ASSERT_TRUE(list->stepTimer()->isActive());
    EXPECT_EQ(list->stepTimer()->interval(), 50);
    // No events have been processed since the start, so the timer cannot have fired and the last
    // picture must still be untried.
    EXPECT_TRUE(entries()[2].plain) << "the run steps, it does not try everything at once";
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_FALSE(isPictureStepping());
    EXPECT_EQ(entries()[0].pict, bad);
    EXPECT_TRUE(
        std::none_of(entries().begin(), entries().end(), [](const HistPictEntry& e) { return e.plain; }));
    EXPECT_EQ(list->item(0)->foreground().color(), QColor::fromRgbF(1, 0, 0));
    EXPECT_EQ(list->currentRow(), 0);
}

TEST_F(HistPictureListTest, ASecondPressOrTheWidgetGoingAwayStopsASteppedRun) {
    for (unsigned s = 10; s < 14; ++s) add(noisyObject(s));
    list->reload();
    list->checkByPiclist(true);
    ASSERT_TRUE(list->stepTimer()->isActive());
    // The same call acts as a switch: made during a stepped run it stops the run, and the next one
    // starts it anew.
    list->checkByPiclist(true);
    EXPECT_FALSE(list->stepTimer()->isActive());
    EXPECT_FALSE(isPictureStepping());

    list->checkByPiclist(true);
    ASSERT_TRUE(isPictureStepping());
    // The stepping state lives outside the widget and would stay set if the destructor did not end
    // the run.
    list.reset();
    EXPECT_FALSE(isPictureStepping());
    EXPECT_FALSE(histEditor().noRGBViewMode);
}

TEST_F(HistPictureListTest, TheFolderPanelLoadsOnlyJpgPictures) {
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::path(testing::TempDir()) / ("hist_picture_list_" + std::to_string(::getpid()));
    // The process id keeps parallel test runs apart; a folder left behind under the same id is
    // emptied first.
    fs::remove_all(folder);
    fs::create_directories(folder);
    codec::ArgbImage image(30, 20);
    std::fill(image.pixels.begin(), image.pixels.end(), std::uint8_t(200));
    const auto jpeg = codec::encodeJpeg(image, 90);
    ASSERT_TRUE(jpeg);
    // The two names differ in the case of the extension. One picture is expected in the end, so
    // the match is case sensitive and "b.JPG" is left out.
    for (const char* name : {"a.jpg", "b.JPG"})
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg->data()), long(jpeg->size()));
    std::ofstream(folder / "c.txt") << "text";
    add(noisyObject(20));
    list->reload();

    // Answers the next panel: the folder, or Cancel.
    auto answer = [this, &folder](bool choose) {
        // loadAction blocks in a modal panel, so the answer has to be queued before the call. The
        // callback returns false while no file dialog is active and true once it has answered.
        test::whenReady(list.get(), [choose, &folder] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!panel) return false;
            if (!choose) {
                panel->reject();
                return true;
            }
            EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
            panel->setDirectory(QString::fromStdString(folder.parent_path().string()));
            panel->selectFile(QString::fromStdString(folder.string()));
            // accept is a protected slot of QFileDialog, so it is invoked by name.
            QMetaObject::invokeMethod(panel, "accept", Qt::DirectConnection);
            return true;
        });
    };
    answer(false);
    EXPECT_FALSE(list->loadAction());
    EXPECT_EQ(list->count(), 1) << "a cancelled panel keeps the list";

    answer(true);
    EXPECT_TRUE(list->loadAction());
    ASSERT_EQ(list->count(), 1);
    ASSERT_EQ(entries().size(), 1u);
    // The count is 1 before and after loading, so the width tells the pictures apart: the old one
    // is 64 wide, the loaded one 15, half of the file's 30.
    EXPECT_EQ(entries()[0].pict->size().width, 15);
    EXPECT_EQ(histNameOfImage(entries()[0].pict.get()), "1");
    fs::remove_all(folder);
}

// In the editor window: "Check All" (tag -2) runs over the list, with Option held a stepped run;
// the trial tool (tag 3) tries the selected picture.
TEST_F(HistPictureListTest, TheWindowsButtonsRunTheListAndTryTheSelectedPicture) {
    list.reset();
    ASSERT_TRUE(StartUp_VuzoHistDe());
    HistEditorWindow* window = histEditorWindow();
    // The frames are copied before the window opens and put back afterwards, so the trials have
    // SetUp's frame whatever opening does to the shared array.
    const plist::Array frames = HistObject::shared()->frames();
    ASSERT_EQ(Open_VuzoHistDe(nullptr), 0);
    HistObject::shared()->frames() = frames;
    HistObject::shared()->setSelectedIndex(0);
    const NSImagePtr bad = noisyObject(41, 0.7);
    add(noisyObject(40));
    add(bad);
    window->reloadPictures();
    HistPictureList* pictures = window->pictureList();
    ASSERT_EQ(test::byTag<HistPictureList>(window, kHistTagPictures), pictures);

    // Without Option the whole run finishes inside the click, so the results are checked with no
    // event loop in between.
    test::byTag<QPushButton>(window, kToolRunPictures)->click();
    EXPECT_EQ(entries()[0].pict, bad);
    EXPECT_FALSE(entries()[1].plain);
    EXPECT_EQ(pictures->item(0)->foreground().color(), QColor::fromRgbF(1, 0, 0));

    // The entry is marked untried by hand, so that a cleared mark proves a new trial. The same is
    // done again before the trial tool is clicked.
    histEditor().pictures.mutableEntries()[1].plain = true;
    pictures->setCurrentRow(1);
    EXPECT_FALSE(entries()[1].plain) << "choosing a row tries it";
    histEditor().pictures.mutableEntries()[1].plain = true;
    test::byTag<QPushButton>(window, 3)->click();
    EXPECT_FALSE(entries()[1].plain) << "the trial tool tries the selected picture";

    constexpr int kOptionKeyCode = 58;
    // The key has to be down during the click, because the handler runs inside it; it is released
    // at once so that later input does not see it held.
    input::inputState().keyPressed(kOptionKeyCode);
    test::byTag<QPushButton>(window, kToolRunPictures)->click();
    input::inputState().keyReleased(kOptionKeyCode);
    EXPECT_TRUE(pictures->stepTimer()->isActive());
    ShutDown_VuzoHistDe();
    EXPECT_FALSE(isPictureStepping()) << "the closing window stops its run";
}

} // namespace
