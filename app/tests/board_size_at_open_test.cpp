// Opening a program on side A checks its board size against the machine's: the start-up list
// gives the open command the board size check, which asks the operator and shifts the program.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/program_commands.h"
#include "app/start_up_list.h"
#include "files/file_hooks.h"
#include "files/program_records.h"
#include "files/tests/program_fixture.h"
#include "machine/controller_flags.h"
#include "model/objects/dup_hooks.h"
#include "model/settings/prefers.h"
#include "model/stamps/qfbs_rules.h"
#include "platform/toolbox/window_toolkit.h"

namespace q7n::test {
namespace {

// A program file of the current format with one object (move point 300, 400) on each side,
// made for a board of width by height.
std::vector<std::uint8_t> sizedProgram(std::uint32_t width, std::uint32_t height) {
    return oneObjectProgram(0x00040000, 4,
                            [&](std::vector<std::uint8_t>& config, std::vector<std::uint8_t>& record) {
                                putBE32At(config, 30 * 4, width);
                                putBE32At(config, 31 * 4, height);
                                putBE32At(record, 34, 300);
                                putBE32At(record, 38, 400);
                            });
}

class BoardSizeAtOpen : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        app::registerStartUp();
        // Recorded answers again: the start-up list gives the alerts their windows.
        answers = std::make_unique<RecordingPresenter>();
        hooks::Hooks<WindowToolkitHooks>::get().setWindowTitle = [](WindowRef, std::string_view) {};
        hooks::Hooks<WindowToolkitHooks>::get().windowTitle = [](WindowRef) {
            return std::string("current");
        };
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        prefs::write<SInt32>(kPrefStageTravelX, 1000);
        prefs::write<SInt32>(kPrefStageTravelY, 500);
        savedContType = gContType;
        gContType = 7; // a controller type that shifts by the plain size difference
        gIsDoubleSideModel = 0;
        gSide = kSideA;
    }
    void TearDown() override {
        gContType = savedContType;
        DisposeHandle(gPreH);
        gPreH = nullptr;
        answers.reset();
        ProgramTest::TearDown();
    }
    int shown(const std::string& text) const {
        int n = 0;
        for (const auto& m : answers->messages) n += m.find(text) != std::string::npos;
        return n;
    }

    hooks::Hooks<WindowToolkitHooks>::Scoped toolkitScope;
    hooks::Hooks<model::BoardSizeHooks>::Scoped sizeScope;
    hooks::Hooks<model::DupHooks>::Scoped dupScope;
    hooks::Hooks<files::MainWindowFileHooks>::Scoped windowScope;
    hooks::Hooks<files::PanelFileHooks>::Scoped panelScope;
    hooks::Hooks<files::InspectionFileHooks>::Scoped inspectionScope;
    hooks::Hooks<files::BoardViewFileHooks>::Scoped boardScope;
    std::unique_ptr<RecordingPresenter> answers;
    long savedContType = 0;
};

TEST_F(BoardSizeAtOpen, AProgramOfAnotherSizeIsShiftedWhenTheOperatorAgrees) {
    struct Case {
        const char* name;
        std::uint32_t width, height;
        int answer;
        long moveX, moveY; // side A's object after the open
        int asked;
    };
    const Case cases[] = {
        {"same size: nothing asked", 1000, 500, 1, 300, 400, 0},
        {"100 narrower, accepted", 900, 500, 1, 400, 400, 1},
        {"100 narrower, declined", 900, 500, 2, 300, 400, 1},
        {"wider and lower, accepted", 1100, 450, 1, 200, 450, 1},
    };
    for (const Case& c : cases) {
        answers->messages.clear();
        answers->answer = c.answer;
        FSSpec spec = writeFile("board", sizedProgram(c.width, c.height), 0);
        ASSERT_EQ(app::doOpen(nullptr, &spec), 1) << c.name;
        OBJ** a = getHeadObjSide(kSideA);
        ASSERT_NE(a, nullptr) << c.name;
        EXPECT_EQ(long((**a).moveX), c.moveX) << c.name;
        EXPECT_EQ(long((**a).moveY), c.moveY) << c.name;
        EXPECT_EQ(shown("board of this program"), c.asked) << c.name;
        EXPECT_EQ(shown("was shifted"), c.asked && c.answer == 1 ? 1 : 0) << c.name;
        // A shifted side's global view starts at its move area's top left.
        if (c.asked && c.answer == 1) {
            EXPECT_EQ(long(gGView[kSideA].startX), c.moveX) << c.name;
            EXPECT_EQ(long(gGView[kSideA].startY), c.moveY) << c.name;
        }
    }
}

} // namespace
} // namespace q7n::test
