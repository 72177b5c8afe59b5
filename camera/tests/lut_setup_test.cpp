// The tone-curve editor without its window: the reset curve, the spline, the curve drawn offscreen
// and read back, editing by mouse and keys, switching locations and channels, and the stored forms
// of the curve dictionary (preference list, factory file, files of the user's choice).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "camera/lut_setup.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/folders.h"
#include "platform/system/preference_list.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using camera::kLutChannelTitles;
using camera::kLutRegisterCount;
using camera::LutPoint;
using camera::lutRegisterInput;
using camera::lutRegisterMarker;
using camera::lutRegisterValue;
using camera::lutSetup;
using camera::lutSetupView;

// Closes the log before opening its file, so what was logged so far can be read from disk. If the
// file cannot be opened, the result is an empty string, and a search for a message in it fails as
// it should.
std::string lutTestLog() {
    Debug_Close();
    std::ifstream in(folders::path(folders::Folder::Logs) / kLogFileName);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Takes the "All" channel of location 0 from a forced reset. The dictionary is local, so the array
// is returned as a copy that tests may edit freely. Only registers 0 and 63 carry markers in it.
plist::Array lutResetRegisters() {
    plist::Dict dict;
    lutSetup::ResetRegister(dict, 0, true);
    return *dict.at("camera_0_All").array();
}

// Sets value and marker together, because a register without a marker takes its value from the
// drawn curve at the next read-back and would lose the number set here. The index is not checked:
// j must be within the array.
void lutSetMarker(plist::Array& registers, int j, int value) {
    (*registers[std::size_t(j)].dict())["registerValue"] = value;
    (*registers[std::size_t(j)].dict())["marker"] = true;
}

// The value read back from one column, as the editor reads an unmarked register.
int lutColumnValue(const camera::LutBitmap& bitmap, int x) {
    // Rows count from the top, so the value is 256 minus the middle row of the dark span. Rows 100
    // to 103 give 256 - 100 - 3 / 2 = 155; a column with no dark pixel gives 0.
    const auto span = camera::lutCurveColumn(bitmap, x);
    return span ? 256 - span->first - (span->last - span->first) / 2 : 0;
}

// What the editor tells its owner.
struct RecordingLutDelegate final : camera::LutSetupDelegate {
    // One call adds one entry to each of four lists, so equal indices belong together until a test
    // clears one list alone. After that, compare the last entries and not the indices.
    void gammaSetup_updateLookupTable(const plist::Dict& table, bool enabled, int location,
                                      lutSetup* sender) override {
        tables.push_back(table);
        enabledFlags.push_back(enabled);
        locations.push_back(location);
        senders.push_back(sender);
    }
    // With no camera set the answer is empty, and the editor then files its curves under the
    // location number itself, as in "camera_0_All". With camera 3, location 0 becomes
    // "camera_3_All".
    std::optional<int> gammaSetup_cameraNoFromLocation(int location) override {
        if (camera) return *camera + location;
        return std::nullopt;
    }
    void gammaSetup_locationDidChange(int location) override { changes.push_back(location); }
    // The flag is dropped; only the registers and the location are kept. This list is separate
    // from the tables, so a test can tell a register write from a table update.
    void gammaSetup_writeRegisters(const plist::Array& registers, bool, int location) override {
        written.push_back(registers);
        writtenLocations.push_back(location);
    }

    // Set this before handing the delegate to the editor when the test depends on the camera
    // number, since the editor looks up its curves while the delegate is being set.
    std::optional<int> camera;
    std::vector<plist::Dict> tables;
    std::vector<bool> enabledFlags;
    std::vector<int> locations;
    std::vector<lutSetup*> senders;
    std::vector<int> changes;
    std::vector<plist::Array> written;
    std::vector<int> writtenLocations;
};

class LutSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug_Close(); // the log reopens in this test's folder
        // Points the resources into the temporary folder, so a factory curve file exists for an
        // editor only if the test writes one there first.
        res::setFolder(root.path() / "resources");
    }
    // The folder setting lives outside the fixture and would outlast it. It is cleared here, while
    // the temporary folder it names still exists, so the next test does not inherit it.
    void TearDown() override { res::setFolder({}); }
    TempRoot root;
};

TEST(LutSetupReset, FillsTheFourChannelsWithTheStraightCurveAndItsTable) {
    plist::Dict dict;
    // Without enforcement only missing channels are filled. The dictionary starts empty, so all
    // four are made.
    lutSetup::ResetRegister(dict, 2, false);
    for (const char* title : kLutChannelTitles) {
        const plist::Array& registers = *dict.at(std::string("camera_2_") + title).array();
        ASSERT_EQ(registers.size(), 64u) << title;
        for (int j = 0; j < kLutRegisterCount; ++j) {
            // The division is integral and rounds down: register 5 holds 1275 / 63 = 20, and
            // register 63 holds exactly 255.
            EXPECT_EQ(lutRegisterValue(registers[std::size_t(j)]), j * 255 / 63) << j;
            EXPECT_EQ(lutRegisterMarker(registers[std::size_t(j)]), j == 0 || j == 63) << j;
        }
        const auto table = camera::lutTableValue(registers);
        ASSERT_EQ(table.size(), 256u);
        // The reset table is not quite the identity: entry 128 is 32640 / 256 = 127, and the last
        // entry is 254. A table read back from a drawn curve is computed differently and comes
        // closer to j.
        for (int j = 0; j < 256; ++j) EXPECT_EQ(table[std::size_t(j)], j * 255 / 256) << j;
        EXPECT_EQ(table[255], 254);
    }
    // Present channels stay unless the reset is enforced.
    (*(*dict["camera_2_R"].array())[5].dict())["registerValue"] = 99;
    // One channel is altered and another removed, so a single unforced reset shows both halves of
    // the rule: R keeps its 99 while G is made again.
    dict.erase("camera_2_G");
    lutSetup::ResetRegister(dict, 2, false);
    EXPECT_EQ(lutRegisterValue((*dict["camera_2_R"].array())[5]), 99);
    EXPECT_TRUE(dict.count("camera_2_G"));
    lutSetup::ResetRegister(dict, 2, true);
    EXPECT_EQ(lutRegisterValue((*dict["camera_2_R"].array())[5]), 5 * 255 / 63);
}

TEST(LutSpline, HasSixtyThreeSamplesPerSegmentAndPassesThroughItsPoints) {
    const std::vector<std::vector<LutPoint>> cases = {
        {{0, 0}, {255, 255}},
        {{0, 0}, {97, 180}, {255, 256}},
        {{0, 10}, {40, 200}, {121, 60}, {202, 230}, {255, 0}},
    };
    for (const auto& points : cases) {
        const auto curve = camera::SplineStream2(points);
        // Each segment contributes 63 samples, and the closing point is added once at the end: 2
        // points give 64 samples, 3 give 127 and 5 give 253.
        ASSERT_EQ(curve.size(), 63 * (points.size() - 1) + 1);
        for (std::size_t k = 0; k < points.size(); ++k) {
            // Segment k starts at sample 63 * k, which is where point k must lie. The last point
            // starts no segment and is the extra sample at the end.
            const LutPoint& q = k + 1 == points.size() ? curve.back() : curve[63 * k];
            EXPECT_NEAR(q.x, points[k].x, 1e-6) << k;
            EXPECT_NEAR(q.y, points[k].y, 1e-6) << k;
        }
        // Between its points the curve does not jump: neighbouring samples stay close.
        for (std::size_t i = 1; i < curve.size(); ++i)
            EXPECT_LT(std::hypot(curve[i].x - curve[i - 1].x, curve[i].y - curve[i - 1].y), 12.0) << i;
    }
    // Points on one line give that line.
    const std::vector<LutPoint> line = {{0, 0}, {60, 60}, {255, 255}};
    for (const LutPoint& q : camera::SplineStream2(line)) EXPECT_NEAR(q.x, q.y, 1e-6);
    // One point, or a repeated one, comes back alone.
    const std::vector<LutPoint> one = {{4, 4}, {4, 4}};
    EXPECT_EQ(camera::SplineStream2(one).size(), 1u);
}

TEST(LutReadBack, DrawnCurveComesBackAtItsMarkersAndAsANearIdentityTable) {
    lutSetupView view;
    plist::Array registers = lutResetRegisters();
    // 256 is the highest value a marker can take and lies on the top row of the image, so this
    // checks that neither edge of the drawing is cut off.
    lutSetMarker(registers, 63, 256);
    view.setRegisters(registers);
    view.drawPathToImage();
    EXPECT_NEAR(lutColumnValue(view.image(), lutRegisterInput(0)), 0, 1);
    EXPECT_NEAR(lutColumnValue(view.image(), lutRegisterInput(63)), 256, 1);

    // The reset curve: the unmarked registers and the table read back close to the straight line.
    view.setRegisters(lutResetRegisters());
    view.drawPathToImage();
    // Registers 0 and 63 are left out because they are markers. The others get their values from
    // the drawn pixels, hence the tolerance of 1.
    for (int j = 1; j < 63; ++j)
        EXPECT_NEAR(lutRegisterValue(view.registers()[std::size_t(j)]), lutRegisterInput(j), 1) << j;
    const auto table = camera::lutTableValue(view.registers());
    ASSERT_EQ(table.size(), 256u);
    for (int j = 0; j < 256; ++j) EXPECT_NEAR(table[std::size_t(j)], j, 1) << j;
    // The markers keep their own values.
    EXPECT_EQ(lutRegisterValue(view.registers()[63]), 255);
}

TEST(LutReadBack, AnEmptyColumnReadsZeroForRegistersAndTable) {
    // The image is 256 columns wide but has 257 rows, because register values run from 0 to 256
    // inclusive: row 0 stands for 256 and row 256 for 0. Each pixel takes 4 bytes, and 255
    // throughout means nothing is drawn.
    camera::LutBitmap blank{256, 257, std::vector<std::uint8_t>(256 * 257 * 4, 255)};
    plist::Array registers = lutResetRegisters();
    camera::readRegisterFromImage(blank, registers);
    for (int j = 1; j < 63; ++j) EXPECT_EQ(lutRegisterValue(registers[std::size_t(j)]), 0) << j;
    EXPECT_EQ(lutRegisterValue(registers[63]), 255); // a marker is not read back
    // The table is zero even at its upper end, although marker 63 still holds 255. Its bytes come
    // from the image columns and not from the markers.
    for (std::uint8_t b : camera::lutTableValue(registers)) EXPECT_EQ(b, 0);

    // One dark pixel in column 10, row 100 from the top: 256 - 100 for a register, 255 - 100 in the
    // table.
    blank.pixels[(100 * 256 + 10) * 4 + 1] = 0;
    // The span is a single row, so first and last are both 100 and the halved height adds nothing.
    // Darkening one byte of the pixel is enough for the column to count as drawn.
    EXPECT_EQ(lutColumnValue(blank, 10), 156);
    plist::Array other = lutResetRegisters();
    camera::readRegisterFromImage(blank, other);
    EXPECT_EQ(camera::lutTableValue(other)[10], 155);

    // An array of other than 64 entries is left alone.
    plist::Array shortArray(registers.begin(), registers.begin() + 10);
    // Keeps a copy to compare whole entries, so a change to any key of a register would show and
    // not just one to its value.
    const plist::Array before = shortArray;
    camera::readRegisterFromImage(blank, shortArray);
    EXPECT_EQ(shortArray, before);
}

TEST(LutViewEditing, DeleteKeepsTheEndMarkersAndArrowsMoveTheSelectedValue) {
    lutSetupView view;
    view.setRegisters(lutResetRegisters());
    view.drawPathToImage();
    for (unsigned key :
         {camera::kLutKeyDelete, camera::kLutKeyDeleteForward, camera::kLutKeyDeleteCharacter}) {
        for (int j : {0, 63}) {
            // A press selects the register at that column and also sets its value from the height.
            // Each end is therefore pressed at its own reset value, 0 or 255.
            view.mouseDown(lutRegisterInput(j), j == 0 ? 0 : 255);
            view.mouseUp();
            ASSERT_EQ(view.selectedMarker(), j);
            // The key counts as handled even though the end marker stays, and the selection is
            // cleared all the same.
            EXPECT_TRUE(view.keyDown(key, false));
            EXPECT_TRUE(lutRegisterMarker(view.registers()[std::size_t(j)])) << key << " " << j;
            EXPECT_EQ(view.selectedMarker(), -1);
        }
        // Pressing on an unmarked register turns it into a marker. The deletion below removes it
        // again, so each of the three keys starts from an unmarked register 20.
        view.mouseDown(lutRegisterInput(20), 200);
        view.mouseUp();
        EXPECT_TRUE(lutRegisterMarker(view.registers()[20]));
        EXPECT_TRUE(view.keyDown(key, false));
        EXPECT_FALSE(lutRegisterMarker(view.registers()[20])) << key;
    }
    // Arrows: 1, or 10 with Shift, kept within 0 .. 256.
    view.mouseDown(lutRegisterInput(30), 250);
    view.mouseUp();
    EXPECT_TRUE(view.keyDown(camera::kLutKeyUpArrow, false));
    EXPECT_EQ(lutRegisterValue(view.registers()[30]), 251);
    EXPECT_TRUE(view.keyDown(camera::kLutKeyUpArrow, true));
    EXPECT_EQ(lutRegisterValue(view.registers()[30]), 256);
    EXPECT_TRUE(view.keyDown(camera::kLutKeyDownArrow, true));
    EXPECT_EQ(lutRegisterValue(view.registers()[30]), 246);
    // A key the view has no use for returns false, unlike the deletion of an end marker, which
    // returns true without removing anything.
    EXPECT_FALSE(view.keyDown('a', false));
}

TEST(LutViewEditing, MouseSelectsTheNearestRegisterAndDisabledViewIgnoresIt) {
    lutSetupView view;
    view.setRegisters(lutResetRegisters());
    view.drawPathToImage();
    // With 64 registers spread over 256 columns, neighbours lie about four columns apart. An
    // offset of 1.4 is less than half of that, so register 17 is still the nearest.
    view.mouseDown(lutRegisterInput(17) + 1.4, 300); // above the top: 256
    EXPECT_EQ(view.selectedMarker(), 17);
    EXPECT_TRUE(view.dragNow());
    EXPECT_EQ(lutRegisterValue(view.registers()[17]), 256);
    // The drag is made at column 0 on purpose: the register chosen by the press stays the one
    // edited, and only the height counts. The fraction is cut off, so 120.7 becomes 120.
    view.mouseDragged(0, 120.7);
    EXPECT_EQ(lutRegisterValue(view.registers()[17]), 120);
    view.mouseDragged(0, 400);
    EXPECT_EQ(lutRegisterValue(view.registers()[17]), 256);
    view.mouseUp();
    EXPECT_FALSE(view.dragNow());
    // The table follows the curve through the new marker.
    EXPECT_NEAR(camera::lutTableValue(view.registers())[std::size_t(lutRegisterInput(17))], 255, 1);

    // Disabling the view drops the selection at once, so no marker is left for a later key to act
    // on.
    view.setEnable(false);
    EXPECT_EQ(view.selectedMarker(), -1);
    const plist::Array before = view.registers();
    view.mouseDown(lutRegisterInput(40), 10);
    view.mouseUp();
    EXPECT_EQ(view.registers(), before);
}

TEST_F(LutSetupTest, StartsOnLocationZeroWithTheResetCurveAndNoWindow) {
    lutSetup editor;
    EXPECT_EQ(editor.preferName(), "RADgammaSetups");
    EXPECT_EQ(editor.currentLocationNo(), 0);
    EXPECT_EQ(editor.currentChannel(), "All");
    // The window cannot be loaded in this test. The editor logs that and carries on, so its curves
    // and view must be usable with no window at all.
    EXPECT_EQ(editor.window(), nullptr);
    EXPECT_EQ(editor.view().registers().size(), 64u);
    EXPECT_TRUE(editor.gammaDataDict().count("camera_0_B"));
    EXPECT_EQ(editor.gammaSetup().at("gammaPercent"), plist::Value(50.0));
    EXPECT_TRUE(editor.isMenuItemEnabled(0));
    EXPECT_FALSE(editor.isMenuItemEnabled(1));
    EXPECT_TRUE(editor.isCameraEnable(0));
    EXPECT_FALSE(editor.isCameraEnable(1));
    EXPECT_NE(lutTestLog().find("failed to load lutSetup nib"), std::string::npos);
}

TEST_F(LutSetupTest, SameSelectionDoesNothingAndAnotherChannelStoresTheEditedOneFirst) {
    lutSetup editor("RADhueSetups");
    RecordingLutDelegate delegate;
    editor.setDelegate(&delegate);
    // Setting the delegate already reports location 0 once. The later check for one entry
    // therefore means that nothing further was told.
    ASSERT_EQ(delegate.changes, std::vector<int>({0}));
    editor.setEnable(true);
    editor.view().mouseDown(lutRegisterInput(10), 200);
    editor.view().mouseUp();
    const plist::Array edited = editor.view().registers();

    // Same location and channel: nothing stored, nothing told.
    editor.buttonAction(5);
    EXPECT_EQ(editor.view().registers(), edited);
    // The edit to 200 exists only in the view at this point; the dictionary still holds the reset
    // value 2550 / 63 = 40. Edits reach it only when the channel is stored.
    EXPECT_EQ(lutRegisterValue((*editor.gammaDataDict().at("camera_0_All").array())[10]), 10 * 255 / 63);
    EXPECT_EQ(delegate.changes.size(), 1u);

    // Channel "R": the edited "All" curve is stored first, with the switch and the new channel.
    editor.selectChannelCell(1);
    editor.buttonAction(5);
    EXPECT_EQ(*editor.gammaDataDict().at("camera_0_All").array(), edited);
    EXPECT_EQ(editor.gammaDataDict().at("manual_0"), plist::Value(true));
    EXPECT_EQ(editor.gammaDataDict().at("channel_0"), plist::Value("R"));
    EXPECT_EQ(editor.currentChannel(), "R");
    EXPECT_EQ(editor.view().lineColor(), (camera::LutColor{1, 0, 0, 1}));
    EXPECT_EQ(lutRegisterValue(editor.view().registers()[10]), lutRegisterInput(10));

    // A reload drops the unsaved edit of "R"; the stored channel is selected again.
    editor.view().mouseDown(lutRegisterInput(40), 20);
    editor.view().mouseUp();
    editor.buttonAction(21);
    EXPECT_EQ(editor.currentChannel(), "R");
    EXPECT_EQ(lutRegisterValue(editor.view().registers()[40]), lutRegisterInput(40));

    bool manual = false;
    const plist::Dict read = editor.readLookupTableWithLocationNo(0, &manual);
    EXPECT_TRUE(manual);
    EXPECT_EQ(read.at("currentChannel"), plist::Value("R"));
    // Five entries: the four channel arrays and "currentChannel". The manual switch is not among
    // them and comes back through the pointer.
    EXPECT_EQ(read.size(), 5u);
}

TEST_F(LutSetupTest, TheDelegateGetsTheEditedTableOfTheDelegatesCamera) {
    lutSetup editor;
    RecordingLutDelegate delegate;
    // The camera is known before the delegate is set, so the editor creates its curves under
    // camera 3 and not under location 0.
    delegate.camera = 3;
    editor.setDelegate(&delegate);
    EXPECT_TRUE(editor.gammaDataDict().count("camera_3_All"));
    editor.setEnable(true);
    ASSERT_FALSE(delegate.tables.empty());
    EXPECT_TRUE(delegate.enabledFlags.back());
    // Enabling has already sent a table. Clearing the list lets the check below count only what
    // the mouse gesture causes.
    delegate.tables.clear();

    editor.view().mouseDown(lutRegisterInput(32), 40);
    editor.view().mouseDragged(lutRegisterInput(32), 30);
    editor.view().mouseUp();
    // Press, drag and release together send one table, not one for each movement.
    ASSERT_EQ(delegate.tables.size(), 1u);
    EXPECT_EQ(delegate.senders.back(), &editor);
    // The delegate gets the editor's location, 0, and not the camera number 3 that was used to
    // build the dictionary keys.
    EXPECT_EQ(delegate.locations.back(), 0);
    const plist::Dict& table = delegate.tables.back();
    EXPECT_EQ(table.at("currentChannel"), plist::Value("All"));
    EXPECT_EQ(table.size(), 5u);
    const auto bytes = camera::lutTableValue(*table.at("All").array());
    ASSERT_EQ(bytes.size(), 256u);
    // The drag ended at 30, but a table byte is 255 minus the row while a register is 256 minus
    // the row, so 29 is expected here.
    EXPECT_NEAR(bytes[std::size_t(lutRegisterInput(32))], 29, 1);

    editor.view().writeRegisters(true);
    ASSERT_EQ(delegate.written.size(), 1u);
    EXPECT_EQ(delegate.written[0], editor.view().registers());

    // Disabling tells the delegate with the flag off and clears the selection.
    editor.setEnable(false);
    EXPECT_FALSE(delegate.enabledFlags.back());
    EXPECT_FALSE(editor.manualSetupState());
    EXPECT_EQ(editor.view().selectedMarker(), -1);
}

TEST_F(LutSetupTest, WriteLookupTableNeedsTheCurrentChannel) {
    lutSetup editor;
    plist::Dict incoming;
    incoming["G"] = lutResetRegisters();
    // The incoming table has a channel array but does not say which channel is current, so the
    // whole call is dropped and not even "G" is stored.
    editor.writeLookupTableWithLocationNo(5, incoming, true);
    EXPECT_FALSE(editor.gammaDataDict().count("camera_5_G"));
    incoming["currentChannel"] = "G";
    editor.writeLookupTableWithLocationNo(5, incoming, true);
    EXPECT_TRUE(editor.gammaDataDict().count("camera_5_G"));
    EXPECT_EQ(editor.gammaDataDict().at("channel_5"), plist::Value("G"));
    bool manual = false;
    const plist::Dict back = editor.readLookupTableWithLocationNo(5, &manual);
    EXPECT_TRUE(manual);
    // Only "G" and "currentChannel" come back: the channels absent from the incoming table are not
    // filled with reset curves.
    EXPECT_EQ(back.size(), 2u);
}

TEST_F(LutSetupTest, StoredDictionaryRoundTripsThroughFilesAndThePreferenceList) {
    const auto file = root.path() / "curves.plist";
    {
        lutSetup editor("GPGammaSetups");
        editor.setEnable(true);
        editor.view().mouseDown(lutRegisterInput(12), 222);
        editor.view().mouseUp();
        // These three calls take the display from "All" to "G" at location 0. The edit of register
        // 50 further down therefore lands in "camera_0_G".
        editor.updateLocationNo(-1);
        editor.selectChannelCell(2);
        editor.updateLocationNo(0);
        editor.savePanelDidEnd(file);
        lutSetup other("GPGammaSetups");
        // The two editors must differ before the load; otherwise the equality after it would prove
        // nothing about the file.
        EXPECT_NE(other.gammaDataDict(), editor.gammaDataDict());
        EXPECT_TRUE(other.loadGammaCurveFromFile(file));
        EXPECT_EQ(other.gammaDataDict(), editor.gammaDataDict());
        // An unreadable file changes nothing.
        std::ofstream(root.path() / "bad.plist") << "not a list";
        EXPECT_FALSE(other.loadGammaCurveFromFile(root.path() / "bad.plist"));
        EXPECT_EQ(other.gammaDataDict(), editor.gammaDataDict());
        // A failed write is logged and nothing else changes.
        editor.savePanelDidEnd(root.path() / "missing" / "folder" / "x.plist");
        EXPECT_NE(lutTestLog().find("Q7N_FHDLUTparam not writeToFile:GPGammaSetups"), std::string::npos);

        // Option-save into the application-support folder.
        editor.buttonAction(32, true);
        // The failure line logged earlier cannot satisfy this search, because it has "not" in
        // front of "writeToFile".
        EXPECT_NE(lutTestLog().find("Q7N_FHDLUTparam writeToFile:GPGammaSetups"), std::string::npos);
        auto written = plist::readFile(
            folders::mapPath("~/Library/Application Support/velkora_AOI/GPGammaSetups.plist"));
        ASSERT_TRUE(written && written->isDict());
        EXPECT_EQ(*written->dict(), editor.gammaDataDict());

        // OK commits the channel on display and stores the dictionary in the preference list.
        editor.view().mouseDown(lutRegisterInput(50), 5);
        editor.view().mouseUp();
        editor.buttonAction(1);
    }
    // The editor is gone by now, so the curves can only come from the stored preference list and
    // not from its memory.
    myPreference preferences;
    auto stored = preferences.objectForKey("GPGammaSetups");
    ASSERT_TRUE(stored && stored->isDict());
    EXPECT_EQ(lutRegisterValue((*stored->dict()->at("camera_0_G").array())[50]), 5);
    // A new editor of the same name starts from the stored dictionary and restores both the edited
    // curve and the channel that was on display.
    lutSetup again("GPGammaSetups");
    EXPECT_EQ(again.currentChannel(), "G");
    EXPECT_EQ(lutRegisterValue(again.view().registers()[50]), 5);
}

TEST_F(LutSetupTest, FactoryFileServesWhenThePreferenceListHasNoCurves) {
    plist::Dict factory;
    lutSetup::ResetRegister(factory, 0, true);
    (*(*factory["camera_0_B"].array())[7].dict())["registerValue"] = 77;
    factory["channel_0"] = "B";
    std::filesystem::create_directories(root.path() / "resources");
    // The file is named after the editor's preference name and must be written before the editor
    // is made, since its constructor loads the curves.
    ASSERT_TRUE(plist::writeFile(root.path() / "resources" / "RADgammaSetups.plist", factory));
    lutSetup editor;
    EXPECT_EQ(editor.factoryFilePath(), root.path() / "resources" / "RADgammaSetups.plist");
    EXPECT_EQ(editor.currentChannel(), "B");
    // The cells follow the order All, R, G, B from 0, so the stored channel "B" selects cell 3.
    EXPECT_EQ(editor.selectedChannelCell(), 3);
    EXPECT_EQ(editor.view().lineColor(), (camera::LutColor{0, 0, 1, 1}));
}

TEST_F(LutSetupTest, MissingChannelArrayIsLoggedAndLeavesNothingToEdit) {
    plist::Dict partial;
    // The dictionary names a current channel but holds no curve for it. A dictionary that was
    // loaded is not completed with reset curves, so the view ends up with no registers.
    partial["channel_0"] = "R";
    std::filesystem::create_directories(root.path() / "resources");
    ASSERT_TRUE(plist::writeFile(root.path() / "resources" / "RADgammaSetups.plist", partial));
    lutSetup editor;
    EXPECT_TRUE(editor.view().registers().empty());
    EXPECT_NE(lutTestLog().find("updateLocationNo initialize error"), std::string::npos);
    editor.setEnable(true);
    // With an empty register array there is nothing to select. The press and the arrow key must
    // get by without reaching for an entry; the key still counts as handled.
    editor.view().mouseDown(10, 10);
    editor.view().mouseUp();
    EXPECT_TRUE(editor.view().keyDown(camera::kLutKeyUpArrow, false));
    EXPECT_TRUE(editor.view().registers().empty());
}

TEST_F(LutSetupTest, OptionTogglesTheSizeAndOnlyTheFirstLocationCanBeChosen) {
    lutSetup editor;
    EXPECT_EQ(editor.expandStatus(), 0);
    editor.buttonAction(41, false);
    EXPECT_EQ(editor.expandStatus(), 0);
    editor.buttonAction(41, true);
    EXPECT_EQ(editor.expandStatus(), 1);
    editor.buttonAction(41, true);
    EXPECT_EQ(editor.expandStatus(), 0);
    // The choice of location 2 is refused and the menu stays on item 0, in line with only the
    // first item being enabled.
    editor.selectLocationNo(2);
    EXPECT_EQ(editor.selectedMenuItem(), 0);
}

} // namespace
} // namespace q7n::test
