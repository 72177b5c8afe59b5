// The program-file search window on the offscreen platform: what it lists, and the answers of its
// buttons, a double click and Escape.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <string>
#include <sys/xattr.h>

#include "platform/cocoa/find_program_file.h"
#include "platform/system/user_defaults.h"
#include "tests/support/test_support.h"
#include "ui/find_program_window.h"

namespace q7n::ui {
namespace {

namespace fs = std::filesystem;

// Opens the search window on a small folder of sample files and checks the rows it lists, the code
// it returns and the file it leaves in the FSSpec. The fixture writes the files, points the search
// folder setting at them and registers the Qt window. Because openFindQ7NFileWin returns only
// after the window is answered, each case first starts a timer that waits for the window, reads it
// and then presses, selects or types from inside the running loop.
void ensureFindApplication() {
    if (QApplication::instance() != nullptr) return;
    // Static because QApplication goes on referring to argc and argv after this function returns.
    static int argc = 1;
    static char name[] = "q7n_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

void writeBytes(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before an attribute is set on it or a search reads it.
    std::ofstream(p, std::ios::binary) << bytes;
}

// Looks only at visible windows, so after an answer it returns null even if the dialog object
// still exists.
QDialog* findDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "FindQ7NFile" && w->isVisible()) return qobject_cast<QDialog*>(w);
    return nullptr;
}

// A button without the property reads as tag 0 and matches neither 1 (OK) nor 2 (Cancel).
QPushButton* buttonWithTag(QWidget* parent, int tag) {
    for (QPushButton* b : parent->findChildren<QPushButton*>())
        if (b->property("tag").toInt() == tag) return b;
    return nullptr;
}

// Acts on the window once it shows.
void whenShown(QTimer& timer, std::function<void(QDialog*)> act) {
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&timer, act] {
        if (QDialog* d = findDialog()) {
            // Stopped before acting, so that events handled during the action cannot start it a
            // second time.
            timer.stop();
            act(d);
        }
    });
    timer.start();
}

class FindProgramWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ensureFindApplication();
        registerQtFindProgramWindow();
        folder_ = root_.path() / "programs";
        UserDefaults::standard().set(cocoa::kProgramSearchFoldersKey,
                                     plist::Value(plist::Array{plist::Value(folder_.string())}));
        // A picture, a program that carries its Finder type and one known only by its format word.
        writeBytes(folder_ / "line1.png", "\x89PNG\r\n\x1a\n");
        ::setxattr((folder_ / "line1.png").c_str(), "user.finderinfo", "PNGf????", 8, 0);
        writeBytes(folder_ / "a" / "line1", "x");
        ::setxattr((folder_ / "a" / "line1").c_str(), "user.finderinfo", "Q7D5Q7N4", 8, 0);
        // The length 4 is given because the word begins with a zero byte, at which a plain C
        // string would end.
        writeBytes(folder_ / "b" / "line1.q7", std::string("\x00\x04\x00\x01", 4) + "rest");
    }
    void TearDown() override { unregisterQtFindProgramWindow(); }

    test::TempRoot root_;
    fs::path folder_;
};

TEST_F(FindProgramWindow, ListsProgramsAndAnswersForEachWayOut) {
    struct Case {
        const char* what;
        std::function<void(QDialog*)> act;
        short code;
        const char* chosen; // relative to the folder; nullptr: the name is emptied
    };
    const auto select = [](QDialog* d, int row) {
        d->findChild<QTableWidget*>("mTableView")->selectRow(row);
    };
    // Cancel is pressed with a row selected, to show that a selection alone does not become the
    // answer. Escape gives the same code 2.
    const Case cases[] = {
        {"Cancel",
         [&](QDialog* d) {
             select(d, 0);
             QTest::mouseClick(buttonWithTag(d, 2), Qt::LeftButton);
         },
         2, nullptr},
        {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, 2, nullptr},
        {"OK on the second row",
         [&](QDialog* d) {
             select(d, 1);
             QTest::mouseClick(buttonWithTag(d, 1), Qt::LeftButton);
         },
         1, "b/line1.q7"},
        {"double click on the first row",
         [](QDialog* d) {
             auto* table = d->findChild<QTableWidget*>("mTableView");
             table->selectRow(0);
             // Emits the table's signal directly, so the case does not depend on where the row is
             // drawn.
             emit table->cellDoubleClicked(0, 0);
         },
         1, "a/line1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FindQ7NFile finder;
        FSSpec spec{};
        // The name is a length byte followed by its characters without a terminator: 6, then
        // "line1*".
        spec.name[0] = 6;
        std::memcpy(spec.name + 1, "line1*", 6);
        QStringList shown;
        QString title;
        QTimer timer;
        whenShown(timer, [&](QDialog* d) {
            auto* table = d->findChild<QTableWidget*>("mTableView");
            EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "PATH");
            // The rows and the title are copied before the action, since that closes the window.
            for (int r = 0; r < table->rowCount(); ++r) shown << table->item(r, 0)->text();
            title = d->findChild<QLabel*>()->text();
            c.act(d);
        });
        EXPECT_EQ(finder.openFindQ7NFileWin(&spec), c.code);
        EXPECT_EQ(title, "line1*");
        // The exact list checks the order too: a/line1 comes before b/line1.q7, which is why row 1
        // is the second program in the cases above.
        EXPECT_EQ(shown, QStringList({QString::fromStdString((folder_ / "a" / "line1").string()),
                                      QString::fromStdString((folder_ / "b" / "line1.q7").string())}));
        EXPECT_EQ(findDialog(), nullptr);
        if (!c.chosen) {
            // A cancelled search clears the length byte, so the pattern passed in does not remain
            // as if it were a chosen name.
            EXPECT_EQ(spec.name[0], 0);
            continue;
        }
        // On success the same spec that carried the pattern now leads to the chosen file,
        // including its subfolder.
        EXPECT_EQ(fm::pathOf(spec), folder_ / c.chosen);
    }
}

} // namespace
} // namespace q7n::ui
