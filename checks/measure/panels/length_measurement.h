// The length-measurement link editor: one fiducial-to-target link's taught distances, allowances
// and edge choices, shared between links by name.
//
// The editor edits a copy of one setting entry (its content); nothing reaches the objects before
// OK, except the new setting that opening a new link adds to the fiducial at once (taken away by
// Cancel, which gives the fiducial back as it was on opening) and the removal (Remove), which takes
// effect at once. OK on an unnamed setting asks for a name first. Controls carry tags: the buttons
// 1 OK, 2 Cancel, 3 apply the selected name, 4 name, 5 remove, 10 and 11 measure X and Y; the
// fields and the name list the tags of LengthMeasurementItem. Main thread only; modal.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"
#include "platform/system/property_list.h"

class QCheckBox;
class QComboBox;
class QEventLoop;
class QLineEdit;
class QListWidget;

class ObjectBackup;

namespace q7n::measure {

enum LengthMeasurementItem : int {
    kLMEditOK = 1,
    kLMEditCancel = 2,
    kLMEditApplyName = 3,
    kLMEditName = 4,
    kLMEditRemove = 5,
    kLMEditMeasureX = 10,
    kLMEditMeasureY = 11,
    kLMEditNameList = 12,
    kLMEditDistanceX = 20,
    kLMEditAllowanceX = 21,
    kLMEditAllowanceX2 = 22,
    kLMEditNotInspectionX = 23,
    kLMEditPositionX = 24,
    kLMEditDistanceY = 30,
    kLMEditAllowanceY = 31,
    kLMEditAllowanceY2 = 32,
    kLMEditNotInspectionY = 33,
    kLMEditPositionY = 34,
};

// The name that stands for every unnamed setting in the name list.
inline constexpr const char* kLMUnnamed = "-----";
inline constexpr const char* kLMRemoveQuestion = "Remove length measurement setting. Are you sure?";
inline constexpr const char* kLMVersionNotReadable = "this version is not readable.";
inline constexpr const char* kLMLoadFailed = "failed to load LengthMeasurement.xib";

// Orders the name list by dataName: runs of digits compare by their value ("L2" before "L10"),
// other characters by their code; descending negates the comparison.
class LMStampNameSortDescriptor {
public:
    explicit LMStampNameSortDescriptor(bool ascending = true) : ascending_(ascending) {}
    // -1, 0 or 1.
    int compareObject(const plist::Dict& a, const plist::Dict& b) const;
    static int compareNames(std::string_view a, std::string_view b);

private:
    bool ascending_;
};

// The shared name sheet the editor runs is asked of the chip editor's port
// (checks/chip/panels/chip_parts_ports.h), the lowest that asks it.

class LengthMeasurementEditor : public QObject {
public:
    LengthMeasurementEditor();
    ~LengthMeasurementEditor() override;

    // Opens the editor on the link from fiducial to target (target == fiducial: the link in which
    // that object is the target) and runs it modally. True only when the operator confirmed.
    bool openEditorWithFiducialObj(OBJ** fiducial, OBJ** target);
    // Acts on a button by tag.
    void buttonAction(int tag);

    QWidget* window() const { return window_.data(); }
    // The setting being edited, and the name list as shown (placeholder included).
    const plist::Dict& content() const { return content_; }
    const std::vector<plist::Dict>& names() const { return names_; }
    OBJ** myoh1() const { return myoh1_; }
    OBJ** myoh2() const { return myoh2_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool build();
    bool objectToArray();
    void fillNames();
    void showContent();
    bool commitEditing();
    void measureAxis(bool xAxis);
    void nameSetting();
    void applySelectedName();
    void removeSetting();
    void arrayToAllObject();
    int selectedRow() const;
    bool selectedIsPlaceholder() const;
    void end(int outcome);

    QPointer<QWidget> window_;
    QListWidget* nameList_ = nullptr;
    QLineEdit* fields_[6] = {};
    QCheckBox* notInspection_[2] = {};
    QComboBox* positions_[2] = {};
    QEventLoop* loop_ = nullptr;

    OBJ** myoh1_ = nullptr;
    OBJ** myoh2_ = nullptr;
    plist::Dict content_;
    std::vector<plist::Dict> names_;
    std::unique_ptr<ObjectBackup> backup_;
    int outcome_ = 0;
    bool ended_ = false;
};

// The last editor made.
extern LengthMeasurementEditor* glengthMeasurementEditor;

// Fills the links' editor slot (start-up).
void registerLengthMeasurementEditor();

} // namespace q7n::measure
