// The lead editor's run: the test of the record on the object's image, the lead lighting change,
// the modal editing of one object, and the entries through which the board view opens the editor
// and others ask about it. Invariants:
//  - a test leaves the object as it found it: its stamp number and rotation flag are its own again
//    and the traps it stored for the lead core (attachment 101) are gone;
//  - while the editor runs the object holds the found rectangle and its own one in the second
//    rectangle; both are put back before the re-check, whatever the answer;
//  - Cancel gives the object back exactly as it was when the editor opened.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QTabWidget>

#include <cstdlib>
#include <cstring>
#include <string>

#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_view_step.h"
#include "checks/chip/ic_body_editor.h"
#include "checks/chip/ic_check.h"
#include "checks/chip/ic_drawing.h"
#include "checks/chip/ic_result_archive.h"
#include "checks/chip/ic_type_store.h"
#include "checks/chip/lead_core.h"
#include "checks/chip/lead_editor_values.h"
#include "checks/chip/lead_teach.h"
#include "checks/chip/panels/ic_body_adjust.h"
#include "checks/chip/panels/pick_up_lead.h"
#include "checks/matching/buffer_copies.h"
#include "files/stamp_identity.h"
#include "model/objects/obj_copy.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_store.h"
#include "platform/resources/resources.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/modal_window.h"

namespace q7n::chip {

namespace {

// How often the idle step runs while the editor is open.
constexpr int kPickUpLeadIdleMillis = 100;
// The answers of the lead-count question.
constexpr int kCountsOK = 1;
constexpr int kCountsCancel = 0;
constexpr int kCountsInherit = -1;

// 1 while the editor's modal run is on.
int opened_PickUpLeadWin = 0;

std::string localizedText(const char* key) {
    return res::localizedString(key).value_or(key);
}

// The editor's traps (none without a path editor).
plist::Array editorTraps(ui::PathEditor* editor) {
    return editor ? editor->getPaths() : plist::Array{};
}

// The traps back into the path editor, record by record, so that its selection stays.
void putTrapsBack(ui::PathEditor* editor, const plist::Array& traps) {
    if (!editor || traps.size() != editor->count()) return;
    for (std::size_t i = 0; i < traps.size(); ++i)
        if (plist::Dict* live = editor->pathAt(i); live && traps[i].dict()) *live = *traps[i].dict();
    editor->pathsEdited();
}

} // namespace

std::optional<std::vector<std::uint8_t>> PickUpLead::TEST(IC_Check_Param* param) {
    if (!param || !vimMaster || !vimMaster->data) return std::nullopt;
    // The path editor tells its observers about the results written back below; a test they start
    // meanwhile would only repeat this one.
    static bool testing = false;
    if (testing) return std::nullopt;
    testing = true;

    ui::PathEditor* editor = pathObject();
    plist::Array traps = editorTraps(editor);
    const auto shown = [&](const std::optional<std::vector<std::uint8_t>>& result, vImage_Buffer* work) {
        if (editor) editor->setImage(work, ui::kPathEditorCurrentImage);

        // The frames of the result on a clear picture laid over the image.
        OwnedVimage frames;
        copyVimageClear(vimMaster, frames.get());
        int ngMarks = 0;
        int parts[kLeadPartFlags] = {};
        int refused = 0;
        if (result && diplayLeadFrame) {
            if (auto sides = unarchiveICResult(*result)) {
                const plist::Data record{
                    std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(param),
                                              reinterpret_cast<const std::uint8_t*>(param) + sizeof *param)};
                for (plist::Value& side : *sides)
                    if (plist::Dict* d = side.dict()) {
                        (*d)["check_param"] = record;
                        if (!frames.empty()) ngMarks += drawLeadGapResult(frames.get(), *d, parts);
                    }
                refused = update_numofLead(*sides, param);
            }
        }
        if (mNoLeads) {
            mNoLeads->setText(QString::fromStdString(noLeadsMessage(refused)));
            mNoLeads->setVisible(refused != 0);
        }
        if (editor) editor->setImage(frames.empty() ? nullptr : frames.get(), ui::kPathEditorOverlay0);

        if (diplayLeadFrame) {
            const int balance = leadBalanceState(*param);
            const int ngShown = leadNGCountShown(ngMarks, balance);
            if (mHasNG) {
                mHasNG->setText(QString::number(ngShown));
                mHasNG->setVisible(ngShown != 0);
            }
            parts[kLeadBalancePart] = balance;
            LeadPartColorChange(parts);
        }
    };
    const auto result = testLeadParams(myOh, *vimMaster, param, traps, shown);
    if (myOh) putTrapsBack(editor, traps);
    testing = false;
    return result;
}

void PickUpLead::changeLeadLighting(int popUpIndex) {
    const int kind = lightingKindOfPopupIndex(popUpIndex);
    myIC_Check_Param.leadKindOfWorld = SInt16(kind);
    if (!myOh || !vimMaster) {
        TEST(&myIC_Check_Param);
        return;
    }
    // Lead images of another lighting are cut from the lighting image the object is judged on.
    const bool trapLighting = mBodyAdjustTab && mBodyAdjustTab->useBody_kindOfWorld();
    (**myOh).worldNo = (kind != 0 || trapLighting) ? 1 : 0;

    std::free(vimMaster->data);
    *vimMaster = vImage_Buffer{};
    leadEditorLighting(myOh);
    getICImageFromWorld(myOh, vimMaster);
    doSGIdle();
    (void)Button85();
    TEST(&myIC_Check_Param);
}

int PickUpLead::open_PickUpLead(vImage_Buffer* image, OBJ** oh) {
    if (!mWindow || !oh || !*oh) return 0;
    ui::PathEditor* editor = pathObject();

    // 1. A clean start on the image.
    if (mWaveDebugView) mWaveDebugView->hide();
    if (mHasNG) mHasNG->hide();
    if (mNoLeads) mNoLeads->hide();
    if (editor) editor->removeAllPaths();
    reloadTrapList();
    vimMaster = image;

    // The object as it is now, for Cancel. Taken before the record is read: reading the record of
    // a stamp's object drops the object's own record, which Cancel must give back too.
    ObjectBackup backup(oh);

    // 2. The governing record at zero angle, and the state of the controls.
    myOh = nullptr;
    IC_Check_Param& p = myIC_Check_Param;
    openLeadParams(oh, &p);
    // Only the lead counts of the kept record are asked about on OK.
    keptParam_ = p;
    oh_ = oh;
    objAngle = rollFlag2Angle((**oh).rollFlag);
    if (mLightingButton) {
        const QSignalBlocker quiet(mLightingButton);
        mLightingButton->setCurrentIndex(lightingPopupIndexOfKind(p.leadKindOfWorld));
    }
    LightingButtonEnable();
    if (mShowHideButton && !mShowHideButton->isChecked()) {
        const QSignalBlocker quiet(mShowHideButton);
        mShowHideButton->setChecked(true);
    }
    diplayLeadFrame = 1;
    flipBodyDisplay_ = 0;
    bestMatchIndex_ = -1;

    // 3. The record into the controls; the stamp's traps.
    check_param2mUIControl(&p);
    LeadPartColorChange(nullptr);
    myOh = oh;
    if (editor)
        if (const auto traps = SetBodyPaths(oh)) editor->setPaths(*traps);
    reloadTrapList();

    // 4. The first test; a new object takes the body it found as its body trap and is tested with it.
    const bool newObject = editor && takesDefaultBodyTrap(oh, editorTraps(editor));
    auto first = TEST(&p);
    if (newObject && first)
        if (auto trap = defaultBodyTrap(oh, *image, p)) {
            plist::Array traps = editorTraps(editor);
            traps.push_back(plist::Value(std::move(*trap)));
            editor->setPaths(traps);
            reloadTrapList();
            first = TEST(&p);
        }
    keepFirstLeadTest(oh, first, &p);

    // 5. The recording switch, and the modal run.
    if (mDebugOnOff) {
        const QSignalBlocker quiet(mDebugOnOff);
        mDebugOnOff->setChecked(gICTypeDBSW() != 0);
    }
    if (gICTypeDBSW() == 0) ::new_ICTypeObj_DB();
    if (mTabView) mTabView->setCurrentIndex(0);
    mWindow->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    int code = 0;
    while (code == 0) code = ui::runModalWindow(*mWindow, loop_, kPickUpLeadIdleMillis);

    // 6. Lead counts that differ from those the object had are confirmed.
    if (code == kPickUpLeadOK && leadCountsDiffer(keptParam_, p)) {
        const std::string ok = localizedText("OK"), cancel = localizedText("Cancel"),
                          inherit = localizedText("Inherit");
        switch (_Q7N_NSRunAlertPanel(localizedText("leads_is_different").c_str(), "", ok.c_str(),
                                     cancel.c_str(), inherit.c_str())) {
        case kCountsOK:
            break;
        case kCountsInherit:
            inheritLeadCounts(keptParam_, &p);
            break;
        case kCountsCancel:
        default:
            code = kPickUpLeadCancel;
            break;
        }
    }

    myOh = nullptr;
    if (code == kPickUpLeadOK) {
        // 8. Stored into the object, or into its stamp and all the stamp's objects.
        plist::Array traps = editorTraps(editor);
        if (mUIControl.empty() || !mUIControl.front().dict()) mUIControl.emplace_back(plist::Dict{});
        applyLeadEditorOK(oh, *mUIControl.front().dict(), &p, traps);
    } else {
        // 7. Cancel: the object as it was.
        backup.restore();
    }

    // 9. Nothing of this run stays in the window.
    if (editor) {
        editor->removeAllPaths();
        for (int index : {ui::kPathEditorCurrentImage, ui::kPathEditorOverlay0, ui::kPathEditorOverlay1})
            editor->setImage(nullptr, index);
    }
    reloadTrapList();
    mWindow->hide();
    vimMaster = nullptr;
    oh_ = nullptr;
    return code;
}

} // namespace q7n::chip

int Open_PickUpLead(OBJ** obj) {
    using namespace q7n::chip;
    if (!obj || !*obj) return 0;
    makeICController();
    PickUpLead* editor = PickUpLead::getSharedController();
    if (!editor) editor = new PickUpLead();

    // The image at the place the run's position search finds, cut as the run cuts it.
    leadEditorLighting(obj);
    vImage_Buffer image{};
    const LeadEditorPlace place = cutLeadEditorImage(obj, &image);

    // The object keeps the found place while the editor runs, so that the editor cuts new images
    // there.
    opened_PickUpLeadWin = 1;
    const int code = editor->open_PickUpLead(&image, obj);
    opened_PickUpLeadWin = 0;
    putLeadEditorPlaceBack(obj, place);
    std::free(image.data);

    if (code == kPickUpLeadOK) checkAfterLeadEditorOK(obj);
    return code;
}

CGRect GetPickUpViewView() {
    const q7n::chip::PickUpLead* editor = q7n::chip::PickUpLead::getSharedController();
    return editor ? editor->PickUpViewGlobalBounds() : CGRect{};
}

bool isOpened_PickUpLeadWin() {
    return q7n::chip::opened_PickUpLeadWin != 0;
}
