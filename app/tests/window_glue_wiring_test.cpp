// The window glue in the running application: the applied variation's display title on the main
// window while the program's title is stored and read; the function-key handler and the desktop's
// editor answering the glue's calls.
#include <gtest/gtest.h>

#include <QWidget>

#include <optional>
#include <string>

#include "app/app_delegate.h"
#include "app/main_window_controller.h"
#include "app/main_window_functions.h"
#include "app/start_up.h"
#include "app/start_up_list.h"
#include "app/tests/qt_application.h"
#include "app/tests/started_application_fixture.h"
#include "app/unbuilt_port.h"
#include "files/file_hooks.h"
#include "files/model_variation.h"
#include "imaging/tasks/mp_tasks.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_life_hooks.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/main_window.h"
#include "ui/shell_port.h"
#include "ui/window_glue.h"

namespace q7n::test {
namespace {

class WindowGlueWiring : public StartedApplicationTest {
protected:
    std::string storedTitle() {
        char buffer[256] = "";
        return getWindowTitleWithCString(gMainWin, buffer, sizeof buffer);
    }
};

TEST_F(WindowGlueWiring, TheVariationsDisplayTitleStaysOnScreenThroughProgramTitles) {
    QWidget* window = app::getMainNSWindow();
    ASSERT_NE(window, nullptr);
    auto& files = hooks::Hooks<files::MainWindowFileHooks>::get();
    files.titleWindow(gMainWin, "board.prg");
    EXPECT_EQ(window->windowTitle(), QString("board.prg"));

    hooks::Hooks<files::VariationWindowHooks>::get().setDisplayTitle(std::string("board.prg - Lot B"));
    EXPECT_EQ(window->windowTitle(), QString("board.prg - Lot B"));
    // A save under another name titles the program; the variation stays shown.
    files.titleWindow(gMainWin, "board2.prg");
    app::mainWindowTitle();
    EXPECT_EQ(window->windowTitle(), QString("board.prg - Lot B"));
    EXPECT_EQ(storedTitle(), "board2.prg");

    hooks::Hooks<files::VariationWindowHooks>::get().setDisplayTitle(std::nullopt);
    EXPECT_EQ(window->windowTitle(), QString("board2.prg"));
}

TEST_F(WindowGlueWiring, TheGluesCallsOfTheShellAndTheDesktopAreFilled) {
    EXPECT_TRUE(ui::shellPort().functionKeyJob.isSet());
    EXPECT_TRUE(hooks::Hooks<model::StampLifeHooks>::get().launchTextEdit.isSet());
    EXPECT_TRUE(hooks::Hooks<files::PanelFileHooks>::get().showTextDocument.isSet());
    EXPECT_TRUE(hooks::Hooks<files::VariationWindowHooks>::get().setDisplayTitle.isSet());
}

} // namespace
} // namespace q7n::test
