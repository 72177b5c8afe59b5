// "Save As..." of a program that has no file yet, with the shell's own main window, the Qt toolkit
// and a simulated controller board on the controller line: the save panel (Qt's own file dialog,
// answered offscreen) asks for the name, the program is written where the user chose and the main
// window takes the file's name as its title.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

#include "app/main_window_controller.h"
#include "app/main_window_functions.h"
#include "app/program_commands.h"
#include "app/start_up_areas.h"
#include "app/tests/panel_program_fixture.h"
#include "app/tests/qt_application.h"
#include "app/unbuilt_port.h"
#include "files/file_hooks.h"
#include "files/program_list.h"
#include "files/program_save.h"
#include "files/tests/program_fixture.h"
#include "machine/serial_driver.h"
#include "machine/tests/controller_line_fixture.h"
#include "model/objects/edit_hooks.h"
#include "model/program_state.h"
#include "model/shell_state.h"
#include "platform/system/alert_hook.h"
#include "platform/system/folders.h"
#include "platform/toolbox/window_toolkit.h"
#include "sim/machine_sim.h"
#include "tests/support/scoped_value.h"
#include "ui/qt_toolkit.h"

namespace q7n::test {
namespace {

namespace fs = std::filesystem;

using SaveAsPanel = SimulatedBoardPanelTest;

TEST_F(SaveAsPanel, AnUntitledProgramIsWrittenWhereTheUserChoseAndTitlesTheMainWindow) {
    app::WinQ7NController controller("VGA");
    ASSERT_TRUE(controller.loadWindowOnly());
    const ScopedValue<app::WinQ7NController*> mainController(myMainWinQ7N, &controller);
    QWidget* window = app::getMainNSWindow();
    ASSERT_NE(window, nullptr);
    const fs::path documents = folders::path(folders::Folder::Documents);
    fs::create_directories(documents);
    const fs::path chosenFolder = dir() / "line 2";
    fs::create_directories(chosenFolder);
    // A new program with one object, not saved yet.
    upeddata = 0;
    app::doNew(gMainWin);
    ASSERT_EQ(gFs.name[0], 0);
    const std::string untitled = hooks::Hooks<WindowToolkitHooks>::get().windowTitle(gMainWin);
    {
        SideScope side(kSideA);
        makeList(1);
    }
    upeddata = 1;

    // The user's hand on the save panel.
    QString proposed, openedIn;
    bool answered = false;
    QTimer hand;
    QObject::connect(&hand, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || answered) return;
        answered = true;
        hand.stop();
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        proposed = name->text();
        openedIn = dialog->directory().absolutePath();
        dialog->setDirectory(QString::fromStdString(chosenFolder.string()));
        name->setText("panel board");
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    hand.start(20);

    ASSERT_TRUE(hooks::Hooks<files::ProgListHooks>::get().saveAs(gMainWin));
    EXPECT_TRUE(answered) << "no save panel was shown";
    EXPECT_EQ(proposed.toStdString(), untitled);
    EXPECT_EQ(fs::path(openedIn.toStdString()), documents)
        << "a program without a file is saved to Documents";
    const fs::path written = chosenFolder / "panel board";
    ASSERT_TRUE(fs::exists(written));
    EXPECT_GT(fs::file_size(written), 0u);
    EXPECT_EQ(fm::pathOf(gFs), written);
    EXPECT_EQ(upeddata, 0);
    EXPECT_EQ(hooks::Hooks<WindowToolkitHooks>::get().windowTitle(gMainWin), "panel board");
    EXPECT_EQ(window->windowTitle().toStdString(), "panel board");

    // The file is a program: it opens again with its object.
    FSSpec again = gFs;
    model::resetProgramState();
    ASSERT_EQ(app::doOpen(gMainWin, &again), 1);
    EXPECT_EQ(window->windowTitle().toStdString(), "panel board");
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

} // namespace
} // namespace q7n::test
