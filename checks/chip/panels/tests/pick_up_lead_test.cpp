// The IC lead editor run on the simulated machine: the board view's entry opens the editor on an
// IC object of the four-QFP field (ic_board_scene.h), and the test acts from inside the editor's
// modal loop through the controls' tags: the first test at opening, a control change testing
// again, the defaults, the part ends, the three ways out (OK, the close box, Cancel), the lead
// count question, storing into a stamp and its objects, and the IC type store's re-check of a
// stamp's recorded objects after OK.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QSpinBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "checks/chip/ic_body.h"
#include "checks/chip/ic_check.h"
#include "checks/chip/ic_param.h"
#include "checks/chip/ic_type_store.h"
#include "checks/chip/lead_editor_values.h"
#include "checks/chip/lead_teach.h"
#include "checks/chip/panels/chip_parts_ports.h"
#include "checks/chip/panels/pick_up_lead.h"
#include "checks/chip/panels/tests/fake_path_editor.h"
#include "inspection/run/tests/chip/ic_board_scene.h"
#include "model/objects/obj_copy.h"
#include "model/objects/tests/object_images.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_life.h"
#include "platform/resources/resources.h"
#include "platform/system/alert_hook.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using chip::PickUpLead;
using chip::test::FakePathEditor;

// The record that governs the object, as the check reads it.
IC_Check_Param governing(OBJ** o) {
    IC_Check_Param p;
    std::memset(&p, 0, sizeof p);
    OH2LeadParams(o, &p);
    return p;
}

// The object's own record (attachment 100), when it has one.
std::optional<IC_Check_Param> ownRecord(OBJ** o) {
    UniObj** u = getUniversalHandle(o, kICLeadTypeUniversal);
    if (!u) return std::nullopt;
    const SInt16 stamp = (**o).stampNo;
    (**o).stampNo = 0;
    IC_Check_Param p = governing(o);
    (**o).stampNo = stamp;
    return p;
}

bool has(OBJ** o, int type) {
    return getUniversalHandle(o, type) != nullptr;
}

class PickUpLeadOnSimulator : public ICOnSimulator {
protected:
    void SetUp() override {
        ensureApplication();
        ICOnSimulator::SetUp();
        if (HasFatalFailure()) return;
        showCleanField();
        if (HasFatalFailure()) return;
        // The editor of these tests, with a path editor that keeps its traps in a list.
        chip::chipPartsPorts().makePathEditor = [this](QWidget* parent) {
            auto made = std::make_unique<FakePathEditor>(parent);
            paths = made.get();
            return std::unique_ptr<ui::PathEditor>(std::move(made));
        };
        editor = std::make_unique<PickUpLead>();
        ASSERT_EQ(PickUpLead::getSharedController(), editor.get());
        ASSERT_TRUE(paths);
        savedRecording = chip::gICTypeDBSW();
        chip::gICTypeDBSW() = 0;
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel);
            for (const ui::AlertButton& b : panel.buttons)
                if (b.title == answer) return b.code;
            ADD_FAILURE() << "no button " << answer << " in " << panel.message;
            return panel.buttons.front().code;
        };
    }
    void TearDown() override {
        editor.reset();
        chip::gICTypeDBSW() = savedRecording;
        if (chip::ICTypeDB* db = chip::ICTypeDBPtr()) db->delete_ICTypeObj_DB();
        ICOnSimulator::TearDown();
    }

    // Opens the editor on the object through the board view's entry, acts from inside its loop
    // and leaves it as `leave` does; the entry's answer.
    int runEditor(OBJ** o, const std::function<void(PickUpLead&)>& act,
                  const std::function<void(PickUpLead&)>& leave) {
        QObject owner;
        bool acted = false;
        whenReady(&owner, [&] {
            PickUpLead* e = PickUpLead::getSharedController();
            if (!e || !e->isOpened() || !e->mWindow || !e->mWindow->isVisible()) return false;
            acted = true;
            openedSeen = isOpened_PickUpLeadWin();
            act(*e);
            leave(*e);
            return true;
        });
        const int code = Open_PickUpLead(o);
        EXPECT_TRUE(acted) << "the editor was shown";
        EXPECT_FALSE(isOpened_PickUpLeadWin());
        return code;
    }
    static std::function<void(PickUpLead&)> pressing(int tag) {
        return [tag](PickUpLead& e) { press(e, tag); };
    }
    static void press(PickUpLead& e, int tag) {
        for (QAbstractButton* b : e.mWindow->findChildren<QAbstractButton*>())
            if (b->property("tag").toInt() == tag && b->isVisible()) {
                b->click();
                return;
            }
        ADD_FAILURE() << "no button with tag " << tag;
    }
    // The control bound to the key set as the operator sets it.
    static void setControl(PickUpLead& e, const char* key, int value) {
        const int tag = chip::pickUpLeadControlTag(key);
        ASSERT_NE(tag, 0) << key;
        for (QWidget* w : e.mWindow->findChildren<QWidget*>()) {
            if (w->property("tag").toInt() != tag) continue;
            if (auto* spin = qobject_cast<QSpinBox*>(w)) return spin->setValue(value);
            if (auto* slider = qobject_cast<QAbstractSlider*>(w)) return slider->setValue(value);
            if (auto* popUp = qobject_cast<QComboBox*>(w)) return popUp->setCurrentIndex(value);
            if (auto* box = qobject_cast<QAbstractButton*>(w)) return box->setChecked(value != 0);
        }
        ADD_FAILURE() << "no control for " << key;
    }

    hooks::Hooks<chip::ChipPartsPorts>::Scoped ports;
    FakePathEditor* paths = nullptr;
    std::unique_ptr<PickUpLead> editor;
    int savedRecording = 0;
    bool openedSeen = false;
    std::string answer = "OK";
    std::vector<ui::AlertPanel> alerts;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
};

// Opening tests the object's image at once and stores the result; a control changed then tests
// again and stores the record and the new result; a control changed with no object being edited
// changes the dictionary alone.
TEST_F(PickUpLeadOnSimulator, OpeningAndEveryControlChangeTestAndStore) {
    OBJ** o = ic(0);
    ASSERT_FALSE(has(o, kICCheckParamTypeUniversal));
    bool firstResult = false, retested = false;
    std::optional<IC_Check_Param> stored;
    const int code = runEditor(
        o,
        [&](PickUpLead& e) {
            const auto sides = chip::unihandle2Array(o);
            firstResult = sides && sides->size() == 4u;
            EXPECT_EQ(e.controlValue(chip::leadkey::kLeadNGLevel), 75);
            disposeUniversalType(o, kICCheckParamTypeUniversal);
            setControl(e, chip::leadkey::kLeadNGLevel, 60);
            retested = has(o, kICCheckParamTypeUniversal);
            stored = ownRecord(o);
        },
        pressing(chip::kPickUpLeadOK));
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(openedSeen);
    EXPECT_TRUE(firstResult) << "the first test stored four sides";
    EXPECT_TRUE(retested) << "the change stored a new result";
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->LeadNGLevel, 60);
    EXPECT_EQ(governing(o).LeadNGLevel, 60) << "kept by OK";
    EXPECT_EQ((**o).inspected, 1) << "judged again after OK";
    EXPECT_EQ((**o).ngCode, 0);

    // No object: the dictionary alone.
    const auto before = deepImage(o);
    const int imagesSet = paths->imagesSet[ui::kPathEditorCurrentImage];
    setControl(*editor, chip::leadkey::kLeadNGLevel, 33);
    EXPECT_EQ(editor->controlValue(chip::leadkey::kLeadNGLevel), 33);
    EXPECT_EQ(deepImage(o), before);
    EXPECT_EQ(paths->imagesSet[ui::kPathEditorCurrentImage], imagesSet) << "no test ran";
}

// A new IC object taught without the window holds the bytes the editor gives it: opened on an
// object with no record, two controls set and OK; or the same settings handed to the teaching
// steps.
TEST_F(PickUpLeadOnSimulator, TeachingWithoutTheWindowStoresTheEditorsBytes) {
    OBJ** o = ic(0);
    disposeUniversalType(o, kICLeadTypeUniversal);
    ObjectBackup drawn(o);
    ASSERT_TRUE(drawn.ok());
    const int code = runEditor(
        o,
        [](PickUpLead& e) {
            setControl(e, chip::leadkey::kLeadNGLevel, 60);
            setControl(e, chip::leadkey::kGapAllowLevel, 40);
        },
        pressing(chip::kPickUpLeadOK));
    ASSERT_EQ(code, 1);
    const std::vector<UInt8> byEditor = deepImage(o);
    ASSERT_TRUE(has(o, kICLeadTypeUniversal));

    ASSERT_TRUE(drawn.restore());
    ASSERT_FALSE(has(o, kICLeadTypeUniversal));
    chip::teachICLeads(o, {{chip::leadkey::kLeadNGLevel, 60}, {chip::leadkey::kGapAllowLevel, 40}});
    EXPECT_EQ(deepImage(o), byEditor);
    EXPECT_EQ(governing(o).LeadNGLevel, 60);
    EXPECT_EQ((**o).inspected, 1);
}

// The default button puts every value of the default record back into the controls.
TEST_F(PickUpLeadOnSimulator, TheDefaultButtonGivesTheDefaultsBack) {
    OBJ** o = ic(0);
    IC_Check_Param defaults;
    Default_IC_Check_Param(&defaults);
    plist::Dict want;
    chip::check_param2mUIControl(&defaults, want);
    std::vector<std::string> differing;
    runEditor(
        o,
        [&](PickUpLead& e) {
            setControl(e, chip::leadkey::kLeadNGLevel, 40);
            setControl(e, chip::leadkey::kLeadBalance, 10);
            setControl(e, chip::leadPartKey(chip::leadkey::kPartSizeFormat, 2).c_str(), 60);
            press(e, chip::kPickUpLeadDefault);
            for (const std::string& key : chip::leadEditorObservedKeys()) {
                const plist::Value* v = want.find(key) == want.end() ? nullptr : &want.at(key);
                if (!v || !v->number() || e.controlValue(key) != int(*v->number())) differing.push_back(key);
            }
        },
        pressing(chip::kPickUpLeadCancel));
    EXPECT_TRUE(differing.empty()) << differing.front();
}

// The lead lighting pop-up: a lead lighting of its own makes the object judged on the DOAL-lit
// image, cut again at the object's place and tested; the plain lighting puts it back. Cancel
// forgets both.
TEST_F(PickUpLeadOnSimulator, TheLeadLightingChoiceCutsTheImageAgainAndTests) {
    OBJ** o = ic(0);
    UInt8 lit = 0, plain = 0;
    SInt16 kindShown = -1;
    int tests = 0;
    const std::size_t moves = stage->moves().size();
    const int code = runEditor(
        o,
        [&](PickUpLead& e) {
            const int before = paths->imagesSet[ui::kPathEditorCurrentImage];
            e.changeLeadLighting(chip::lightingPopupIndexOfKind(2));
            lit = (**o).worldNo;
            kindShown = e.myIC_Check_Param.leadKindOfWorld;
            e.changeLeadLighting(0);
            plain = (**o).worldNo;
            tests = paths->imagesSet[ui::kPathEditorCurrentImage] - before;
            EXPECT_TRUE(e.vimMaster && e.vimMaster->data) << "an image to test";
        },
        pressing(chip::kPickUpLeadCancel));
    EXPECT_EQ(code, 2);
    EXPECT_EQ(lit, 1);
    EXPECT_EQ(kindShown, 2);
    EXPECT_EQ(plain, 0);
    EXPECT_EQ(tests, 2);
    EXPECT_EQ((**o).worldNo, 0);
    EXPECT_EQ(stage->moves().size(), moves);
}

// Part ends that do not rise by 5 are read back rising: 10, 12, 14, 90, 198 become 7, 9, 14, 90,
// 195, in the controls and in the record the change stores.
TEST_F(PickUpLeadOnSimulator, PartEndsAreReadBackRisingByFive) {
    OBJ** o = ic(0);
    const int given[5] = {10, 12, 14, 90, 198}, want[5] = {7, 9, 14, 90, 195};
    int shown[5] = {};
    std::optional<IC_Check_Param> read;
    const int code = runEditor(
        o,
        [&](PickUpLead& e) {
            // The upper four straight into the dictionary, then the first through its control, so
            // that the observation reads all five in one go.
            ASSERT_FALSE(e.mUIControl.empty());
            plist::Dict& d = *e.mUIControl.front().dict();
            for (int k = 1; k < 5; ++k) d[chip::leadPartKey(chip::leadkey::kPartSizeFormat, k)] = given[k];
            setControl(e, chip::leadPartKey(chip::leadkey::kPartSizeFormat, 0).c_str(), given[0]);
            for (int k = 0; k < 5; ++k)
                shown[k] = e.controlValue(chip::leadPartKey(chip::leadkey::kPartSizeFormat, k));
            read = ownRecord(o);
        },
        pressing(chip::kPickUpLeadOK));
    EXPECT_EQ(code, 1);
    ASSERT_TRUE(read);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(shown[k], want[k]) << k;
        EXPECT_EQ(read->partLeadSize[k], want[k]) << k;
    }
    // OK reads the controls once more, which spreads the two lowest ends again; the order stays.
    const IC_Check_Param p = governing(o);
    for (int k = 0; k < 4; ++k) EXPECT_LT(p.partLeadSize[k], p.partLeadSize[k + 1]) << k;
}

// OK and the close box keep the edit; Cancel gives the object back byte for byte, its first test's
// result and the record the change stored included.
TEST_F(PickUpLeadOnSimulator, OKAndTheCloseBoxKeepTheEditAndCancelGivesTheObjectBack) {
    struct Way {
        const char* what;
        std::function<void(PickUpLead&)> leave;
        int code;
        bool stamped; // just made a stamp of: it still holds its own record, which reading drops
    };
    const Way ways[] = {
        {"OK", pressing(chip::kPickUpLeadOK), 1, false},
        {"close box", [](PickUpLead& e) { e.mWindow->close(); }, 1, false},
        {"Cancel", pressing(chip::kPickUpLeadCancel), 2, false},
        {"Cancel on a stamp's object", pressing(chip::kPickUpLeadCancel), 2, true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        OBJ** o = ic(0);
        if (way.stamped) {
            OBJ** stamp = addShapeObj(o, "IC/cancelled");
            ASSERT_TRUE(stamp);
            (**o).stampNo = (**stamp).stampNo;
            ASSERT_TRUE(has(o, kICLeadTypeUniversal));
        }
        const auto before = deepImage(o);
        const int code = runEditor(
            o, [](PickUpLead& e) { setControl(e, chip::leadkey::kLeadNGLevel, 61); }, way.leave);
        EXPECT_EQ(code, way.code);
        if (way.code == 1) {
            EXPECT_EQ(governing(o).LeadNGLevel, 61);
            EXPECT_TRUE(has(o, kICCheckParamTypeUniversal));
        } else {
            EXPECT_EQ(deepImage(o), before);
        }
        disposeObj(o);
    }
}

// Counts that differ from those the record expected at opening are asked about: OK keeps the found
// counts, "Inherit" the expected ones with the other changes saved, Cancel gives the object back.
TEST_F(PickUpLeadOnSimulator, TheLeadCountQuestionKeepsInheritsOrCancels) {
    struct Case {
        const char* answer;
        int code;
        SInt16 left; // side 0's count afterwards
        SInt16 ngCode;
    };
    const Case cases[] = {
        {"OK", 1, kLeadsASide, 0},
        {"Inherit", 1, kLeadsASide - 1, kICNGLeadCount},
        {"Cancel", 2, kLeadsASide - 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        OBJ** o = ic(0);
        IC_Check_Param p = governing(o);
        p.numofLead[0] = kLeadsASide - 1;
        LeadParams2OH(o, &p);
        const auto before = deepImage(o);
        answer = c.answer;
        alerts.clear();
        const int code = runEditor(
            o, [](PickUpLead& e) { setControl(e, chip::leadkey::kLeadNGLevel, 62); },
            pressing(chip::kPickUpLeadOK));
        EXPECT_EQ(code, c.code);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, res::localizedString("leads_is_different").value_or(""));
        ASSERT_EQ(alerts[0].buttons.size(), 3u);
        EXPECT_EQ(alerts[0].buttons[2].title, "Inherit");
        const IC_Check_Param after = governing(o);
        EXPECT_EQ(after.numofLead[0], c.left);
        if (c.code == 1) {
            EXPECT_EQ(after.LeadNGLevel, 62) << "the other changes are saved";
            EXPECT_EQ((**o).ngCode, c.ngCode) << "the re-check judges the kept counts";
        } else {
            EXPECT_EQ(deepImage(o), before);
        }
        disposeObj(o);
    }
}

// OK on an object placed from a stamp stores into the stamp: the stamp takes the record and the
// editor's traps, every object of the stamp on both board sides loses its own record and takes
// the edited object's lighting, a pack's member of the stamp loses record and traps, and the next
// object of the stamp opens with the stamp's traps.
TEST_F(PickUpLeadOnSimulator, OKOnAStampsObjectStoresIntoTheStamp) {
    OBJ** a = ic(0);
    OBJ** stamp = addShapeObj(a, "IC/editor");
    ASSERT_TRUE(stamp);
    const SInt16 n = (**stamp).stampNo;
    (**a).stampNo = n;
    IC_Check_Param p = governing(a);
    LeadParams2OH(stamp, &p);
    auto giveOwn = [&p](OBJ** o) {
        LeadParams2OH(o, &p);
        Handle traps = NewHandleClear(64);
        (**reinterpret_cast<UniObj**>(traps)).type = kICLead2TypeUniversal;
        addUniversalHandleTypes(o, reinterpret_cast<UniObj**>(traps));
    };
    OBJ** b = ic(1);
    (**b).stampNo = n;
    (**b).worldNo = 3;
    OBJ** c = nullptr;
    {
        SideScope side(kSideB);
        c = newObj();
        (**c).kind = kKindICType;
        (**c).stampNo = n;
    }
    OBJ** pack = newObj();
    (**pack).kind = kKindPACK;
    auto** rec = reinterpret_cast<UniObj**>(NewHandleClear(pack::recordSize(1)));
    ASSERT_NE(rec, nullptr);
    (**rec).type = SymbolObjTypeUniversal;
    addUniversalHandleTypes(pack, rec);
    SymbolObjUni** packRec = pack::record(pack);
    ASSERT_NE(packRec, nullptr);
    pack::setCount(packRec, 1);
    OBJ** member = newDefaultObj(kObjBaseSize);
    (**member).kind = kKindICType;
    (**member).stampNo = n;
    pack::setInstance(packRec, 0, member);
    pack::setStampNumber(packRec, 0, n);
    for (OBJ** o : {b, c, member}) giveOwn(o);
    const short changes = upeddata;

    // One trap drawn in the editor.
    const plist::Dict trap{{"match_limit", 0.6}, {"match_or", false}, {"search", 3}, {"kindOfWorld", 0}};
    const int code = runEditor(
        a,
        [&trap, this](PickUpLead& e) {
            paths->paths.emplace_back(trap);
            setControl(e, chip::leadkey::kLeadNGLevel, 63);
        },
        pressing(chip::kPickUpLeadOK));
    EXPECT_EQ(code, 1);
    ASSERT_TRUE(has(stamp, kICLeadTypeUniversal));
    EXPECT_EQ(ownRecord(stamp)->LeadNGLevel, 63);
    const auto stampTraps = chip::bodyTrapsOf(stamp);
    ASSERT_TRUE(stampTraps);
    EXPECT_EQ(stampTraps->size(), 1u) << "the stamp keeps the editor's trap";
    for (OBJ** o : {b, c, member}) {
        SCOPED_TRACE(o == b ? "side A" : o == c ? "side B" : "pack member");
        EXPECT_FALSE(has(o, kICLeadTypeUniversal)) << "the stamp governs";
    }
    EXPECT_FALSE(has(a, kICLeadTypeUniversal));
    EXPECT_FALSE(has(member, kICLead2TypeUniversal));
    EXPECT_EQ((**b).worldNo, (**a).worldNo);
    EXPECT_EQ((**c).worldNo, (**a).worldNo);
    EXPECT_NE(upeddata, changes);
    EXPECT_EQ(governing(b).LeadNGLevel, 63);

    // Another object of the stamp opens with the stamp's trap.
    std::size_t shownTraps = 0;
    runEditor(
        b, [&shownTraps, this](PickUpLead&) { shownTraps = paths->paths.size(); },
        pressing(chip::kPickUpLeadCancel));
    EXPECT_EQ(shownTraps, 1u);
}

// The recording switch deletes the store's file; with recording on a run records four objects of
// one stamp; after OK in the editor on one of them all four are judged again from their recordings
// (the field shows the faulty board by then, so a judgement of the live image would fail them),
// and the stage does not move meanwhile.
TEST_F(PickUpLeadOnSimulator, OKJudgesTheStampsRecordedObjectsAgainWithoutMovingTheStage) {
    std::vector<OBJ**> objects;
    for (int i = 0; i < 4; ++i) objects.push_back(ic(i));
    OBJ** stamp = addShapeObj(objects[0], "IC/recorded");
    ASSERT_TRUE(stamp);
    IC_Check_Param p = governing(objects[0]);
    LeadParams2OH(stamp, &p);
    for (OBJ** o : objects) (**o).stampNo = (**stamp).stampNo;

    // The switch, from the editor.
    const auto file = chip::ICTypeDB::ICTypeObjFile();
    runEditor(
        objects[0],
        [&](PickUpLead& e) {
            std::filesystem::create_directories(file.parent_path());
            { std::ofstream(file) << "old"; }
            press(e, chip::kPickUpLeadRecording);
            EXPECT_EQ(chip::gICTypeDBSW(), 1);
            EXPECT_FALSE(std::filesystem::exists(file));
        },
        pressing(chip::kPickUpLeadCancel));
    ASSERT_EQ(chip::gICTypeDBSW(), 1);

    for (OBJ** o : objects) EXPECT_EQ(judge(o), 0);
    EXPECT_EQ(read_obj_count(), 4);

    captureField(faultyPath, kICField);
    const std::size_t movesBefore = stage->moves().size();
    const int code = runEditor(
        objects[0],
        [&](PickUpLead& e) {
            setControl(e, chip::leadkey::kLeadNGLevel, 70);
            for (std::size_t i = 1; i < objects.size(); ++i) {
                OBJ** o = objects[i];
                (**o).inspected = 0;
                (**o).ngCode = kICNGCannotRecognize;
                disposeUniversalType(o, kICCheckParamTypeUniversal);
            }
        },
        pressing(chip::kPickUpLeadOK));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(stage->moves().size(), movesBefore) << "no stage move during the re-check";
    EXPECT_EQ(ownRecord(stamp)->LeadNGLevel, 70);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE("recorded object " + std::to_string(i));
        OBJ** o = objects[i];
        EXPECT_EQ((**o).inspected, 1);
        EXPECT_EQ((**o).ngCode, 0) << "judged from its clean recording";
        EXPECT_TRUE(has(o, kICCheckParamTypeUniversal));
    }
    EXPECT_NE(judge(objects[1]), 0) << "the live field fails what the recordings pass";
}

} // namespace
} // namespace q7n::test
