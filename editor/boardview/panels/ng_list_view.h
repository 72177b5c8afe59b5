// The NG list window (dialog 131): one row per NG object of the current side with its pictures
// side by side, 80 x 80 pixels a cell. A double click on a row selects that object and drives
// the stage to its field; a press held on a row shows the NG map pop-up, a miniature cell map
// with the object's field, until the button goes up. Item 5 chooses the NG list mode that the
// inspection run reads.
//
// Items: 1 OK, 3 the list area, 5 the mode pop-up; 2, 4 and 6 hidden. At most one list is open;
// its vertical scroll position is kept between openings until clearViewNGListMem.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/ui/cell_list.h"
#include "ui/modal_dialog.h"

namespace q7n::boardview {

enum : short {
    kNGListOK = 1,
    kNGListArea = 3,
    kNGListMode = 5,
    kNGListScroll = 100,
};

class OldNGListView : public ui::CModalDialog {
public:
    // Counts the NG objects, builds the list over item 3 and scrolls to the kept position.
    OldNGListView();
    ~OldNGListView() override;

    void Update(EventRecord& event) override;
    void HandleClick(EventRecord& event) override;
    Boolean HandleItemHit(short item) override;
    // The window title; an empty one gives "NG List window".
    void SetParam(const unsigned char* title, const unsigned char* text2, const unsigned char* text3,
                  const unsigned char* text4) override;

    ui::listRec* list() const { return fList.get(); }
    // Where the last click in the window was (local), for the list's own click handling.
    void setClickPoint(Point where) { fClickPoint = where; }

private:
    ui::ListPtr fList;
    Point fClickPoint{};
};

extern OldNGListView* gOldNGListViewClass;
extern WindowRef gOldNGListViewWindow;
// The vertical scroll position kept between openings.
extern SInt32 lastY;

// Opens the modal NG list unless one is open (then false), runs it to its end and destroys it;
// true.
Boolean viewNGList(WindowRef window, const unsigned char* title);
// Forgets the kept scroll position.
void clearViewNGListMem();
// Shows the NG map pop-up for the object at a local point of the current port while the mouse
// button is held.
void popUpListNGMap(OBJ** obj, Point where);

} // namespace q7n::boardview
