// The extra settings sheet driven through its controls over an editor window: the NG kinds of the
// table in its pop-up, entries typed and OK'd into the preference record and the object, the
// camera-set chooser opened over the sheet, and Escape as Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calibration/panels/temp_calib_vuzo.h"
#include "camera/live_capture.h"
#include "checks/learndiff/hist_editor.h"
#include "checks/learndiff/hist_editor_entry.h"
#include "checks/learndiff/hist_extra_settings.h"
#include "checks/learndiff/panels/hist_extra_sheet.h"
#include "checks/matching/panels/barcode_gray_panel.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace {

using namespace q7n;
using namespace q7n::learndiff;
using test::byTag;
using test::ScopedValue;
using test::whenReady;

// Fixture that makes one side A object of kind kKindHISTs the editor's target, with an empty
// preference record and a fresh editor state, so each test starts from known values. The sheet
// runs modally, so a test hands its clicks and typing over beforehand through openWith and checks
// the object, the preferences and the edit count once the sheet has closed.
class HistExtraSheetTest : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        test::ensureApplication();
        editorWindow = std::make_unique<QWidget>();
        // The record starts zero-filled, so the 250 a test later reads there can only come from
        // the sheet's OK.
        gPreH = NewHandleClear(kPrefersSize);
        {
            SideScope side(kSideA);
            obj = newObj();
        }
        (**obj).kind = kKindHISTs;
        gParam = obj;
        gSelObj = obj;
        histEditor() = HistEditor{};
    }
    void TearDown() override {
        // The globals point at the fixture's object and handle, so they are cleared before the
        // base class tears the store down; otherwise the next test would start with stale
        // pointers.
        gSelObj = nullptr;
        editorWindow.reset();
        gParam = nullptr;
        gAngleToAll = false;
        histEditor() = HistEditor{};
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }

    // Opens the sheet over the editor window; `operate` runs once the sheet is up.
    bool openWith(const std::function<void(HistExtraSheetWindow&)>& operate) {
        // A zero timer fires only once an event loop runs, which here is the sheet's own loop
        // inside the opening call. The captured references stay valid because that call returns
        // only after the sheet closes, so operate must end by closing it.
        QTimer::singleShot(0, [&] {
            auto* sheet = editorWindow->findChild<HistExtraSheetWindow*>();
            ASSERT_NE(sheet, nullptr);
            operate(*sheet);
        });
        return openHistExtraSheet(editorWindow.get());
    }

    OBJ** obj = nullptr;
    std::unique_ptr<QWidget> editorWindow;
    hooks::Hooks<HistEditorHooks>::Scoped editorScope;
    hooks::Hooks<HistExtraHooks>::Scoped extraScope;
    hooks::Hooks<matching::BarCodeGrayPanelHooks>::Scoped chooserScope;
};

TEST_F(HistExtraSheetTest, TypedEntriesAndTheChosenKindAreWrittenOnOK) {
    // Kinds 1 and 2 get the same name on purpose, so the pop-up has to tell them apart; the
    // refusal from 3 on ends the list.
    histExtraHooks().GetInspectKind = [](long n, std::string* name, std::string*) {
        if (n > 2) return false;
        *name = "Short";
        return true;
    };
    std::vector<QString> titles;
    EXPECT_TRUE(openWith([&](HistExtraSheetWindow& sheet) {
        QComboBox* kinds = sheet.kindOfItemPopUp();
        for (int i = 0; i < kinds->count(); ++i) titles.push_back(kinds->itemText(i));
        // Index 2 is the second "Short", shown as "Short_2"; the object then stores 2 as its
        // useKind.
        kinds->setCurrentIndex(2);
        // The level is stored in hundredths: 2.5 becomes 250.
        byTag<QLineEdit>(&sheet, kExtraTagExpHist)->setText("2.5");
        // A negative strength is not stored as typed; the default replaces it.
        byTag<QLineEdit>(&sheet, kExtraTagStrength)->setText("-1");
        byTag<QPushButton>(&sheet, kExtraTagOK)->click();
    }));
    EXPECT_EQ(titles, (std::vector<QString>{"-", "Short", "Short_2"}));
    EXPECT_EQ(prefs::read<SInt32>(kPrefHistExpandLevel), 250);
    EXPECT_EQ(prefs::read<SInt32>(kPrefHistPreviewStrength), kExtraDefaultStrength);
    EXPECT_EQ((**obj).useKind, 2);
    EXPECT_EQ(histEditor().controls.edited, 1);
}

TEST_F(HistExtraSheetTest, TheChooserOpensOverTheSheetAndEscapeCancels) {
    (**obj).worldNo = 3;
    QWidget* chooserParent = nullptr;
    // The templates window edits in the SXGA face only; there the user picks set 2 and presses OK.
    ScopedValue<SInt32> face{isRenewalWindowFace, 2};
    // Queued before the sheet opens, because the click on the choose button returns only after the
    // chooser has closed. Answering false means the chooser is not up yet and the check is tried
    // again.
    whenReady(qApp, [&] {
        calibration::TempCalibVuzo* chooser = calibration::sharedTempCalibVuzo();
        if (chooser == nullptr || !chooser->window()->isVisible()) return false;
        chooserParent = chooser->window()->parentWidget();
        // The object editors' chooser: with OK, without the second side-lamp control.
        EXPECT_FALSE(byTag<QPushButton>(chooser->window(), calibration::kTempCalibOK)->isHidden());
        EXPECT_TRUE(byTag<QCheckBox>(chooser->window(), calibration::kTempCalibSideLamp2)->isHidden());
        chooser->selectRow(2);
        chooser->controlAction(calibration::kTempCalibOK);
        return true;
    });
    QString image;
    int shownKind = -1;
    // The answer is true although the sheet is cancelled, so it does not tell OK from Cancel; the
    // checks on the object below do.
    EXPECT_TRUE(openWith([&](HistExtraSheetWindow& sheet) {
        EXPECT_EQ(sheet.cameraImageName(), kExtraNoSetImage);
        byTag<QPushButton>(&sheet, kExtraTagChooseSet)->click();
        EXPECT_EQ(chooserParent, &sheet);
        image = sheet.cameraImageName();
        shownKind = byTag<QComboBox>(&sheet, kExtraTagKindOfWorld)->currentIndex();
        // Escape reaches a QDialog as reject(), so this takes the same path as the key.
        sheet.reject();
    }));
    EXPECT_EQ(image, kExtraOwnSetImage);
    // The kind went from 3 to 0 in the sheet's pop-up only; the object still holds 3 after Cancel.
    EXPECT_EQ(shownKind, 0) << "the chosen set cleared the lighting kind";
    EXPECT_EQ((**obj).gainSet, 0) << "Cancel writes nothing";
    EXPECT_EQ((**obj).worldNo, 3);
    EXPECT_EQ(histEditor().controls.edited, 0);
}

} // namespace
