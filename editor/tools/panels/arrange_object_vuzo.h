// The arrange panel of the Edit menu: check boxes by tag (5 align tops, 6 vertical centres,
// 7 bottoms, 8 same height, 9 stack vertically, 10 lefts, 11 horizontal centres, 12 rights,
// 13 same width, 14 stack horizontally), 1 OK, 2 Cancel; the close box is Cancel. Each click goes
// to the arranging logic (editor/tools/edit/arrange_objects.h), which applies it at once. Modal;
// one shared panel, a fresh logic object for each opening.
#pragma once

#include <QDialog>

#include <memory>

#include "editor/tools/edit/arrange_objects.h"
#include "ui/panels/my_ditl.h"

namespace q7n::edit {

class ArrangeObjectVuzo : public QDialog, public ui::MyDITL, public ArrangeBoxes {
public:
    ArrangeObjectVuzo();
    static ArrangeObjectVuzo* shared();

    // Fewer than two selected frames: the alert; else the modal run. 1.
    short open_ArrangeObjectVuzo(OBJ** obj);
    void myAction(int tag);
    // Ends the logic object (which keeps or restores the objects) and hides the panel.
    void closePanel();

    bool boxState(short tag) const override;
    void setBoxState(short tag, bool on) override;

    CArrangeObject* logic() const { return logic_.get(); }
    // Makes the logic object of an opening.
    void makeLogic();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    std::unique_ptr<CArrangeObject> logic_;
    OBJ** selobj_ = nullptr;
};

// The Edit menu's "Arrange...": 1.
short ArrangeObject();

} // namespace q7n::edit
