// The fillet editor driven through its controls offscreen: Cancel after several changes, the
// object's red-rejection check box, the sheet's red steps and its OK, the live view's red
// rejection while the sheet is shown, and the filter editor's wave-analyser button.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <vector>

#include "camera/live_view_step.h"
#include "editor/params/fillet_editor_model.h"
#include "editor/params/filter_params.h"
#include "editor/params/panels/edit_filter.h"
#include "editor/params/panels/fillet_edit_vuzo.h"
#include "inspection/object_picture.h"
#include "machine/camera_kind_flag.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "model/settings/tests/cleared_preferences.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "sim/camera_sim.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/custom_sliders.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::params;

// The whole handle is copied by its current size, including whatever follows the fixed part of the
// record, so a change in length also makes two copies differ.
std::vector<UInt8> recordBytes(OBJ** o) {
    const auto* p = reinterpret_cast<const UInt8*>(*o);
    return {p, p + GetHandleSize(reinterpret_cast<Handle>(o))};
}

class FilletEditPanel : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ensureApplication();
        panel = FilletEditVuzo::shared();
        ASSERT_NE(panel, nullptr);
        gSide = kSideA;
    }
    void TearDown() override {
        // The panel is closed while its object still exists; the store is taken down only
        // afterwards.
        CloseFilletEdit();
        StoreTest::TearDown();
    }

    // An object the board editor made and the filter editor turned into a wave analyser.
    static OBJ** waveAnalyser() {
        // The rectangle runs from top 40 to bottom 90 and from left 60 to right 140, so it is 80
        // wide and 50 high. The preview test counts on these numbers.
        OBJ** o = newObj();
        (**o).kind = kKindRECT;
        (**o).rect = {40, 60, 90, 140};
        ChangeToWaveAnalyzer(o);
        return o;
    }

    // The press goes through the real button, so a disabled one does nothing. A missing tag ends
    // only this helper: the test goes on, with the failure recorded.
    void click(QWidget* window, int tag) {
        auto* b = byTag<QAbstractButton>(window, tag);
        ASSERT_NE(b, nullptr) << tag;
        b->click();
    }
    // Rows count from 0 in the order in which the radio buttons are found under the matrix; a row
    // that does not exist breaks the list access.
    void clickRow(int matrixTag, int row) {
        QWidget* m = byTag<QWidget>(panel->_window(), matrixTag);
        ASSERT_NE(m, nullptr);
        m->findChildren<QRadioButton*>().at(row)->click();
    }
    // setText does not emit textEdited, which Qt keeps for the user's typing, so the signal is
    // sent by hand.
    void type(int tag, const QString& text) {
        auto* field = byTag<QLineEdit>(panel->_window(), tag);
        ASSERT_NE(field, nullptr);
        field->setText(text);
        emit field->textEdited(text);
    }

    ClearedPreferenceRecord prefs;
    FilletEditVuzo* panel = nullptr;
    // Tests assign gSelObj freely; this member puts the former value back when the fixture is
    // destroyed.
    ScopedValue<OBJ**> selected{gSelObj, nullptr};
};

TEST_F(FilletEditPanel, CancelAfterSeveralChangesGivesTheObjectBack) {
    OBJ** o = waveAnalyser();
    (**o).kindWord44 = 35;
    gSelObj = o;
    ASSERT_TRUE(Open_FilletEditVuzo(o, 0));
    ASSERT_TRUE(isFilletEdit());
    EXPECT_EQ(panel->selobj(), o);
    // The bytes are taken after the panel has opened, so Cancel is measured against the object as
    // the panel found it, including anything opening may have written.
    const std::vector<UInt8> before = recordBytes(o);

    // 250 is above the range, so both the record and the field end at 100.
    type(kFilletLevelText, QStringLiteral("250"));
    EXPECT_EQ((**o).kindWord44, 100);
    EXPECT_EQ(byTag<QLineEdit>(panel->_window(), kFilletLevelText)->text(), QStringLiteral("100"));
    click(panel->_window(), kFilletLevelOn); // off: kept negated
    EXPECT_EQ((**o).kindWord44, -100);
    // Rows and stored values differ: grid row 2 is kept as 2, but peak row 0 means choice 3 and
    // weight row 1 means choice 2.
    clickRow(kFilletGridMatrix, 2);
    clickRow(kFilletPeakMatrix, 0);
    clickRow(kFilletWeightMatrix, 1);
    EXPECT_EQ(gridRowOf(o), 2);
    EXPECT_EQ(peakChoiceOf(o), 3);
    EXPECT_EQ(weightChoiceOf(o), 2);
    // Without this check the comparison after Cancel would also pass if none of the controls had
    // done anything.
    EXPECT_NE(recordBytes(o), before);

    click(panel->_window(), kFilletCancel);
    EXPECT_FALSE(isFilletEdit());
    EXPECT_EQ(recordBytes(o), before);
}

// The preview shows the object's picture graded, with the two spectrum strips beside and below it.
TEST_F(FilletEditPanel, ThePreviewShowsThePictureWithItsSpectra) {
    const cv::Mat board = sim::generatedBoardImage(640, 480);
    const Rect bounds{0, 0, 480, 640};
    GWorldPtr field = nullptr;
    ASSERT_EQ(NewGWorld(&field, 32, &bounds, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(field);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            // Rows are reached through GetPixRowBytes, since a row of the world may be longer than
            // 4 * 640 bytes.
            UInt8* p =
                reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(y) * GetPixRowBytes(pm) + 4 * x;
            const cv::Vec3b c = board.at<cv::Vec3b>(y, x);
            p[0] = 255;
            // The world keeps its bytes as alpha, red, green, blue, while OpenCV keeps blue first,
            // so the channels are copied in reverse.
            p[1] = c[2];
            p[2] = c[1];
            p[3] = c[0];
        }
    OBJ** o = waveAnalyser();
    ASSERT_TRUE(inspection::addObjPicture(field, o, false));
    DisposeGWorld(field);
    gSelObj = o;
    // The view gets its size before the panel opens, so the picture is laid out for 300 by 260
    // from the start.
    panel->mFilletEditView()->resize(300, 260);
    ASSERT_TRUE(Open_FilletEditVuzo(o, 0));
    const QImage shown = panel->mFilletEditView()->image();
    ASSERT_FALSE(shown.isNull());
    // The object's 80 x 50 picture fits unenlarged; the strips add 20 to each side.
    EXPECT_EQ(shown.width(), 80 + 20);
    EXPECT_EQ(shown.height(), 50 + 20);
    EXPECT_EQ(panel->blurSlider()->knobValue(), blurLevelOf(o));
}

TEST_F(FilletEditPanel, OkKeepsTheLevelAndMarksTheFilter) {
    OBJ** o = waveAnalyser();
    (**o).kindWord44 = 0;
    gSelObj = o;
    ASSERT_TRUE(Open_FilletEditVuzo(o, 0));
    EXPECT_FALSE(byTag<QLineEdit>(panel->_window(), kFilletLevelText)->isEnabled());
    // This is the default level that switching on must take up, because the object has none of its
    // own.
    config::set<SInt16>(0, 12);
    click(panel->_window(), kFilletLevelOn); // on with no level: the configuration's default
    EXPECT_EQ((**o).kindWord44, 12);
    // -3 is below the range and ends at 0; with the 100 reached from 250 in the Cancel test, this
    // shows both ends.
    type(kFilletLevelText, QStringLiteral("-3"));
    EXPECT_EQ((**o).kindWord44, 0);
    type(kFilletLevelText, QStringLiteral("64"));
    // The counter is read just before OK, so the edits made so far do not count. The sum below is
    // cast back to short because the addition yields an int, which would not match once the
    // counter wraps.
    const short changes = upeddata;
    click(panel->_window(), kFilletOK);
    EXPECT_EQ((**o).kindWord44, 64);
    EXPECT_EQ(upeddata, short(changes + 1));
    EXPECT_NE((**o).changeBits & kObjEditFiltered, 0);
    EXPECT_NE((**o).flags & kObjFlagWaveAnalyzer, 0u);
    // The default is put back to 0 by hand, so that the 12 does not stay for later tests.
    config::set<SInt16>(0, 0);
}

TEST_F(FilletEditPanel, RedRejectionOffShowsOnlyWithTheFilletBitAndTheFireWireCamera) {
    prefs::write<SInt32>(kPrefRejectColorSwitches, 1);
    OBJ** o = waveAnalyser();
    gSelObj = o;
    struct Case {
        UInt8 fireWire;
        bool shown;
    } const cases[] = {{1, true}, {0, false}};
    for (const Case& c : cases) {
        // The camera flag is set before the panel opens and restored at the end of each round, and
        // each case opens the panel anew.
        ScopedValue<UInt8> camera(isFWVideo, c.fireWire);
        ASSERT_TRUE(Open_FilletEditVuzo(o, 0));
        auto* box = byTag<QCheckBox>(panel->_window(), kFilletRejectRedOff);
        ASSERT_NE(box, nullptr);
        // isHidden tells whether the box itself was hidden, whereas isVisible would also depend on
        // its parents being on screen.
        EXPECT_EQ(!box->isHidden(), c.shown) << int(c.fireWire);
        if (c.shown) {
            EXPECT_TRUE(box->isEnabled());
            // The box switches the rejection off, so ticking it sets the bit and the second click
            // clears it.
            box->click();
            EXPECT_NE((**o).flags204 & kObjFlags204RejectRedOff, 0);
            box->click();
            EXPECT_EQ((**o).flags204 & kObjFlags204RejectRedOff, 0);
        }
        CloseFilletEdit();
    }
    // An object without the wave analyser is not taken: the panel stays empty.
    OBJ** plain = newObj();
    (**plain).flags = kObjFlagFilletFilter;
    gSelObj = plain;
    // Opening still returns true for an object that is not taken; the refusal shows only in the
    // empty selobj.
    ASSERT_TRUE(Open_FilletEditVuzo(plain, 0));
    EXPECT_EQ(panel->selobj(), nullptr);
    EXPECT_FALSE(byTag<QLineEdit>(panel->_window(), kFilletLevelText)->isEnabled());
}

// The step buttons stop at 6 and -2, the slider follows them and the sheet's OK keeps the step;
// the live view rejects red only while the sheet is shown.
TEST_F(FilletEditPanel, SheetRedStepsStopAtTheirEndsAndOkKeepsThem) {
    prefs::write<SInt32>(kPrefRejectColorSwitches, 1);
    // Traced: 3 and two steps up give 5; 4 and five steps up would be 9 but stop at 6; 1 and one
    // step down give 0; 0 and six steps down would be -6 but stop at -2.
    struct Case {
        SInt32 start;
        int tag, presses;
        SInt32 stored;
    } const cases[] = {
        {3, kFilletSheetRedUp, 2, 5},
        {4, kFilletSheetRedUp, 5, 6},
        {1, kFilletSheetRedDown, 1, 0},
        {0, kFilletSheetRedDown, 6, -2},
    };
    OBJ** o = waveAnalyser();
    gSelObj = o;
    ASSERT_TRUE(Open_FilletEditVuzo(o, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        prefs::write<SInt32>(kPrefRejectColorLevel, c.start);
        bool sawRejection = false;
        QObject owner;
        whenReady(&owner, [&] {
            if (!panel->sheetOpen()) return false;
            // The state is noted while the sheet is up, because openSheetWindow returns only after
            // the OK below has closed it.
            sawRejection = isFilletSysEditOpened() && gFilletSysEditOpened;
            // The slider runs against the level, so a stored 3 stands at knob value -3.
            EXPECT_EQ(panel->redSlider()->knobValue(), -c.start);
            for (int i = 0; i < c.presses; ++i) click(panel->_sheetWin(), c.tag);
            EXPECT_EQ(panel->redSlider()->knobValue(), -c.stored);
            click(panel->_sheetWin(), kFilletSheetOK);
            return true;
        });
        panel->openSheetWindow();
        EXPECT_TRUE(sawRejection);
        EXPECT_FALSE(isFilletSysEditOpened());
        EXPECT_EQ(prefs::read<SInt32>(kPrefRejectColorLevel), c.stored);
    }
}

TEST_F(FilletEditPanel, SheetRangeStepsAndWeights) {
    prefs::write<SInt32>(kPrefFilletRedRange, 11);
    OBJ** o = waveAnalyser();
    gSelObj = o;
    ASSERT_TRUE(Open_FilletEditVuzo(o, 0));
    QObject owner;
    whenReady(&owner, [&] {
        if (!panel->sheetOpen()) return false;
        // Three steps from 11 would give 14, but the range ends at 12. The preference already
        // holds the 12 before OK is pressed.
        for (int i = 0; i < 3; ++i) click(panel->_sheetWin(), kFilletSheetRangeUp);
        EXPECT_EQ(prefs::read<SInt32>(kPrefFilletRedRange), 12);
        auto* weight = byTag<QLineEdit>(panel->_sheetWin(), kFilletSheetWeight2);
        weight->setText(QStringLiteral("140"));
        emit weight->textEdited(weight->text());
        EXPECT_EQ(weight->text(), QStringLiteral("100"));
        click(panel->_sheetWin(), kFilletSheetAdd);
        click(panel->_sheetWin(), kFilletSheetOK);
        return true;
    });
    panel->openSheetWindow();
    EXPECT_EQ(prefs::read<SInt32>(kPrefFilletRedRange), 12);
    EXPECT_EQ(prefs::read<SInt32>(kPrefFilletWeight2), 100);
    // Only the bit that the Add box stands for is tested, so other options in the same word do not
    // matter.
    EXPECT_EQ(prefs::read<SInt32>(kPrefFilletSpectrumOptions) & 0x10, 0x10);
}

TEST_F(FilletEditPanel, TheFilterEditorsWaveAnalyserButtonOpensThePanel) {
    OBJ** o = newObj();
    (**o).kind = kKindRECT;
    (**o).rect = {40, 60, 90, 140};
    gSelObj = o;
    EditFilter* editor = EditFilter::getSharedController();
    ASSERT_NE(editor, nullptr);
    // The filter editor is not opened here; giving it the object and mode 0 is enough for its
    // action to run.
    editor->myoh = o;
    editor->dialogMode = 0;
    editor->myAction(15);
    EXPECT_TRUE(isFilletEdit());
    // The panel takes only wave analysers, so holding this plain rectangle shows that the action
    // converted it before opening the panel.
    EXPECT_EQ(panel->selobj(), o);
    EXPECT_TRUE(filletEditable(o));
    // The shared editor must not keep pointing at an object that goes away with this test.
    editor->myoh = nullptr;
}

} // namespace
} // namespace q7n::test
