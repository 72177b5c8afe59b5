// Trials of the editor's frame list on its picture list: one picture at a selection, plain and
// stepped runs with their ordering and marks, the stamp's colour in the pool, loading a folder of
// pictures and emptying the editor. The frame is drawn as the editor makes it (the frame
// operations' automatic window on a good picture); the pictures are noisy renderings of a good and
// of a spoiled object.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "checks/learndiff/hist_board.h"
#include "checks/learndiff/hist_editor.h"
#include "checks/learndiff/hist_editor_frames.h"
#include "checks/learndiff/hist_levels.h"
#include "checks/learndiff/hist_object.h"
#include "checks/learndiff/hist_picture_trials.h"
#include "checks/learndiff/hist_sample_pool.h"
#include "imaging/formats/bitmap_worlds.h"
#include "model/objects/universal_handle.h"
#include "model/objects/universal_impl.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/quickdraw.h"

namespace hist = q7n::hist;
namespace plist = q7n::plist;
using namespace q7n::learndiff;

namespace hist_picture_trials_test {
namespace {

constexpr short kW = 64, kH = 48;

// A grey object at level 150 with noise; the left `spoiled` share of the columns is dark (a
// smear over the part), which a frame over the part must catch.
NSImagePtr objectPicture(unsigned seed, double spoiled = 0) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-12, 12);
    Rect bounds{0, 0, kH, kW};
    GWorldPtr world = nullptr;
    NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
    PixMapHandle pm = GetGWorldPixMap(world);
    for (int v = 0; v < kH; ++v)
        for (int h = 0; h < kW; ++h) {
            const int base = h < int(spoiled * kW) ? 30 : 150;
            UInt8* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + h * 4;
            p[0] = 255;
            for (int c = 1; c < 4; ++c) p[c] = UInt8(std::clamp(base + noise(rng), 0, 255));
        }
    NSImagePtr image = GWorldToNSImage(world);
    DisposeGWorld(world);
    return image;
}

// A JPEG file of a w × h mid-grey picture.
void writeJpeg(const std::filesystem::path& file, long w, long h) {
    q7n::codec::ArgbImage image(w, h);
    for (long i = 0; i < w * h; ++i) {
        std::uint8_t* p = image.pixels.data() + i * 4;
        p[0] = 255, p[1] = 120, p[2] = 130, p[3] = 140;
    }
    const auto bytes = q7n::codec::encodeJpeg(image, 90);
    ASSERT_TRUE(bytes);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), long(bytes->size()));
}

// What the window would have done.
struct Reactions {
    int graph = 0, view = 0, lists = 0;
    std::vector<bool> timer;
    std::vector<long> shownRows;
};

class HistPictureTrials : public q7n::test::PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        HistObject::shared()->loadFromBytes(nullptr, 0);
        histEditor() = HistEditor{};
        picListTargetStampName.clear();
        nowSettingPicController = false;
        HistPictureHooks& h = histPictureHooks();
        h.redrawGraph = [this] { ++seen.graph; };
        h.redrawView = [this] { ++seen.view; };
        h.reloadList = [this] { ++seen.lists; };
        h.setStepTimer = [this](bool on) { seen.timer.push_back(on); };
        h.showSelection = [this](long row) { seen.shownRows.push_back(row); };
        // The operator draws one rectangle over the part of a good picture.
        hist::HistImageView& view = histEditor().view;
        view.shown = objectPicture(1);
        view.named = view.shown;
        frames_.emplace(*HistObject::shared());
        frames_->setImageView(&view);
        const plist::Value outline = plist::Array{
            plist::Array{0.0, 0.0, double(kW), double(kH), 1, 1.0, 0, 0}, plist::Array{8.0, 8.0, 48.0, 32.0}};
        ASSERT_TRUE(frames_->addFrameArray(outline));
        view = hist::HistImageView{};
        seen = Reactions{};
    }
    void TearDown() override {
        if (isPictureStepping()) checkByPiclist(false);
        newer();
        histPictureHooks() = HistPictureHooks{};
        frames_.reset();
        histEditor() = HistEditor{};
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
        PackTest::TearDown();
    }

    static std::vector<HistPictEntry>& list() { return histEditor().pictures.mutableEntries(); }
    static void addPlain(const NSImagePtr& p) { histEditor().pictures.addPictsImage(p, kPlainPicture, 0, 0); }
    static long flagOfFrame() { return hist::intOf(HistObject::shared()->frames()[0], hist::kFlag); }
    std::filesystem::path dir() {
        if (dir_.empty()) {
            dir_ = std::filesystem::temp_directory_path() /
                   ("hist_picture_trials_" + std::to_string(::getpid()));
            std::filesystem::create_directories(dir_);
        }
        return dir_;
    }

    std::optional<hist::HistEditorFrames> frames_;
    Reactions seen;
    std::filesystem::path dir_;
};

const HistPictColour kRed{1, 0, 0}, kBlue{0, 0, 1}, kGreen{0, 1, 0}, kMagenta{1, 0, 1}, kTeal{0, 0.5, 0.5},
    kBlack{0, 0, 0};

TEST(HistPictureColours, EachFlagHasItsColourAndOthersAreBlack) {
    const std::pair<int, HistPictColour> cases[] = {{0, kRed},  {1, kBlue},  {2, kGreen}, {3, kMagenta},
                                                    {4, kTeal}, {5, kBlack}, {-1, kBlack}};
    for (const auto& [flag, colour] : cases) EXPECT_EQ(histPictColourOf(flag), colour) << flag;
}

// ---- One picture ---------------------------------------------------------------------------------

TEST_F(HistPictureTrials, SelectingAPictureTriesItCountsTheFrameAndRedraws) {
    const NSImagePtr good = objectPicture(2), bad = objectPicture(3, 0.7);
    addPlain(good);
    addPlain(bad);

    selectPicture(1);
    EXPECT_EQ(seen.shownRows, std::vector<long>{1});
    const HistPictEntry& e = list()[1];
    EXPECT_FALSE(e.plain);
    EXPECT_EQ(e.flag, 0);
    EXPECT_EQ(e.color, kRed);
    EXPECT_GT(e.percent, 0);
    EXPECT_EQ(histEditor().view.mainImage, bad);
    EXPECT_EQ(flagOfFrame(), hist::kFrameNG);
    // The selected frame's level table was counted on the tried picture.
    EXPECT_GT(std::accumulate(histData, histData + hist::kBins, 0L), 0);
    EXPECT_EQ(seen.graph, 1);
    EXPECT_EQ(seen.view, 1);

    selectPicture(0);
    EXPECT_EQ(list()[0].flag, 1);
    EXPECT_EQ(list()[0].color, kBlue);
    EXPECT_EQ(flagOfFrame(), hist::kFrameOK);
    EXPECT_TRUE(list()[1].flag == 0) << "the other picture keeps its result";
}

TEST_F(HistPictureTrials, PicChangeDoesNothingWhileTheListIsFilledOrWithoutASelection) {
    addPlain(objectPicture(2));
    EXPECT_FALSE(picChange()); // nothing selected
    histEditor().pictures.selectPictsImage(0);
    nowSettingPicController = true;
    EXPECT_FALSE(picChange());
    EXPECT_TRUE(list()[0].plain);
    nowSettingPicController = false;
    HistObject::shared()->setSelectedIndex(-1);
    EXPECT_TRUE(picChange());
    EXPECT_FALSE(list()[0].plain);
    EXPECT_EQ(seen.graph, 0) << "no selected frame: no level table";
    EXPECT_EQ(seen.view, 1);
}

// ---- Runs ----------------------------------------------------------------------------------------

TEST_F(HistPictureTrials, APlainRunPutsTheFailureFirstAndKeepsTheMarksOfItsEntries) {
    const NSImagePtr good = objectPicture(4), bad = objectPicture(5, 0.7), averaged = objectPicture(6, 0.7),
                     pooled = objectPicture(7), sample = objectPicture(8, 0.6);
    addPlain(good);
    histEditor().pictures.addPictsImage(averaged, 99, 2, 0);          // an averaged image that fails
    histEditor().pictures.addPictsImage(pooled, 40, kPictPoolNG, 77); // pooled as NG, but it passes
    histEditor().pictures.addPictsImage(sample, 0, kPictNGSample, 0); // an NG-sample picture
    addPlain(bad);

    EXPECT_EQ(checkByPiclist(false), PictRun::Ran);
    EXPECT_TRUE(seen.timer.empty());
    EXPECT_FALSE(histEditor().noRGBViewMode);
    ASSERT_EQ(list().size(), 5u);
    EXPECT_EQ(list()[0].pict, bad);
    EXPECT_EQ(list()[0].color, kRed);
    // Known flags ascending, equal flags in their old order.
    EXPECT_EQ(list()[1].pict, good);
    EXPECT_EQ(list()[2].pict, pooled);
    EXPECT_EQ(list()[2].flag, 1);
    EXPECT_EQ(list()[2].color, kBlue);
    EXPECT_EQ(list()[2].objNum, 77u);
    EXPECT_EQ(list()[3].pict, averaged);
    EXPECT_EQ(list()[3].flag, 2);
    EXPECT_EQ(list()[3].color, kGreen);
    EXPECT_NE(list()[3].percent, 99) << "the averaged image's percentage follows the trial";
    EXPECT_EQ(list()[4].pict, sample);
    EXPECT_EQ(list()[4].color, kMagenta);
    // The first picture is selected and shown with its result in the frame list.
    EXPECT_EQ(histEditor().pictures.selected(), 0);
    EXPECT_EQ(histEditor().view.mainImage, bad);
    EXPECT_EQ(flagOfFrame(), hist::kFrameNG);
}

TEST_F(HistPictureTrials, ASteppedRunTriesOnePicturePerStepAndEndsInOrder) {
    const NSImagePtr good = objectPicture(9), bad = objectPicture(10, 0.7), good2 = objectPicture(11);
    addPlain(bad);
    addPlain(good);
    addPlain(good2);
    // Picture 0 is selected already, as after opening: the run tries it all the same.
    histEditor().pictures.selectPictsImage(0);

    EXPECT_EQ(checkByPiclist(true), PictRun::SteppingStarted);
    EXPECT_EQ(seen.timer, std::vector<bool>{true});
    EXPECT_TRUE(isPictureStepping());
    EXPECT_TRUE(histEditor().noRGBViewMode);
    EXPECT_FALSE(list()[0].plain);
    EXPECT_TRUE(list()[1].plain);

    EXPECT_TRUE(IdleTimer());
    EXPECT_FALSE(list()[1].plain);
    EXPECT_TRUE(list()[2].plain);
    EXPECT_TRUE(IdleTimer());
    EXPECT_FALSE(IdleTimer()); // no next picture: the run ends
    EXPECT_EQ(seen.timer, (std::vector<bool>{true, false}));
    EXPECT_FALSE(isPictureStepping());
    EXPECT_FALSE(histEditor().noRGBViewMode);
    EXPECT_EQ(list()[0].pict, bad);
    EXPECT_EQ(list()[1].flag, 1);
    EXPECT_EQ(list()[2].flag, 1);
    EXPECT_FALSE(IdleTimer()) << "a late tick after the end does nothing";
}

TEST_F(HistPictureTrials, StoppingASteppedRunOrdersByTheFlagsKnownSoFar) {
    const NSImagePtr good = objectPicture(12), bad = objectPicture(13, 0.7), lateGood = objectPicture(14),
                     lateBad = objectPicture(15, 0.7);
    for (const NSImagePtr& p : {good, bad, lateGood, lateBad}) addPlain(p);

    ASSERT_EQ(checkByPiclist(true), PictRun::SteppingStarted);
    ASSERT_TRUE(IdleTimer()); // tries picture 1
    EXPECT_EQ(checkByPiclist(false), PictRun::SteppingStopped);
    EXPECT_EQ(seen.timer, (std::vector<bool>{true, false}));
    EXPECT_FALSE(histEditor().noRGBViewMode);
    // The known failure first, then the known pass, then the pictures never tried (no failures).
    EXPECT_EQ(list()[0].pict, bad);
    EXPECT_EQ(list()[1].pict, good);
    EXPECT_EQ(list()[2].pict, lateGood);
    EXPECT_EQ(list()[3].pict, lateBad);
    EXPECT_TRUE(list()[2].plain);
    EXPECT_TRUE(list()[3].plain);
    EXPECT_EQ(histEditor().pictures.selected(), 0);
}

// The run's verdict goes to the stamp's line of the sample pool: blue when every picture passed,
// red as soon as one failed, which is then the first picture of the list.
TEST_F(HistPictureTrials, ARunColoursTheStampsLineInThePool) {
    struct Case {
        const char* name;
        bool withFailure;
        HistPoolColour colour;
    } cases[] = {{"every picture passes", false, kPoolBlue}, {"one picture fails", true, kPoolRed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        histSamplePool().clearPool();
        // The stamp's line as the check made it: one OK sample, black.
        Rect bounds{0, 0, kH, kW};
        GWorldPtr world = NSImage2GWorld(objectPicture(30).get());
        ASSERT_TRUE(world);
        ASSERT_TRUE(histSamplePool().updateWorldImage("HS", world, bounds, 42, 0, 0, kSampleOK));
        DisposeGWorld(world);
        ASSERT_EQ(histSamplePool().stamps()[0].color, kPoolBlack);
        picListTargetStampName = "HS";
        histEditor().pictures.setUpPictsImage({});
        addPlain(objectPicture(31));
        addPlain(objectPicture(32));
        const NSImagePtr bad = objectPicture(33, 0.7);
        if (c.withFailure) addPlain(bad);

        EXPECT_EQ(checkByPiclist(false), PictRun::Ran);
        EXPECT_EQ(histSamplePool().stamps()[0].color, c.colour);
        if (c.withFailure) {
            EXPECT_EQ(list()[0].pict, bad);
        }
    }
    // A list that shows no stamp's samples colours nothing.
    picListTargetStampName.clear();
    EXPECT_EQ(checkByPiclist(false), PictRun::Ran);
    EXPECT_EQ(histSamplePool().stamps()[0].color, kPoolRed);
    histSamplePool().clearPool();
    clear_image_path();
}

// The way an operator meets it: with sampling on, the check hands the pictures of the stamp's
// objects to the pool; opening one of them edits the stamp with its samples as pictures, and the
// run judges them with the editor's frames. The stamp's line then tells the editor's verdict, not
// the check's: an object the check called NG whose picture the frames pass leaves it blue.
TEST_F(HistPictureTrials, PooledSamplesOfAnOpenedStampAreJudgedWithTheEditorsFrames) {
    struct Case {
        const char* name;
        double spoiledNG; // the smear on the picture of the object the check called NG
        HistPoolColour colour;
    } cases[] = {{"a real defect", 0.7, kPoolRed}, {"a false call", 0, kPoolBlue}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stamp keeps the frame drawn in the fixture.
        OBJ** stamp = makeStamp(c.name, {0, 0, kH, kW}, kKindHISTs);
        UniObj** u = newUniversalHandleTypes(stamp, kHistDeChecksUniversal);
        Handle archive = HistObject::shared()->saveToPtr();
        ASSERT_TRUE(archive);
        q7n::uni::put32(u, q7n::uni::kDataBlock, HandleToId(archive));
        q7n::uni::put32(u, q7n::uni::kDataLength, UInt32(GetHandleSize(archive)));
        MakeHistDeMask(stamp);

        SetHistSampling(1);
        histSamplePool().clearPool();
        std::vector<OBJ**> objects;
        for (short i = 0; i < 3; ++i) {
            SideScope side(kSideA);
            OBJ** o = newObj();
            (**o).kind = kKindHISTs;
            (**o).stampNo = (**stamp).stampNo;
            (**o).rect = {short(100 + 60 * i), 100, short(100 + 60 * i + kH), short(100 + kW)};
            const bool ng = i == 1;
            if (ng) (**o).flags |= kObjFlagNG;
            GWorldPtr world = NSImage2GWorld(objectPicture(50 + i, ng ? c.spoiledNG : 0).get());
            ASSERT_TRUE(world);
            EXPECT_TRUE(add_HistDeAnalyze(o, world, Rect{0, 0, kH, kW}));
            DisposeGWorld(world);
            objects.push_back(o);
        }
        ASSERT_EQ(histSamplePool().stamps().size(), 1u);
        ASSERT_EQ(histSamplePool().stamps()[0].color, kPoolRed) << "the check's NG sample";

        HistObject::shared()->frames().clear();
        HistDeEdit(objects[0], 0);
        ASSERT_EQ(picListTargetStampName, c.name);
        ASSERT_EQ(list().size(), 3u);
        ASSERT_EQ(HistObject::shared()->frames().size(), 1u);
        EXPECT_EQ(list()[1].color, kRed) << "as the pool gave it";
        HistObject::shared()->setSelectedIndex(0);

        EXPECT_EQ(checkByPiclist(false), PictRun::Ran);
        EXPECT_EQ(histSamplePool().stamps()[0].color, c.colour);
        EXPECT_EQ(list()[0].flag, c.colour == kPoolRed ? 0 : 1);

        SetHistSampling(0);
        histSamplePool().clearPool();
        gParam = gStamp = nullptr;
        picListTargetStampName.clear();
    }
    clear_image_path();
}

// ---- Loading and emptying -------------------------------------------------------------------------

TEST_F(HistPictureTrials, LoadingAFolderTakesOnlyJpgPicturesHalvedAndNamedByTheirPlaceInTheWalk) {
    addPlain(objectPicture(16)); // the list is replaced
    writeJpeg(dir() / "a.jpg", 40, 30);
    writeJpeg(dir() / "b.JPG", 40, 30);
    std::ofstream(dir() / "c.txt") << "not a picture";
    std::ofstream(dir() / "d.jpg") << "not a picture either";
    std::filesystem::create_directories(dir() / "sub");
    writeJpeg(dir() / "sub" / "x.jpg", 21, 11);
    writeJpeg(dir() / "z.jpg", 8, 6);

    // The walk: a.jpg 1, b.JPG 2, c.txt 3, d.jpg 4 (unreadable), sub 5, sub/x.jpg 6, z.jpg 7.
    EXPECT_EQ(loadImage(dir()), 3);
    ASSERT_EQ(list().size(), 3u);
    const struct {
        const char* name;
        float w, h;
    } expected[] = {{"1", 20, 15}, {"6", 10, 5}, {"7", 4, 3}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        const NSImagePtr& p = list()[i].pict;
        EXPECT_TRUE(list()[i].plain);
        EXPECT_EQ(p->size().width, expected[i].w);
        EXPECT_EQ(p->size().height, expected[i].h);
        EXPECT_EQ(histNamedImage(expected[i].name), p);
        EXPECT_EQ(histNameOfImage(p.get()), expected[i].name);
        // The halved picture is what a trial works on.
        GWorldPtr world = NSImage2GWorld(p.get());
        ASSERT_TRUE(world);
        const Rect b = (**GetGWorldPixMap(world)).bounds;
        EXPECT_EQ(b.right - b.left, short(expected[i].w));
        DisposeGWorld(world);
    }
    EXPECT_EQ(histNamedImage("2"), nullptr);
    EXPECT_GE(seen.lists, 1);

    // A folder that cannot be read leaves an empty list and forgets the old names.
    EXPECT_EQ(loadImage(dir() / "missing"), 0);
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(histNamedImage("1"), nullptr);
}

TEST_F(HistPictureTrials, EmptyingTheEditorDropsFramesPicturesImagesAndAStepInProgress) {
    addPlain(objectPicture(17));
    addPlain(objectPicture(18));
    ASSERT_EQ(checkByPiclist(true), PictRun::SteppingStarted);
    histData2[3] = 9;
    seen = Reactions{};

    newer();
    EXPECT_TRUE(HistObject::shared()->frames().empty());
    EXPECT_EQ(HistObject::shared()->selectedIndex(), -1);
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(histEditor().pictures.selected(), -1);
    EXPECT_TRUE(std::all_of(histData, histData + hist::kTableSize, [](SInt32 v) { return v == 0; }));
    EXPECT_EQ(histData2[3], 0);
    const hist::HistImageView& view = histEditor().view;
    EXPECT_FALSE(view.shown || view.named || view.mainImage || view.selectedPic);
    EXPECT_EQ(seen.view, 1);
    EXPECT_EQ(seen.graph, 1);
    EXPECT_EQ(seen.timer, std::vector<bool>{false});
    EXPECT_FALSE(isPictureStepping());
    EXPECT_FALSE(IdleTimer());
}

} // namespace
} // namespace hist_picture_trials_test
