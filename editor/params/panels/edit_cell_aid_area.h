// The cell-aid area editor: for a cell-aid object without the newer cell-aid record, a small
// modal panel that edits its search range and correction axes; OK writes them back, Cancel and
// the close box leave the object as it was. For an object with the record, a context menu at the
// mouse whose chosen item is carried out at once. One shared editor serves the program's run. Main
// thread only.
#pragma once

#include <QPointer>

#include "editor/params/cell_aid_area.h"
#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/panel_pieces.h"

class QEventLoop;

namespace q7n::params {

enum EditCellAidAreaTag : SInt32 {
    kCellAidTagOK = 1,
    kCellAidTagCancel = 2,
    kCellAidTagRange = 3,
    kCellAidTagExtraPictures = 5,
    kCellAidTagBoth = 6,
    kCellAidTagYOnly = 7,
    kCellAidTagXOnly = 8,
};

class EditCellAidArea final : public ui::MyDITL, public ui::SharedPanel<EditCellAidArea> {
public:
    // Without an application no window can be made: "failed to load EditCellAidArea nib" is logged.
    EditCellAidArea();
    ~EditCellAidArea() override;

    // Runs the editor on the object; true.
    bool open_EditCellAidArea(OBJ** obj);
    // 1 for the panel face (the fields filled), 0 for an object with the cell-aid record.
    int setUp();
    void myAction(SInt32 tag);
    bool windowShouldClose();

    QWidget* window() const;
    OBJ** selobj() const { return selobj_; }

private:
    void build();
    void show(const CellAidPanelValues& v);
    CellAidPanelValues shown();

    // The context menu of an object with the cell-aid record: built, shown at the mouse, and the
    // chosen item carried out at once.
    void menuFace();

    QPointer<ui::CloseBoxDialog> _window;
    QEventLoop* loop_ = nullptr;
    OBJ** selobj_ = nullptr;
    SInt32 menuActionTag_ = 0;
    // Kept between openings: the angle-measurement limit stays released until released again.
    bool AngleLimitRelease_ = false;
};

// What the editor's menu asks of the windows above it: the cell-aid percentage panel.
struct CellAidEditorHooks {
    static constexpr const char* kHookBag = "params.cellAidEditor";
    template <class Sig> using Slot = hooks::Slot<Sig>;
    // Without the panel nothing opens.
    Slot<void()> Open_HS_CellAidAidPercent_Win{"Open_HS_CellAidAidPercent_Win", [] {}};
};

inline CellAidEditorHooks& cellAidEditorHooks() {
    return hooks::Hooks<CellAidEditorHooks>::get();
}

// Opens the editor on the object; false only when it cannot be made.
Boolean Open_EditCellAidArea(OBJ** obj);

} // namespace q7n::params
