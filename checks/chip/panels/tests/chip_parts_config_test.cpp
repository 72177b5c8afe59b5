// The chip configuration panel run from the editor over a taught chip, driven through its controls
// while its modal loop runs: the fillet preview (pixel probes of the result layer), the retest on
// the slider's release with the stored level put back, Cancel, the typed level's rounding and what
// OK stores.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

#include "checks/chip/panels/tests/chip_editor_fixture.h"
#include "inspection/board_view_port.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"

namespace q7n::test {
namespace {

using q7n::chip::chipPixel;
using q7n::chip::OwnedBuffer;

constexpr int kOK = 1, kCancel = 2, kPreview = 10, kRetest = 11;

class ChipConfigPanel : public ChipEditorPanel {
protected:
    void SetUp() override {
        ChipEditorPanel::SetUp();
        editor->setUpController(worlds.obj());
    }

    QWidget* panel() const {
        return editor->configController ? editor->configController->getWindow() : nullptr;
    }
    QPushButton* button(int tag) const {
        for (QPushButton* b : panel()->findChildren<QPushButton*>())
            if (b->property("tag").toInt() == tag) return b;
        return nullptr;
    }
    template <class W> W* bound(const char* key) const {
        for (W* w : panel()->findChildren<W*>())
            if (w->property("key").toString() == key) return w;
        return nullptr;
    }
    void click(int tag) const {
        QPushButton* b = button(tag);
        ASSERT_NE(b, nullptr) << tag;
        b->click();
    }
    // Opens the panel from the editor and runs steps once it shows; the steps end it.
    void runPanel(std::function<void()> steps) {
        bool ran = false;
        whenReady(host.get(), [this, &ran, steps] {
            if (!panel() || !panel()->isVisible()) return false;
            steps();
            ran = true;
            // A step that failed an assertion may not have ended the panel.
            if (HasFatalFailure()) click(kCancel);
            return true;
        });
        editor->openConfigWindow();
        EXPECT_TRUE(ran);
    }
    static int storedLevel() { return q7n::config::get<std::int8_t>(kConfigChipFilletDetectLevel); }
};

// The preview shows the image of world 8 with the columns between the strips taken from world 1;
// at level 0 that is all, at level 20 the strips' red is raised and their green lowered.
TEST_F(ChipConfigPanel, PreviewJoinsTheImagesAndMapsTheStrips) {
    // World 8, the red world the capture mixes from the side lamp, shows the fillets red as the raw
    // side-lit frame (world 9) does; the drawn scene has no side-lamp frame of its own.
    GWorldPtr red = GetTargetWorld(8, 0), raw = GetTargetWorld(9, 0);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(raw, nullptr);
    PixMapHandle to = GetGWorldPixMap(red), from = GetGWorldPixMap(raw);
    ASSERT_EQ((**to).pixelSize, 32);
    ASSERT_EQ((**from).pixelSize, 32);
    const Rect b = (**to).bounds;
    ASSERT_EQ(std::memcmp(&b, &(**from).bounds, sizeof b), 0);
    for (int row = 0; row < b.bottom - b.top; ++row)
        std::memcpy(reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(to)) +
                        std::ptrdiff_t(row) * GetPixRowBytes(to),
                    reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(from)) +
                        std::ptrdiff_t(row) * GetPixRowBytes(from),
                    std::size_t(b.right - b.left) * 4);

    OwnedBuffer fillet, ordinary;
    ASSERT_TRUE(GetTargetVimage(worlds.obj(), 8, fillet.out()));
    ASSERT_TRUE(GetTargetVimage(worlds.obj(), 1, ordinary.out()));
    const q7n::chip::ChipFilletStrips strips =
        q7n::chip::chipFilletStrips(*editor->getChipParam(), fillet.width());
    ASSERT_TRUE(strips.joined);
    // Probes: the middle of the left fillet, the middle of the chip, the middle of the right fillet.
    const int y = (truth.leftFillet.top + truth.leftFillet.bottom) / 2;
    const int xs[3] = {(truth.leftFillet.left + truth.leftFillet.right) / 2, fillet.width() / 2,
                       (truth.rightFillet.left + truth.rightFillet.right) / 2};
    ASSERT_LT(xs[0], strips.leftEnd);
    ASSERT_GE(xs[2], strips.rightStart);
    QImage atZero, atTwenty;
    runPanel([&] {
        auto* slider = bound<QSlider>("fillet_detect_level");
        ASSERT_NE(slider, nullptr);
        slider->setValue(0);
        click(kPreview);
        atZero = editor->subviews[1]->image();
        slider->setValue(20);
        click(kPreview);
        atTwenty = editor->subviews[1]->image();
        click(kCancel);
    });
    ASSERT_EQ(atZero.size(), QSize(fillet.width(), fillet.height()));
    ASSERT_EQ(atTwenty.size(), atZero.size());
    for (int i = 0; i < 3; ++i) {
        const std::uint8_t* expected = chipPixel(i == 1 ? *ordinary.get() : *fillet.get(), xs[i], y);
        const QRgb shown = atZero.pixel(xs[i], y);
        EXPECT_EQ(qRed(shown), expected[1]) << "probe " << i;
        EXPECT_EQ(qGreen(shown), expected[2]) << "probe " << i;
        EXPECT_EQ(qBlue(shown), expected[3]) << "probe " << i;
    }
    const q7n::chip::ChipFilletToneTables t = q7n::chip::chipFilletToneTables(20);
    for (int i : {0, 2}) {
        const std::uint8_t* a = chipPixel(*fillet.get(), xs[i], y);
        const QRgb shown = atTwenty.pixel(xs[i], y);
        ASSERT_GT(a[1], 0);
        ASSERT_LT(a[1], 255);
        EXPECT_EQ(qRed(shown), t.t1[a[1]]) << "probe " << i;
        EXPECT_GT(qRed(shown), a[1]) << "probe " << i;
        EXPECT_EQ(qGreen(shown), t.t2[a[2]]) << "probe " << i;
        EXPECT_LE(qGreen(shown), a[2]) << "probe " << i;
    }
    EXPECT_EQ(atTwenty.pixel(xs[1], y), atZero.pixel(xs[1], y))
        << "the chip between the strips is not mapped";
    EXPECT_EQ(storedLevel(), 0) << "the preview stores nothing";
}

// Releasing the slider retests with the panel's level and puts the stored one back; Cancel then
// keeps the stored level and clears the editor's test count.
TEST_F(ChipConfigPanel, CancelKeepsTheStoredLevelAfterASliderRetest) {
    q7n::config::set<std::int8_t>(kConfigChipFilletDetectLevel, 4);
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardView;
    std::vector<int> levelsTested;
    inspection::boardViewPort().extenButton = [&levelsTested](OBJ**, short code) {
        if (code == 1002) levelsTested.push_back(storedLevel());
    };
    OwnedBuffer image;
    ASSERT_TRUE(GetTargetVimage(worlds.obj(), 1, image.out()));
    editor->setImageToSubView(image.get(), 1);
    ASSERT_FALSE(editor->subviews[1]->image().isNull());
    editor->testCount = 3;
    const short changes = upeddata;
    runPanel([&] {
        auto* slider = bound<QSlider>("fillet_detect_level");
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->value(), 4) << "the panel opens at the stored level";
        slider->setValue(15);
        QTest::mouseRelease(slider, Qt::LeftButton);
        EXPECT_TRUE(editor->subviews[1]->image().isNull()) << "the retest clears the result layer";
        EXPECT_EQ(storedLevel(), 4);
        EXPECT_EQ(editor->configController->filletDetectLevel(), 15);
        click(kCancel);
    });
    EXPECT_EQ(storedLevel(), 4);
    EXPECT_EQ(editor->testCount, 0);
    EXPECT_EQ(upeddata, changes);
    // Each test the retest ran saw the panel's level.
    for (int level : levelsTested) EXPECT_EQ(level, 15);
}

// A typed level is taken to the nearest whole level, halves away from zero, and OK stores it.
TEST_F(ChipConfigPanel, TypedLevelRoundsAndOKStoresIt) {
    const struct {
        const char* typed;
        int level;
    } cases[] = {{"2.5", 3}, {"-2.5", -3}, {"-40", -20}};
    for (const auto& c : cases) {
        const short changes = upeddata;
        runPanel([&] {
            auto* field = bound<QLineEdit>("fillet_detect_level");
            ASSERT_NE(field, nullptr);
            field->clear();
            QTest::keyClicks(field, QString::fromUtf8(c.typed));
            QTest::keyClick(field, Qt::Key_Return);
            EXPECT_EQ(editor->configController->filletDetectLevel(), c.level) << c.typed;
            EXPECT_EQ(bound<QSlider>("fillet_detect_level")->value(), c.level) << c.typed;
            click(kOK);
        });
        EXPECT_EQ(storedLevel(), c.level) << c.typed;
        EXPECT_EQ(upeddata, short(changes + 1)) << c.typed;
    }
}

// What OK stores: the preferences and the level count as a change of the program; the electrode
// option alone sets the object's bit and counts nothing (the editor's OK does).
TEST_F(ChipConfigPanel, OKStoresWhatChanged) {
    q7n::prefs::write<UInt32>(kPrefChipEditor, UInt32(7) << kPrefChipEditorDwellShift);
    short changes = upeddata;
    runPanel([&] {
        EXPECT_EQ(bound<QSpinBox>("capture_dwell_time")->value(), 7);
        EXPECT_FALSE(bound<QCheckBox>("change_LR_same")->isChecked());
        EXPECT_FALSE(bound<QCheckBox>("pole_detect_option")->isChecked());
        bound<QCheckBox>("pole_detect_option")->click();
        click(kOK);
    });
    EXPECT_EQ(obj::get<UInt16>(worlds.obj(), kObjChipOptions) & kObjChipPoleDetect, kObjChipPoleDetect);
    EXPECT_EQ(upeddata, changes);
    EXPECT_EQ(q7n::prefs::read<UInt32>(kPrefChipEditor), UInt32(7) << kPrefChipEditorDwellShift);
    EXPECT_EQ(storedLevel(), 0);

    runPanel([&] {
        EXPECT_TRUE(bound<QCheckBox>("pole_detect_option")->isChecked());
        bound<QCheckBox>("change_LR_same")->click();
        bound<QSpinBox>("capture_dwell_time")->setValue(-3);
        click(kOK);
    });
    EXPECT_EQ(upeddata, short(changes + 1));
    EXPECT_EQ(q7n::prefs::read<UInt32>(kPrefChipEditor),
              (UInt32(0xFD) << kPrefChipEditorDwellShift) | kPrefChipEditorLRSame);
    EXPECT_NE(obj::get<UInt16>(worlds.obj(), kObjChipOptions) & kObjChipPoleDetect, 0) << "the option stays";

    // Clearing the option clears only its bit; the close box cancels like Cancel.
    obj::set<UInt16>(worlds.obj(), kObjChipOptions, UInt16(0x8001));
    changes = upeddata;
    runPanel([&] {
        bound<QCheckBox>("pole_detect_option")->click();
        click(kOK);
    });
    EXPECT_EQ(obj::get<UInt16>(worlds.obj(), kObjChipOptions), 0x8000);
    runPanel([&] {
        bound<QCheckBox>("pole_detect_option")->click();
        bound<QSlider>("fillet_detect_level")->setValue(9);
        panel()->close();
    });
    EXPECT_EQ(obj::get<UInt16>(worlds.obj(), kObjChipOptions), 0x8000);
    EXPECT_EQ(storedLevel(), 0);
    EXPECT_EQ(upeddata, changes);
    EXPECT_FALSE(panel()->isVisible());
}

} // namespace
} // namespace q7n::test
