// The alert panels through the Qt message box, driven with QTest on the offscreen platform: what
// the box shows, which button gives which answer, Escape, and the controller line closing an open
// box through the alert's timer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/resources/resources.h"
#include "platform/system/alert_hook.h"
#include "platform/system/folders.h"
#include "platform/toolbox/file_manager.h"
#include "platform/ui/alert_panels.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/control_utilities.h"
#include "tests/support/test_support.h"
#include "ui/qt/alert_box_impl.h"
#include "ui/qt_alerts.h"

namespace q7n::ui {
namespace {

void ensureAlertApplication() {
    if (QApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "q7n_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

struct PStr {
    explicit PStr(const std::string& s) : bytes(1, static_cast<unsigned char>(s.size())) {
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    const unsigned char* operator*() const { return bytes.data(); }
    std::vector<unsigned char> bytes;
};

class QtAlerts : public ::testing::Test {
protected:
    void SetUp() override {
        ensureAlertApplication();
        registerQtAlerts();
    }
    void TearDown() override {
        unregisterQtAlerts();
        res::setFolder({});
        res::flush();
    }

    // Runs the action on the box once it is open (polling the event loop), after a delay.
    void whenOpen(std::function<void(QMessageBox&)> action, int delayMillis = 0) {
        auto* poll = new QTimer;
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, action, delayMillis] {
            QMessageBox* box = openAlertBox();
            if (!box || !box->isVisible()) return;
            poll->stop();
            poll->deleteLater();
            QTimer::singleShot(delayMillis, box, [box, action] { action(*box); });
        });
        poll->start();
    }

    static QAbstractButton* buttonTitled(QMessageBox& box, const QString& title) {
        for (QAbstractButton* b : box.buttons())
            if (b->text() == title) return b;
        return nullptr;
    }

    static std::vector<std::string> titles(QMessageBox& box) {
        std::vector<std::string> t;
        for (QAbstractButton* b : box.buttons()) t.push_back(b->text().toStdString());
        return t;
    }

    test::TempRoot root;
    hooks::Hooks<AlertServices>::Scoped servicesScope;
};

TEST_F(QtAlerts, AnEmptyCautionShowsTheCautionTitleAndTheButtonsAnswer) {
    std::string shown;
    whenOpen([&](QMessageBox& box) {
        shown = box.text().toStdString();
        QTest::mouseClick(buttonTitled(box, "Cancel"), Qt::LeftButton);
    });
    EXPECT_EQ(Caution("", "OK", "Cancel", nullptr, nullptr), 0);
    EXPECT_EQ(shown, "Caution");
    EXPECT_EQ(openAlertBox(), nullptr);

    // The second button of the three-item caution is 0, its third 2.
    struct Case {
        const char* title;
        short expected;
    };
    for (const Case& c : {Case{"OK", 1}, Case{"Cancel", 0}}) {
        SCOPED_TRACE(c.title);
        std::vector<std::string> seen;
        whenOpen([&](QMessageBox& box) {
            seen = titles(box);
            QTest::mouseClick(buttonTitled(box, c.title), Qt::LeftButton);
        });
        EXPECT_EQ(doCaution3Item_vuzo(128, 61, 31999, 3), c.expected);
        EXPECT_EQ(seen.size(), 3u);
    }
    whenOpen([&](QMessageBox& box) { QTest::mouseClick(buttonTitled(box, "STR31999_3"), Qt::LeftButton); });
    EXPECT_EQ(doCaution3Item_vuzo(128, 61, 31999, 3), 2);
}

TEST_F(QtAlerts, EscapePressesTheLastButtonOfAManyButtonAlert) {
    whenOpen([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_EQ(Note("Go on?", "Yes", "No", "Later", nullptr), -1);
    whenOpen([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_EQ(doCaution_vuzo(128, 61), 2);
    // One button: Escape does nothing, Return answers it.
    bool stillOpen = false;
    whenOpen([&](QMessageBox& box) {
        QTest::keyClick(&box, Qt::Key_Escape);
        QCoreApplication::processEvents();
        stillOpen = box.isVisible();
        QTest::keyClick(&box, Qt::Key_Return);
    });
    doNote_vuzo(128, 61);
    EXPECT_TRUE(stillOpen);
}

TEST_F(QtAlerts, ALongErrorTextIsShownCutTo253Bytes) {
    std::string shown;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenOpen([&](QMessageBox& box) {
        shown = box.text().toStdString();
        icon = box.icon();
        box.buttons().front()->click();
    });
    doError2_vuzo(*PStr(std::string(200, 'a') + std::string(55, 'b')));
    EXPECT_EQ(shown, std::string(200, 'a') + std::string(53, 'b'));
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST_F(QtAlerts, TheReturnKeyOnTheControllerLineClosesTheAlertUnlessABoardWaits) {
    std::deque<std::string> lines;
    bool boardWaiting = false;
    auto& s = hooks::Hooks<AlertServices>::get();
    s.GetModemLen = [&] { return lines.empty() ? 0L : long(lines.front().size()); };
    s.GetModemLine = [&](char* line) {
        if (lines.empty()) return false;
        std::snprintf(line, 257, "%s", lines.front().c_str());
        lines.pop_front();
        return true;
    };
    s.eventCode = [](std::string_view line) {
        const auto at = line.find('\x14');
        return at == std::string_view::npos || at + 1 >= line.size() ? char(0) : line[at + 1];
    };
    s.PCBSensor_IsWaitingInspection = [&] { return boardWaiting; };

    // Nobody touches the box: the line closes it.
    lines = {"\x14"
             "C\r"};
    EXPECT_EQ(Note("Waiting for the board", "OK", "Stop", nullptr, nullptr), 0);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(openAlertBox(), nullptr);

    // With a board waiting the key is ignored; the operator answers after the line was read.
    lines = {"\x14"
             "C\r"};
    boardWaiting = true;
    bool lineReadWhileOpen = false;
    whenOpen(
        [&](QMessageBox& box) {
            lineReadWhileOpen = lines.empty();
            QTest::mouseClick(buttonTitled(box, "OK"), Qt::LeftButton);
        },
        600);
    EXPECT_EQ(Note("Waiting for the board", "OK", "Stop", nullptr, nullptr), 1);
    EXPECT_TRUE(lineReadWhileOpen);
}

TEST_F(QtAlerts, AnAlertFromAnotherThreadIsAnsweredWithoutAWidget) {
    bool returned = false;
    std::thread worker([&] {
        doError_vuzo_from_Thread(128, 61);
        returned = true;
    });
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(openAlertBox(), nullptr);
}

TEST_F(QtAlerts, FileDialogsAreQtsOwnAndCancelChoosesNothing) {
    const std::filesystem::path folder = root.path() / "jobs";
    std::filesystem::create_directories(folder);
    // Cancelled: nothing chosen.
    QTimer::singleShot(50, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    FSSpec spec{};
    EXPECT_FALSE(PutFile(&spec, *PStr("board.prg"), FOUR_CHAR_CODE("TEXT"), FOUR_CHAR_CODE("Q7N ")));

    // A destination typed into the dialog.
    QTimer::singleShot(50, [folder] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        dialog->setDirectory(QString::fromStdString(folder.string()));
        dialog->selectFile(QString::fromStdString((folder / "board.prg").string()));
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    ASSERT_TRUE(PutFile(&spec, *PStr("board.prg"), FOUR_CHAR_CODE("TEXT"), FOUR_CHAR_CODE("Q7N ")));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]), "board.prg");
    const auto path = fm::pathOf(spec);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, folder / "board.prg");
}

// The open dialog with a filter lists through a filter of its own and holds a typed name to the
// filter too: a refused file typed in is not chosen, an offered one is.
TEST_F(QtAlerts, OpenDialogOffersOnlyTheFilesTheFilterAccepts) {
    const std::filesystem::path folder = root.path() / "programs";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "board") << "b";
    std::ofstream(folder / "notes") << "n";
    const FileFilter boardsOnly = [](const FSSpec& file) {
        return std::string(reinterpret_cast<const char*>(file.name + 1), file.name[0]) == "board";
    };
    for (const char* typed : {"notes", "board"}) {
        SCOPED_TRACE(typed);
        bool filtered = false;
        int answers = 0;
        // The operator answers once the dialog is up, however long the file list takes to come,
        // and types the name again while the dialog stays up (a busy machine may still be reading
        // the folder when the first answer comes, and the dialog then says it found no such file).
        QTimer operatorHand;
        QObject::connect(&operatorHand, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
                return;
            }
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog) return;
            // A dialog that never takes the answer fails the case instead of holding the run.
            if (++answers > 500) {
                QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
                return;
            }
            filtered = filtered || dialog->proxyModel() != nullptr;
            dialog->setDirectory(QString::fromStdString(folder.string()));
            dialog->selectFile(QString::fromStdString((folder / typed).string()));
            // selectFile leaves the name field alone while it has the focus, as it has once the
            // dialog is active: the operator types the name there.
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) name->setText(typed);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        operatorHand.start(20);
        FSSpec spec{};
        const bool chosen = GetFile(&spec, boardsOnly);
        operatorHand.stop();
        EXPECT_TRUE(filtered) << "the dialog lists every file";
        EXPECT_EQ(chosen, std::string_view(typed) == "board");
        if (chosen) {
            EXPECT_EQ(fm::pathOf(spec), folder / "board");
        }
    }
}

} // namespace
} // namespace q7n::ui
