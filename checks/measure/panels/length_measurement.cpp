/*
 * Loads one link's setting into content_, lets a modal window change it, and then stores the
 * result or puts the fiducial back. openEditorWithFiducialObj leads: build makes the widgets,
 * objectToArray finds the link and fills content_ and names_, and showContent copies content_ into
 * the controls. During the loop, buttons arrive at buttonAction by tag; commitEditing carries the
 * controls back into content_, and end records outcome_ and stops the loop. Back in
 * openEditorWithFiducialObj, outcome_ 1 stores the setting and spreads it to links of the same
 * name, -1 leaves a removal standing, and 0 restores the backup.
 */
#include "checks/measure/panels/length_measurement.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "camera/live_view_step.h"
#include "checks/chip/panels/chip_parts_ports.h"
#include "checks/measure/length_links.h"
#include "checks/measure/length_measure.h"
#include "files/model_variation.h"
#include "inspection/board_position.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "platform/base/natural_compare.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/ui/alert_panels.h"
#include "ui/panels/modal_window.h"

namespace q7n::measure {

LengthMeasurementEditor* glengthMeasurementEditor = nullptr;

namespace {

// The modal loop keeps the idle step running every tenth of a second.
constexpr int kLMEditIdleMillis = 100;
// Room the name sheet writes into.
constexpr std::size_t kLMNameCapacity = 1024;

std::string lmLocalized(const char* key) {
    // A key without a translation is shown as it is, so the keys double as the English text.
    return res::localizedString(key).value_or(key);
}

// A missing name, a value that is not a string and an empty string all come back as empty, which
// the editor treats as unnamed.
std::string nameOf(const plist::Dict& d) {
    const auto it = d.find(kLMDataName);
    if (it == d.end() || !it->second.string()) return {};
    return *it->second.string();
}

// |ΔX| / 100 or |ΔY| / 100 (mm) between the current measurement points of the pair.
float measuredDistance(OBJ** fiducial, OBJ** target, int positionX, int positionY, bool xAxis) {
    // The rectangles only decide which side the target lies on, and so which edges chooseEdges
    // picks; the distance itself comes from the points of LengthMeasure_GetRealObjPoint. Edges 10
    // and 21 sum to 31, against 30 for 10 and 20, so a half-unit difference between centres still
    // counts. Equal centres count as not right and not below.
    const Rect& t = (**target).rect;
    const Rect& f = (**fiducial).rect;
    // Doubled centres: the comparison needs no rounding.
    const bool right = t.left + t.right > f.left + f.right;
    const bool below = t.top + t.bottom > f.top + f.bottom;
    const EdgeChoice h = chooseEdges(positionX, right);
    const EdgeChoice v = chooseEdges(positionY, below);
    const LMRealPoint pt = LengthMeasure_GetRealObjPoint(target, h.target, v.target);
    const LMRealPoint pf = LengthMeasure_GetRealObjPoint(fiducial, h.fiducial, v.fiducial);
    // The points are in hundredths of a millimetre: x values of 12000 and 14550 differ by 2550,
    // which gives 25.5. The sign is dropped, so the order of the pair does not matter.
    const long d = xAxis ? std::labs(pf.x - pt.x) : std::labs(pf.y - pt.y);
    return float(d) / 100.0f;
}

QString numberText(double v) {
    return QString::number(float(v), 'g', 7);
}

} // namespace

// ---- Name order --------------------------------------------------------------------------------

int LMStampNameSortDescriptor::compareNames(std::string_view a, std::string_view b) {
    return compareNumerically(a, b);
}

int LMStampNameSortDescriptor::compareObject(const plist::Dict& a, const plist::Dict& b) const {
    const int c = compareNames(nameOf(a), nameOf(b));
    return ascending_ ? c : -c;
}

// ---- The editor --------------------------------------------------------------------------------

LengthMeasurementEditor::LengthMeasurementEditor() {
    glengthMeasurementEditor = this;
}

LengthMeasurementEditor::~LengthMeasurementEditor() {
    // An older editor may be destroyed after a newer one was made; the test keeps it from clearing
    // the newer one's pointer.
    if (glengthMeasurementEditor == this) glengthMeasurementEditor = nullptr;
    // The window has no parent, so the editor must delete it, and its child widgets go with it.
    // The QPointer is null if the window was never built or is already gone, and deleting null
    // does nothing.
    delete window_.data();
}

bool LengthMeasurementEditor::build() {
    // The widgets are made once; a second opening of the same editor reuses them.
    if (window_) return true;
    // Without an application there is no window to load.
    if (!QCoreApplication::instance() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        DebugPrintf("%s", kLMLoadFailed);
        return false;
    }
    auto* w = new QWidget(nullptr, Qt::Dialog);
    w->setWindowTitle(QString::fromUtf8(lmLocalized("Length Measurement Setting").c_str()));
    w->setWindowModality(Qt::ApplicationModal);
    auto button = [this, w](const char* title, int tag) {
        auto* b = new QPushButton(QString::fromUtf8(lmLocalized(title).c_str()), w);
        b->setProperty("tag", tag);
        // The editor is the connection's context object, so Qt drops the connection when the
        // editor is destroyed. The tag is captured by value because the lambda outlives this call.
        QObject::connect(b, &QPushButton::clicked, this, [this, tag] { buttonAction(tag); });
        return b;
    };

    nameList_ = new QListWidget(w);
    nameList_->setProperty("tag", int(kLMEditNameList));

    auto* grid = new QGridLayout;
    const char* axes[2] = {"X", "Y"};
    const char* columns[3] = {"Distance (mm)", "Allowance (mm)", "Allowance (mm)"};
    for (int c = 0; c < 3; ++c)
        grid->addWidget(new QLabel(QString::fromUtf8(lmLocalized(columns[c]).c_str()), w), 0, c + 1);
    grid->addWidget(new QLabel(QString::fromUtf8(lmLocalized("Not inspected").c_str()), w), 0, 4);
    grid->addWidget(new QLabel(QString::fromUtf8(lmLocalized("Edges").c_str()), w), 0, 5);
    for (int axis = 0; axis < 2; ++axis) {
        // Tags run on from the axis's base: 0 to 2 are the number fields, 3 the check box and 4
        // the edge choice. For Y the base is 30, so its edge choice is 34.
        const int base = axis == 0 ? kLMEditDistanceX : kLMEditDistanceY;
        grid->addWidget(new QLabel(QString::fromLatin1(axes[axis]), w), axis + 1, 0);
        for (int c = 0; c < 3; ++c) {
            auto* field = new QLineEdit(w);
            field->setProperty("tag", base + c);
            // X takes slots 0 to 2 and Y slots 3 to 5, so the first Y allowance is 1 * 3 + 1 = 4.
            // showContent, commitEditing and measureAxis rely on this order.
            fields_[axis * 3 + c] = field;
            grid->addWidget(field, axis + 1, c + 1);
        }
        notInspection_[axis] = new QCheckBox(w);
        notInspection_[axis]->setProperty("tag", base + 3);
        grid->addWidget(notInspection_[axis], axis + 1, 4);
        positions_[axis] = new QComboBox(w);
        positions_[axis]->setProperty("tag", base + 4);
        // The row index is stored as the edge choice itself, so the order of these items must
        // agree with the values of kLMCentres, kLMFacingEdges and kLMOuterEdges.
        for (const char* p : {"Centres", "Facing edges", "Outer edges"})
            positions_[axis]->addItem(QString::fromUtf8(lmLocalized(p).c_str()));
        grid->addWidget(positions_[axis], axis + 1, 5);
        grid->addWidget(
            button(axis == 0 ? "Measure X" : "Measure Y", axis == 0 ? kLMEditMeasureX : kLMEditMeasureY),
            axis + 1, 6);
    }

    auto* nameButtons = new QHBoxLayout;
    nameButtons->addWidget(button("Apply", kLMEditApplyName));
    nameButtons->addWidget(button("Name...", kLMEditName));
    nameButtons->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button("Remove", kLMEditRemove));
    buttons->addStretch();
    buttons->addWidget(button("Cancel", kLMEditCancel));
    auto* ok = button("OK", kLMEditOK);
    ok->setDefault(true);
    buttons->addWidget(ok);

    auto* column = new QVBoxLayout(w);
    column->addWidget(nameList_);
    column->addLayout(nameButtons);
    column->addLayout(grid);
    column->addLayout(buttons);
    w->installEventFilter(this);
    window_ = w;
    return true;
}

bool LengthMeasurementEditor::eventFilter(QObject* watched, QEvent* event) {
    // While the loop runs, closing the window is turned into Cancel. The event is swallowed so
    // that the window stays until the loop has ended and openEditorWithFiducialObj hides it.
    // Without a loop the close goes through as usual.
    if (watched == window_.data() && event->type() == QEvent::Close && loop_) {
        event->ignore();
        buttonAction(kLMEditCancel);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool LengthMeasurementEditor::openEditorWithFiducialObj(OBJ** fiducial, OBJ** target) {
    if (!fiducial || !*fiducial || !target || !*target) return false;
    if (!build()) return false;
    clearUndo(nullptr);
    // Entries name their partner by object id, so both objects need one before objectToArray looks
    // for the link or makes a new one.
    files::addObjectId(fiducial);
    files::addObjectId(target);
    myoh1_ = fiducial;
    myoh2_ = target;
    // Starting from 0 means that a loop which ends without end being called counts as Cancel.
    outcome_ = 0;
    ended_ = false;
    // The backup must be taken before objectToArray, which may add a new setting to the fiducial;
    // a later copy would already contain it and Cancel could not take it away.
    backup_ = std::make_unique<ObjectBackup>(fiducial);

    const bool opened = objectToArray();
    if (opened) {
        // Editing through the target edits another fiducial: that one is what Cancel gives back.
        if (myoh1_ != fiducial) backup_ = std::make_unique<ObjectBackup>(myoh1_);
        showContent();
        doSGIdle();
        ui::runModalWindow(*window_, loop_, kLMEditIdleMillis);
        if (outcome_ == 1) {
            addParamToObj(myoh1_, content_);
            // When the editor was opened through the target, its result entry already exists,
            // since objectToArray found the fiducial by it. Otherwise the target gets an entry
            // that points back to the fiducial.
            if (fiducial != target) {
                const plist::Value result = makeResultEntry(objIdOf(myoh1_));
                if (result.dict()) addParamToObj(myoh2_, *result.dict());
            }
            // This runs after the link's own setting is stored, and before content_ is cleared
            // below, because it takes the name and values from there.
            arrayToAllObject();
            ++upeddata;
        } else if (outcome_ != -1) {
            // Only an outcome other than 1 and -1 comes here. After Remove, restoring would bring
            // the deleted setting back.
            backup_->restore();
        }
        window_->hide();
    }
    backup_.reset();
    content_.clear();
    names_.clear();
    if (nameList_) nameList_->clear();
    return opened && outcome_ == 1;
}

bool LengthMeasurementEditor::objectToArray() {
    // Only version 0 of the data is understood. The check comes first, so data of another version
    // is reported and left as it was.
    if (UniObj** att = getUniversalHandle(myoh1_, kLengthMeasureTypeUniversal); att && (**att).version != 0) {
        const std::string ok = lmLocalized("OK");
        Note(lmLocalized(kLMVersionNotReadable).c_str(), ok.c_str(), nullptr, nullptr, nullptr);
        return false;
    }
    const ObjIdBytes targetId = objIdOf(myoh2_);
    // Opened on a single object, the link is followed backwards: the first result entry gives the
    // fiducial's id, and that fiducial must hold a setting with this object's id. If either step
    // fails the editor does not open; otherwise myoh1_ moves to the fiducial found.
    if (myoh1_ == myoh2_) {
        const plist::Array own = arrayFromObj(myoh2_);
        const auto result = std::find_if(
            own.begin(), own.end(), [](const plist::Value& e) { return entryDataType(e) == kLMResultEntry; });
        if (result == own.end()) return false;
        const std::optional<ObjIdBytes> fiducialId = entryObjId(*result);
        OBJ** fiducial = fiducialId ? findLengthMeasureObject(*fiducialId) : nullptr;
        if (!fiducial) return false;
        const plist::Array theirs = arrayFromObj(fiducial);
        const auto setting = std::find_if(theirs.begin(), theirs.end(), [&](const plist::Value& e) {
            return entryDataType(e) == kLMSettingEntry && entryObjId(e) == targetId;
        });
        if (setting == theirs.end() || !setting->dict()) return false;
        myoh1_ = fiducial;
        content_ = *setting->dict();
    } else {
        const plist::Array theirs = arrayFromObj(myoh1_);
        const auto setting = std::find_if(theirs.begin(), theirs.end(), [&](const plist::Value& e) {
            return entryDataType(e) == kLMSettingEntry && entryObjId(e) == targetId;
        });
        if (setting != theirs.end() && setting->dict()) {
            content_ = *setting->dict();
        } else {
            // A new link: the taught distances are those of the two centres now.
            const LongPoint a = getObjRealLongPoint(myoh1_), b = getObjRealLongPoint(myoh2_);
            LMSetting s;
            // Centres at 5000 and 7250 are 2250 apart, which gives a taught distance of 22.5 mm.
            s.distanceX = float(std::labs(long(a.h) - long(b.h))) / 100.0f;
            s.distanceY = float(std::labs(long(a.v) - long(b.v))) / 100.0f;
            const plist::Value entry = makeSettingEntry(targetId, s);
            content_ = entry.dict() ? *entry.dict() : plist::Dict{};
            // The new setting is stored before fillNames runs, because fillNames collects names
            // from the objects and not from content_.
            addParamToObj(myoh1_, content_);
        }
    }
    fillNames();
    return true;
}

void LengthMeasurementEditor::fillNames() {
    names_.clear();
    names_.reserve(50);
    bool unnamed = false;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if ((**o).flags & kObjFlagHidden) continue;
        if (!hasLengthMeasureData(o)) continue;
        for (const plist::Value& e : arrayFromObj(o)) {
            if (entryDataType(e) != kLMSettingEntry || !e.dict()) continue;
            const std::string name = nameOf(*e.dict());
            if (name.empty()) {
                unnamed = true;
                continue;
            }
            // A name is listed once, with the values of the first setting found under it; later
            // settings of that name are passed over.
            const bool known = std::any_of(names_.begin(), names_.end(),
                                           [&](const plist::Dict& d) { return nameOf(d) == name; });
            if (!known) names_.push_back(*e.dict());
        }
    }
    // However many settings are unnamed, they share one row. Its dictionary holds only the
    // placeholder name and no values, which is why applySelectedName refuses it.
    if (unnamed) names_.push_back(plist::Dict{{kLMDataName, plist::Value(kLMUnnamed)}});
    const LMStampNameSortDescriptor order(true);
    std::stable_sort(names_.begin(), names_.end(), [&](const plist::Dict& a, const plist::Dict& b) {
        return order.compareObject(a, b) < 0;
    });

    // The rows are filled in the order of names_, so a row number is also an index into names_.
    // selectedIsPlaceholder and applySelectedName depend on that; sorting the widget alone would
    // break them.
    nameList_->clear();
    for (const plist::Dict& d : names_) nameList_->addItem(QString::fromUtf8(nameOf(d).c_str()));
    // An unnamed setting stands under the placeholder.
    std::string wanted = nameOf(content_);
    if (wanted.empty()) wanted = kLMUnnamed;
    // If no row carries the wanted name, the first one is selected.
    int row = 0;
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (nameOf(names_[i]) == wanted) {
            row = int(i);
            break;
        }
    if (!names_.empty()) nameList_->setCurrentRow(row);
}

void LengthMeasurementEditor::showContent() {
    const LMSetting s = settingFromEntry(plist::Value(content_));
    const float values[6] = {s.distanceX, s.allowanceX, s.allowanceX2,
                             s.distanceY, s.allowanceY, s.allowanceY2};
    for (int i = 0; i < 6; ++i) fields_[i]->setText(numberText(values[i]));
    notInspection_[0]->setChecked(s.notInspectionX);
    notInspection_[1]->setChecked(s.notInspectionY);
    // An edge choice that is neither facing nor outer edges is shown as centres, so an unknown
    // stored value cannot leave the box without a selection.
    auto position = [](int p) { return p == kLMFacingEdges || p == kLMOuterEdges ? p : int(kLMCentres); };
    positions_[0]->setCurrentIndex(position(s.positionX));
    positions_[1]->setCurrentIndex(position(s.positionY));
}

bool LengthMeasurementEditor::commitEditing() {
    float values[6];
    // All six fields are read before content_ is touched, so one bad field leaves it unchanged and
    // receives the focus. Empty text fails to parse; "nan" and "inf" do parse and are caught by
    // the isfinite test.
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        const double v = fields_[i]->text().trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v)) {
            fields_[i]->setFocus();
            return false;
        }
        values[i] = float(v);
    }
    // Starting from the present setting, not from a blank one, keeps whatever the controls do not
    // show.
    LMSetting s = settingFromEntry(plist::Value(content_));
    s.distanceX = values[0];
    s.allowanceX = values[1];
    s.allowanceX2 = values[2];
    s.distanceY = values[3];
    s.allowanceY = values[4];
    s.allowanceY2 = values[5];
    s.notInspectionX = notInspection_[0]->isChecked();
    s.notInspectionY = notInspection_[1]->isChecked();
    s.positionX = positions_[0]->currentIndex();
    s.positionY = positions_[1]->currentIndex();
    storeSetting(content_, s);
    return true;
}

int LengthMeasurementEditor::selectedRow() const {
    // Gives -1 when there is no list yet or no row is selected; callers must test for it before
    // indexing names_.
    return nameList_ ? nameList_->currentRow() : -1;
}

bool LengthMeasurementEditor::selectedIsPlaceholder() const {
    const int row = selectedRow();
    return row >= 0 && std::size_t(row) < names_.size() && nameOf(names_[std::size_t(row)]) == kLMUnnamed;
}

void LengthMeasurementEditor::end(int outcome) {
    // The outcome is set before the loop is told to exit, because openEditorWithFiducialObj reads
    // outcome_ and not the loop's return code.
    outcome_ = outcome;
    ended_ = true;
    if (loop_) loop_->exit(outcome);
}

void LengthMeasurementEditor::buttonAction(int tag) {
    // The loop ends at its next turn: a click in between must not change the outcome.
    if (ended_) return;
    switch (tag) {
    case kLMEditOK:
        if (!commitEditing()) return;
        // The selected row decides here. fillNames selects the placeholder for an unnamed setting,
        // so OK then goes through the name sheet, and nameSetting ends the run itself.
        if (selectedIsPlaceholder())
            nameSetting();
        else
            end(1);
        return;
    case kLMEditCancel:
        end(0);
        return;
    case kLMEditApplyName:
        applySelectedName();
        return;
    case kLMEditName:
        if (commitEditing()) nameSetting();
        return;
    case kLMEditRemove:
        removeSetting();
        return;
    case kLMEditMeasureX:
    case kLMEditMeasureY:
        measureAxis(tag == kLMEditMeasureX);
        return;
    default:
        return;
    }
}

void LengthMeasurementEditor::nameSetting() {
    char typed[kLMNameCapacity] = {};
    const std::string preset = nameOf(content_);
    auto& ports = chip::chipPartsPorts();
    // Leaving the sheet without accepting, or a name that the check below refuses, returns to the
    // open editor. Values committed beforehand stay in content_.
    if (ports.HS_InputName(window_.data(), preset.c_str(), typed) != 1) return;
    char accepted[kLMNameCapacity] = {};
    if (!ports.HS_vuzo_checkInputName(typed, accepted)) return;
    accepted[kLMNameCapacity - 1] = '\0';
    content_[kLMDataName] = plist::Value(std::string(accepted));
    // Accepting a name also confirms the whole edit, so the Name button closes the editor just as
    // OK does. If other links already carry that name, arrayToAllObject gives them this setting's
    // values.
    end(1);
}

void LengthMeasurementEditor::applySelectedName() {
    const int row = selectedRow();
    if (row < 0 || std::size_t(row) >= names_.size() || selectedIsPlaceholder()) return;
    const plist::Dict& named = names_[std::size_t(row)];
    content_[kLMDataName] = plist::Value(nameOf(named));
    // The values come from names_, as collected on opening. showContent then refills the controls,
    // so numbers typed but not committed are replaced.
    storeSetting(content_, settingFromEntry(plist::Value(named)));
    showContent();
}

void LengthMeasurementEditor::removeSetting() {
    const std::string question = lmLocalized(kLMRemoveQuestion);
    const std::string cancel = lmLocalized("Cancel"), ok = lmLocalized("OK");
    // The default button keeps the link.
    if (Caution(question.c_str(), cancel.c_str(), ok.c_str(), nullptr, nullptr) != 0) return;
    const ObjIdBytes fiducialId = objIdOf(myoh1_), targetId = objIdOf(myoh2_);
    // Takes out the first entry of the given type for this partner and writes the array back. An
    // object without such an entry is left untouched, as with a new link whose target has no
    // result entry yet.
    auto removeFirst = [](OBJ** o, int type, const ObjIdBytes& partner) {
        plist::Array entries = arrayFromObj(o);
        const auto it = std::find_if(entries.begin(), entries.end(), [&](const plist::Value& e) {
            return entryDataType(e) == type && entryObjId(e) == partner;
        });
        if (it == entries.end()) return;
        entries.erase(it);
        setArrayToObj(o, entries);
    };
    removeFirst(myoh1_, kLMSettingEntry, targetId);
    removeFirst(myoh2_, kLMResultEntry, fiducialId);
    // The outcome -1 ends the run without storing content_, which would put the setting back.
    end(-1);
}

void LengthMeasurementEditor::measureAxis(bool xAxis) {
    // The edges the boxes show, whatever the other fields hold yet.
    const float d =
        measuredDistance(myoh1_, myoh2_, positions_[0]->currentIndex(), positions_[1]->currentIndex(), xAxis);
    // Only the distance of this axis changes; allowances and the other axis keep what they hold.
    // Slots 0 and 3 are the X and Y distance fields.
    content_[xAxis ? kLMDistanceX : kLMDistanceY] = plist::Value(d);
    fields_[xAxis ? 0 : 3]->setText(numberText(d));
}

void LengthMeasurementEditor::arrayToAllObject() {
    const std::string name = nameOf(content_);
    // Without this, an empty name would match every other unnamed setting and overwrite unrelated
    // links.
    if (name.empty()) return;
    const LMSetting s = settingFromEntry(plist::Value(content_));
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if (!hasLengthMeasureData(o)) continue;
        plist::Array entries = arrayFromObj(o);
        bool copied = false;
        for (plist::Value& e : entries) {
            plist::Dict* d = e.dict();
            if (!d || entryDataType(e) != kLMSettingEntry || nameOf(*d) != name) continue;
            storeSetting(*d, s);
            copied = true;
        }
        // Objects with no setting of this name are not rewritten. Unlike fillNames, this walk does
        // not skip hidden objects, so their links of the same name follow too.
        if (copied) setArrayToObj(o, entries);
    }
}

void registerLengthMeasurementEditor() {
    lengthLinkHooks().openEditorWithFiducialObj = [](OBJ** fiducial, OBJ** target) {
        // The editor lives for one opening: the run is modal, so it has finished before the
        // destructor deletes the window.
        LengthMeasurementEditor editor;
        return editor.openEditorWithFiducialObj(fiducial, target);
    };
}

} // namespace q7n::measure
