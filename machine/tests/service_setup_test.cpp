// The service staff's controller set-up against a simulated board: the questions and the
// configuration word they give, what reaches the board and in which order, the re-identification
// on leaving, a macro line the board leaves unanswered, the marking pen's lift-up stroke and the
// export of "Config.TXT".

#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/extra_axis_unit.h"
#include "machine/service_setup.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/settings/user_levels.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/toolbox/file_manager.h"
#include "sim/extra_axis_sim.h"
#include "tests/support/file_size_limit.h"

namespace q7n::test {
namespace {

class ServiceSetupTest : public SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        // The questions are answered from a script (1 YES, 0 NO); other alerts take their
        // default button.
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            if (panel.message.find('?') != std::string::npos && !answers.empty()) {
                const int a = answers.front();
                answers.pop_front();
                return a;
            }
            return panel.buttons.empty() ? 1 : panel.buttons.front().code;
        };
    }

    // The lines after the first occurrence of `line`.
    std::vector<std::string> after(const std::string& line) const {
        const std::vector<std::string> all = sent();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i] == line) return {all.begin() + long(i) + 1, all.end()};
        return {};
    }

    std::deque<int> answers;
};

TEST_F(ServiceSetupTest, ModelSetWithDoalAndAutomaticTableSendsWord464AndReidentifiesOnLeaving) {
    start("MMCB-T5");
    answers = {0, 1, 1}; // not RGB, DOAL, automatic table
    machine::QvlStaffSetup setup;
    setup.upload(kQvlModel22);
    EXPECT_EQ(setup.configurationWord(), 0x190 | 0x40);
    EXPECT_TRUE(setup.checked(kQvlMicroStep));
    EXPECT_TRUE(answers.empty()) << "three questions asked";
    // A complete set: no base list, the model set, the origin list and the table programs of 350.
    EXPECT_FALSE(wasSent("@default"));
    EXPECT_TRUE(wasSent("/@19=4 350000"));
    EXPECT_TRUE(wasSent("/@GRP=2,3"));
    const auto& table = mmcbSetupData().table350;
    ASSERT_FALSE(table.first.empty());
    for (const std::string& l : table.first) EXPECT_TRUE(wasSent(l)) << l;
    EXPECT_TRUE(wasSent("/@49=23 1"));

    setup.leave();
    ASSERT_TRUE(board->waitSent(std::chrono::seconds(1)));
    const std::vector<std::string> tail = after("/@49=19 464");
    ASSERT_GE(tail.size(), 2u);
    EXPECT_EQ(tail[0], "/@49=99");
    EXPECT_EQ(tail[1], "VER") << "the controller is identified again";
    EXPECT_EQ(gContType, 2);
}

TEST_F(ServiceSetupTest, SecondDoorProgramChecksItsOptionsAndAddsTheirBits) {
    start("MMCB-T5");
    answers = {1}; // RGB
    machine::QvlStaffSetup setup;
    setup.upload(kQvlDoorB);
    for (short item : {kQvlMicroStep, kQvlOption14, kQvlOption20, kQvlHasZAxis})
        EXPECT_TRUE(setup.checked(item));
    const long word = 0x9340 | 0x10 | 0x80 | 0x4000;
    EXPECT_EQ(setup.configurationWord(), word);
    EXPECT_TRUE(wasSent("/@49=19 " + std::to_string(word)));
    // (The record drops the '>' a line may begin with, as it drops a sender's leading prompts.)
    for (const std::string& l : mmcbSetupData().doorB.first)
        EXPECT_TRUE(wasSent(l.substr(l.find_first_not_of('>')))) << l;
}

TEST_F(ServiceSetupTest, LeavingWithoutUploadSendsNothing) {
    start("MMCB-T5");
    gContType = 2;
    machine::QvlStaffSetup setup;
    setup.hit(kQvlOption9);
    EXPECT_TRUE(setup.hit(kQvlLeave));
    ASSERT_TRUE(board->waitSent(std::chrono::milliseconds(300)));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(gContType, 2);
}

TEST_F(ServiceSetupTest, UnansweredMacroLineEndsThatProgramAfterSixtyTicks) {
    start("MMCB-T5");
    board->leaveUnanswered("D= K10,D90");
    machine::QvlStaffSetup setup;
    const std::uint32_t before = time::ticks();
    EXPECT_FALSE(sendingDoorMacro2(mmcbSetupData().doorA.first));
    EXPECT_GE(std::uint32_t(time::ticks() - before), 60u);
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back(), "Door macro Error:/@mcd10=20");
    EXPECT_TRUE(wasSent("D= K10,D90"));
    EXPECT_FALSE(wasSent("D= K1,D10")) << "the rest of the program stays unsent";

    // Through the upload: the door program stops and the second macro is not sent either, but the
    // stores and the configuration word still go out.
    board->clearRecord();
    alerts.clear();
    setup.upload(kQvlDoorA);
    EXPECT_TRUE(wasSent("@default"));
    EXPECT_FALSE(wasSent("/@mcd11=18"));
    EXPECT_EQ(std::count(alerts.begin(), alerts.end(), "Door macro Error:/@mcd10=20"), 1);
    EXPECT_TRUE(wasSent("/@49=19 64")) << "0x40 for the first door program";
}

TEST_F(ServiceSetupTest, RefusedBaseListStopsTheUpload) {
    start("MMCB-T5");
    board->failCommand("/@08=18", sim::kBoardErrorStepOut, -1, 1, true);
    machine::QvlStaffSetup setup;
    setup.upload(kQvlUpload3);
    EXPECT_NE(std::find(alerts.begin(), alerts.end(), "The transmission of parameters is incomplete."),
              alerts.end());
    EXPECT_FALSE(wasSent("/@19=10 43005"));
    EXPECT_FALSE(wasSent("/@19=99"));
}

TEST_F(ServiceSetupTest, PenLiftUpStrokeGoesThroughTheMarkingAxis) {
    machine::resetExtraAxesForTest();
    start("MMCB");
    EXPECT_EQ(SetMMCBPenUpStroke(1.5), 0);
    EXPECT_EQ(GetMarkPenLiftUpStroke(), 0);

    sim::SimExtraAxisUnit unit(*board);
    unit.configureAxis(2, kExtraAxisKindMarking);
    unit.setParameter(2, kAxisParamStroke, 300);
    unit.setParameter(2, kAxisParamZeroPoint, 0);
    ePI04M_AddAxis(kExtraAxisKindMarking, 2);
    ASSERT_NE(ePI04M_HasAxis(kExtraAxisKindMarking), nullptr);
    EXPECT_EQ(SetMMCBPenUpStroke(1.5), 1);
    EXPECT_EQ(GetMarkPenLiftUpStroke(), 15);
    EXPECT_EQ(unit.parameter(2, kAxisParamZeroPoint), 150);
    machine::resetExtraAxesForTest();
}

TEST_F(ServiceSetupTest, PenUpProgramOfOtherBoardsComesFromItsList) {
    start("MMCB-T5");
    EXPECT_TRUE(WriteMMCBPenUpStroke());
    EXPECT_TRUE(wasSent("/@mcd4=13"));
    const auto& lines = res::stringList(153);
    for (const std::string& l : lines) {
        if (l.empty()) break;
        EXPECT_TRUE(wasSent(l)) << l;
    }
}

// ---- "Config.TXT"

// Every exported field gets a value of its own: the field at byte offset o holds o * 3 - 200.
void fillExportedFields() {
    for (std::size_t o = 0; o <= 148; o += 4) prefs::write<SInt32>(o, SInt32(long(o) * 3 - 200));
    prefs::write<SInt32>(kPrefSettingsVersion, SInt32(176 * 3 - 200));
    for (std::size_t o = kPrefSyscon2; o <= 806; o += 4) prefs::write<SInt32>(o, SInt32(long(o) * 3 - 200));
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ServiceSetupTest, ConfigFileMatchesTheGoldenFileAndKeepsAStoredPassword) {
    fillExportedFields();
    const auto file = root.path() / "Config.TXT";
    ASSERT_EQ(machine::exportConfigTXT(file), noErr);
    const char* source = std::getenv("Q7N_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string golden = readFile(std::filesystem::path(source) / "machine/tests/data/Config.TXT");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(readFile(file), golden);
    EXPECT_EQ(std::count(golden.begin(), golden.end(), '\r'), 71);
    OSType type = 0, creator = 0;
    fm::readFinderCodes(file, &type, &creator);
    if (type != 0) {
        EXPECT_EQ(type, FOUR_CHAR_CODE("TEXT"));
        EXPECT_EQ(creator, FOUR_CHAR_CODE("ttxt"));
    }

    ASSERT_EQ(putMyPassWord("pellet7", 1), 1);
    ASSERT_EQ(machine::exportConfigTXT(file), noErr);
    const std::string withPassword = readFile(file);
    EXPECT_NE(withPassword.find("\rPassWord\tpellet7\r"), std::string::npos);
    EXPECT_EQ(withPassword.find("????"), std::string::npos);
}

TEST_F(ServiceSetupTest, FailedExportKeepsThePreviousFile) {
    const auto file = root.path() / "Config.TXT";
    { std::ofstream(file, std::ios::binary) << "previous"; }
    fillExportedFields();
    // The disk takes no file larger than 256 bytes: the new text cannot be written whole.
    {
        FileSizeLimit small(256);
        EXPECT_NE(machine::exportConfigTXT(file), noErr);
    }
    EXPECT_EQ(readFile(file), "previous");
    for (const auto& e : std::filesystem::directory_iterator(root.path()))
        EXPECT_EQ(e.path().filename().string().find(".Config.TXT"), std::string::npos)
            << "no temporary file left";
    EXPECT_FALSE(alerts.empty()) << "the disk error is reported";

    // A folder that does not exist: nothing written, the error reported.
    EXPECT_NE(machine::exportConfigTXT(root.path() / "missing" / "Config.TXT"), noErr);
}

} // namespace
} // namespace q7n::test
