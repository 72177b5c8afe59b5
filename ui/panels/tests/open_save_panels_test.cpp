// The open and save panels answered offscreen by a scripted hand: the save panel's name limit and
// its alert, the plain open panel's list for a code, the stamp chooser with its Convert box and
// an alias, the lens choice, the information-file options written back even on Cancel, and the
// camera's one-shot mode while a panel is open.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/tests/fake_digitiser.h"
#include "files/tests/program_fixture.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/memory.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/open_panels.h"
#include "ui/panels/open_save_panels.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

namespace fs = std::filesystem;

// The user's hand on the modal panel of type T: the action runs on each poll until it answers
// true (it has acted); after five seconds without acting the panel is dismissed, so that a test
// never hangs.
template <class T> class PanelHand {
public:
    // The timer ticks inside the panel's own event loop, so the hand must be constructed before
    // the call that opens the panel. The connection ends with the timer, which is a member, so no
    // tick can reach a destroyed hand.
    explicit PanelHand(std::function<bool(T&)> action) : action_(std::move(action)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] { step(); });
        poll_.start(10);
    }
    bool acted() const { return acted_; }

private:
    void step() {
        auto* panel = dynamic_cast<T*>(QApplication::activeModalWidget());
        // While another modal widget is in front, or none is, the tick passes without being
        // counted. The limits below therefore measure only time with the panel on screen.
        if (!panel || !panel->isVisible()) return;
        // After the action, the panel gets 200 polls of 10 ms, about two seconds, to close by
        // itself.
        if (acted_) {
            // A panel that stays open after the hand is done would wait forever.
            if (++after_ > 200) {
                ADD_FAILURE() << "the panel stayed open after the hand acted";
                panel->reject();
            }
            return;
        }
        if (++polls_ > 500) {
            ADD_FAILURE() << "the hand never acted on the panel";
            // Marks the hand as done, so that a further tick cannot run the action on a panel that
            // is being dismissed.
            acted_ = true;
            panel->reject();
            return;
        }
        // An action that answers false is run again on the next tick, so it must be able to repeat
        // its first steps.
        acted_ = action_(*panel);
    }
    std::function<bool(T&)> action_;
    QTimer poll_;
    bool acted_ = false;
    int polls_ = 0;
    int after_ = 0;
};

// Presses the panel's Open or Save button (the panel's own accept, as the button does).
void opsAccept(QFileDialog& panel) {
    // accept() is protected in QFileDialog, so it is called by name through the meta-object. The
    // direct connection makes it finish before this returns, and callers may look at once whether
    // the panel is still open.
    QMetaObject::invokeMethod(&panel, "accept", Qt::DirectConnection);
}

void opsType(QFileDialog& panel, const fs::path& folder, const std::string& name) {
    panel.setDirectory(QString::fromStdString(folder.string()));
    // "fileNameEdit" is the object name inside Qt's own file dialog. A dialog without such a child
    // gets no name typed.
    if (auto* edit = panel.findChild<QLineEdit*>("fileNameEdit")) edit->setText(QString::fromStdString(name));
}

// The names the panel lists in the folder, once the folder has been read; nothing until then.
std::optional<std::set<std::string>> opsListed(QFileDialog& panel, const fs::path& folder,
                                               std::size_t entries) {
    auto* proxy = panel.proxyModel();
    auto* files = proxy ? qobject_cast<QFileSystemModel*>(proxy->sourceModel()) : nullptr;
    if (!files) return std::nullopt;
    const QModelIndex at = files->index(QString::fromStdString(folder.string()));
    // QFileSystemModel reads folders in the background, and a smaller row count means that it is
    // still reading. Going on too early would give an incomplete set of names.
    if (std::size_t(files->rowCount(at)) < entries) return std::nullopt;
    std::set<std::string> names;
    for (int row = 0; row < files->rowCount(at); ++row) {
        const QModelIndex entry = files->index(row, 0, at);
        // Rows are taken from the unfiltered model, and a row that the panel's filter hides has no
        // valid index in the proxy.
        if (proxy->mapFromSource(entry).isValid()) names.insert(files->fileName(entry).toStdString());
    }
    return names;
}

// The stream closes on return, so the file is complete before a panel lists it.
void opsWrite(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class OpenSavePanels : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        // The panels' settings live in this global handle. It starts zeroed for each test, so no
        // test sees preferences written by another.
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        folder = root.path() / "line 1";
        fs::create_directories(folder / "older");
        opsWrite(folder / "board", oneObjectProgram());
        // The alias is a symbolic link to the program file, so the two names lead to one file.
        fs::create_symlink(folder / "board", folder / "board alias");
        opsWrite(folder / "plan.bmp", {'B', 'M', 0, 0, 0, 0, 0, 0});
        opsWrite(folder / "photo.jpg", {0xFF, 0xD8, 0xFF, 0xE0});
        opsWrite(folder / "notes.txt", {'l', 'o', 't', '\n'});
    }
    void TearDown() override {
        DisposeHandle(gPreH);
        // The handle is gone at this point; null keeps the global from pointing at freed memory.
        gPreH = nullptr;
    }

    TempRoot root;
    fs::path folder;
    // Counts what SetUp puts in the folder: older, board, board alias, plan.bmp, photo.jpg and
    // notes.txt. With a number too high, opsListed never answers and the hand runs into its time
    // limit; with one too low, it may answer before all names are read.
    static constexpr std::size_t kEntries = 6;
};

// The cases sit on both sides of the limit: 31 bytes pass, 32 are refused, and 40 pass once the
// limit is off.
TEST_F(OpenSavePanels, TheSaveNameLimitRefusesOver31BytesWithItsAlertAndTheLimitOffTakesAnyLength) {
    struct Case {
        std::string name;
        bool limit;
        bool accepted;
    } cases[] = {
        {std::string(31, 'a'), true, true},
        {std::string(32, 'b'), true, false},
        {std::string(40, 'c'), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool stayedOpen = false;
        QString alert, information;
        PanelHand<QFileDialog> hand([&](QFileDialog& panel) {
            opsType(panel, folder, c.name);
            opsAccept(panel);
            // A refused name keeps the panel open, while an accepted one has closed it by the time
            // opsAccept returns.
            stayedOpen = panel.isVisible();
            if (stayedOpen) {
                // The operator reads the alert, closes it, and gives up.
                if (auto* box = panel.findChild<QMessageBox*>()) {
                    alert = box->text();
                    information = box->informativeText();
                    box->done(QMessageBox::Ok);
                }
                // A refusal leaves the panel waiting for another name, so the save call would not
                // return without this.
                panel.reject();
            }
            return true;
        });
        // A stale path goes in, so the refused case proves that the result is cleared and not just
        // left alone.
        std::optional<fs::path> out = fs::path("stale");
        const Boolean saved = ui::DoSaveFileDialogVuzo(nullptr, "untitled", c.limit, "Save", nullptr, &out);
        EXPECT_TRUE(hand.acted());
        EXPECT_EQ(saved != 0, c.accepted);
        EXPECT_EQ(stayedOpen, !c.accepted);
        if (c.accepted) {
            ASSERT_TRUE(out.has_value());
            EXPECT_EQ(*out, folder / c.name);
            EXPECT_TRUE(alert.isEmpty());
        } else {
            EXPECT_FALSE(out.has_value());
            EXPECT_EQ(alert.toStdString(), "Number of characters exceeded");
            EXPECT_EQ(information.toStdString(), "File name must be within 31 characters.");
        }
    }
}

// The picture code lists the pictures and the folder only; live video stops exactly while the
// panel is open.
TEST_F(OpenSavePanels, ThePictureCodeOffersPicturesOnlyWithTheCameraInOneShotMode) {
    auto owned = std::make_unique<FakeDigitiser>();
    // Ownership moves to the camera code on the next line; this plain pointer stays for reading
    // registers and must not be used after the digitiser is replaced at the end.
    FakeDigitiser* fake = owned.get();
    camera::installDigitiser(std::move(owned));
    VDVideo video;
    video.setFWKind(4);
    const ScopedValue<UInt8> kind(isFWVideo, UInt8(4));
    const ScopedValue<VDVideo*> camera(gVideo, &video);

    std::set<std::string> listed;
    UInt32 during = 0;
    PanelHand<QFileDialog> hand([&](QFileDialog& panel) {
        panel.setDirectory(QString::fromStdString(folder.string()));
        const auto names = opsListed(panel, folder, kEntries);
        if (!names) return false;
        listed = *names;
        // Read from inside the hand, so it is the register's value while the panel is open. The
        // check after the call wants it back at 0.
        during = fake->reg(kRegOneShot);
        opsType(panel, folder, "plan.bmp");
        opsAccept(panel);
        return true;
    });
    std::optional<fs::path> out;
    EXPECT_TRUE(ui::DoLoadFileDialogVuzo(&out, 301));
    // The program file, its alias and notes.txt are filtered out. The folder stays, so that the
    // user can still move through folders.
    EXPECT_EQ(listed, (std::set<std::string>{"older", "photo.jpg", "plan.bmp"}));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, folder / "plan.bmp");
    EXPECT_EQ(during, 0x80000000u);
    EXPECT_EQ(fake->reg(kRegOneShot), 0u);

    // A code without a list shows no panel and leaves the camera as it was.
    out = fs::path("stale");
    // The hand from above is still polling and counts as having acted, so a panel wrongly shown
    // here would be dismissed and reported and would not block the test.
    EXPECT_FALSE(ui::DoLoadFileDialogVuzo(&out, 304));
    EXPECT_FALSE(out.has_value());
    EXPECT_EQ(fake->reg(kRegOneShot), 0u);
    camera::installDigitiser(nullptr);
}

TEST_F(OpenSavePanels, TheStampChooserResolvesAnAliasAndReportsTheConvertBox) {
    struct Case {
        bool offer;
        bool tick;
        unsigned char convert;
    } cases[] = {{true, true, 1}, {true, false, 0}, {false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offer) + std::to_string(c.tick));
        bool hadBox = false;
        QString boxTitle;
        std::set<std::string> listed;
        // The box state is set before the file is accepted, since the panel is gone afterwards.
        PanelHand<QFileDialog> hand([&](QFileDialog& panel) {
            panel.setDirectory(QString::fromStdString(folder.string()));
            const auto names = opsListed(panel, folder, kEntries);
            if (!names) return false;
            listed = *names;
            auto* box = panel.findChild<QCheckBox*>("Convert");
            hadBox = box != nullptr;
            if (box) {
                boxTitle = box->text();
                box->setChecked(c.tick);
            }
            opsType(panel, folder, "board alias");
            opsAccept(panel);
            return true;
        });
        FSSpec chosen{};
        // 7 is neither of the possible answers, so the case without the box shows that 0 is
        // written there too.
        unsigned char convert = 7;
        EXPECT_TRUE(ui::selectStampFile(chosen, c.offer, &convert, 300));
        EXPECT_EQ(hadBox, c.offer);
        if (c.offer) {
            EXPECT_EQ(boxTitle.toStdString(), "Convert");
        }
        EXPECT_EQ(listed, (std::set<std::string>{"board", "board alias", "older"}));
        // The answer names the link's target and not the link. canonical() also resolves links in
        // the path of the temporary folder, which could otherwise make equal files compare as
        // different.
        EXPECT_EQ(fm::pathOf(chosen), fs::canonical(folder / "board"));
        EXPECT_EQ(convert, c.convert);
    }
}

// The first list opens on the entry for the value passed in: 15.0 is entry 0, 20.0 entry 1 and
// 10.0 entry 5. Choosing entry 1 there gives back 20.0. The third case picks other entries and
// then cancels, so 10.0 and 12.5 stay.
TEST_F(OpenSavePanels, TheLensChoiceIsPresetFromTheBeforeValueAndCancelKeepsTheValues) {
    struct Case {
        double before;
        int presetBefore;
        int chooseBefore, chooseAfter;
        int button;
        double expectBefore, expectAfter;
    } cases[] = {
        {15.0, 0, 1, 2, 1, 20.0, 18.75},
        {20.0, 1, 5, 0, 1, 10.0, 25.0},
        {10.0, 5, 0, 0, 2, 10.0, 12.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        int shownBefore = -1, shownAfter = -1;
        PanelHand<ui::SelectMagnification> hand([&](ui::SelectMagnification& panel) {
            auto* before = panel.findChild<QComboBox*>("beforeLens");
            auto* after = panel.findChild<QComboBox*>("afterLens");
            shownBefore = before->currentIndex();
            shownAfter = after->currentIndex();
            before->setCurrentIndex(c.chooseBefore);
            after->setCurrentIndex(c.chooseAfter);
            // The buttons are told apart by tag: 1 confirms and 2 cancels.
            for (auto* button : panel.findChildren<QPushButton*>())
                if (button->property("tag").toInt() == c.button) button->click();
            return true;
        });
        double before = c.before, after = 12.5;
        EXPECT_EQ(ui::selectMagnification(before, after) != 0, c.button == 1);
        EXPECT_EQ(shownBefore, c.presetBefore);
        // The second list opens on entry 2 in each case. In the first case that entry gives 18.75,
        // so the 12.5 passed in is not what the list shows.
        EXPECT_EQ(shownAfter, 2);
        EXPECT_EQ(before, c.expectBefore);
        EXPECT_EQ(after, c.expectAfter);
    }
}

TEST_F(OpenSavePanels, TheInformationFileOptionsAreWrittenBackEvenOnCancel) {
    prefs::write<SInt32>(kPrefInfoOutputFlags, SInt32(0x100 | 0x1));
    int options = 0x00010000 | (1 << 8); // symbol column on; a bit outside the panel's
    short separator = 2, sorting = 7, numbering = 0;
    int shownSorting = -1;
    // Both flags start opposite to what is expected, so a hand that never ran cannot pass.
    bool radiosEnabledAtOpen = true, radiosEnabledAfterNumber = false;
    PanelHand<QFileDialog> hand([&](QFileDialog& panel) {
        auto* sortingPopUp = panel.findChild<QComboBox*>("popupSorting");
        shownSorting = sortingPopUp->currentIndex();
        auto* radioMap = panel.findChild<QRadioButton*>("radioMap");
        radiosEnabledAtOpen = radioMap->isEnabled();
        // The radio buttons are disabled until this box is ticked, so it has to come before the
        // choice of radioMap.
        panel.findChild<QCheckBox*>("checkBoxNo")->setChecked(true);
        radiosEnabledAfterNumber = radioMap->isEnabled();
        radioMap->setChecked(true);
        panel.findChild<QCheckBox*>("checkBoxSymbol")->setChecked(false);
        panel.findChild<QCheckBox*>("checkBoxIncludeFalseAlarm")->setChecked(false);
        panel.findChild<QCheckBox*>("checkBoxExInfo")->setChecked(true);
        sortingPopUp->setCurrentIndex(1);
        panel.reject();
        return true;
    });
    std::optional<fs::path> out = fs::path("stale");
    EXPECT_FALSE(ui::getSaveFileInfoDataNameVuzo(&options, &separator, &sorting, &numbering, "lot 7", &out));
    // List entries are 0-based and sorting values 1-based: 7 is cut to 5, which is entry 4. Entry
    // 1, chosen by the hand, comes back as 2.
    EXPECT_EQ(shownSorting, 4) << "a sorting of 7 opens as 5";
    EXPECT_FALSE(radiosEnabledAtOpen);
    EXPECT_TRUE(radiosEnabledAfterNumber);
    EXPECT_FALSE(out.has_value());
    // Bit 8 goes with the cleared symbol box and bit 9 comes in with the boxes ticked, while bit
    // 16, which the panel does not own, passes through unchanged.
    EXPECT_EQ(options, 0x00010000 | (1 << 9));
    EXPECT_EQ(separator, 2);
    EXPECT_EQ(sorting, 2);
    EXPECT_EQ(numbering, 1);
    // Choosing radioMap changes the low part from 1 to 2, and 0x100 stays as it was. The
    // preference is written although the panel was rejected.
    EXPECT_EQ(prefs::read<SInt32>(kPrefInfoOutputFlags), SInt32(0x100 | 0x2));

    // Saved: the name takes the information file's extension.
    PanelHand<QFileDialog> save([&](QFileDialog& panel) {
        // The first hand still polls this panel too. It has acted and only counts, so this one
        // must finish within those 200 polls.
        opsType(panel, folder, "lot 7");
        opsAccept(panel);
        return true;
    });
    EXPECT_TRUE(ui::getSaveFileInfoDataNameVuzo(&options, &separator, &sorting, &numbering, nullptr, &out));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, folder / "lot 7.IFO");
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

TEST(OpenPanelExtensions, OnlyTheListedExtensionsAsWrittenAndFoldersAreOffered) {
    const fs::path folder = fs::path(testing::TempDir()) / "open_panel_extensions";
    fs::remove_all(folder);
    // Only this folder is created; the files named below do not exist, so they are judged by name
    // alone.
    fs::create_directories(folder / "sub.msk.d");
    ui::LoadFileDialog panel;
    panel.extensions = {"msk", "MSK", "msb", "MSB"};
    struct Case {
        const char* name;
        bool offered;
    };
    // The comparison is exact in case: "a.Msk" matches neither "msk" nor "MSK". A bare "msk" has
    // no extension at all, and "sub.msk.d" is offered as a folder although "d" is not listed.
    for (const Case& c : {Case{"a.msk", true}, Case{"a.MSB", true}, Case{"a.Msk", false},
                          Case{"a.txt", false}, Case{"msk", false}, Case{"sub.msk.d", true}}) {
        EXPECT_EQ(panel.shouldEnableURL(folder / c.name), c.offered) << c.name;
    }
    panel.extensions.clear();
    EXPECT_TRUE(panel.shouldEnableURL(folder / "a.txt")) << "no list: every file";
    fs::remove_all(folder);
}

} // namespace
} // namespace q7n::test
