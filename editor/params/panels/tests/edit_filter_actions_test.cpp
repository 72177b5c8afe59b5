// The filter editor's buttons, sliders and slider modes, driven through the controller on objects
// of the store, with the one-off action of the board view recorded at its port.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "camera/camera_kind.h"
#include "camera/doal_flags.h"
#include "camera/live_capture.h"
#include "checks/matching/panels/barcode_gray_panel.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/params/panels/edit_filter.h"
#include "editor/params/panels/edit_filter_action_hooks.h"
#include "editor/params/panels/fillet_edit_vuzo.h"
#include "editor/params/panels/volume_setting.h"
#include "inspection/board_view_port.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/input_state.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::params {
namespace {

// One call of the board view's one-off action, with what the object held at that moment.
struct ExtenCall {
    short code;
    // Copied during the call, because checkObj can lend the object a different percentage and put
    // the old one back afterwards.
    SInt16 ownPercent;
    UInt32 refCon;
    // The value of gSelObj at the time of the call, since recheck selects the object only while
    // the check runs.
    OBJ** selected;
};

// Runs EditFilter without its window. Controller values are set by key, actions are started by
// tag, and the results are read from the object, from the controller and from the recorded calls
// of the board view. An object's fields and the controller's keys are separate copies, so a test
// can set one and see whether an action carries the value across.
class FilterActions : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        test::ensureApplication();
        // An empty preference record takes the place of the real one, which savedPrefs holds until
        // TearDown.
        gPreH = NewHandleClear(sizeof(Prefers));
        // The recorder replaces the real one-off action, so nothing is inspected and a test sees
        // only what it was asked to do. It captures this, so it must not be called once the
        // fixture is gone.
        inspection::boardViewPort().extenButton = [this](OBJ** o, short code) {
            calls.push_back(
                {code, obj::get<SInt16>(o, kObjOwnPercent), obj::get<UInt32>(o, kObjRefCon), gSelObj});
        };
        obj = newObj();
        fresh();
    }
    // A new controller on the object, with OK, Cancel and the buttons the volume settings enable
    // again, all off.
    void fresh() {
        f = std::make_unique<EditFilter>();
        f->myoh = obj;
        // The percentage that the analyse and own-percentage tests expect to find in the object.
        f->set("mypercent", 60);
        // Switched off here so that an enabled button later proves that the action enabled it.
        for (QPushButton* b : {&ok, &cancel, &button9, &button10}) b->setEnabled(false);
        f->mOk = &ok;
        f->mCancel = &cancel;
        f->mButton9 = &button9;
        f->mButton10 = &button10;
    }
    void TearDown() override {
        // The wave-analyser button hands the object to the fillet editor, which keeps a backup.
        CloseFilletEdit();
        // The controller goes before the panel, the preferences and the store it works with.
        f.reset();
        VolumeSetting::release();
        // Frees the test's own record first, then points the global back at the saved one.
        DisposeHandle(gPreH);
        gPreH = savedPrefs;
        StoreTest::TearDown();
    }

public: // the rows of the tag table reach the fixture
    // The volume button runs its panel modally: its close box ends it once it is up.
    static void closeVolumeSettingsWhenUp() {
        test::whenReady(nullptr, [] {
            VolumeSetting* panel = VolumeSetting::shared();
            if (!panel || !panel->window() || !panel->window()->isVisible()) return false;
            panel->window()->close();
            return true;
        });
    }
    UInt32 flags() const { return obj::get<UInt32>(obj, kObjFlags); }
    void setFlags(UInt32 v) { obj::set<UInt32>(obj, kObjFlags, v); }

    // The sender of a button action: a switch with its state, or for larger values a pop-up item
    // with that tag.
    QObject* sender(int value) {
        if (value > 1) {
            auto* item = new QAction();
            item->setData(value);
            // The fixture owns the sender, so it outlives the action and a check can still look at
            // it, as the refused angle switch does through senders.back().
            senders.emplace_back(item);
            return item;
        }
        auto* box = new QCheckBox();
        box->setChecked(value != 0);
        senders.emplace_back(box);
        return box;
    }

    // The widgets below need the application first.
    const bool application_ = (test::ensureApplication(), true);
    Handle savedPrefs = gPreH;
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardView_;
    hooks::Hooks<matching::BarCodeGrayPanelHooks>::Scoped gainSets_;
    hooks::Hooks<EditFilterActionHooks>::Scoped actionHooks_;
    // These scopes hold the globals at null or 0 from the start of each test and give back the
    // former values at its end. Within the table test a row that needs a particular value sets it
    // itself.
    test::ScopedValue<OBJ**> selection_{gSelObj, nullptr};
    test::ScopedValue<OBJ**> packMember_{boardview::gPackInObj, nullptr};
    test::ScopedValue<SInt32> rgb_{gMMCBIs198_RGB, 0};
    test::ScopedValue<SInt32> doal2_{gHasDOAL2, 0};
    test::ScopedValue<SInt32> captureKind_{isPCIVideo, 0};
    test::ScopedValue<SInt32> face_{isRenewalWindowFace, 0};
    test::ScopedValue<int> analyzing_{analyzeFromVuzo, 0};
    test::ScopedValue<int> checking_{isDuringChecking, 0};
    std::vector<ExtenCall> calls;
    std::vector<std::unique_ptr<QObject>> senders;
    QPushButton ok, cancel, button9, button10;
    OBJ** obj = nullptr;
    // Declared last because it keeps pointers to the buttons above, so it would also be destroyed
    // before them.
    std::unique_ptr<EditFilter> f;
};

// One row per button tag: what is set up, the sender's value, and the words, flags and keys the
// action leaves.
struct TagRow {
    const char* name;
    int tag;
    // 0 and 1 make a check box with that state. Larger values make a pop-up item that carries the
    // number, such as 2002.
    int value;
    // Runs after fresh(), so what it sets on the controller is not lost, and before the action.
    std::function<void(FilterActions&)> setup;
    std::function<void(FilterActions&)> check;
};

// Each row gets cleared flags and a new controller, then runs its setup, one action and its check.
// Afterwards the program state is reset and a new object made, so no row depends on the object of
// an earlier one.
TEST_F(FilterActions, EveryTagChangesItsWordsAndFlags) {
    const TagRow rows[] = {
        {"5 Clear: the new filter written, two writes still to come", 5, 0,
         [](FilterActions& t) {
             // The hue is set in the object and in the controller, because Clear has to reset both
             // copies.
             obj::set<SInt16>(t.obj, kObjHue, 9);
             t.f->set("hue", 9);
         },
         [](FilterActions& t) {
             EXPECT_EQ(obj::get<SInt16>(t.obj, kObjHue), 0);
             EXPECT_EQ(t.f->get("hue"), 0);
             EXPECT_EQ(t.f->clearActionCount, 2);
             EXPECT_EQ(t.calls.size(), 1u);
         }},
        {"6 writes the values and inspects once", 6, 0, [](FilterActions& t) { t.f->set("hue", 5); },
         [](FilterActions& t) {
             // The 5 was only in the controller, so finding it in the object shows that the values
             // were written.
             EXPECT_EQ(obj::get<SInt16>(t.obj, kObjHue), 5);
             EXPECT_TRUE(t.f->mOk->isEnabled());
             ASSERT_EQ(t.calls.size(), 1u);
             EXPECT_EQ(t.calls[0].code, 1);
         }},
        {"14 writes the values and inspects once", 14, 0, [](FilterActions& t) { t.f->set("hue", 5); },
         [](FilterActions& t) {
             EXPECT_EQ(obj::get<SInt16>(t.obj, kObjHue), 5);
             EXPECT_TRUE(t.f->mOk->isEnabled());
             ASSERT_EQ(t.calls.size(), 1u);
             EXPECT_EQ(t.calls[0].code, 1);
         }},
        {"23 writes the values and inspects once", 23, 0, [](FilterActions& t) { t.f->set("hue", 5); },
         [](FilterActions& t) {
             EXPECT_EQ(obj::get<SInt16>(t.obj, kObjHue), 5);
             EXPECT_TRUE(t.f->mOk->isEnabled());
             ASSERT_EQ(t.calls.size(), 1u);
             EXPECT_EQ(t.calls[0].code, 1);
         }},
        {"24 writes the values and inspects once", 24, 0, [](FilterActions& t) { t.f->set("hue", 5); },
         [](FilterActions& t) {
             EXPECT_EQ(obj::get<SInt16>(t.obj, kObjHue), 5);
             EXPECT_TRUE(t.f->mOk->isEnabled());
             ASSERT_EQ(t.calls.size(), 1u);
             EXPECT_EQ(t.calls[0].code, 1);
         }},
        {"16 only the common tail: inspected, the values not written", 16, 0,
         [](FilterActions& t) { t.f->set("hue", 5); },
         [](FilterActions& t) {
             // The controller holds hue 5 but the object keeps 0: the common tail inspects without
             // writing the values first.
             EXPECT_EQ(obj::get<SInt16>(t.obj, kObjHue), 0);
             EXPECT_EQ(t.calls.size(), 1u);
         }},
        {"3 re-check in palette mode inspects once", 3, 0, [](FilterActions&) {},
         [](FilterActions& t) {
             ASSERT_EQ(t.calls.size(), 1u);
             EXPECT_EQ(t.calls[0].code, 1);
             EXPECT_EQ(isDuringChecking, 0);
         }},
        {"4 analyse: code 1002 with the own percentage, then cleared flags", 4, 0,
         [](FilterActions& t) { t.f->set("hasMyper", 1); },
         [](FilterActions& t) {
             ASSERT_EQ(t.calls.size(), 1u);
             // Analysing uses its own code, 1002, where a plain check passes 1. The percentage has
             // to be in the object by the time of the call, so the recorded copy is tested as well
             // as the final word.
             EXPECT_EQ(t.calls[0].code, 1002);
             EXPECT_EQ(t.calls[0].ownPercent, 60);
             EXPECT_EQ(obj::get<SInt16>(t.obj, kObjOwnPercent), 60);
             EXPECT_EQ(analyzeFromVuzo, 0);
             EXPECT_EQ(isDuringChecking, 0);
         }},
        {"12 gain set: the chosen set goes to word 196", 12, 0,
         [](FilterActions&) {
             // Stands in for the gain window and answers 3 only for dialog 197. Any other dialog
             // number gives -1, the same as a cancel, and the row fails.
             matching::barCodeGrayPanelHooks().Open_TempCalibVuzo = [](QWidget*, int, short dialog) {
                 return dialog == 197 ? 3 : -1;
             };
         },
         [](FilterActions& t) {
             EXPECT_EQ(obj::get<SInt16>(t.obj, kObjFwGainIndex), 3);
             EXPECT_EQ(t.f->get("fwGainIndex"), 3);
             EXPECT_EQ(t.f->cameraButtonMode(), 0) << "the picture must be taken anew";
         }},
        {"12 gain set cancelled leaves word 196", 12, 0,
         [](FilterActions& t) {
             matching::barCodeGrayPanelHooks().Open_TempCalibVuzo = [](QWidget*, int, short) { return -1; };
             obj::set<SInt16>(t.obj, kObjFwGainIndex, 2);
         },
         [](FilterActions& t) {
             EXPECT_EQ(obj::get<SInt16>(t.obj, kObjFwGainIndex), 2);
             // The cancelled window leaves the camera button in mode 1, whereas choosing a set
             // puts it in mode 0.
             EXPECT_EQ(t.f->cameraButtonMode(), 1);
         }},
        {"15 wave analyser on a fillet object: no new picture", 15, 0,
         [](FilterActions& t) {
             // Both filter flags are set, so the check can tell that the action keeps the fillet
             // filter and removes only the letter one.
             t.setFlags(kObjFlagFilletFilter | kObjFlagLetter);
             obj::set<UInt16>(t.obj, kObjEditState, 0);
         },
         [](FilterActions& t) {
             EXPECT_EQ(t.flags() & (kObjFlagWaveAnalyzer | kObjFlagFilletFilter),
                       kObjFlagWaveAnalyzer | kObjFlagFilletFilter);
             EXPECT_EQ(t.flags() & kObjFlagLetter, 0u);
             EXPECT_EQ(obj::get<SInt16>(t.obj, kObjSaturation), 0x0202);
             EXPECT_EQ(obj::get<UInt16>(t.obj, kObjEditState) & kObjEditNewPicture, 0) << "no new picture";
             EXPECT_EQ(t.f->picChange, 0);
             EXPECT_TRUE(t.calls.empty()) << "handed over to the fillet editor, not checked";
             EXPECT_TRUE(isFilletEdit());
             // Closed within the row, because the fillet editor works on this row's object, which
             // is replaced before the next row.
             CloseFilletEdit();
         }},
        {"20 letter on", 20, 1, [](FilterActions&) {},
         [](FilterActions& t) {
             EXPECT_EQ(t.f->get("letter"), 1);
             EXPECT_EQ(t.calls.size(), 1u) << "common tail checks once";
         }},
        {"20 letter on switches the fillet filter off", 20, 1,
         [](FilterActions& t) {
             // Letter and fillet exclude each other. The fillet side is set in the controller and
             // in the object, and both must be cleared.
             t.f->set("fillet", 1);
             t.setFlags(kObjFlagFilletFilter);
             obj::set<UInt8>(t.obj, kObjLetterRGB, 2);
         },
         [](FilterActions& t) {
             EXPECT_EQ(t.f->get("fillet"), 0);
             EXPECT_EQ(t.flags() & kObjFlagFilletFilter, 0u);
             EXPECT_EQ(obj::get<UInt8>(t.obj, kObjLetterRGB), 0);
         }},
        {"21 fillet on clears the fillet words and the distance limits", 21, 1,
         [](FilterActions& t) {
             t.f->set("letter", 1);
             t.setFlags(kObjFlagLimitVH | kObjFlagLetter);
             // A non-zero pattern in all four words, so that clearing them can be seen.
             for (std::size_t w : {kObjFilletWord184, kObjLimitVH, kObjFilletWord198, kObjFilletWord200})
                 obj::set<UInt16>(t.obj, w, 0x1234);
             obj::set<UInt8>(t.obj, kObjLetterRGB, 2);
         },
         [](FilterActions& t) {
             for (std::size_t w : {kObjFilletWord184, kObjLimitVH, kObjFilletWord198, kObjFilletWord200})
                 EXPECT_EQ(obj::get<UInt16>(t.obj, w), 0) << w;
             // Both flags are in the mask but only the fillet one is expected, so this also proves
             // that the distance limit flag has gone.
             EXPECT_EQ(t.flags() & (kObjFlagFilletFilter | kObjFlagLimitVH), kObjFlagFilletFilter);
             EXPECT_EQ(obj::get<UInt8>(t.obj, kObjLetterRGB), 0);
             EXPECT_EQ(t.f->get("letter"), 0);
             EXPECT_EQ(t.f->get("hue"), 0);
             // Switching the fillet filter on loads its own starting values into the controller:
             // saturation, blur and blur type 1, hue and world 0.
             EXPECT_EQ(t.f->get("saturation"), 1);
             EXPECT_EQ(t.f->get("blur"), 1);
             EXPECT_EQ(t.f->get("blurType"), 1);
             EXPECT_EQ(t.f->get("kindOfWorld"), 0);
             EXPECT_EQ(t.f->cameraButtonMode(), 0);
         }},
        {"21 fillet off loses the object's fillet filter", 21, 0,
         [](FilterActions& t) {
             // Only the object has the fillet filter here, as the new controller was not told of
             // it. Switching off must still clear the object's flag and its letter colour.
             t.setFlags(kObjFlagFilletFilter);
             obj::set<UInt8>(t.obj, kObjLetterRGB, 1);
         },
         [](FilterActions& t) {
             EXPECT_EQ(t.flags() & kObjFlagFilletFilter, 0u);
             EXPECT_EQ(obj::get<UInt8>(t.obj, kObjLetterRGB), 0);
         }},
        {"22 search limits without a sheet clear both limit flags", 22, 0,
         [](FilterActions& t) {
             filterActionHooks().alloc_FindLimitEditVuzo = [](OBJ**, QWidget*) { return 1; };
             // The limit flag is set but no limit is written to kObjLimitVH. The next row uses the
             // same hook and flag, writes 0x0304 there and keeps its flag.
             t.setFlags(kObjFlagLimitVH);
         },
         [](FilterActions& t) { EXPECT_EQ(t.flags() & (kObjFlagLimitVH | kObjFlagFindVH), 0u); }},
        {"22 distance limits in force stay", 22, 0,
         [](FilterActions& t) {
             filterActionHooks().alloc_FindLimitEditVuzo = [](OBJ**, QWidget*) { return 1; };
             t.setFlags(kObjFlagLimitVH);
             obj::set<UInt16>(t.obj, kObjLimitVH, 0x0304);
         },
         [](FilterActions& t) { EXPECT_EQ(t.flags() & kObjFlagLimitVH, kObjFlagLimitVH); }},
        {"3 re-check in a modal run marks the reference word for the check only", 3, 0,
         [](FilterActions& t) {
             // A non-zero dialogMode is a modal run. The mark is added to the reference word for
             // the call only: 0x10 with the mark during the check, plain 0x10 afterwards.
             t.f->dialogMode = 1;
             obj::set<UInt32>(t.obj, kObjRefCon, 0x10);
         },
         [](FilterActions& t) {
             ASSERT_EQ(t.calls.size(), 1u);
             EXPECT_EQ(t.calls[0].refCon, 0x10u | kObjRefConRecheckMark);
             EXPECT_EQ(obj::get<UInt32>(t.obj, kObjRefCon), 0x10u);
         }},
        {"7 grid pop-up item 2002: grid type 1 from grid 4", 7, 2002,
         [](FilterActions& t) { t.f->set("grid", 9); },
         [](FilterActions& t) {
             EXPECT_EQ(t.f->get("gridType"), 1);
             // The grid goes from 9 to 4 along with the new type, so a pop-up choice does not keep
             // the old grid value.
             EXPECT_EQ(t.f->get("grid"), 4);
             EXPECT_EQ(t.calls.size(), 1u);
         }},
        {"8 common tail: OK and Cancel enabled, one check", 8, 0, [](FilterActions&) {},
         [](FilterActions& t) {
             EXPECT_TRUE(t.ok.isEnabled());
             EXPECT_TRUE(t.cancel.isEnabled());
             ASSERT_EQ(t.calls.size(), 1u);
             EXPECT_EQ(t.calls[0].code, 1);
             EXPECT_EQ(analyzeFromVuzo, 0);
         }},
        {"8 in debugging tries the stamp instead of checking the object", 8, 0,
         [](FilterActions& t) { t.f->debuggingModeValue = 1; },
         [](FilterActions& t) {
             // OK is still enabled in debugging, although the recorder sees no check of the
             // object.
             EXPECT_TRUE(t.ok.isEnabled());
             EXPECT_TRUE(t.calls.empty());
         }},
        {"10 volume settings enable the DOAL button without the fillet filter", 10, 0,
         [](FilterActions& t) {
             t.f->set("hasDOAL", 1);
             // Queued before the action runs, because the volume panel is modal and myAction does
             // not return until it has closed.
             closeVolumeSettingsWhenUp();
         },
         [](FilterActions& t) {
             EXPECT_TRUE(t.button9.isEnabled());
             EXPECT_TRUE(t.button10.isEnabled());
         }},
        {"10 volume settings with the fillet filter leave the DOAL button off", 10, 0,
         [](FilterActions& t) {
             t.f->set("hasDOAL", 1);
             t.f->set("fillet", 1);
             closeVolumeSettingsWhenUp();
         },
         [](FilterActions& t) {
             // Differs from the row above only in the fillet filter, which keeps button9 off even
             // though hasDOAL is 1. button10 does not depend on it.
             EXPECT_FALSE(t.button9.isEnabled());
             EXPECT_TRUE(t.button10.isEnabled());
         }},
        {"11 camera adding a picture marks a new picture", 11, 0,
         [](FilterActions& t) { obj::set<UInt16>(t.obj, kObjEditState, 2); },
         [](FilterActions& t) {
             // Bit 8 is added to the 2 that was there, giving 10, so the earlier state bit
             // survives.
             EXPECT_EQ(obj::get<UInt16>(t.obj, kObjEditState), 2 | 8);
             EXPECT_EQ(t.f->picChange, 1);
             EXPECT_EQ(t.calls.size(), 1u);
         }},
        {"11 camera with Option deletes a picture and skips the tail", 11, 0,
         [](FilterActions&) { input::inputState().keyPressed(0x3A); },
         [](FilterActions& t) {
             // The key state is shared by the whole program. Left pressed, it would turn later
             // camera actions into deletions.
             input::inputState().keyReleased(0x3A);
             EXPECT_EQ(obj::get<UInt16>(t.obj, kObjEditState), 8);
             EXPECT_TRUE(t.calls.empty());
         }},
        {"11 camera while a check runs does nothing", 11, 0, [](FilterActions&) { isDuringChecking = 1; },
         [](FilterActions& t) {
             // Released before the expectations, so that the rows that follow are not turned away
             // as if a check were running.
             isDuringChecking = 0;
             EXPECT_EQ(obj::get<UInt16>(t.obj, kObjEditState), 0);
             EXPECT_EQ(t.f->picChange, 0);
             EXPECT_TRUE(t.calls.empty());
         }},
        {"12 gain set in debugging opens no window", 12, 0,
         [](FilterActions& t) {
             t.f->debuggingModeValue = 1;
             // Would answer 5 if it were called, so a gain word of 0 shows that the window was not
             // opened.
             matching::barCodeGrayPanelHooks().Open_TempCalibVuzo = [](QWidget*, int, short) { return 5; };
         },
         [](FilterActions& t) { EXPECT_EQ(obj::get<SInt16>(t.obj, kObjFwGainIndex), 0); }},
        {"27 only NG", 27, 1, [](FilterActions&) {}, [](FilterActions& t) { EXPECT_EQ(t.f->onlyNG, 1); }},
        {"30 real-time check on", 30, 1, [](FilterActions&) { prefs::write<SInt32>(kPrefFilterEditor, 1); },
         [](FilterActions&) { EXPECT_EQ(prefs::read<SInt32>(kPrefFilterEditor), 3); }},
        {"30 real-time check off", 30, 0, [](FilterActions&) { prefs::write<SInt32>(kPrefFilterEditor, 7); },
         [](FilterActions&) { EXPECT_EQ(prefs::read<SInt32>(kPrefFilterEditor), 5); }},
        {"31 angle enable", 31, 1, [](FilterActions&) {},
         [](FilterActions& t) { EXPECT_EQ(t.f->get("angleEN"), 1); }},
        {"31 angle enable refused by stamp word 0x80", 31, 1,
         [](FilterActions& t) { obj::set<UInt16>(t.obj, kObjStampWord, 0x80); },
         [](FilterActions& t) {
             EXPECT_EQ(t.f->get("angleEN"), 0);
             // The refusal also unticks the check box that sent the action, so the screen agrees
             // with the stored 0.
             EXPECT_FALSE(qobject_cast<QCheckBox*>(t.senders.back().get())->isChecked());
         }},
        {"32 angle field writes word 104", 32, 1, [](FilterActions&) {},
         [](FilterActions& t) { EXPECT_EQ(obj::get<SInt16>(t.obj, kObjRollAngle), 1); }},
        {"34 automatic black and white sets hue 15", 34, 1, [](FilterActions&) {},
         [](FilterActions& t) {
             // 15 is the top of the hue slider in letter mode, the end labelled AT.
             EXPECT_EQ(t.f->get("hue"), 15);
             EXPECT_TRUE(t.ok.isEnabled());
         }},
        {"34 switched off leaves the hue", 34, 0, [](FilterActions& t) { t.f->set("hue", -3); },
         [](FilterActions& t) { EXPECT_EQ(t.f->get("hue"), -3); }},
        {"50 gamma with the fillet filter goes to word 416", 50, 0,
         [](FilterActions& t) {
             // Word 416 is written only with this capture kind. With the fillet filter on it takes
             // the chosen step 2, and without it the next row ends at 0.
             isPCIVideo = 8;
             t.f->set("fillet", 1);
             t.f->set("HS_tmpGamma", 2);
         },
         [](FilterActions& t) {
             EXPECT_EQ(obj::get<UInt16>(t.obj, kObjGammaStep), 2);
             EXPECT_EQ(t.f->mUpSwitchHidden, 0);
         }},
        {"50 gamma without the fillet filter is 0", 50, 0,
         [](FilterActions& t) {
             isPCIVideo = 8;
             // The old 5 shows that the word is really overwritten with 0 and not merely left
             // alone.
             obj::set<UInt16>(t.obj, kObjGammaStep, 5);
             t.f->set("HS_tmpGamma", 2);
         },
         [](FilterActions& t) {
             EXPECT_EQ(obj::get<UInt16>(t.obj, kObjGammaStep), 0);
             EXPECT_EQ(t.f->get("HS_tmpGamma"), 0);
             EXPECT_EQ(t.f->mUpSwitchHidden, 1);
         }},
        {"50 gamma on hardware without it leaves word 416", 50, 0,
         [](FilterActions& t) {
             // The fillet filter is on as in the first gamma row, so the capture kind alone
             // explains why the 5 stays.
             isPCIVideo = 0;
             t.f->set("fillet", 1);
             obj::set<UInt16>(t.obj, kObjGammaStep, 5);
         },
         [](FilterActions& t) {
             EXPECT_EQ(obj::get<UInt16>(t.obj, kObjGammaStep), 5);
             EXPECT_EQ(t.f->mUpSwitchHidden, 1);
         }},
    };
    for (const TagRow& row : rows) {
        SCOPED_TRACE(row.name);
        calls.clear();
        setFlags(0);
        fresh();
        row.setup(*this);
        // The sender is created last, so it is the newest entry in senders when the row's check
        // runs.
        f->myAction(row.tag, sender(row.value));
        row.check(*this);
        // The controller still holds the old object's handle after this. The next round replaces
        // it in fresh() before anything uses it.
        model::resetProgramState();
        obj = newObj();
    }
}

// Tries 0, both ends of the gap between 34 and 50, and numbers beyond 50. The whole object is
// compared as bytes, so a change to any field fails, and no check may be started.
TEST_F(FilterActions, TagsAboveTheTableOnlyLog) {
    obj::set<SInt16>(obj, kObjHue, 7);
    std::vector<char> before(*reinterpret_cast<Handle>(obj), *reinterpret_cast<Handle>(obj) + sizeof(OBJ));
    for (int tag : {0, 35, 49, 51, 1000}) f->myAction(tag, sender(1));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), *reinterpret_cast<Handle>(obj)));
    EXPECT_TRUE(calls.empty());
}

// Each step is 15 degrees and the result wraps only beyond a half turn. 170 + 15 = 185 becomes
// -175, and -170 - 15 = -185 becomes 175. Exactly 180 and -180 are kept as they are, so both ends
// of the range can occur.
TEST_F(FilterActions, AngleStepWrapsIntoHalfTurns) {
    struct Case {
        long from;
        int up;
        long to;
    };
    for (const Case c :
         {Case{170, 1, -175}, Case{-170, 0, 175}, Case{0, 1, 15}, Case{165, 1, 180}, Case{-165, 0, -180}}) {
        f->set("angle", c.from);
        f->myAction(33, sender(c.up));
        EXPECT_EQ(f->get("angle"), c.to) << c.from << (c.up ? " up" : " down");
    }
}

// The third starting word already contains the recheck mark. Simply clearing the mark after the
// check would lose it, so the word has to come back exactly as it was found.
TEST_F(FilterActions, RecheckLeavesTheReferenceWordAsFound) {
    for (SInt32 mode : {1, 2, 3}) {
        for (UInt32 found : {0u, 0x12345678u, kObjRefConRecheckMark}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " word " << found);
            calls.clear();
            f->dialogMode = mode;
            obj::set<UInt32>(obj, kObjRefCon, found);
            // Written afresh for each case, because a marker run changes the kind during the check
            // and the test must see it return to 0.
            obj::set<SInt16>(obj, kObjKind, 0);
            f->recheck();
            EXPECT_EQ(obj::get<UInt32>(obj, kObjRefCon), found);
            EXPECT_EQ(obj::get<SInt16>(obj, kObjKind), 0);
            EXPECT_EQ(analyzeFromVuzo, 0);
            EXPECT_EQ(gSelObj, nullptr) << "the selection is given back";
            // Mode 2 is the marker run. It reaches no one-off action of the board view, so only
            // the restored words above can be tested.
            if (mode == 2) {
                EXPECT_TRUE(calls.empty()) << "a marker run's object is lent a negative kind";
                continue;
            }
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].refCon, found | kObjRefConRecheckMark);
            EXPECT_EQ(calls[0].selected, obj) << "checked as the board's selection";
        }
    }
}

// The object starts with -60, a percentage that is switched off. Without the own percentage the
// check sees 0 and the -60 comes back afterwards. With it the check sees 60 and the 60 stays.
TEST_F(FilterActions, ACheckNeverTurnsTheOwnPercentageOn) {
    for (int own : {0, 1}) {
        calls.clear();
        f->set("hasMyper", own);
        obj::set<SInt16>(obj, kObjOwnPercent, -60);
        f->checkObj();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].ownPercent, own ? 60 : 0);
        EXPECT_EQ(obj::get<SInt16>(obj, kObjOwnPercent), own ? 60 : -60);
    }
}

TEST_F(FilterActions, APackMemberTakesTheResultOfAnObjectInNoList) {
    OBJ** member = newObj();
    // newDefaultObj makes an object without entering it in the list, whereas newObj enters the one
    // it makes. removeResult2PackInObj treats the two differently.
    OBJ** loose = newDefaultObj(sizeof(OBJ));
    boardview::gPackInObj = member;
    obj::set<UInt8>(loose, kObjResultByte, 3);
    obj::set<UInt32>(loose, kObjFlags, kObjFlagNG);
    // Mode 0 goes first and must copy nothing. After mode 1 the member keeps the result 3 and the
    // NG flag, and the other order could not tell the two apart.
    for (SInt32 mode : {0, 1}) {
        f->dialogMode = mode;
        f->removeResult2PackInObj(loose);
        EXPECT_EQ(obj::get<UInt8>(member, kObjResultByte), mode ? 3 : 0);
        EXPECT_EQ(obj::get<UInt32>(member, kObjFlags) & kObjFlagNG, mode ? kObjFlagNG : 0u);
    }
    f->removeResult2PackInObj(obj); // an object in the list gives nothing
    // The listed object does not carry this result, so a copy from it would have replaced the
    // member's 3 and NG flag.
    EXPECT_EQ(obj::get<UInt8>(member, kObjResultByte), 3);
    EXPECT_EQ(obj::get<UInt32>(member, kObjFlags) & kObjFlagNG, kObjFlagNG);
    // The object is in no list, so the test removes it itself.
    EraseObj(loose);
}

// The panel's widgets where the modes show: the sliders' ranges and end labels, the titles.
class FilterSliderModes : public FilterActions {
protected:
    void SetUp() override {
        FilterActions::SetUp();
        // Wired after the base SetUp, because fresh() makes a new controller there and pointers
        // set earlier would be lost.
        f->mSlider3 = &hue;
        f->mSlider4 = &saturation;
        f->mButton5 = &gainSet;
        f->mTitle4 = &title4;
        hue.setProperty("tag", 3);
        saturation.setProperty("tag", 4);
    }
    static QString label(const QSlider& s, const char* which) { return s.property(which).toString(); }

    // Members of this class are destroyed before those of the base. That is fine for the
    // controller's pointers to them, since TearDown has already dropped the controller.
    QSlider hue, saturation;
    QPushButton gainSet;
    QLabel title4;
};

// Goes through the three modes on one controller, because each has to undo what the one before
// left: ranges, labels, enabled state and the object's fillet flag.
TEST_F(FilterSliderModes, NormalLetterAndFilletSetTheSliders) {
    prefs::write<SInt32>(kPrefFilletAutoLevelMax, 7);
    f->set("fillet", 1); // as the fillet switch's binding leaves it
    f->toFillet(1);
    EXPECT_EQ(hue.minimum(), 0);
    EXPECT_EQ(hue.maximum(), 10);
    // The upper end comes from the preference written above, not from a fixed number as the hue's
    // 10 does.
    EXPECT_EQ(saturation.maximum(), 7);
    EXPECT_FALSE(gainSet.isEnabled());
    EXPECT_EQ(flags() & kObjFlagFilletFilter, kObjFlagFilletFilter);

    f->set("letter", 1);
    f->toLetter(1);
    // toLetter clears the fillet key in the controller as well as the flag in the object, so the
    // two filters are never both on.
    EXPECT_EQ(f->get("fillet"), 0);
    EXPECT_EQ(flags() & kObjFlagFilletFilter, 0u) << "letter switches the fillet filter off";
    EXPECT_EQ(hue.minimum(), -16);
    EXPECT_EQ(hue.maximum(), 15);
    EXPECT_EQ(label(hue, "upperChar"), "AT.");
    EXPECT_EQ(label(hue, "lowerChar"), "AV.");
    EXPECT_FALSE(saturation.isEnabled());

    f->toNormal();
    EXPECT_EQ(label(hue, "upperChar"), "");
    EXPECT_EQ(label(hue, "lowerChar"), "X");
    // Letter mode had switched the saturation slider off and fillet mode the gain button, so both
    // have to be enabled again.
    EXPECT_TRUE(saturation.isEnabled());
    EXPECT_TRUE(gainSet.isEnabled());
    EXPECT_EQ(saturation.minimum(), -16);
    EXPECT_EQ(saturation.maximum(), 15);
    EXPECT_EQ(title4.palette().color(QPalette::WindowText), QColor(Qt::black));
    // The title colour depends on this global and is set anew by each call of toNormal: black with
    // 0, blue with 1.
    gMMCBIs198_RGB = 1;
    f->toNormal();
    EXPECT_EQ(title4.palette().color(QPalette::WindowText), QColor(Qt::blue));
}

// With the mixed red world in use, fillet mode selects world 8 in the controller and in the
// object. Leaving it must set both back to 0, or the object would go on using the fillet world.
TEST_F(FilterSliderModes, FilletTakesTheMixedRedWorldAndNormalGivesItBack) {
    test::ScopedValue<SInt32> doal{gHasDOAL, 1};
    setDOAL_USE_MIX_RED();
    f->set("fillet", 1);
    f->toFillet(1);
    EXPECT_EQ(f->get("kindOfWorld"), 8);
    EXPECT_EQ(obj::get<UInt8>(obj, kObjKindOfWorld), 8);
    // The key is changed before the call, just as the switch's binding does before its action
    // runs.
    f->set("fillet", 0);
    f->toFillet(0);
    EXPECT_EQ(f->get("kindOfWorld"), 0);
    EXPECT_EQ(obj::get<UInt8>(obj, kObjKindOfWorld), 0);
    EXPECT_EQ(flags() & kObjFlagFilletFilter, 0u);
}

TEST_F(FilterSliderModes, DraggingPreviewsAndReleasingChecks) {
    // Dragging in palette mode with real-time check off: no check.
    hue.setSliderDown(true);
    // The preview may borrow gTestObj, so its value is kept here to compare after the drag.
    OBJ** before = gTestObj;
    f->sliderDeCheck(&hue);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(gTestObj, before) << "the preview's object is given back";
    // With real-time check on, every move checks.
    prefs::write<SInt32>(kPrefFilterEditor, 2);
    // Bit 2 of kPrefFilterEditor is the real-time check. Tag 30 turns it on and off without
    // touching the other bits, 1 to 3 and 7 to 5.
    f->sliderDeCheck(&hue);
    EXPECT_EQ(calls.size(), 1u);
    // Released in a modal run: checked once more, with the reference mark.
    calls.clear();
    hue.setSliderDown(false);
    f->dialogMode = 1;
    // Set beforehand so that the 0 at the end shows the release clearing it.
    analyzeFromVuzo = 1;
    f->sliderDeCheck(&hue);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].refCon & kObjRefConRecheckMark, kObjRefConRecheckMark);
    EXPECT_EQ(analyzeFromVuzo, 0);
}

// The slider is not held down, so each call counts as a release. Hue 15 keeps the letter colour 2,
// while hue 5 drops it to 0 in the object and in the controller.
TEST_F(FilterSliderModes, ReleasingTheHueSliderDropsTheLetterColour) {
    gMMCBIs198_RGB = 1;
    setFlags(kObjFlagLetter);
    for (long hueValue : {15L, 5L}) {
        obj::set<UInt8>(obj, kObjLetterRGB, 2);
        f->set("letterRGB", 2);
        f->set("hue", hueValue);
        f->sliderDeCheck(&hue);
        EXPECT_EQ(obj::get<UInt8>(obj, kObjLetterRGB), hueValue == 15 ? 2 : 0) << hueValue;
        EXPECT_EQ(f->get("letterRGB"), hueValue == 15 ? 2 : 0) << hueValue;
    }
}

TEST_F(FilterSliderModes, ButtonImagesFollowTheirValues) {
    QPushButton camera, bump;
    QLabel grid;
    f->mButton4 = &camera;
    f->mGridImage = &grid;
    f->setCameraButtonMode(0);
    EXPECT_EQ(camera.property("imageName").toString(), "camera");
    EXPECT_EQ(f->cameraButtonMode(), 0);
    f->setCameraButtonMode(1);
    EXPECT_EQ(camera.property("imageName").toString(), "camera_add");
    // Not 4, so the change to 4 can be seen when a grid type is chosen.
    f->set("grid", 12);
    f->gridSelect(2003);
    EXPECT_EQ(f->get("gridType"), 2);
    EXPECT_EQ(f->get("grid"), 4);
    EXPECT_EQ(grid.property("imageName").toString(), "2003");
    // An unknown item number must leave the type chosen before it in force.
    f->gridSelect(1999); // not an item of the pop-up
    EXPECT_EQ(f->get("gridType"), 2);
    f->set("fwGainIndex", 0);
    f->set_fwGainIndexIcon();
    // Index 0 shows image 145 and index 4 shows image 144, so the icon tells whether a gain set
    // has been chosen.
    EXPECT_EQ(gainSet.property("imageName").toString(), "145");
    f->set("fwGainIndex", 4);
    f->set_fwGainIndexIcon();
    EXPECT_EQ(gainSet.property("imageName").toString(), "144");
}

// The two steps build on each other. The first opens with bump 1 marked and chooses 3. The second
// must find 3 marked and, closed without a choice, leave it at 3.
TEST_F(FilterSliderModes, TheBumpMenuSetsTheBumpAndItsImage) {
    QPushButton bump;
    f->mButton6 = &bump;
    f->set("bump", 1);
    struct Step {
        int marked; // the item marked when the menu opens
        int choice; // the item chosen, -1 the menu closed without a choice
    };
    for (const Step step : {Step{1, 3}, Step{3, -1}}) {
        // The menu runs its own event loop inside myAction, so the timer is started first and
        // fires once the menu is open.
        QTimer::singleShot(0, [step] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            const QList<QAction*> items = menu->actions();
            ASSERT_EQ(items.size(), 5);
            // The items are in the order of the bump values, so the value serves as the index.
            EXPECT_TRUE(items[step.marked]->isChecked()) << "the current bump is marked";
            if (step.choice >= 0) items[step.choice]->trigger();
            // Triggering an action from code does not close the menu, and myAction would not
            // return while it stayed open.
            menu->close();
        });
        f->myAction(13, nullptr);
        EXPECT_EQ(f->get("bump"), 3);
        EXPECT_EQ(bump.property("imageName").toString(), "3003");
    }
}

} // namespace
} // namespace q7n::params
