/*
 * Drives the histogram frame editor through its own calls and checks what it leaves in the frame
 * list, a property-list array of dictionaries held by a controller shared across the process. The
 * fixture swaps in a cleared preference record, empties that list and gives the editor a small red
 * picture, so each test builds its own frames, selects one and then acts. Results are read back
 * from the list, the edit counter, the recorded alerts and the hooks. The editor's count table is
 * shared too: a call that counts a frame fills it, and later automatic windows are computed from
 * it, so the order of those calls matters. The last test uses another fixture and checks settings
 * applied to whole stamp objects.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "checks/learndiff/hist_board.h"
#include "checks/learndiff/hist_editor_frames.h"
#include "checks/learndiff/hist_levels.h"
#include "imaging/formats/bitmap_worlds.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/system/typed_stream.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/kill_during_saves.h"

namespace hist = q7n::hist;
namespace plist = q7n::plist;

namespace hist_editor_frames_test {
namespace {

// ---- Frames as the drawing view hands them over -------------------------------------------------

// A "frameArray" of a rectangle (or another tool kind) drawn in a view area of the image's size.
plist::Value outline(double w, double h, NSRect area, int kind = hist::kToolRect, int inset = 0) {
    // The first inner array is the header: the view area, the tool kind at index 4 and the inset
    // percent at index 7. The second is the shape, here a box of w by h; a polygon carries a list
    // of points there instead.
    return plist::Array{
        plist::Array{area.origin.x, area.origin.y, area.size.width, area.size.height, kind, 1.0, 0, inset},
        plist::Array{0.0, 0.0, w, h}};
}

// Builds the five keys that a copied set is expected to have, so a whole set can be compared with
// ==. The window edges are fractions of 0..1, while ok is a percentage.
plist::Value set(double lower, double upper, const char* item = "GRAY", double ok = 50) {
    return plist::Dict{
        {"lower2", lower}, {"upper2", upper}, {"okpercent2", ok}, {"itemRGB2", item}, {"xx2", 0}};
}

// The outline is 10 by 10, so its 100 pixels clear the 32-pixel minimum. The offsets 3 and -2 are
// deliberately not zero, which lets a test see whether an operation kept or reset them. There is
// no "compare" key; a test that needs one adds it.
plist::Value frame(int number, int orNumber, plist::Array sets, int kind = hist::kToolRect) {
    return plist::Dict{{"frameArray", outline(10, 10, NSMakeRect(0, 0, 64, 16), kind)},
                       {"paramArray", std::move(sets)},
                       {"xx", number},
                       {"gpNum", orNumber},
                       {"or_and", 0},
                       {"flag", 0},
                       {"offX", 3},
                       {"offY", -2}};
}

// Returns a reference into the frame itself, so it goes stale once the list or the frame's array
// is replaced. The frame must have a paramArray that really is an array.
const plist::Array& setsOf(const plist::Value& f) {
    return *f.find("paramArray")->array();
}
double real(const plist::Value& d, const char* key) {
    return d.find(key)->number().value_or(-1);
}

// A uniform picture of one colour, as the editor's current image.
NSImagePtr picture(short w, short h, UInt8 r, UInt8 g, UInt8 b) {
    // A Rect is ordered top, left, bottom, right, so the height comes before the width.
    Rect bounds{0, 0, h, w};
    GWorldPtr world = nullptr;
    NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
    PixMapHandle pm = GetGWorldPixMap(world);
    for (int v = 0; v < h; ++v)
        for (int x = 0; x < w; ++x) {
            // Rows are stepped by the pixmap's own row bytes, since a row may be longer than width
            // times four. The four bytes of a pixel are alpha, red, green, blue.
            UInt8* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + x * 4;
            p[0] = 255, p[1] = r, p[2] = g, p[3] = b;
        }
    NSImagePtr image = GWorldToNSImage(world);
    DisposeGWorld(world);
    return image;
}

// The editor over the shared controller with an emptied list, a preference record and a red
// picture as its current image; alerts are recorded and answered with presenter.answer's button.
class HistEditorFrames : public q7n::test::StoreTest {
protected:
    // The base fixture goes first. The preference handle is a global, so the old one is kept for
    // TearDown and a zeroed record takes its place. The list is emptied before the editor is built
    // on it, and answer 1 presses the default button of any alert.
    void SetUp() override {
        StoreTest::SetUp();
        savedPrefs_ = gPreH;
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        controller().loadFromBytes(nullptr, 0);
        view_.shown = picture(64, 16, 200, 10, 10);
        view_.named = view_.shown;
        editor_.emplace(controller());
        editor_->setImageView(&view_);
        presenter.answer = 1;
    }
    // Undoes SetUp in reverse around the base class, whose TearDown must come last because it
    // checks the handles. The test's own preference record has to be disposed before the saved one
    // is put back, or the global would no longer point at it.
    void TearDown() override {
        editor_.reset(); // its snapshots are freed before the handle count is checked
        controller().loadFromBytes(nullptr, 0);
        DisposeHandle(gPreH);
        gPreH = savedPrefs_;
        std::error_code ec;
        std::filesystem::remove_all(dir(), ec);
        StoreTest::TearDown();
    }
    // One object serves the whole process, so frames left by one test would be seen by the next;
    // both SetUp and TearDown empty it.
    static HistObject& controller() { return *HistObject::shared(); }
    // The live list, not a copy. Changes made through it bypass the editor: they count no edit and
    // take no undo snapshot, which is why tests can prepare frames and still expect exact counts
    // afterwards.
    plist::Array& frames() { return controller().frames(); }
    // The two values differ in bit 0x2 alone, and that bit decides whether a new frame gets four
    // sets or one.
    void setAllColours(bool on) { q7n::prefs::write<SInt32>(kPrefHistOptions, on ? 0x3 : 0x1); }
    // Fills the list with n frames numbered 1..n of one grey set each, the first selected.
    void fill(int n) {
        // Appends to whatever is there, so a test that needs an exact count clears the list first.
        // Frame numbers start again from 1 on every call.
        for (int i = 1; i <= n; ++i) frames().push_back(frame(i, 0, {set(0.4, 0.6)}));
        editor_->selFrameArray(0);
    }
    // The process id keeps test programs running side by side apart. The directory is created on
    // demand by each call and removed in TearDown, so every test starts without old files;
    // copy_file, for one, fails if its target already exists.
    std::filesystem::path dir() {
        const std::filesystem::path d =
            std::filesystem::temp_directory_path() / ("hist_editor_frames_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }

    // Declared before the editor, which is given its address, so it outlives the editor. A test
    // can change the picture here without calling setImageView again.
    hist::HistImageView view_;
    // Optional so that TearDown can destroy it at a chosen moment instead of leaving that to the
    // fixture's destructor.
    std::optional<hist::HistEditorFrames> editor_;
    std::vector<std::string>& messages = presenter.messages;

private:
    Handle savedPrefs_ = nullptr;
};

// ---- Channel names and windows -------------------------------------------------------------------

TEST(HistEditorFrameValues, ChannelNamesMapBothWays) {
    // Matching is exact and case-sensitive: "RGB" and "red" are not channel names and fall back to
    // code 0. Code 0 maps back to "GRAY", so those two do not survive a round trip.
    const struct {
        const char* item;
        int code;
        const char* name;
    } cases[] = {{"RED", 1, "RED"},   {"GREEN", 2, "GREEN"}, {"BLUE", 3, "BLUE"},
                 {"GRAY", 0, "GRAY"}, {"RGB", 0, "GRAY"},    {"red", 0, "GRAY"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(hist::getItemRGB2(set(0, 1, c.item)), c.code);
        EXPECT_EQ(hist::Int2ItemRGB(c.code), c.name);
    }
    EXPECT_EQ(hist::getItemRGB2(plist::Dict{}), 0) << "no channel text";
    EXPECT_EQ(hist::Int2ItemRGB(7), "GRAY");
    EXPECT_EQ(hist::Int2ItemRGB(-1), "GRAY");
}

TEST(HistEditorFrameValues, NewFrameWindowReachesAStepAndAHalfBeyondTheAutomaticOneWithinTheRange) {
    // Each edge moves outward by 0.0625, two of the 32 bins, and stops at 0 or 1. So 0.4..0.6
    // becomes 0.3375..0.6625, while 0.98..1.0 becomes 0.9175..1.0 because its upper edge has no
    // room left.
    const struct {
        float lower, upper, newLower, newUpper;
    } cases[] = {{0.4f, 0.6f, 0.3375f, 0.6625f}, {0.0f, 0.05f, 0.0f, 0.1125f}, {0.98f, 1.0f, 0.9175f, 1.0f}};
    for (const auto& c : cases) {
        const auto [lower, upper] = hist::newFrameWindow(c.lower, c.upper);
        EXPECT_NEAR(lower, c.newLower, 1e-6);
        EXPECT_NEAR(upper, c.newUpper, 1e-6);
    }
}

// ---- Adding frames --------------------------------------------------------------------------------

TEST_F(HistEditorFrames, NewFrameTakesTheLowestFreeNumber) {
    // Only 1..31 count as taken. With 0, 40, -3 and 1 in the list just the 1 is used, so the
    // answer is 2; with 5, 3, 2, 1 the answer is 4, whatever their order.
    const struct {
        const char* name;
        std::vector<int> numbers;
        long expected;
    } cases[] = {
        {"empty list", {}, 1},
        {"gap at 3", {1, 2, 4}, 3},
        {"numbers outside 1..31 ignored", {0, 40, -3, 1}, 2},
        {"out of order", {5, 3, 2, 1}, 4},
    };
    setAllColours(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frames().clear();
        for (int n : c.numbers) frames().push_back(frame(n, 0, {set(0.4, 0.6)}));
        // 8 by 8 is 64 pixels, enough to pass the minimum, so the numbering is all that is being
        // tested.
        ASSERT_TRUE(editor_->addFrameArray(outline(8, 8, NSMakeRect(0, 0, 64, 16))));
        EXPECT_EQ(hist::intOf(frames().back(), "xx"), c.expected);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(HistEditorFrames, NewFrameGetsOneSetInItsDominantColourOrFourWithTheAllColoursOption) {
    const plist::Value drawn = outline(16, 8, NSMakeRect(0, 0, 64, 16));
    // The picture is 200, 10, 10, so red dominates and the single set must be RED. With all
    // colours the order of the four sets is fixed, and or_and becomes 1.
    const struct {
        bool allColours;
        std::vector<std::string> items;
        long orAnd;
    } cases[] = {{false, {"RED"}, 0}, {true, {"GRAY", "RED", "GREEN", "BLUE"}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.allColours);
        frames().clear();
        setAllColours(c.allColours);
        // The counter runs on across the cases, so the test compares the difference and not the
        // total.
        const long edited = editor_->Edited();
        ASSERT_TRUE(editor_->addFrameArray(drawn));
        EXPECT_EQ(editor_->Edited(), edited + 1);
        const plist::Value& f = frames().back();
        EXPECT_EQ(*f.find("frameArray"), drawn);
        EXPECT_EQ(hist::intOf(f, "or_and"), c.orAnd);
        for (const char* key : {"flag", "gpNum", "offX", "offY"}) EXPECT_EQ(hist::intOf(f, key), 0) << key;
        // A new frame has no compare key at all, which is not the same as having one that holds 0.
        EXPECT_EQ(f.find("compare"), nullptr);
        const plist::Array& sets = setsOf(f);
        ASSERT_EQ(sets.size(), c.items.size());
        // histData now holds the new frame's table: each set is its channel's automatic window
        // widened for a new frame.
        for (std::size_t i = 0; i < sets.size(); ++i) {
            EXPECT_EQ(*sets[i].find("itemRGB2")->string(), c.items[i]);
            float lower = 0, upper = 0;
            // Reads the table that addFrameArray has just filled, so nothing that counts pixels
            // may come between the two. Since the expectation uses the same table, this checks the
            // choice of channel and the widening, not the automatic window itself.
            GetHistogramAutoLevel(50, &lower, &upper, hist::getItemRGB2(sets[i]));
            const auto [wl, wu] = hist::newFrameWindow(lower, upper);
            EXPECT_NEAR(real(sets[i], "lower2"), wl, 1e-6);
            EXPECT_NEAR(real(sets[i], "upper2"), wu, 1e-6);
            EXPECT_EQ(real(sets[i], "okpercent2"), 50);
            EXPECT_EQ(hist::intOf(sets[i], "xx2"), 0);
        }
    }
}

TEST_F(HistEditorFrames, NewFrameIsRefusedAt31FramesAndUnder32Pixels) {
    setAllColours(false);
    const NSRect area = NSMakeRect(0, 0, 64, 16);
    // A frame one pixel high: 31 pixels are too few, 32 are enough.
    EXPECT_FALSE(editor_->addFrameArray(outline(31, 1, area)));
    // The refusal shows one alert and leaves the list empty; the 32-pixel frame that follows adds
    // no second message.
    ASSERT_EQ(messages, std::vector<std::string>{"More than 32 is necessary for the number of pixels."});
    EXPECT_TRUE(frames().empty());
    EXPECT_TRUE(editor_->addFrameArray(outline(32, 1, area)));

    // Without an image nothing is counted, whatever an earlier frame left in the table.
    editor_->setImageView(nullptr);
    EXPECT_FALSE(editor_->addFrameArray(outline(32, 8, area)));
    EXPECT_EQ(frames().size(), 1u);
    editor_->setImageView(&view_);

    frames().clear();
    fill(31);
    messages.clear();
    // This outline has 256 pixels, so the limit of 31 frames is the only ground left for refusing
    // it.
    EXPECT_FALSE(editor_->addFrameArray(outline(32, 8, area)));
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry. Registration is to 31"});
    EXPECT_EQ(frames().size(), 31u);
}

// ---- Copies ---------------------------------------------------------------------------------------

TEST_F(HistEditorFrames, CopyOfTheSelectedFrameLiesOnItAtNoOffset) {
    // Kept as a local value so that it can serve as the expected original after the list has been
    // changed. Its sets, numbers and flags all differ from the defaults, so a key left uncopied
    // would show.
    plist::Value polygon = frame(4, 2, {set(0.1, 0.3, "BLUE", 70), set(0.5, 0.6, "RED")}, hist::kToolPolygon);
    (*polygon.dict())["frameArray"] =
        plist::Array{plist::Array{0, 0, 64, 16, hist::kToolPolygon, 1.0, 0, 0},
                     plist::Array{plist::Array{1.0, 1.0}, plist::Array{9.0, 1.0}, plist::Array{5.0, 7.0}}};
    (*polygon.dict())["compare"] = 2;
    (*polygon.dict())["flag"] = 1;
    (*(*polygon.dict())["paramArray"].array())[0].dict()->emplace("stray", 1);
    frames().push_back(polygon);
    editor_->selFrameArray(0);

    ASSERT_TRUE(editor_->copySelectedFrameArray());
    ASSERT_EQ(frames().size(), 2u);
    const plist::Value& copy = frames()[1];
    EXPECT_EQ(*copy.find("frameArray"), *polygon.find("frameArray"));
    for (const char* key : {"xx", "gpNum", "or_and", "compare", "flag"})
        EXPECT_EQ(hist::intOf(copy, key), hist::intOf(polygon, key)) << key;
    // The source carries the trial offsets 3 and -2; the copy starts again at 0 and 0 while its
    // outline stays the same, so it lies exactly on the source.
    EXPECT_EQ(hist::intOf(copy, "offX"), 0);
    EXPECT_EQ(hist::intOf(copy, "offY"), 0);
    ASSERT_EQ(setsOf(copy).size(), 2u);
    // The source's first set was given an extra "stray" key. The copy must not have it, so sets
    // are rebuilt from the known keys and not duplicated whole.
    EXPECT_EQ(setsOf(copy)[0], set(0.1, 0.3, "BLUE", 70)) << "the five keys only";
    EXPECT_EQ(setsOf(copy)[1], set(0.5, 0.6, "RED"));

    // The copy is independent of its source.
    (*(*frames()[1].dict())["frameArray"].array())[0].array()->at(0) = 5;
    // Writing into the copy's header must not reach the source; a shared inner array would make
    // both frames change together.
    EXPECT_EQ(*frames()[0].find("frameArray"), *polygon.find("frameArray"));
}

TEST_F(HistEditorFrames, CopyIsRefusedWithoutAnOutlineOrASelectionOrAt31Frames) {
    // This frame has a header but no shape after it, so there is nothing to copy. That refusal and
    // the one for no selection are silent; only the limit of 31 raises an alert.
    plist::Value bare = frame(1, 0, {set(0.1, 0.2)});
    (*bare.dict())["frameArray"] = plist::Array{plist::Array{0, 0, 1, 1, 1, 1.0, 0, 0}};
    frames().push_back(bare);
    editor_->selFrameArray(0);
    EXPECT_FALSE(editor_->copySelectedFrameArray());
    editor_->selFrameArray(-1);
    EXPECT_FALSE(editor_->copySelectedFrameArray());
    EXPECT_TRUE(messages.empty());
    frames().clear();
    fill(31);
    EXPECT_FALSE(editor_->copySelectedFrameArray());
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry. Registration is to 31"});
    EXPECT_EQ(frames().size(), 31u);
}

TEST_F(HistEditorFrames, GroupCopyGivesFellowFramesTheSourceSetsByTheChosenNumber) {
    // Rows: 0 source (frame 1, OR 7); 1 same OR, three sets; 2 same frame number; 3 neither.
    const plist::Array sourceSets{set(0.2, 0.4, "RED", 60)};
    // A source number of 0 means not set. The question is asked only when both numbers are set;
    // with one of them the choice is already made. Those rows use answer 0 to show that the button
    // has no influence there.
    struct Case {
        const char* name;
        int sourceNumber, sourceOr;
        int answer;               // 1 the default button, 0 the other
        std::vector<bool> copied; // rows 1..3
        std::vector<std::string> questions;
    };
    const std::string q = "Which of \"or mumber\" and \"frame number\" do you do it in?";
    const Case cases[] = {
        {"both set, or number chosen", 1, 7, 1, {true, false, false}, {q}},
        {"both set, frame number chosen", 1, 7, 0, {false, true, false}, {q}},
        {"only the or number", 0, 7, 0, {true, false, false}, {}},
        {"only the frame number", 1, 0, 0, {false, true, false}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frames().clear();
        messages.clear();
        presenter.answer = c.answer;
        frames().push_back(frame(c.sourceNumber, c.sourceOr, sourceSets));
        // This row starts with three sets and the source has one, so a copy that only overwrote by
        // index would leave two extra sets behind and fail the comparison.
        frames().push_back(frame(5, 7, {set(0, 1), set(0, 1), set(0, 1)}));
        frames().push_back(frame(1, 3, {set(0.7, 0.9, "BLUE")}));
        frames().push_back(frame(6, 4, {set(0.7, 0.9, "BLUE")}));
        editor_->selFrameArray(0);
        EXPECT_TRUE(editor_->friendCopy());
        EXPECT_EQ(messages, c.questions);
        EXPECT_EQ(setsOf(frames()[0]), sourceSets);
        for (std::size_t row = 1; row < 4; ++row) {
            SCOPED_TRACE(row);
            if (c.copied[row - 1])
                EXPECT_EQ(setsOf(frames()[row]), sourceSets) << "exactly the source's sets";
            else
                EXPECT_NE(setsOf(frames()[row]), sourceSets);
        }
    }

    frames().clear();
    messages.clear();
    // Both frames have number 0 and OR number 0. Equal zeros do not make them fellows: the copy is
    // refused with an alert and the second frame keeps its set.
    frames().push_back(frame(0, 0, sourceSets));
    frames().push_back(frame(0, 0, {set(0, 1)}));
    editor_->selFrameArray(0);
    EXPECT_FALSE(editor_->friendCopy());
    EXPECT_EQ(messages, std::vector<std::string>{"Neither \"or number\" nor \"frame number\" was set up."});
    EXPECT_EQ(setsOf(frames()[1]), plist::Array{set(0, 1)});
}

TEST_F(HistEditorFrames, GroupCopyOntoAFrameWithMoreSetsKeepsItsOwnOtherKeys) {
    // Here the source has two sets and the fellow one, so copying has to add as well as overwrite.
    // The fellow's offset 9 and its outline must survive, because only the parameter sets are
    // shared within a group.
    frames().push_back(frame(2, 0, {set(0.2, 0.4, "RED"), set(0.5, 0.7, "GREEN")}));
    plist::Value fellow = frame(2, 0, {set(0, 1)});
    (*fellow.dict())["offX"] = 9;
    frames().push_back(fellow);
    editor_->selFrameArray(0);
    ASSERT_TRUE(editor_->friendCopy());
    EXPECT_EQ(setsOf(frames()[1]), setsOf(frames()[0]));
    EXPECT_EQ(hist::intOf(frames()[1], "offX"), 9);
    EXPECT_EQ(*frames()[1].find("frameArray"), *fellow.find("frameArray"));
}

// ---- Parameter sets and the level window -------------------------------------------------------

TEST_F(HistEditorFrames, ReadingAnInvertedOrEqualPairRepairsIt) {
    // The getter called first does the repair, moving its own edge 0.005 past the other. For
    // 0.6..0.6, getLower gives 0.595, while getUpper gives 0.605. For 0.0..0.0 the lower edge
    // cannot go below 0, so it stays and getUpper then raises the upper edge to 0.005. A proper
    // pair is left alone.
    const struct {
        double lower, upper;
        bool lowerFirst;
        float expectLower, expectUpper;
    } cases[] = {
        {0.6, 0.6, true, 0.595f, 0.6f},
        {0.595, 0.595, true, 0.59f, 0.595f},
        {0.6, 0.6, false, 0.6f, 0.605f},
        {0.0, 0.0, true, 0.0f, 0.005f},
        // At the top the upper cannot move, so the lower gives way when it is read.
        {1.0, 1.0, false, 0.995f, 1.0f},
        {0.7, 0.3, true, 0.295f, 0.3f},
        {0.3, 0.7, true, 0.3f, 0.7f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.lower << ".." << c.upper << (c.lowerFirst ? " lower" : " upper"));
        frames().clear();
        frames().push_back(frame(1, 0, {set(c.lower, c.upper)}));
        editor_->selFrameArray(0);
        float lower = 0, upper = 0;
        if (c.lowerFirst) {
            lower = editor_->getLower();
            upper = editor_->getUpper();
        } else {
            upper = editor_->getUpper();
            lower = editor_->getLower();
        }
        EXPECT_NEAR(lower, c.expectLower, 1e-6);
        EXPECT_NEAR(upper, c.expectUpper, 1e-6);
        // The getters write the repaired edge back to the list, so reading a window can change the
        // frame. Callers must not treat these getters as free of side effects.
        EXPECT_NEAR(real(setsOf(frames()[0])[0], "lower2"), c.expectLower, 1e-6) << "stored";
        EXPECT_NEAR(real(setsOf(frames()[0])[0], "upper2"), c.expectUpper, 1e-6) << "stored";
    }

    // Without a selected set the accessors answer 0 and the setters write nothing.
    editor_->setSelectedSetRow(-1);
    EXPECT_EQ(editor_->getLower(), 0);
    EXPECT_EQ(editor_->getPercent(), 0);
    editor_->setUpper(0.9f);
    editor_->setItemRGB(3);
    // The last case, 0.3..0.7, needed no repair, so the set still equals the one put in, and the
    // two setter calls above must not have altered it.
    EXPECT_EQ(setsOf(frames()[0])[0], set(0.3, 0.7));
}

TEST_F(HistEditorFrames, WindowStepsMoveBothEdgesAndRefuseTooNarrowOrTooWide) {
    // A step moves each edge by 1/32, or 0.03125: 0.4..0.6 opens to 0.36875..0.63125. Steps of 1
    // and -1 are checked for width and a refusal keeps the old window. Step -2 moves inward by the
    // same 1/32 without the check: 0.5..0.55 becomes 0.53125..0.51875, which is inverted, and the
    // lower edge is then set 0.005 under the upper, at 0.51375.
    const struct {
        double lower, upper;
        int step;
        bool done;
        float newLower, newUpper;
    } cases[] = {
        {0.4, 0.6, 1, true, 0.36875f, 0.63125f},   {0.4, 0.6, -1, true, 0.43125f, 0.56875f},
        {0.4, 0.47, -1, false, 0.4f, 0.47f},       // 0.0075 left
        {0.3, 0.75, 1, false, 0.3f, 0.75f},        // 0.5125 wide
        {0.0, 1.0, 0, true, 0.0f, 1.0f},           // step 0 is never checked; clamped
        {0.01, 0.99, 1, false, 0.01f, 0.99f},      // clamped to 1.0 wide: refused
        {0.5, 0.55, -2, true, 0.51375f, 0.51875f}, // not checked; the inverted pair is repaired
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lower << ".." << c.upper << " step " << c.step);
        frames().clear();
        frames().push_back(frame(1, 0, {set(c.lower, c.upper)}));
        editor_->selFrameArray(0);
        EXPECT_EQ(editor_->LimitUpDown(c.step), c.done);
        EXPECT_NEAR(real(setsOf(frames()[0])[0], "lower2"), c.newLower, 1e-6);
        EXPECT_NEAR(real(setsOf(frames()[0])[0], "upper2"), c.newUpper, 1e-6);
    }
    editor_->setSelectedSetRow(-1);
    EXPECT_FALSE(editor_->LimitUpDown(1));
}

TEST_F(HistEditorFrames, AddedSetTakesTheAutomaticWindowAndWidensTheSelectedOne) {
    frames().push_back(frame(1, 0, {set(0.4, 0.6, "RED", 80)}));
    editor_->selFrameArray(0);
    editor_->resistRGB(); // histData: the frame's table on the red picture
    // The expected window is computed before the set is added, from the table that resistRGB has
    // just filled.
    float lower = 0, upper = 0;
    GetHistogramAutoLevel(50, &lower, &upper, hist::kChannelRed);

    // Adding does two things: the selected set opens by one step, 0.4..0.6 to 0.36875..0.63125,
    // and a new set is appended with the automatic window. The new one takes its percentage and
    // channel from the selected set, hence 80 and RED, and both changes together count as one
    // edit.
    editor_->paramAction(1);
    const plist::Array& sets = setsOf(frames()[0]);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_NEAR(real(sets[0], "lower2"), 0.36875, 1e-6);
    EXPECT_NEAR(real(sets[0], "upper2"), 0.63125, 1e-6);
    EXPECT_NEAR(real(sets[1], "lower2"), lower, 1e-6);
    EXPECT_NEAR(real(sets[1], "upper2"), upper, 1e-6);
    EXPECT_EQ(real(sets[1], "okpercent2"), 80);
    EXPECT_EQ(*sets[1].find("itemRGB2")->string(), "RED");
    EXPECT_EQ(editor_->Edited(), 1);

    // Deleting removes the selected set but never the last one.
    editor_->setSelectedSetRow(0);
    editor_->paramAction(2);
    ASSERT_EQ(setsOf(frames()[0]).size(), 1u);
    EXPECT_NEAR(real(setsOf(frames()[0])[0], "lower2"), lower, 1e-6);
    // With one set left, nothing is removed and the edit counter stays at 2.
    editor_->paramAction(2);
    EXPECT_EQ(setsOf(frames()[0]).size(), 1u);
    EXPECT_EQ(editor_->Edited(), 2);

    // The 32nd set is refused.
    plist::Array many;
    // The sets are written straight into the list, so they add nothing to the edit count, and the
    // next add meets a full frame.
    for (int i = 0; i < 31; ++i) many.push_back(set(0.1, 0.2));
    (*frames()[0].dict())["paramArray"] = many;
    editor_->paramAction(1);
    EXPECT_EQ(setsOf(frames()[0]).size(), 31u);
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry. Registration is to 31"});
}

TEST_F(HistEditorFrames, AutomaticWindowCountsAtTheTrialOffsetThenWidens) {
    // Left half red, right half grey: a frame on the left half moved right by its trial offset
    // sees grey.
    Rect bounds{0, 0, 16, 64};
    GWorldPtr world = nullptr;
    NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
    PixMapHandle pm = GetGWorldPixMap(world);
    for (int v = 0; v < 16; ++v)
        for (int x = 0; x < 64; ++x) {
            UInt8* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + x * 4;
            // Level 40 falls in bin 5 and level 200 in bin 25, as a bin spans eight levels. The
            // two halves are far enough apart to tell which one was counted.
            const UInt8 level = x < 32 ? 40 : 200;
            p[0] = 255, p[1] = level, p[2] = level, p[3] = level;
        }
    view_.shown = view_.named = GWorldToNSImage(world);
    DisposeGWorld(world);

    plist::Value f = frame(1, 0, {set(0.0, 0.1, "GRAY", 90)});
    (*f.dict())["frameArray"] = outline(32, 16, NSMakeRect(0, 0, 64, 16));
    (*f.dict())["offX"] = 32;
    (*f.dict())["offY"] = 0;
    frames().push_back(f);
    editor_->selFrameArray(0);
    // The outline covers the left half and the offset of 32 carries it onto the right half. If the
    // offset were ignored, the window would sit near 5/32, about 0.16, and fail the check against
    // 0.5 below.
    ASSERT_TRUE(editor_->toolAction(4));
    const plist::Value& s = setsOf(frames()[0])[0];
    // Grey 200 is bin 25: the window sits around 25/32, widened by one step.
    EXPECT_LT(real(s, "lower2"), 25.0 / 32);
    EXPECT_GT(real(s, "upper2"), 25.0 / 32);
    EXPECT_GT(real(s, "lower2"), 0.5);
    EXPECT_TRUE(editor_->hasUndoData());
    EXPECT_EQ(editor_->Edited(), 1);
}

// ---- Undo and tool actions -----------------------------------------------------------------------

TEST_F(HistEditorFrames, UndoRestoresOnlyTheStateBeforeTheLastAction) {
    fill(3);
    // Frames 2 and 3, the state between the two deletions. A single undo must return here and not
    // to the full list of three.
    const plist::Array beforeSecond{frames()[1], frames()[2]};
    ASSERT_TRUE(editor_->toolAction(2)); // deletes frame 1
    editor_->selFrameArray(1);
    ASSERT_TRUE(editor_->toolAction(0)); // the Delete key: deletes frame 3
    EXPECT_EQ(frames().size(), 1u);
    EXPECT_EQ(editor_->Edited(), 2);

    ASSERT_TRUE(editor_->toolAction(9));
    EXPECT_EQ(frames(), beforeSecond);
    EXPECT_EQ(controller().selectedIndex(), 1) << "the selection taken with the snapshot";
    EXPECT_FALSE(editor_->hasUndoData());
    // A second undo still reports the action as handled, though the snapshot has been used up and
    // the list does not change.
    EXPECT_TRUE(editor_->toolAction(9));
    EXPECT_EQ(frames(), beforeSecond) << "one level only";

    // Steps snapshot too; a refused step changes nothing but still takes a snapshot.
    editor_->selFrameArray(0);
    // A separate copy is needed because frames() is a reference and would change along with the
    // list.
    const plist::Array before = frames();
    ASSERT_TRUE(editor_->toolAction(5));
    EXPECT_NE(frames(), before);
    editor_->toolAction(9);
    EXPECT_EQ(frames(), before);
    EXPECT_FALSE(editor_->toolAction(12)) << "the window's own tag";
}

TEST_F(HistEditorFrames, DeleteKeysUseTheViewsPickedFrameAndRefreshTheSelection) {
    fill(3);
    std::vector<int> picked;
    // When this hook is set it does the deleting itself and returns the row it removed. It erases
    // row 2, the last of three, so the selection has to fall back to row 1, although row 0 was
    // selected before.
    editor_->hooks().deleteTo = [this] {
        frames().erase(frames().begin() + 2);
        return 2;
    };
    editor_->hooks().selectArray2 = [&](int row) { picked.push_back(row); };
    long told = 0;
    editor_->hooks().setEdited = [&](long n) { told += n; };
    ASSERT_TRUE(editor_->toolAction(0));
    EXPECT_EQ(told, 1) << "the window's counter hears of the change";
    EXPECT_EQ(frames().size(), 2u);
    EXPECT_EQ(controller().selectedIndex(), 1);
    EXPECT_EQ(picked, std::vector<int>{1});

    // With the hook empty the editor deletes from its own selection. On an empty list that is
    // still a handled action, and the view is told -1 so that it drops its picked frame.
    editor_->hooks().deleteTo = {};
    frames().clear();
    editor_->selFrameArray(-1);
    picked.clear();
    ASSERT_TRUE(editor_->toolAction(2)) << "nothing to delete";
    EXPECT_EQ(picked, std::vector<int>{-1}) << "no selection: the picked frame is cleared";
}

// ---- Selection reaction ---------------------------------------------------------------------------

TEST_F(HistEditorFrames, ChannelChangeOfTheSameFrameCountsAnEditAndInvertedFlagReachesTheGraph) {
    fill(2);
    std::vector<bool> matchNG;
    editor_->hooks().setIsMatchNG = [&](bool b) { matchNG.push_back(b); };
    // A channel report also arrives when another frame is selected, so it counts as an edit only
    // if the same frame was reported before. The sequence is: remember frame 1, count one edit,
    // switch to frame 2, remember it without counting.
    editor_->observeParamChange("arrangedObjects.itemRGB2");
    EXPECT_EQ(editor_->Edited(), 0) << "the first report only remembers the frame";
    editor_->observeParamChange("arrangedObjects.itemRGB2");
    EXPECT_EQ(editor_->Edited(), 1);
    editor_->selFrameArray(1);
    editor_->observeParamChange("arrangedObjects.itemRGB2");
    EXPECT_EQ(editor_->Edited(), 1) << "switching frames";

    (*(*frames()[1].dict())["paramArray"].array())[0].dict()->at("xx2") = 1;
    editor_->observeParamChange("arrangedObjects.xx2");
    EXPECT_EQ(matchNG, std::vector<bool>{true});
}

TEST_F(HistEditorFrames, InsetButtonIsEnabledForRectanglesAndOvalsOnly) {
    // The button and canInset follow different rules: a stroke can take an inset although its
    // button is disabled. A polygon, an unknown kind and no selection give false for both.
    const struct {
        int kind;
        bool enabled, canInset;
    } cases[] = {{hist::kToolRect, true, true},
                 {hist::kToolOval, true, true},
                 {hist::kToolPolygon, false, false},
                 {hist::kToolStroke, false, true},
                 {0, false, false}};
    // Kept from one case to the next. The polygon finds the true left by the oval, so it passes
    // only if rowChange really reports false.
    bool enabled = false;
    editor_->hooks().setInsetEnabled = [&](bool b) { enabled = b; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        frames().clear();
        frames().push_back(frame(1, 0, {set(0.4, 0.6)}, c.kind));
        editor_->selFrameArray(0);
        editor_->rowChange();
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(editor_->canInset(), c.canInset);
    }
    editor_->selFrameArray(-1);
    editor_->rowChange();
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(editor_->canInset());
}

TEST_F(HistEditorFrames, InsetSliderSetsThePercentFromTenAndColoursTheBox) {
    frames().push_back(frame(1, 0, {set(0.4, 0.6)}, hist::kToolOval));
    editor_->selFrameArray(0);
    // Reads the inset from the stored outline header on each call, so the check covers what was
    // written to the list and not just the returned colour.
    auto inset = [&] { return hist::frameHeaderOf((*frames()[0].find("frameArray")->array())[0]).inset; };
    // The slider is rounded to a whole percent, and anything below ten is stored as 0. So 9.4
    // gives 0 and white, 9.6 gives 10 and blue, and 45.2 gives 45. The closing 0 follows 45 to
    // show that an inset can be removed again.
    const struct {
        double slider;
        hist::InsetFill fill;
        UInt32 stored;
    } cases[] = {{9.4, hist::InsetFill::White, 0},
                 {9.6, hist::InsetFill::Blue, 10},
                 {45.2, hist::InsetFill::Blue, 45},
                 {0, hist::InsetFill::White, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slider);
        EXPECT_EQ(editor_->InsetFromSlider(c.slider), c.fill);
        EXPECT_EQ(inset(), c.stored);
    }
    editor_->InsetFromSlider(30);
    EXPECT_EQ(editor_->InsetForButton(), std::make_pair(30, hist::InsetFill::Blue));

    // A polygon takes no inset: nothing changes.
    frames().push_back(frame(2, 0, {set(0.4, 0.6)}, hist::kToolPolygon));
    editor_->selFrameArray(1);
    // An empty result means the frame cannot take an inset, which is distinct from White, the
    // answer for an inset of 0.
    EXPECT_EQ(editor_->InsetFromSlider(50), std::nullopt);
    EXPECT_EQ(editor_->InsetForButton(), std::nullopt);
}

// ---- Mask files -------------------------------------------------------------------------------------

TEST_F(HistEditorFrames, MaskFilesRoundTripInBothFormsByTheExtensionInAnyCase) {
    fill(3);
    (*frames()[1].dict())["paramArray"] = plist::Array{set(0.125, 0.25, "BLUE"), set(0.5, 0.75, "GREEN")};
    const plist::Array original = frames();
    // Only the msb extension, in any mix of case, selects the archive form; any other extension,
    // such as txt, gives an XML property list.
    const struct {
        const char* name;
        bool archive;
    } files[] = {{"a.msk", false}, {"b.msb", true},  {"c.MSB", true},
                 {"d.Msk", false}, {"e.txt", false}, {"f.mSb", true}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::filesystem::path path = dir() / f.name;
        EXPECT_EQ(hist::isArchiveMaskFile(path), f.archive);
        ASSERT_TRUE(editor_->saveMask(path));
        // Looks at the first bytes of the file itself, so a form that disagreed with the extension
        // would be caught even if loading it happened to work.
        std::ifstream in(path, std::ios::binary);
        std::string head(16, '\0');
        in.read(head.data(), 16);
        EXPECT_EQ(head.find("streamtyped") != std::string::npos ||
                      head.find("typedstream") != std::string::npos,
                  f.archive);
        EXPECT_EQ(head.rfind("<?xml", 0) == 0, !f.archive);
        ASSERT_TRUE(editor_->loadMask(path));
        EXPECT_EQ(frames(), original);
        EXPECT_EQ(controller().selectedIndex(), 2) << "the last frame picked";
    }
    // .msk -> .msb -> .msk by saving what was loaded.
    ASSERT_TRUE(editor_->loadMask(dir() / "a.msk"));
    ASSERT_TRUE(editor_->saveMask(dir() / "g.msb"));
    ASSERT_TRUE(editor_->loadMask(dir() / "g.msb"));
    ASSERT_TRUE(editor_->saveMask(dir() / "h.msk"));
    // Reads the file without the editor, so the comparison shows what was written and not what is
    // still in the shared list.
    EXPECT_EQ(hist::readMaskFile(dir() / "h.msk"), original);
}

// A mask file saved over and over and killed mid-save is always one whole list, and the next save
// takes away what the killed ones left.
TEST_F(HistEditorFrames, AMaskSaveKilledMidWriteLeavesAWholeFile) {
    plist::Array lists[2];
    for (int k : {0, 1}) {
        // fill appends, so the second list is the first three frames followed by thirty more. The
        // lists differ in length, which makes a mixture of the two saves distinguishable from
        // either whole one.
        fill(k == 0 ? 3 : 30);
        lists[k] = frames();
    }
    // The callback writes with writeMaskFile directly, so the shared list and the editor play no
    // part in the saves that are interrupted.
    q7n::test::expectWholeFilesAfterKills(dir() / "killed.msb", 100, [&](int k) {
        return hist::writeMaskFile(dir() / "killed.msb", lists[k]);
    });
}

TEST_F(HistEditorFrames, MaskFileOfTooManyFramesLoads31AndABadFileKeepsTheList) {
    plist::Array big;
    plist::Array manySets;
    for (int i = 0; i < 40; ++i) manySets.push_back(set(0.1, 0.2));
    // Numbers run 1..31 and then start again, so the frame at index 30 has number 31, which the
    // comparison below relies on.
    for (int i = 0; i < 40; ++i) big.push_back(frame(i % 31 + 1, 0, manySets));
    for (const char* name : {"big.msk", "big.msb"}) {
        SCOPED_TRACE(name);
        // Writing does not apply the limits; all 40 frames with 40 sets each go to the file. The
        // cut happens on loading, keeps the first 31 of each and is logged.
        ASSERT_TRUE(hist::writeMaskFile(dir() / name, big));
        ASSERT_TRUE(editor_->loadMask(dir() / name));
        ASSERT_EQ(frames().size(), 31u);
        for (const plist::Value& f : frames()) EXPECT_EQ(setsOf(f).size(), 31u);
        EXPECT_TRUE(logged("40 frames cut to 31"));
        EXPECT_TRUE(logged("40 parameter sets cut to 31"));
        EXPECT_EQ(frames()[30],
                  (plist::Value(frame(31, 0, plist::Array(manySets.begin(), manySets.begin() + 31)))));
    }

    // A file of the other form, a damaged one, a missing one: the list being edited stays.
    ASSERT_TRUE(hist::writeMaskFile(dir() / "plist.msk", big));
    // A property list under an archive name: the loader goes by the extension, so this must fail
    // instead of being recognised by its content.
    std::filesystem::copy_file(dir() / "plist.msk", dir() / "wrong.msb");
    {
        std::ofstream out(dir() / "cut.msb", std::ios::binary);
        // Half of a valid archive, so the beginning looks right and the damage appears only while
        // reading on.
        const std::vector<std::uint8_t> bytes = q7n::typedstream::archive(plist::Value(big));
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size() / 2));
    }
    for (const char* name : {"wrong.msb", "cut.msb", "missing.msk"}) {
        SCOPED_TRACE(name);
        // Gives the list something to lose before each failing load; loadMask may replace it only
        // after the whole file has been read.
        fill(2);
        const plist::Array before = frames();
        EXPECT_FALSE(editor_->loadMask(dir() / name));
        EXPECT_EQ(plist::Value(frames()), plist::Value(before));
    }
    frames().clear();
    EXPECT_FALSE(editor_->saveMask(dir() / "empty.msk")) << "no frames, no file";
    EXPECT_FALSE(std::filesystem::exists(dir() / "empty.msk"));
}

TEST_F(HistEditorFrames, OddFramesFromAnEditedMaskFileNeverCrashTheOperations) {
    // Property-list mask files are editable: frames may come back as other kinds of value.
    const plist::Value odd[] = {
        plist::Value(7),
        plist::Value("frame"),
        plist::Dict{{"xx", "one"}, {"paramArray", "none"}, {"frameArray", 3}},
        plist::Dict{{"xx", 2}, {"paramArray", plist::Array{1, "x", plist::Dict{}}}},
        plist::Dict{{"xx", 3},
                    {"frameArray", plist::Array{5, plist::Array{}}},
                    {"paramArray", plist::Array{set(0.2, 0.1)}}},
        plist::Dict{{"xx", 4},
                    {"gpNum", 1},
                    {"frameArray", plist::Array{plist::Array{}, 1}},
                    {"paramArray", plist::Array{}}},
    };
    ASSERT_TRUE(hist::writeMaskFile(dir() / "odd.msk", plist::Array(std::begin(odd), std::end(odd))));
    for (int row = 0; row < int(std::size(odd)); ++row) {
        SCOPED_TRACE(row);
        // Loaded afresh for every row, because the actions below delete, add and rewrite frames.
        ASSERT_TRUE(editor_->loadMask(dir() / "odd.msk"));
        editor_->selFrameArray(row);
        editor_->setSelectedSetRow(0);
        // Each deletion, tag 0 and then tag 2, is followed by tag 9, the undo, so the odd frame is
        // back in the list for the calls after the loop. Results are ignored: what counts is that
        // no call crashes and the list stays within 31.
        for (int tag : {3, 4, 5, 6, 1, 0, 9, 2, 9}) editor_->toolAction(tag, {1, false});
        editor_->paramAction(1);
        editor_->paramAction(2);
        editor_->copySelectedFrameArray();
        editor_->InsetFromSlider(50);
        editor_->InsetForButton();
        editor_->observeParamChange("arrangedObjects.itemRGB2");
        editor_->observeParamChange("arrangedObjects.xx2");
        editor_->rowChange();
        EXPECT_LE(frames().size(), 31u);
    }
}

TEST_F(HistEditorFrames, CancelledSaveKeepsTheListThatACancelledLoadPutsBack) {
    // Cancelling a load restores the list kept by an earlier cancelled save. When there is none,
    // the call must leave the list as it is.
    editor_->loadMaskCancelled();
    EXPECT_TRUE(frames().empty()) << "no snapshot yet";
    fill(2);
    const plist::Array kept = frames();
    editor_->saveMaskCancelled();
    // A change made after the snapshot; the cancelled load must drop it again, leaving the two
    // kept frames.
    frames().push_back(frame(9, 0, {set(0.1, 0.2)}));
    editor_->loadMaskCancelled();
    EXPECT_EQ(frames(), kept);
}

// ---- Options set on every histogram object ---------------------------------------------------------

using HistEditorSetAll = q7n::test::PackTest;

TEST_F(HistEditorSetAll, OptionClickAsksAndSetsTheValueOnEveryHistogramObjectOnly) {
    using Field = SInt32 (*)(OBJ**);
    const Field seek = [](OBJ** o) { return SInt32(obj::get<SInt8>(o, kObjSeek)); };
    const Field bump = [](OBJ** o) { return SInt32(obj::get<SInt8>(o, kObjBump)); };
    const Field filter = [](OBJ** o) { return SInt32(obj::get<SInt16>(o, kObjSaturation)); };
    // Only an option click asks, and only OK applies the value to all. A plain click shows no
    // question and leaves the objects alone even though the prepared answer is 1.
    const struct {
        int tag;
        bool option;
        int answer; // 1 OK, 0 Cancel
        Field field;
        const char* question; // null: none asked
        bool applied;
    } cases[] = {
        {7, true, 1, seek, "Set it up in all.( find area)", true},
        {7, true, 0, seek, "Set it up in all.( find area)", false},
        {7, false, 1, seek, nullptr, false},
        {10, true, 1, bump, "Set it up in all.( look for area)", true},
        {10, false, 1, bump, nullptr, false},
        {11, true, 1, filter, "Set it up in all.( use filter )", true},
        {11, true, 0, filter, "Set it up in all.( use filter )", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << (c.option ? " option " : " ") << c.answer);
        // Clears the objects of the previous case, so that each case has just one histogram and
        // one rectangle object.
        q7n::model::resetProgramState();
        OBJ** hist = newObj();
        (**hist).kind = kKindHISTs;
        OBJ** rect = newObj();
        (**rect).kind = kKindRECT;
        presenter.messages.clear();
        presenter.answer = c.answer;
        hist::HistEditorFrames editor(*HistObject::shared());
        // The action counts as handled, and as one edit, in every row, including cancelled ones:
        // the question decides only whether the other objects are changed. The 1 passed here is
        // the value then expected in the histogram object's field.
        EXPECT_TRUE(editor.toolAction(c.tag, {1, c.option}));
        EXPECT_EQ(presenter.messages,
                  c.question ? std::vector<std::string>{c.question} : std::vector<std::string>{});
        EXPECT_EQ(c.field(hist), c.applied ? 1 : 0);
        EXPECT_EQ(c.field(rect), 0) << "other kinds keep their own";
        EXPECT_EQ(editor.Edited(), 1);
    }
}

} // namespace
} // namespace hist_editor_frames_test
