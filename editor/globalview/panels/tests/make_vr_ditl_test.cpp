// The map-making dialogs offscreen: the estimate of the map-making panel, what keeps it from being
// confirmed, Option at OK, and the save panel's lighting choice remembered between uses.
#include "editor/globalview/panels/make_vr_ditl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "files/program_file.h"
#include "files/tests/program_fixture.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/system/memory_budget.h"
#include "platform/system/user_defaults.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

namespace fs = std::filesystem;
using namespace q7n::globalview;

// Runs `act` on the modal panel once it is open.
void whenOpen(std::function<void()> act) {
    // A zero timer fires when an event loop next turns, here the nested loop of the modal panel.
    // So whenOpen has to come before the call that opens the panel. That call returns after act
    // has closed it, which is why act may capture the test's locals by reference.
    QTimer::singleShot(0, [act = std::move(act)] { act(); });
}

// Fixes what the estimate depends on, so that the expected numbers can be worked out by hand:
// resolution 200, a 640 × 480 world of 16 bits and a set amount of memory. At 200 a field covers
// 640 × 1000 / 200 = 3200 by 480 × 1000 / 200 = 2400 units.
class MakeVRDialogs : public ProgramTest {
protected:
    void SetUp() override {
        ensureApplication();
        ProgramTest::SetUp();
        usePreferenceRecord();
        prefs::write<SInt32>(kPrefResolution, 200);
        gSide = kSideA;
        // 8 GiB free, 100 MiB of it resident.
        q7n::memory::setBudget(std::int64_t(8) << 30);
        // 8192 MiB less the 100 MiB in use gives the 8072M that the memory text is expected to
        // show.
        q7n::memory::setMemorySource([] {
            return std::optional<q7n::memory::ProcessMemory>(
                q7n::memory::ProcessMemory{100u << 20, 100u << 20});
        });
        Rect bounds{0, 0, 480, 640};
        ASSERT_EQ(NewGWorld(&world, 16, &bounds, nullptr, nullptr, 0), noErr);
        // gWorld is swapped once the new world exists. board is an optional so that TearDown can
        // end the swap by hand before the world is disposed; the other way round gWorld would
        // still name a disposed world.
        board.emplace(gWorld, world);
    }
    void TearDown() override {
        MakeVR_DITL::release();
        board.reset();
        DisposeGWorld(world);
        ProgramTest::TearDown();
    }
    static OBJ** part(SInt32 x, SInt32 y) {
        OBJ** o = newObj();
        (**o).kind = 1;
        (**o).moveX = x;
        (**o).moveY = y;
        return o;
    }
    static QWidget* panel() { return MakeVR_DITL::shared()->window(); }
    // Finds the button through its "tag" property, null when none matches. A button without the
    // property reads as 0, so 0 is no useful tag to ask for.
    static QPushButton* button(int tag) {
        for (auto* b : panel()->findChildren<QPushButton*>())
            if (b->property("tag").toInt() == tag) return b;
        return nullptr;
    }
    static QLineEdit* field(int tag) {
        for (auto* f : panel()->findChildren<QLineEdit*>())
            if (f->property("tag").toInt() == tag) return f;
        return nullptr;
    }
    static QCheckBox* jpegBox() { return panel()->findChild<QCheckBox*>(); }
    static QString memoryText() { return panel()->findChild<QLabel*>("memoryText")->text(); }

    GWorldPtr world = nullptr;
    std::optional<ScopedValue<GWorldPtr>> board;
    VRScreen record{};
};

TEST_F(MakeVRDialogs, JPEGQuadruplesTheWorkMemory) {
    // The two parts lie 10000 apart in x and 5000 in y, which is the area the record is expected
    // to hold afterwards.
    part(10000, 10000);
    part(20000, 15000);
    double plain = 0, jpeg = 0;
    QString before, after;
    whenOpen([&] {
        plain = MakeVR_DITL::shared()->work();
        before = memoryText();
        EXPECT_TRUE(field(kMakeVRTagWidth)->isReadOnly()) << "the move area gives the size";
        jpegBox()->click();
        jpeg = MakeVR_DITL::shared()->work();
        after = memoryText();
        QTest::mouseClick(button(kMakeVRTagCancel), Qt::LeftButton);
    });
    long jpegChoice = 0;
    EXPECT_EQ(Open_MakeVR_DITL(&record, 0, &jpegChoice), 0);
    EXPECT_EQ(jpegChoice, 0) << "cancel leaves the caller's choice";
    // 10000 × 5000 units at 3200 × 2400 a field: (3 + 3) × (2 + 3) fields of 640 × 480 pixels.
    EXPECT_DOUBLE_EQ(plain, 6.0 * 640 * 5 * 480 * 2 / (1024.0 * 1024.0));
    EXPECT_DOUBLE_EQ(jpeg, 4 * plain);
    EXPECT_EQ(record.area.right, 10000);
    EXPECT_EQ(record.area.bottom, 5000);
    EXPECT_TRUE(before.contains("Free memory 8072M")) << before.toStdString();
    // The text shows whole MiB, rounded: 18,432,000 bytes are 17.58 MiB and read 18M; four times
    // that is 70.31 and reads 70M.
    EXPECT_TRUE(before.contains("Work memory 18M")) << before.toStdString();
    EXPECT_TRUE(after.contains("Work memory 70M")) << after.toStdString();
}

TEST_F(MakeVRDialogs, WhatKeepsTheMapFromBeingConfirmed) {
    struct Case {
        const char* name;
        const char* width;
        const char* height;
        std::int64_t disk;
        bool enabled;
    };
    // With no parts placed the size can be typed. 200000 × 150000 units come to some 65 × 65
    // fields of 0.586 MiB each, over 2,400 MiB. The small map needs 17.58 MiB and twice that is
    // 35.2, so a disk of 30 MiB refuses it and one of 40 takes it. It also passes with a disk
    // figure of 0, which therefore does not count as a full disk.
    const Case cases[] = {
        {"small", "10000", "5000", 0, true},
        {"2,000 MiB of work or more", "200000", "150000", 0, false},
        {"just below 2,000 MiB", "100000", "100000", 0, true},
        {"the disk cannot hold twice the map", "10000", "5000", std::int64_t(30) << 20, false},
        {"the disk holds twice the map", "10000", "5000", std::int64_t(40) << 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the wrong answer, so a case whose action did not run fails instead of passing
        // by chance.
        bool enabled = !c.enabled;
        double work = 0;
        whenOpen([&] {
            field(kMakeVRTagWidth)->setFocus();
            field(kMakeVRTagWidth)->clear();
            QTest::keyClicks(field(kMakeVRTagWidth), c.width);
            field(kMakeVRTagHeight)->clear();
            QTest::keyClicks(field(kMakeVRTagHeight), c.height);
            enabled = button(kMakeVRTagOK)->isEnabled();
            work = MakeVR_DITL::shared()->work();
            QTest::mouseClick(button(kMakeVRTagCancel), Qt::LeftButton);
        });
        long jpeg = 0;
        Open_MakeVR_DITL(&record, c.disk, &jpeg);
        EXPECT_EQ(enabled, c.enabled) << work << " MiB";
    }
}

TEST_F(MakeVRDialogs, OptionAtOKAsksForTheFileFirst) {
    // One part spans no distance, yet OK must be enabled for it: a click on a disabled button does
    // nothing and the modal loop would go on.
    part(10000, 10000);
    for (Qt::KeyboardModifiers held : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::AltModifier)}) {
        whenOpen([&] {
            jpegBox()->click();
            QTest::mouseClick(button(kMakeVRTagOK), Qt::LeftButton, held);
        });
        // Each opening starts from 0 and gets one click on the box. The second round ends with 1
        // as well, so the box cannot have kept its tick from the first, or the click would have
        // cleared it.
        long jpeg = 0;
        EXPECT_EQ(Open_MakeVR_DITL(&record, 0, &jpeg), held ? 101 : 1);
        EXPECT_EQ(jpeg, 1) << "OK hands the JPEG choice back";
    }
}

// Answers the save panel: the name typed, the lighting row chosen (-1: leave it), then OK or
// Cancel. The row the panel showed first is kept in shownRow.
struct SavePanelHand {
    std::string name;
    int row = -1;
    bool accept = true;
    // -2 means the panel was not reached; -1 means that it opened with no row checked or without
    // rows.
    int shownRow = -2;

    void arm() {
        whenOpen([this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            const auto radios = dialog->findChildren<QRadioButton*>();
            shownRow = -1;
            for (int i = 0; i < radios.size(); ++i)
                if (radios[i]->isChecked()) shownRow = i;
            if (row >= 0 && row < radios.size()) radios[row]->setChecked(true);
            if (!accept) {
                dialog->reject();
                return;
            }
            auto* nameField = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(nameField, nullptr);
            nameField->setText(QString::fromStdString(name));
            // accept is protected in QFileDialog and public in QDialog. The call is virtual, so
            // QFileDialog's own handling of the typed name still runs.
            static_cast<QDialog*>(dialog)->accept();
        });
    }
};

TEST_F(MakeVRDialogs, TheSavePanelRemembersTheLightingRowAndTheFolder) {
    ScopedValue<SInt32> sideLamp(gHasSideLamp, 1);
    const fs::path folder = root.path() / "maps";
    fs::create_directories(folder);
    UserDefaults::standard().set(kSelectVRDirectoryKey, plist::Value(folder.string()));

    SavePanelHand first{"board", 1};
    first.arm();
    FSSpec chosen{};
    unsigned char choice[3] = {9, 9, 9};
    ASSERT_TRUE(SelectVRScreen(&chosen, choice));
    EXPECT_EQ(first.shownRow, 0) << "first lighting only until a row was chosen";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(choice), 3), std::string("\1\1\1", 3));
    EXPECT_EQ(*fm::pathOf(chosen), folder / "board");
    EXPECT_FALSE(fs::exists(folder / "board")) << "the stand-in file is gone";
    EXPECT_EQ(UserDefaults::standard().integerForKey(kSelectVRLightingKey), 1);

    SavePanelHand second{"", -1, false};
    second.arm();
    EXPECT_FALSE(SelectVRScreen(&chosen, choice));
    EXPECT_EQ(second.shownRow, 1) << "the row chosen last time";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(choice), 3), std::string(3, '\0'));
    EXPECT_TRUE(fs::is_empty(folder)) << "cancelling makes nothing";

    // Without side lamp and DOAL there is no lighting choice: only the first map.
    ScopedValue<SInt32> noLamp(gHasSideLamp, 0);
    ScopedValue<SInt32> noDoal(gHasDOAL, 0);
    SavePanelHand third{"other"};
    third.arm();
    ASSERT_TRUE(SelectVRScreen(&chosen, choice));
    EXPECT_EQ(third.shownRow, -1);
    // Row 1 is still stored from the first use, but without rows on the panel it has no effect.
    // The length is given because the zero bytes would end a plain C string.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(choice), 3), std::string("\1\0\0", 3));
}

TEST_F(MakeVRDialogs, AFileThatCannotBeWrittenIsNoChoice) {
    // A folder that takes no new files, whoever runs the test.
    UserDefaults::standard().set(kSelectVRDirectoryKey, plist::Value(std::string("/proc/self")));
    SavePanelHand hand{"map"};
    hand.arm();
    FSSpec chosen{};
    unsigned char choice[3] = {};
    EXPECT_FALSE(SelectVRScreen(&chosen, choice));
    // A cancel answers false too, so the log entry is checked to show that the file was refused
    // after the panel had been accepted.
    EXPECT_TRUE(logged("[SelectVRScreen] <1>"));
}

} // namespace
} // namespace q7n::test
