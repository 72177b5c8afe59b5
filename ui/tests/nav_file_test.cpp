// The navigation open and save dialogs, driven with QTest on Qt's own file dialog offscreen: the
// format pop-up keeping the name's extension, the type lists, the default location, the sheet
// save through the information writer, and the camera's one-shot mode while a dialog object lives.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/tests/fake_digitiser.h"
#include "files/program_file.h"
#include "model/settings/prefers.h"
#include "platform/base/pascal_strings.h"
#include "platform/system/alert_hook.h"
#include "platform/system/folders.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/window_toolkit.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/nav_file.h"

namespace q7n::ui {
namespace {

namespace fs = std::filesystem;

void ensureNavApplication() {
    if (QApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "q7n_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

// The user's hand: runs the action once on the first visible file dialog (the modal one, or the
// open sheet), and answers Qt's own replace question with the scripted button.
class NavHand {
public:
    explicit NavHand(std::function<void(QFileDialog&)> action) : action_(std::move(action)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] { step(); });
        poll_.start(20);
    }
    QMessageBox::StandardButton replaceAnswer = QMessageBox::Yes;
    bool acted() const { return acted_; }

private:
    void step() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (QAbstractButton* b = box->button(replaceAnswer)) b->click();
            return;
        }
        if (acted_) return;
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) dialog = static_cast<QFileDialog*>(currentNavigationDialog());
        if (!dialog || !dialog->isVisible()) return;
        acted_ = true;
        action_(*dialog);
    }
    std::function<void(QFileDialog&)> action_;
    QTimer poll_;
    bool acted_ = false;
};

// Types the name in the folder and presses Save (or Open).
void typeAndAccept(QFileDialog& dialog, const fs::path& folder, const std::string& name) {
    dialog.setDirectory(QString::fromStdString(folder.string()));
    if (auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit"))
        edit->setText(QString::fromStdString(name));
    QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
}

// Waits (running the event loop) until the condition holds or five seconds have passed.
bool spinUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 500 && !condition(); ++i) QTest::qWait(10);
    return condition();
}

class NavFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureNavApplication();
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        folder = root.path() / "boards";
        fs::create_directories(folder);
        hooks::Hooks<AlertHooks>::get().runModal = [this](const AlertPanel& panel, ModalSession&) {
            alerts.push_back(panel.message);
            return panel.buttons.empty() ? 1 : panel.buttons.front().code;
        };
    }
    void TearDown() override {
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    fs::path file(const std::string& name, const char (&type)[5], const std::string& content = "x") {
        const fs::path p = folder / name;
        std::ofstream(p) << content;
        EXPECT_EQ(fm::writeFinderCodes(p, FOUR_CHAR_CODE(type), FOUR_CHAR_CODE("Q7N4")), noErr);
        return p;
    }
    static std::string text(const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    test::TempRoot root;
    fs::path folder;
    std::vector<std::string> alerts;
    test::ScopedValue<FSSpec> fs_{gFs, FSSpec{}};
    hooks::Hooks<AlertHooks>::Scoped alertScope_;
    hooks::Hooks<NavFileHooks>::Scoped navScope_;
    hooks::Hooks<WindowToolkitHooks>::Scoped toolkitScope_;
};

TEST(NavFormatName, CutsAtTheFirstDotAndTakesTheFormatsExtension) {
    struct Case {
        const char* name;
        long format;
        const char* expected;
    };
    const Case cases[] = {
        {"board", 3, "board.jpg"},   {"a.b.c", 1, "a.pct"}, {"lot.v2", 1, "lot.pct"},
        {"shot.jpg", 2, "shot.bmp"}, {"", 3, ""},           {"board", 4, "board"},
    };
    for (const Case& c : cases) EXPECT_EQ(navNameForFormat(c.name, c.format), c.expected) << c.name;
}

// The user types a name, then picks a format: the name takes the format's extension, the file
// chosen is the renamed one and the format choice is the pop-up's value.
TEST_F(NavFileTest, TheFormatPopUpKeepsTheExtensionInStepWithTheFormat) {
    struct Case {
        const char* typed;
        int format; // 1 PICT, 2 BMP, 3 JPEG
        const char* saved;
    };
    for (const Case& c :
         {Case{"board", 3, "board.jpg"}, Case{"a.b.c", 1, "a.pct"}, Case{"lot.v2", 1, "lot.pct"}}) {
        SCOPED_TRACE(c.typed);
        CNavFile nav;
        nav.fEventChoice = kNavEventFormat;
        toPascal("picture", nav.fProposedName);
        QString shown;
        NavHand hand([&](QFileDialog& dialog) {
            dialog.setDirectory(QString::fromStdString(folder.string()));
            auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            edit->setText(c.typed);
            QComboBox* popUp = nullptr;
            for (auto* combo : dialog.findChildren<QComboBox*>())
                if (combo->property("tag").toInt() == 2) popUp = combo;
            ASSERT_NE(popUp, nullptr) << "no format pop-up among the dialog's items";
            EXPECT_EQ(popUp->currentIndex(), 0);
            popUp->setCurrentIndex(c.format - 1);
            emit popUp->activated(c.format - 1);
            shown = edit->text();
            QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
        });
        ASSERT_EQ(nav.navGetSaveFileName(), 1);
        EXPECT_EQ(shown.toStdString(), c.saved);
        EXPECT_EQ(nav.fChosen, 1);
        EXPECT_EQ(fromPascal(nav.fFile.name), c.saved);
        EXPECT_EQ(fm::pathOf(nav.fFileAgain), folder / c.saved);
        EXPECT_EQ(nav.fFormatChoice, c.format);
        EXPECT_FALSE(fs::exists(folder / c.saved)) << "the dialog never creates the file";
    }
}

TEST_F(NavFileTest, APlainSaveHasNoPopUpAndACancelOrABadNameChoosesNothing) {
    CNavFile nav;
    NavHand hand([](QFileDialog& dialog) {
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_TRUE(dialog.findChildren<QComboBox*>().empty() ||
                    std::none_of(dialog.findChildren<QComboBox*>().begin(),
                                 dialog.findChildren<QComboBox*>().end(),
                                 [](QComboBox* c) { return c->property("tag").isValid(); }));
        dialog.reject();
    });
    EXPECT_EQ(nav.navGetSaveFileName(), 0);
    EXPECT_TRUE(hand.acted());
    EXPECT_EQ(nav.fChosen, 0);
    EXPECT_TRUE(alerts.empty());

    // A name longer than an FSSpec holds is refused with its reason.
    NavHand longName([this](QFileDialog& dialog) { typeAndAccept(dialog, folder, std::string(70, 'n')); });
    EXPECT_EQ(nav.navGetSaveFileName(), 0);
    EXPECT_EQ(nav.fChosen, 0);
    EXPECT_EQ(alerts, (std::vector<std::string>{"Bad file name."}));
}

// The save dialog opens where the current program lives; without one, in the Documents folder.
TEST_F(NavFileTest, TheDefaultLocationIsTheProgramsFolderOrDocuments) {
    const fs::path documents = folders::path(folders::Folder::Documents);
    fs::create_directories(documents);
    const fs::path programs = root.path() / "programs";
    fs::create_directories(programs);
    FSSpec program{};
    ASSERT_EQ(fm::makeSpec(programs / "board", &program), fnfErr);
    struct Case {
        FSSpec current;
        SInt32 keepName;
        fs::path expected;
    };
    for (const Case& c : {Case{FSSpec{}, 0, documents}, Case{FSSpec{}, 1, documents},
                          Case{program, 0, programs}, Case{program, 1, programs}}) {
        SCOPED_TRACE(c.expected.string() + " keep " + std::to_string(c.keepName));
        gFs = c.current;
        prefs::write<SInt32>(kPrefSaveDialogKeepsName, c.keepName);
        CNavFile nav;
        QString opened;
        NavHand hand([&](QFileDialog& dialog) {
            opened = dialog.directory().absolutePath();
            dialog.reject();
        });
        EXPECT_EQ(nav.navGetSaveFileName(), 0);
        EXPECT_EQ(fs::path(opened.toStdString()), c.expected);
    }
}

// List 302 offers the virtual-screen files and, added to the list, the cell files 'cscs'; a file
// of another type typed in is not chosen.
TEST_F(NavFileTest, TypeList302AlsoOffersCellFiles) {
    const std::vector<OSType> types = navOpenTypes(kNavVirtualScreenTypes);
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.back(), FOUR_CHAR_CODE("cscs"));
    EXPECT_TRUE(navOpenTypes(0).empty());

    file("cells", "cscs");
    file("screen", "Q7VR");
    file("notes", "TEXT");
    struct Case {
        const char* typed;
        bool chosen;
        OSType type;
    };
    for (const Case& c : {Case{"cells", true, FOUR_CHAR_CODE("cscs")},
                          Case{"screen", true, FOUR_CHAR_CODE("Q7VR")}, Case{"notes", false, 0}}) {
        SCOPED_TRACE(c.typed);
        CNavFile nav;
        bool filtered = false;
        NavHand hand([&](QFileDialog& dialog) {
            filtered = dialog.proxyModel() != nullptr;
            typeAndAccept(dialog, folder, c.typed);
        });
        EXPECT_EQ(nav.navGetOpenFileName(kNavVirtualScreenTypes), noErr);
        EXPECT_TRUE(filtered);
        EXPECT_EQ(nav.fChosen, c.chosen ? 1 : 0);
        EXPECT_EQ(nav.fFileType, c.type);
        if (c.chosen) {
            EXPECT_EQ(fm::pathOf(nav.fFile), folder / c.typed);
        }
    }
    CNavFile cancelled;
    NavHand hand([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(cancelled.navGetOpenFileName(kNavVirtualScreenTypes), userCanceledErr);
    EXPECT_EQ(cancelled.fChosen, 0);
}

TEST_F(NavFileTest, TheOldWaysAreRefusedWithTheirAlert) {
    CNavFile nav;
    EXPECT_EQ(nav.oldWayOpenFile(0), -1);
    EXPECT_EQ(nav.oldWayNavSaveFile(), -1);
    EXPECT_EQ(alerts, (std::vector<std::string>{"Carbon no support StandardPutFile",
                                                "Carbon no support StandardPutFile"}));
}

// The sheet save writes through the information writer into a new 'TEXT' file of 'ttxt'; over a
// file in use it shows the busy-file error and writes nothing; a writer's failure leaves no file.
TEST_F(NavFileTest, TheSheetSaveWritesThroughTheWriterAndNeverOverABusyFile) {
    int writes = 0;
    OSErr writerAnswer = noErr;
    hooks::Hooks<NavFileHooks>::get().WriteProc = [&](short ref) {
        ++writes;
        long n = 10;
        EXPECT_EQ(FSWrite(ref, &n, "stamp info"), noErr);
        return writerAnswer;
    };
    hooks::Hooks<WindowToolkitHooks>::get().windowTitle = [](WindowRef) { return std::string("Stamps"); };

    // A new file.
    {
        NavHand hand([&](QFileDialog& dialog) {
            EXPECT_EQ(dialog.findChild<QLineEdit*>("fileNameEdit")->text().toStdString(), "Stamps");
            typeAndAccept(dialog, folder, "info.txt");
        });
        DoCreateSavePanel(nullptr, nullptr);
        ASSERT_TRUE(spinUntil([] { return currentNavigationDialog() == nullptr; }));
    }
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(text(folder / "info.txt"), "stamp info");
    OSType type = 0, creator = 0;
    fm::readFinderCodes(folder / "info.txt", &type, &creator);
    EXPECT_EQ(type, FOUR_CHAR_CODE("TEXT"));
    EXPECT_EQ(creator, FOUR_CHAR_CODE("ttxt"));
    EXPECT_TRUE(alerts.empty());

    // The same file, held open elsewhere: the user answers Replace, the save is refused.
    FSSpec busy{};
    ASSERT_EQ(fm::makeSpec(folder / "info.txt", &busy), noErr);
    short ref = 0;
    ASSERT_EQ(FSpOpenDF(&busy, fsRdPerm, &ref), noErr);
    {
        NavHand hand([&](QFileDialog& dialog) { typeAndAccept(dialog, folder, "info.txt"); });
        DoCreateSavePanel(nullptr, nullptr);
        ASSERT_TRUE(spinUntil([] { return currentNavigationDialog() == nullptr; }));
    }
    FSClose(ref);
    EXPECT_EQ(writes, 1) << "nothing is written over a busy file";
    EXPECT_EQ(text(folder / "info.txt"), "stamp info");
    EXPECT_EQ(alerts, (std::vector<std::string>{"File is busy."}));

    // The writer fails: its error is shown and no half-written file stays.
    alerts.clear();
    writerAnswer = ioErr;
    {
        NavHand hand([&](QFileDialog& dialog) { typeAndAccept(dialog, folder, "broken.txt"); });
        DoCreateSavePanel(nullptr, nullptr);
        ASSERT_TRUE(spinUntil([] { return currentNavigationDialog() == nullptr; }));
    }
    EXPECT_EQ(writes, 2);
    EXPECT_FALSE(fs::exists(folder / "broken.txt"));
    ASSERT_EQ(alerts.size(), 1u);
}

// The sheet open reads each chosen text file through the information reader.
TEST_F(NavFileTest, TheSheetOpenReadsTextFilesThroughTheReader) {
    file("table", "TEXT", "read me");
    std::string read;
    hooks::Hooks<NavFileHooks>::get().ReadProc = [&](short ref) {
        char buffer[16] = {};
        long n = 7;
        FSRead(ref, &n, buffer);
        read.assign(buffer, std::size_t(n));
    };
    NavHand hand([&](QFileDialog& dialog) { typeAndAccept(dialog, folder, "table"); });
    EXPECT_EQ(DoOpenDocument(nullptr), noErr);
    ASSERT_TRUE(spinUntil([] { return currentNavigationDialog() == nullptr; }));
    EXPECT_EQ(read, "read me");
    EXPECT_EQ(fm::openFileCount(), 0u);
}

// Live video stops while a dialog object lives: the FireWire camera is in one-shot mode from
// construction to destruction, and no longer once the dialog is over.
TEST_F(NavFileTest, TheCameraIsInOneShotModeExactlyWhileTheDialogObjectLives) {
    auto owned = std::make_unique<test::FakeDigitiser>();
    test::FakeDigitiser* fake = owned.get();
    camera::installDigitiser(std::move(owned));
    VDVideo video;
    video.setFWKind(4);
    const test::ScopedValue<UInt8> kind(isFWVideo, UInt8(4));
    const test::ScopedValue<VDVideo*> camera(gVideo, &video);
    {
        CNavFile nav;
        UInt32 during = 0;
        NavHand hand([&](QFileDialog& dialog) {
            during = fake->reg(kRegOneShot);
            dialog.reject();
        });
        EXPECT_EQ(nav.navGetSaveFileName(), 0);
        EXPECT_EQ(during, 0x80000000u);
    }
    EXPECT_EQ(fake->reg(kRegOneShot), 0u);
    camera::installDigitiser(nullptr);
}

} // namespace
} // namespace q7n::ui
