// The two confirmations of the stamp commands: the update confirmation, shown when an object with
// changes of its own is made into its stamp again (update the stamp, make a new one, or cancel),
// and the delete confirmation (the stamp only, the stamp with its objects, or cancel). Each is
// one shared modal panel, floating above the other windows, its texts from the string table of
// its own name. Main thread only.
#pragma once

#include <QPointer>
#include <string_view>

#include "editor/params/stamp_confirm.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/panel_pieces.h"

namespace q7n::params {

class ChangeShape final : public ui::MyDITL, public ui::SharedPanel<ChangeShape> {
public:
    // Without an application no window can be made: "failed to load ChangeShape nib" is logged.
    ChangeShape();
    ~ChangeShape() override;

    // One modal run: 1 when a stamp button answered (the answer filled), 2 when cancelled or
    // closed, 0 without a window.
    short open_ChangeShape(OBJ** obj, OBJ** stamp, model::ChangeShapeAnswer* answer);
    bool setUp();
    void myAction(int tag);
    bool windowShouldClose();

    QDialog* window() const { return _window; }
    const ChangeShapeSetUp& state() const { return state_; }

private:
    void build();

    QPointer<ui::CloseBoxDialog> _window;
    OBJ** selobj_ = nullptr;
    OBJ** shape_ = nullptr;
    model::ChangeShapeAnswer* flags_ = nullptr;
    ChangeShapeSetUp state_;
};

class DelShapeVuzo final : public ui::MyDITL, public ui::SharedPanel<DelShapeVuzo> {
public:
    // Without an application: "failed to load DelShapeVuzo nib".
    DelShapeVuzo();
    ~DelShapeVuzo() override;

    // One modal run naming the stamp (or its folder): the tag of the button (1 cancel, 2 the stamp
    // only, 3 with its objects), 2 when closed; 2 is not offered with haveToAll.
    short open_DelShapeVuzo(OBJ** stamp, std::string_view name, bool haveToAll);
    void myAction(int tag);
    bool windowShouldClose();

    QDialog* window() const { return _window; }

private:
    void build();

    QPointer<ui::CloseBoxDialog> _window;
    OBJ** selobj_ = nullptr;
};

// The entries of the stamp commands: the modal codes above, 0 when no panel can be made.
short Open_ChangeShape(OBJ** obj, OBJ** stamp, model::ChangeShapeAnswer* answer);
short Open_DelShapeVuzo(OBJ** stamp, std::string_view name, bool haveToAll);

} // namespace q7n::params
