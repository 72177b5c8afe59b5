// The body adjust tab of the IC lead editor: one body trap at a time, its reference images listed
// binarised as the trap judges them, the trap's area of the object's image with its grid and the
// cells where it differs from the selected reference image, and the controls that edit the trap's
// binarisation, grid, lighting image and reference images.
//
// The tab knows the lead editor only through BodyAdjustHost (the lead editor implements it): the
// path editor holding the traps (none registered: the tab shows an empty list), the object and
// image being edited, the editor's record and its three counters, its tab view and its test. The
// grid operations come from the chip panels' port. Main thread only.
#pragma once

#include <QImage>
#include <QTableWidget>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/cocoa/cocoa_types.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/vimage_buffer.h"
#include "ui/panels/path_editor.h"

struct OBJ;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;
struct IC_Check_Param;

namespace q7n::chip {

// The tab's controls by tag (the sender's "tag" property).
enum BodyAdjustTag : int {
    kBodyAdjustNothing = 0,
    kBodyAdjustAddImage = 1,
    kBodyAdjustDeleteImage = 2,
    kBodyAdjustAutoBW = 3,
    kBodyAdjustManualBW = 4,
    kBodyAdjustLighting = 5,
    kBodyAdjustToggle = 6,
    kBodyAdjustBlur = 7,
    kBodyAdjustGrid = 8,
    kBodyAdjustRefresh = 9,
    kBodyAdjustReplaceImage = 10,
    kBodyAdjustImage180 = 11,
    kBodyAdjustOpenTab = 1000,
    kBodyAdjustLeadTab = 1001,
};

// The editor's tabs.
inline constexpr int kLeadTab = 0;
inline constexpr int kBodyAdjustTab = 1;

// What the tab asks of the lead editor that shows it.
class BodyAdjustHost {
public:
    virtual ~BodyAdjustHost() = default;

    // The path editor with the traps; null when none is registered.
    virtual ui::PathEditor* pathEditor() = 0;
    // The object being edited (null between openings and while values move between the record and
    // the controls) and its image (owned by the editor's caller; null between openings).
    virtual OBJ** editedObject() = 0;
    virtual vImage_Buffer* masterImage() = 0;
    // The record being edited.
    virtual IC_Check_Param* editorRecord() = 0;

    // 1: the next tab switch request is swallowed.
    virtual int& lockTab() = 0;
    // The reference image to select when the tab is rebuilt; -1 none.
    virtual int& bestMatchIndex() = 0;
    // Toggle counter: odd = the tab shows the trap's plain lighting image.
    virtual int& flipBodyDisplay() = 0;

    // The tab shown (kLeadTab or kBodyAdjustTab) and choosing one.
    virtual int shownTab() const = 0;
    virtual void selectTab(int tab) = 0;
    // The editor's lead test on the record; its result is not kept here.
    virtual void runTest(IC_Check_Param* record) = 0;
};

// One row of the reference image list: the image binarised as the trap judges it, and the
// reference image's offset.
struct BodyImageRow {
    QImage image;
    CGPoint offPt{};
};

// The list of reference images. A click that changes the selected row or finds another number of
// rows remembers both and tells `changed` the selected row.
class BodyImageTableView : public QTableWidget {
public:
    explicit BodyImageTableView(QWidget* parent = nullptr);

    int lastSelectedRow = -1;
    int lastNumberOfRows = 0;
    std::function<void(int row)> changed;

    // The selected row, -1 for none.
    int selectedRow() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The binarisation values of a trap that has none yet.
plist::Dict defaultBodyAdjustValues();

// Tab 1 of the lead editor.
class BodyAdjustTab : public QWidget {
public:
    explicit BodyAdjustTab(BodyAdjustHost& host, QWidget* parent = nullptr);

    // Rebuilds the tab for the selected trap; keepRow 1 keeps the selected reference image.
    void setUpBodyAdjustView(int keepRow);
    // The tab's controls: by the sender's tag, with the sender's value.
    void BodyAdjustAction(QObject* sender);
    void BodyAdjustAction(int tag, double value);
    // Switches the editor's tab (swallowed once while lockTab is set).
    void switchTabView(int tab);
    // The index of the selected trap's best-matching reference image into bestMatchIndex.
    void setBestMatchIndex();
    // Whether any trap of the editor is judged on a lighting image of its own.
    bool useBody_kindOfWorld();
    // Adds a reference image to the trap at the index of the editor (the selected one) from the
    // current picture, or from the picture of the trap's lighting kind.
    void addImageBy_kindOfWorld(std::size_t trapIndex);
    // The list's selection changed to row (-1: nothing to do).
    void BodyImageTableView_Change(int row);

    // ---- What the tab shows ----
    // The selected trap's "autoBW", "manualBW", "blur" and "grid".
    const plist::Dict& bodyAdjustControl() const { return mBodyAdjustControl; }
    const std::vector<BodyImageRow>& bodyImageList() const { return mBodyImageList; }
    BodyImageTableView* imageTable() const { return mImageTable; }
    // The trap's lighting pop-up (the editor enables it with its own).
    QComboBox* lightingButton() const { return mLightingButton_Body; }
    // The control with the tag, null when the tab has none.
    QWidget* control(int tag) const;

private:
    // The selected trap: its index in the editor and its live record; null without one.
    plist::Dict* selectedTrap(std::size_t* index = nullptr) const;
    // The four values of the trap, defaults where it has none.
    plist::Dict bodyValuesOf(const plist::Dict& trap) const;
    void storeBodyValues(plist::Dict& trap, const plist::Dict& values);
    void showControlValues();
    void fillImageTable(int selectRow);
    void changeLighting(int popUpIndex);
    // The object's picture of the trap's lighting kind as image 0, toggle counter 1.
    void showTrapLighting(const plist::Dict& trap);
    // Cuts the trap's area, grids it, marks the cells that differ from the row and puts it back
    // into the trap's image, which becomes image 0.
    void compareTrapArea(plist::Dict& trap, int row);

    BodyAdjustHost& host_;
    plist::Dict mBodyAdjustControl;
    std::vector<BodyImageRow> mBodyImageList;
    // The rows' binarised pixels, for the comparison with the trap's area.
    std::vector<plist::Data> rowPixels_;
    BodyImageTableView* mImageTable = nullptr;
    QComboBox* mLightingButton_Body = nullptr;
    QCheckBox* autoBW_ = nullptr;
    QDoubleSpinBox* manualBW_ = nullptr;
    QSpinBox* blur_ = nullptr;
    QSpinBox* grid_ = nullptr;
    // While the controls are filled from the dictionary their signals do nothing.
    bool filling_ = false;
};

} // namespace q7n::chip
