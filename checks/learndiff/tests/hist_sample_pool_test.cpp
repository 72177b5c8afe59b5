// The histogram sample pool with its folder under a temporary root: folder and file names, one
// sample per object number, the stamp colours, reading back, averaging, the self-ending sampling,
// saving a collection, the picture menu's actions on objects made as the editor makes them, and
// switching stamps from the pool list with a turned object being edited.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "checks/learndiff/hist_board.h"
#include "checks/learndiff/hist_editor.h"
#include "checks/learndiff/hist_object.h"
#include "checks/learndiff/hist_sample_pool.h"
#include "checks/matching/object_picture_worlds.h"
#include "imaging/formats/bitmap_worlds.h"
#include "model/objects/universal_handle.h"
#include "model/objects/universal_impl.h"
#include "model/stamps/tests/pack_fixture.h"
#include "model/turns/turn_hooks.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/system/alert_hook.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

using namespace q7n;
using namespace q7n::learndiff;
namespace fs = std::filesystem;

// A 32-bit world of w × h whose pixels are opaque (r, g, b).
GWorldPtr levelWorld(short w, short h, UInt8 r, UInt8 g, UInt8 b) {
    const Rect bounds{0, 0, h, w};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr) return nullptr;
    PixMapHandle pm = GetGWorldPixMap(world);
    for (short v = 0; v < h; ++v) {
        UInt8* row = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + long(v) * long(GetPixRowBytes(pm));
        for (short x = 0; x < w; ++x) {
            row[4 * x] = 255;
            row[4 * x + 1] = r;
            row[4 * x + 2] = g;
            row[4 * x + 3] = b;
        }
    }
    return world;
}
GWorldPtr greyLevel(short w, short h, UInt8 level) {
    return levelWorld(w, h, level, level, level);
}

struct Pixel {
    int r, g, b;
    bool operator==(const Pixel&) const = default;
};

// The red, green and blue of a 32-bit world's pixel.
Pixel pixelOf(GWorldPtr world, int h, int v) {
    PixMapHandle pm = GetGWorldPixMap(world);
    const UInt8* p =
        reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) + long(v) * long(GetPixRowBytes(pm)) + 4 * h;
    return {p[1], p[2], p[3]};
}

Rect boundsOf(GWorldPtr world) {
    Rect r{};
    GetPortBounds(world, &r);
    return r;
}

// A grey picture of w × h as the picture list holds pictures.
NSImagePtr greyPicture(short w, short h, UInt8 level) {
    GWorldPtr world = greyLevel(w, h, level);
    NSImagePtr image = GWorldToNSImage(world);
    DisposeGWorld(world);
    return image;
}

// A rectangle frame over part of an object of objW × objH, one grey set.
plist::Value rectFrame(double x, double y, double w, double h, double objW, double objH) {
    plist::Dict f;
    f[std::string(hist::kFrameArray)] =
        plist::Array{plist::Value(plist::Array{0.0, 0.0, objW, objH, hist::kToolRect, 1.0, 0, 0}),
                     plist::Value(plist::Array{x, y, w, h})};
    plist::Dict set;
    set[std::string(hist::kLower)] = 0.25;
    set[std::string(hist::kUpper)] = 0.75;
    set[std::string(hist::kOkPercent)] = 50.0;
    set[std::string(hist::kItemRGB)] = "GRAY";
    set[std::string(hist::kMatchNG)] = 0;
    f[std::string(hist::kParamArray)] = plist::Array{plist::Value(set)};
    f[std::string(hist::kFrameNumber)] = 1;
    f[std::string(hist::kOrNumber)] = 0;
    f[std::string(hist::kAllSets)] = 0;
    return plist::Value(f);
}

// The numbers of every frame's header and outline, in list order.
std::vector<double> frameNumbers(const plist::Array& frames) {
    std::vector<double> out;
    for (const plist::Value& f : frames) {
        const plist::Dict* d = f.dict();
        if (!d) continue;
        auto it = d->find(std::string(hist::kFrameArray));
        if (it == d->end() || !it->second.array()) continue;
        for (const plist::Value& part : *it->second.array())
            if (const plist::Array* numbers = part.array())
                for (const plist::Value& n : *numbers) out.push_back(n.number().value_or(0));
    }
    return out;
}

class HistSamplePoolTest : public test::PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        model::turnHooks().TurnHistDeFrame = [](OBJ** o, float a) { TurnHistDeFrame(o, a); };
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message.empty() ? panel.title : panel.message);
            return panel.buttons[0].code;
        };
        resetEditor();
        pool().clearPool();
        pool().reactions() = {};
    }
    void TearDown() override {
        // The reactions may hold a test's locals: dropped before the pool changes again.
        pool().reactions() = {};
        SetHistSampling(0);
        pool().clearPool();
        resetEditor();
        PackTest::TearDown();
    }
    static void resetEditor() {
        gParam = gStamp = nullptr;
        gAngleToAll = false;
        picListTargetStampName.clear();
        histEditor() = HistEditor{};
        HistObject::shared()->frames().clear();
    }
    static HistSamplePool& pool() { return histSamplePool(); }

    // Adds a grey sample of w × h to the stamp; whether it was kept.
    static bool addGrey(const char* stamp, std::uint64_t objNum, long flag, UInt8 level = 128, short w = 12,
                        short h = 8, long percent = 50) {
        GWorldPtr world = greyLevel(w, h, level);
        const bool kept = pool().updateWorldImage(stamp, world, boundsOf(world), objNum, percent, 0, flag);
        DisposeGWorld(world);
        return kept;
    }
    static const HistPoolStamp* line(std::string_view name) {
        for (const HistPoolStamp& s : pool().stamps())
            if (s.stampName == name) return &s;
        return nullptr;
    }

    // An object on a side with its own frames (archived as the editor archives them).
    static OBJ** histObjectOn(long side, Rect r, SInt16 stampNo, short quarter, const plist::Array& frames) {
        SideScope scope(side);
        OBJ** o = newObj();
        (**o).kind = kKindHISTs;
        (**o).rect = r;
        (**o).stampNo = stampNo;
        (**o).rollFlag = quarter;
        (**o).moveX = 4000;
        (**o).moveY = 3000;
        UniObj** u = newUniversalHandleTypes(o, kHistDeChecksUniversal);
        HistObject* controller = HistObject::shared();
        controller->frames() = frames;
        Handle archive = controller->saveToPtr();
        uni::put32(u, uni::kDataBlock, HandleToId(archive));
        uni::put32(u, uni::kDataLength, UInt32(GetHandleSize(archive)));
        MakeHistDeMask(o);
        controller->frames().clear();
        return o;
    }

    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    hooks::Hooks<model::TurnHooks>::Scoped turnScope;
    hooks::Hooks<HistBoardHooks>::Scoped boardScope;
    std::vector<std::string> alerts;
};

// ---- Files ----

TEST_F(HistSamplePoolTest, EachStampHasAFolderOfItsSanitisedNameUnderTheRoot) {
    struct Case {
        const char* stamp;
        const char* folder;
    } cases[] = {
        {"R1.5/2", "R1_5_2"},
        {"C:12,a", "C_12_a"},
        {"..", "__"},
        {"plain-name 1", "plain-name 1"},
    };
    const fs::path base = root.path() / "Pictures/HistQ7NTemp";
    for (const Case& c : cases) {
        EXPECT_EQ(histPoolFolderName(c.stamp), c.folder) << c.stamp;
        const fs::path file = get_image_path(42, c.stamp);
        EXPECT_EQ(file, base / c.folder / "42.tiff") << c.stamp;
        EXPECT_TRUE(fs::is_directory(file.parent_path())) << "made when missing: " << c.stamp;
    }
    // The number is written signed, as it always was.
    EXPECT_EQ(get_image_path(~std::uint64_t(0), "S").filename(), "-1.tiff");

    ASSERT_TRUE(addGrey("R1.5/2", 7, kSampleOK));
    EXPECT_TRUE(fs::is_regular_file(base / "R1_5_2" / "7.tiff"));
    clear_image_path();
    EXPECT_FALSE(fs::exists(base));
}

// ---- Adding, colours, deleting ----

TEST_F(HistSamplePoolTest, OneSamplePerObjectNumberAndTheLineTurnsRedWithAnNGSampleForGood) {
    ASSERT_TRUE(addGrey("S", 1, kSampleOK, 60));
    EXPECT_EQ(line("S")->color, kPoolBlack);
    // The same object judged again in the run: the first sample and its file stay.
    EXPECT_FALSE(addGrey("S", 1, kSampleNG, 200));
    EXPECT_EQ(line("S")->stampCount, 1);
    EXPECT_EQ(line("S")->color, kPoolBlack);
    long percent = 0, flag = -1;
    std::uint64_t number = 0;
    GWorldPtr first = pool().getHistDeAnalyzeImages("S", 0, &percent, &flag, &number);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pixelOf(first, 3, 3), (Pixel{60, 60, 60}));
    EXPECT_EQ(flag, kSampleOK);
    DisposeGWorld(first);

    ASSERT_TRUE(addGrey("S", 2, kSampleNG));
    ASSERT_TRUE(addGrey("S", 3, kSampleOK));
    ASSERT_TRUE(addGrey("T", 2, kSampleNG)) << "another stamp may hold the same number";
    const HistPoolStamp* s = line("S");
    EXPECT_EQ(s->stampCount, 3);
    EXPECT_EQ(s->color, kPoolRed) << "an OK sample after an NG one keeps the line red";
    EXPECT_EQ(line("T")->color, kPoolRed);

    // Deleting removes the number's first sample from every stamp; the colour stays.
    pool().deletePoolByObjNum(2);
    s = line("S");
    EXPECT_EQ(s->stampCount, 2);
    ASSERT_EQ(s->stampImageController.size(), 2u);
    EXPECT_EQ(s->stampImageController[1].objNum, 3u);
    EXPECT_EQ(s->color, kPoolRed);
    EXPECT_EQ(line("T")->stampCount, 0);
    EXPECT_TRUE(fs::exists(get_image_path(2, "S"))) << "the file stays";

    // After a trial run the line says what the run found.
    struct Case {
        long flag;
        HistPoolColour colour;
    } cases[] = {{1, kPoolRed}, {0, kPoolBlue}, {2, kPoolBlue}};
    for (const Case& c : cases) {
        pool().setStampCountColor("S", c.flag);
        EXPECT_EQ(line("S")->color, c.colour) << c.flag;
    }
    pool().setStampCountColor("nobody", 1);
    EXPECT_EQ(pool().stamps().size(), 2u);
}

TEST_F(HistSamplePoolTest, APictureThatCannotBeWrittenIsNotListed) {
    // A file where the stamp's folder should be: neither the folder nor the picture can be made.
    const fs::path base = root.path() / "Pictures/HistQ7NTemp";
    fs::create_directories(base);
    { std::ofstream(base / "X") << "not a folder"; }
    EXPECT_FALSE(addGrey("X", 1, kSampleNG));
    EXPECT_EQ(line("X"), nullptr);
    // A stamp that has samples keeps its count when the next one cannot be written.
    ASSERT_TRUE(addGrey("Y", 1, kSampleOK));
    fs::remove_all(base / "Y");
    { std::ofstream(base / "Y") << "not a folder"; }
    EXPECT_FALSE(addGrey("Y", 2, kSampleNG));
    EXPECT_EQ(line("Y")->stampCount, 1);
    EXPECT_EQ(line("Y")->color, kPoolBlack);
    // Nothing to keep: no world or an empty rectangle.
    EXPECT_FALSE(pool().updateWorldImage("Z", nullptr, Rect{0, 0, 4, 4}, 1, 0, 0, 0));
    GWorldPtr w = greyLevel(4, 4, 1);
    EXPECT_FALSE(pool().updateWorldImage("Z", w, Rect{2, 2, 2, 4}, 1, 0, 0, 0));
    DisposeGWorld(w);
    EXPECT_EQ(line("Z"), nullptr);
}

// ---- Reading back ----

TEST_F(HistSamplePoolTest, ReadingBackGivesTheRectangleKeptAndSelectsTheStampAtTheFirstSample) {
    // A world with a bright block: the rectangle kept is the block and a border of 2.
    GWorldPtr world = greyLevel(40, 30, 20);
    const Rect block{10, 12, 16, 20};
    PixMapHandle pm = GetGWorldPixMap(world);
    for (int v = block.top; v < block.bottom; ++v)
        for (int h = block.left; h < block.right; ++h) {
            UInt8* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + 4 * h;
            p[1] = 250;
            p[2] = 100;
            p[3] = 5;
        }
    ASSERT_TRUE(addGrey("A", 9, kSampleOK));
    const Rect kept{8, 10, 18, 22};
    ASSERT_TRUE(pool().updateWorldImage("B", world, kept, 77, 63, 270, kSampleNG));
    DisposeGWorld(world);

    std::vector<std::vector<std::size_t>> selections;
    pool().reactions().changed = [&] { selections.push_back(pool().selection()); };
    long percent = 0, flag = -1;
    std::uint64_t number = 0;
    GWorldPtr back = pool().getHistDeAnalyzeImages("B", 0, &percent, &flag, &number);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(pool().selection(), std::vector<std::size_t>{1});
    ASSERT_FALSE(selections.empty()) << "the pool list hears of the selection";
    EXPECT_EQ(percent, 63);
    EXPECT_EQ(flag, kSampleNG);
    EXPECT_EQ(number, 77u);
    EXPECT_EQ(pool().stamps()[1].stampImageController[0].angle, 270);
    const Rect b = boundsOf(back);
    EXPECT_EQ(b.right - b.left, 12);
    EXPECT_EQ(b.bottom - b.top, 10);
    EXPECT_EQ(pixelOf(back, 0, 0), (Pixel{20, 20, 20}));
    EXPECT_EQ(pixelOf(back, 2, 2), (Pixel{250, 100, 5}));
    EXPECT_EQ(pixelOf(back, 9, 7), (Pixel{250, 100, 5}));
    EXPECT_EQ(pixelOf(back, 10, 8), (Pixel{20, 20, 20}));
    DisposeGWorld(back);

    // Past the last sample, an unknown stamp, and a sample whose file has gone: none.
    EXPECT_EQ(pool().getHistDeAnalyzeImages("B", 1, &percent, &flag, &number), nullptr);
    EXPECT_EQ(pool().getHistDeAnalyzeImages("C", 0, &percent, &flag, &number), nullptr);
    fs::remove(pool().stamps()[0].stampImageController[0].image);
    EXPECT_EQ(pool().getHistDeAnalyzeImages("A", 0, &percent, &flag, &number), nullptr);
    EXPECT_EQ(pool().selection(), std::vector<std::size_t>{0});
}

// ---- Clearing and the sampling switch ----

TEST_F(HistSamplePoolTest, SamplingLastsEightClearingsAndSwitchesItselfOffAtTheNinth) {
    int told = 0;
    pool().reactions().samplingChanged = [&] { ++told; };
    SetHistSampling(1);
    histEditor().controls.sampling = true;
    for (int run = 1; run <= 8; ++run) {
        ASSERT_TRUE(addGrey("S", std::uint64_t(run), kSampleOK));
        clear_HistDeAnalyze();
        EXPECT_TRUE(pool().stamps().empty());
        EXPECT_EQ(IsHistSampling(), 1) << "run " << run;
    }
    EXPECT_EQ(told, 0);
    clear_HistDeAnalyze();
    EXPECT_EQ(IsHistSampling(), 0) << "the ninth run start";
    EXPECT_FALSE(histEditor().controls.sampling);
    EXPECT_EQ(told, 1);
    // Switched on again, it lasts eight clearings again.
    SetHistSampling(1);
    for (int run = 1; run <= 8; ++run) clear_HistDeAnalyze();
    EXPECT_EQ(IsHistSampling(), 1);
    clear_HistDeAnalyze();
    EXPECT_EQ(IsHistSampling(), 0);
}

// ---- Averaging ----

TEST_F(HistSamplePoolTest, AveragingAddsTheTruncatedMeanAsAGreenSampleOfNumberZeroOnce) {
    ASSERT_TRUE(addGrey("AV", 11, kSampleOK, 100));
    ASSERT_TRUE(addGrey("AV", 12, kSampleOK, 201));
    ASSERT_TRUE(addGrey("ONE", 13, kSampleOK, 50));
    // Colours average channel by channel.
    GWorldPtr a = levelWorld(6, 4, 10, 20, 31), b = levelWorld(6, 4, 30, 41, 0);
    ASSERT_TRUE(pool().updateWorldImage("RGB", a, boundsOf(a), 21, 50, 0, kSampleOK));
    ASSERT_TRUE(pool().updateWorldImage("RGB", b, boundsOf(b), 22, 50, 0, kSampleNG));
    DisposeGWorld(a);
    DisposeGWorld(b);

    pool().makeAverageImage();
    const HistPoolStamp* av = line("AV");
    ASSERT_EQ(av->stampCount, 3);
    const HistPoolSample& mean = av->stampImageController[2];
    EXPECT_EQ(mean.objNum, 0u);
    EXPECT_EQ(mean.percent, kHistAveragePercent);
    EXPECT_EQ(mean.angle, 0);
    EXPECT_EQ(mean.flag, kSampleAverage);
    EXPECT_EQ(av->color, kPoolBlack) << "an average is no NG sample";
    EXPECT_EQ(line("ONE")->stampCount, 1) << "one sample: nothing to average";

    long percent = 0, flag = -1;
    std::uint64_t number = 1;
    GWorldPtr avg = pool().getHistDeAnalyzeImages("AV", 2, &percent, &flag, &number);
    ASSERT_NE(avg, nullptr);
    EXPECT_EQ(pixelOf(avg, 5, 5), (Pixel{150, 150, 150}));
    EXPECT_EQ(boundsOf(avg).right, 12);
    DisposeGWorld(avg);
    GWorldPtr rgb = pool().getHistDeAnalyzeImages("RGB", 2, &percent, &flag, &number);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(pixelOf(rgb, 1, 1), (Pixel{20, 30, 15}));
    DisposeGWorld(rgb);

    // Opened in the editor, the stamp's pictures are tried: the average keeps its green mark.
    makeStamp("AV", {0, 0, 8, 12}, kKindHISTs);
    ASSERT_TRUE(stampSelect(0));
    const auto& entries = histEditor().pictures.entries();
    ASSERT_EQ(entries.size(), 3u);
    const auto averaged =
        std::find_if(entries.begin(), entries.end(), [](const HistPictEntry& e) { return e.objNum == 0; });
    ASSERT_NE(averaged, entries.end());
    EXPECT_EQ(averaged->flag, 2);
    EXPECT_EQ(averaged->color, (HistPictColour{0, 1, 0}));

    // A second averaging adds nothing to a stamp that holds number 0.
    pool().makeAverageImage();
    EXPECT_EQ(line("AV")->stampCount, 3);
    EXPECT_EQ(line("RGB")->stampCount, 3);
}

TEST_F(HistSamplePoolTest, AveragingTakesTheFirstBoundsAndSkipsAStampWithAMissingPicture) {
    // Pictures of different sizes: each adds at row × its own width + column.
    ASSERT_TRUE(addGrey("SZ", 1, kSampleOK, 100, 4, 2));
    ASSERT_TRUE(addGrey("SZ", 2, kSampleOK, 200, 2, 2));
    ASSERT_TRUE(addGrey("GONE", 3, kSampleOK, 10));
    ASSERT_TRUE(addGrey("GONE", 4, kSampleOK, 20));
    fs::remove(line("GONE")->stampImageController[1].image);
    pool().makeAverageImage();
    EXPECT_EQ(line("GONE")->stampCount, 2) << "no average of a stamp whose pictures did not all load";
    const HistPoolStamp* sz = line("SZ");
    ASSERT_EQ(sz->stampCount, 3);
    long percent = 0, flag = 0;
    std::uint64_t number = 0;
    GWorldPtr avg = pool().getHistDeAnalyzeImages("SZ", 2, &percent, &flag, &number);
    ASSERT_NE(avg, nullptr);
    EXPECT_EQ(boundsOf(avg).right, 4);
    EXPECT_EQ(boundsOf(avg).bottom, 2);
    // The 2-wide picture fills positions 0..3 (the first picture's whole first row).
    for (int h = 0; h < 4; ++h) EXPECT_EQ(pixelOf(avg, h, 0).r, 150) << h;
    for (int h = 0; h < 4; ++h) EXPECT_EQ(pixelOf(avg, h, 1).r, 50) << h;
    DisposeGWorld(avg);
}

// ---- Saving a collection ----

TEST_F(HistSamplePoolTest, SavingWritesTheTiffDataOfTheSelectedStampsWithMoreThanOneSample) {
    ASSERT_TRUE(addGrey("TWO", 1, kSampleOK, 40));
    ASSERT_TRUE(addGrey("TWO", 2, kSampleNG, 80));
    ASSERT_TRUE(addGrey("ONE", 3, kSampleOK, 120));
    const fs::path file = root.path() / std::string(kHistSavedSamplesName);
    EXPECT_FALSE(pool().saveSelectedImage(file)) << "nothing selected";
    EXPECT_FALSE(fs::exists(file));
    pool().selectStamps({1});
    EXPECT_FALSE(pool().saveSelectedImage(file)) << "one sample is no collection";
    pool().selectStamps({0, 1, 9});
    EXPECT_EQ(pool().selection(), (std::vector<std::size_t>{0, 1}));
    ASSERT_TRUE(pool().saveSelectedImage(file));
    const std::optional<plist::Value> saved = plist::readFile(file);
    ASSERT_TRUE(saved && saved->array());
    ASSERT_EQ(saved->array()->size(), 2u);
    const int levels[] = {40, 80};
    for (std::size_t i = 0; i < 2; ++i) {
        const plist::Data* data = (*saved->array())[i].data();
        ASSERT_NE(data, nullptr);
        NSImagePtr image = NSImage::imageWithData(data->bytes);
        ASSERT_NE(image, nullptr) << "TIFF data";
        GWorldPtr w = NSImage2GWorld(image.get());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(pixelOf(w, 1, 1).g, levels[i]);
        DisposeGWorld(w);
    }
}

// ---- The picture menu ----

TEST_F(HistSamplePoolTest, TheMenuActsOnTheSelectedSampleOnly) {
    OBJ** stamp = makeStamp("HS", {0, 0, 20, 30}, kKindHISTs);
    OBJ** o = histObjectOn(kSideA, {100, 100, 120, 130}, (**stamp).stampNo, 0,
                           plist::Array{rectFrame(5, 5, 10, 10, 30, 20)});
    const std::uint64_t number = HistObjNum(o);
    HistPictList& list = histEditor().pictures;

    // An empty pool or no selection: nothing happens.
    list.addPictsImage(greyPicture(30, 20, 90), 40, kPictPoolNG, number);
    list.selectPictsImage(0);
    EXPECT_FALSE(AddAsNGpic()) << "the pool is empty";
    EXPECT_FALSE(deleteFromList());
    EXPECT_EQ(list.entries().size(), 1u);

    ASSERT_TRUE(addGrey("HS", number, kSampleNG, 90, 30, 20));
    ASSERT_TRUE(addGrey("HS", number + 1, kSampleOK, 90, 30, 20));
    list.selectPictsImage(-1);
    EXPECT_FALSE(AddAsNGpic()) << "no picture selected";
    EXPECT_FALSE(jumpSelect());

    // A plain picture (the live one) names no object: no jump, no NG picture.
    list.addPictsImage(greyPicture(30, 20, 90), kPlainPicture, 0, 0);
    list.selectPictsImage(1);
    EXPECT_FALSE(jumpSelect());
    EXPECT_FALSE(AddAsNGpic());

    // The add item is offered only with the list's pictures unfiltered.
    struct Filters {
        bool preFilter, contrast, offered;
    } filters[] = {{false, false, true}, {true, false, false}, {false, true, false}};
    for (const Filters& f : filters) {
        histEditor().controls.preFilter = f.preFilter;
        histEditor().controls.contrast = f.contrast;
        EXPECT_EQ(histPicMenuCanAddNG(), f.offered);
    }
    histEditor().controls = {};

    // Added as NG picture: every object of the stamp gets it, marked so that the check's picture
    // search leaves it out.
    list.selectPictsImage(0);
    ASSERT_TRUE(AddAsNGpic());
    ASSERT_EQ((**o).picNum, 1);
    EXPECT_TRUE(isHistNGSamplePicture(obj::picSlot(o, 0)));
    // The stamp (a zoomed one keeps its pictures in pairs) gets it too.
    ASSERT_GE((**stamp).picNum, 1);
    for (short i = 0; i < (**stamp).picNum; ++i)
        EXPECT_TRUE(isHistNGSamplePicture(obj::picSlot(stamp, i))) << i;
    {
        matching::ObjectPictureWorlds all(o, (**o).rect, 16);
        matching::ObjectPictureWorlds searched(o, (**o).rect, 16, isHistNGSamplePicture);
        EXPECT_EQ(all.count(), 1);
        EXPECT_TRUE(searched.empty());
    }

    // Deleted: gone from the list and from the pool.
    ASSERT_TRUE(deleteFromList());
    ASSERT_EQ(list.entries().size(), 1u);
    EXPECT_TRUE(list.entries()[0].plain);
    EXPECT_EQ(list.selected(), 0);
    ASSERT_EQ(line("HS")->stampCount, 1);
    EXPECT_EQ(line("HS")->stampImageController[0].objNum, number + 1);
}

// However the stamp comes by its pictures (its own NG picture, or copies of its object's first
// ones when it is of another kind and had none), none of them is left for the check's search.
TEST_F(HistSamplePoolTest, AnAddedNGPictureReachesNoSearchThroughTheStamp) {
    for (const SInt16 kind : {SInt16(kKindHISTs), SInt16(kKindRECT)}) {
        SCOPED_TRACE(kind);
        OBJ** stamp = makeStamp("K" + std::to_string(kind), {0, 0, 20, 30}, kind);
        OBJ** o = histObjectOn(kSideA, {100, SInt16(100 + 50 * kind), 120, SInt16(130 + 50 * kind)},
                               (**stamp).stampNo, 0, plist::Array{rectFrame(5, 5, 10, 10, 30, 20)});
        ASSERT_TRUE(addGrey("K", HistObjNum(o), kSampleNG, 90, 30, 20));
        histEditor().pictures = HistPictList{};
        histEditor().pictures.addPictsImage(greyPicture(30, 20, 90), 40, kPictPoolNG, HistObjNum(o));
        histEditor().pictures.selectPictsImage(0);
        ASSERT_TRUE(AddAsNGpic());
        ASSERT_GE((**stamp).picNum, 1);
        for (OBJ** holder : {o, stamp}) {
            matching::ObjectPictureWorlds searched(holder, (**holder).rect, 16, isHistNGSamplePicture);
            EXPECT_TRUE(searched.empty());
        }
        pool().clearPool();
    }
}

// ---- Switching stamps from the pool list ----

// The stamp being edited is a turned object: switching to another stamp writes it back as the
// editor's OK does, so that its frames come back where they were.
TEST_F(HistSamplePoolTest, SwitchingStampsWritesTheEditedTurnedObjectBackUpright) {
    OBJ** first = makeStamp("FIRST", {0, 0, 20, 40}, kKindHISTs);
    OBJ** second = makeStamp("SECOND", {0, 0, 20, 30}, kKindHISTs);
    OBJ** turned = histObjectOn(kSideA, {100, 100, 140, 120}, (**first).stampNo, 1,
                                plist::Array{rectFrame(2, 4, 10, 6, 40, 20)});
    HistDeEdit(turned, 0);
    gParam = turned;
    const std::vector<double> shown = frameNumbers(HistObject::shared()->frames());
    ASSERT_FALSE(shown.empty());

    ASSERT_TRUE(addGrey("SECOND", 5, kSampleNG, 90, 30, 20));
    ASSERT_TRUE(addGrey("SECOND", 6, kSampleOK, 90, 30, 20));
    histEditor().controls.edited = 4;
    EXPECT_FALSE(stampSelect(2));
    ASSERT_TRUE(stampSelect(0));
    EXPECT_EQ(histEditor().controls.edited, 0);
    EXPECT_EQ(picListTargetStampName, "SECOND");
    EXPECT_EQ(gParam, second);
    EXPECT_EQ(gStamp, second) << "its samples are edited on the stamp";
    EXPECT_EQ(histEditor().pictures.entries().size(), 2u);
    EXPECT_TRUE(alerts.empty());
    // The trial ran over its pictures: the stamp has no frames yet, so both pass and its line,
    // red from the NG sample, turns blue.
    for (const HistPictEntry& e : histEditor().pictures.entries()) EXPECT_EQ(e.flag, 1);
    EXPECT_EQ(line("SECOND")->color, kPoolBlue);

    // The turned object opened again shows its frames where they were.
    resetEditor();
    HistDeEdit(turned, 0);
    const std::vector<double> again = frameNumbers(HistObject::shared()->frames());
    ASSERT_EQ(again.size(), shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(again[i], shown[i], 1e-3) << i;
}

} // namespace
