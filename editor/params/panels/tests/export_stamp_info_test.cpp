// The stamp information window offscreen over a generated program: one window at a time, the
// columns sorted by a click on their header, "Write" answered through the save panel, and a
// target that cannot be written keeping its old file while the alert says so.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "editor/params/panels/export_stamp_info.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/tests/pack_fixture.h"
#include "tests/support/file_size_limit.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::params {
namespace {

namespace fs = std::filesystem;

// The user's hand on the save panel: names the file and confirms once the panel is up, and
// agrees to replace a file that is there.
class SaveHand {
public:
    // Must be constructed before the click that opens the save panel, since that click does not
    // return until the panel is gone. The timer keeps firing in the panel's own event loop. It is
    // a member, so the lambda holding this cannot be called after the object is destroyed.
    explicit SaveHand(fs::path file) : file_(std::move(file)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] { step(); });
        poll_.start(10);
    }
    bool acted() const { return acted_; }

private:
    void step() {
        // Looked for first, and regardless of acted_: the replace question comes up after the file
        // dialog has been confirmed, and is then the active modal widget.
        if (auto* replace = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (QAbstractButton* yes = replace->button(QMessageBox::Yes)) yes->click();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (acted_ || !dialog || !dialog->isVisible()) return;
        dialog->setDirectory(QString::fromStdString(file_.parent_path().string()));
        // "fileNameEdit" is the object name Qt's own file dialog gives its name field.
        if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
            edit->setText(QString::fromStdString(file_.filename().string()));
        // Set before the accept is delivered, so that a further tick does not confirm the dialog
        // twice.
        acted_ = true;
        // Queued so that step() returns first. Accepting can raise the replace question, which
        // runs its own event loop, and the timer does not fire again while its slot is still
        // running. Calling by name also reaches accept, which is protected in QFileDialog.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    }
    fs::path file_;
    QTimer poll_;
    bool acted_ = false;
};

// Fixture with three stamps, 90, 20 and 50 wide. They are made in an order that is neither
// ascending nor descending, so an unsorted table cannot pass for a sorted one. The process id in
// the folder name keeps parallel runs apart.
class ExportStampInfoWindow : public test::PackTest {
protected:
    void SetUp() override {
        test::ensureApplication();
        PackTest::SetUp();
        myConfig[0] = 70;
        folder_ = fs::temp_directory_path() / ("stamp-info-window-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        makeStamp("WIDE", {0, 0, 10, 90});
        makeStamp("NARROW", {0, 0, 10, 20});
        makeStamp("MIDDLE", {0, 0, 10, 50});
    }
    void TearDown() override {
        // Covers a test that leaves the window open; closing it has already set the pointer to
        // null.
        if (gExportStampInfo) delete gExportStampInfo;
        // Deferred deletions wait for an event loop, and none runs here, so they are carried out
        // before the fixture's data goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::error_code ec;
        fs::remove_all(folder_, ec);
        PackTest::TearDown();
    }
    // Binary mode keeps the "\r\n" line ends that a test compares. A file that cannot be opened
    // reads as an empty string.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The names of the file's stamp lines, in order.
    static std::vector<std::string> namesIn(const std::string& text) {
        std::vector<std::string> names;
        std::istringstream in(text);
        std::string line;
        // Skips the first two lines and any later one starting with '%'; the name is the text up
        // to the first comma.
        for (int n = 0; std::getline(in, line); ++n)
            if (n >= 2 && line[0] != '%') names.push_back(line.substr(0, line.find(',')));
        return names;
    }
    static void clickHeader(const char* column) {
        QTableWidget* view = gExportStampInfo->tableView();
        for (int i = 0; i < view->columnCount(); ++i) {
            if (view->horizontalHeaderItem(i)->text() != QLatin1String(column)) continue;
            QHeaderView* header = view->horizontalHeader();
            // A column scrolled out of view has its header section outside the viewport, where the
            // click would miss it.
            view->scrollTo(view->model()->index(0, i), QAbstractItemView::PositionAtCenter);
            // Aims at the middle of the section, since a press near its edge would start a resize
            // instead of a sort.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(i) + header->sectionSize(i) / 2, 5));
            return;
        }
        ADD_FAILURE() << "no column " << column;
    }
    fs::path folder_;
};

TEST_F(ExportStampInfoWindow, TheRowsAreWrittenInTheOrderTheTableShows) {
    Open_ExportStampInfo();
    ExportStampInfo* window = gExportStampInfo;
    ASSERT_NE(window, nullptr);
    Open_ExportStampInfo();
    EXPECT_EQ(gExportStampInfo, window) << "a second request while open is ignored";
    EXPECT_EQ(window->windowTitle(), "information of stamps");
    EXPECT_EQ(window->tableView()->columnCount(), int(kStampInfoColumns));
    EXPECT_EQ(window->tableView()->rowCount(), 3);

    clickHeader("sizeX");
    const fs::path file = folder_ / "Stamp information";
    {
        // The inner block ends the hand's polling once the save is done.
        SaveHand hand(file);
        QTest::mouseClick(window->writeButton(), Qt::LeftButton);
        EXPECT_TRUE(hand.acted());
    }
    // Plain comparison of the texts: "20" < "50" < "90".
    EXPECT_EQ(namesIn(read(file)), (std::vector<std::string>{"NARROW", "MIDDLE", "WIDE"}));
    EXPECT_TRUE(read(file).starts_with("%STAMP_INFO_HEADER 1.1\r\n"));

    // A second click on the same header reverses the order. The file exists by now, so this save
    // also goes through the replace question.
    clickHeader("sizeX");
    {
        SaveHand hand(file);
        QTest::mouseClick(window->writeButton(), Qt::LeftButton);
    }
    EXPECT_EQ(namesIn(read(file)), (std::vector<std::string>{"WIDE", "MIDDLE", "NARROW"})) << "the other way";

    window->close();
    EXPECT_EQ(gExportStampInfo, nullptr);
}

TEST_F(ExportStampInfoWindow, AFailedWriteKeepsTheOldFileAndSaysSo) {
    // Collects the alert texts so that they can be compared below.
    test::RecordingPresenter alerts;
    const fs::path file = folder_ / "Stamp information";
    { std::ofstream(file, std::ios::binary) << "old contents"; }
    Open_ExportStampInfo();
    ASSERT_NE(gExportStampInfo, nullptr);
    {
        SaveHand hand(file);
        // The old contents were written before the limit applies, and the limit ends with the
        // block, so it covers just the save.
        test::FileSizeLimit full(64);
        QTest::mouseClick(gExportStampInfo->writeButton(), Qt::LeftButton);
        EXPECT_TRUE(hand.acted());
    }
    // The limit stops the new text from being written, yet the target must still hold its old
    // bytes in full, not a cut-off mixture.
    EXPECT_EQ(read(file), "old contents");
    EXPECT_EQ(alerts.messages, std::vector<std::string>{"Was not able to save it."});
    EXPECT_NE(gExportStampInfo, nullptr) << "the window stays open";
}

} // namespace
} // namespace q7n::params
