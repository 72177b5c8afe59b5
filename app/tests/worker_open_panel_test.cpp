// The worker menu's "open" item with the shell's own main window, the Qt toolkit, the open panels
// and a simulated controller board on the controller line: the program open panel (Qt's own file
// dialog, answered offscreen) lists the programs, and the one chosen is loaded and titles the
// main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/main_window_controller.h"
#include "app/main_window_functions.h"
#include "app/menu_dispatch.h"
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
#include "ui/panels/open_save_panels.h"
#include "ui/qt_toolkit.h"

namespace q7n::test {
namespace {

namespace fs = std::filesystem;

// The program panels of the toolkit answer the worker's open item.
class WorkerOpenPanel : public SimulatedBoardPanelTest {
protected:
    void SetUp() override {
        ensureApplication();
        ui::registerOpenSavePanels();
        SimulatedBoardPanelTest::SetUp();
    }
    void TearDown() override {
        ui::unregisterOpenSavePanels();
        SimulatedBoardPanelTest::TearDown();
    }
};

TEST_F(WorkerOpenPanel, TheOpenItemLoadsTheProgramChosenInThePanel) {
    app::WinQ7NController controller("VGA");
    ASSERT_TRUE(controller.loadWindowOnly());
    const ScopedValue<app::WinQ7NController*> mainController(myMainWinQ7N, &controller);
    QWidget* window = app::getMainNSWindow();
    ASSERT_NE(window, nullptr);
    // A folder as the line keeps it: two programs, a note beside them and a sub-folder.
    const fs::path line = dir() / "line 3";
    fs::create_directories(line / "archive");
    writeFile("line 3/front side", oneObjectProgram(), 0);
    writeFile("line 3/back side", oneObjectProgram(), 0);
    std::ofstream(line / "readme.txt") << "shift notes";
    upeddata = 0;

    // The operator's hand on the open panel: it waits for the folder to be read, notes what is
    // offered and opens "back side".
    std::set<std::string> offered;
    bool answered = false;
    int polls = 0;
    QTimer hand;
    QObject::connect(&hand, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || answered) return;
        dialog->setDirectory(QString::fromStdString(line.string()));
        auto* proxy = dialog->proxyModel();
        auto* files = proxy ? qobject_cast<QFileSystemModel*>(proxy->sourceModel()) : nullptr;
        ASSERT_NE(files, nullptr) << "the open panel lists every file";
        const QModelIndex at = files->index(QString::fromStdString(line.string()));
        if (files->rowCount(at) < 4 && ++polls < 250) return;
        for (int row = 0; row < files->rowCount(at); ++row) {
            const QModelIndex entry = files->index(row, 0, at);
            if (proxy->mapFromSource(entry).isValid()) offered.insert(files->fileName(entry).toStdString());
        }
        answered = true;
        hand.stop();
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) name->setText("back side");
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    hand.start(20);

    app::workerAction(1);
    EXPECT_TRUE(answered) << "no open panel was shown";
    EXPECT_EQ(offered, (std::set<std::string>{"archive", "back side", "front side"}));
    EXPECT_EQ(fm::pathOf(gFs), line / "back side");
    EXPECT_EQ(hooks::Hooks<WindowToolkitHooks>::get().windowTitle(gMainWin), "back side");
    EXPECT_EQ(window->windowTitle().toStdString(), "back side");
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

} // namespace
} // namespace q7n::test
