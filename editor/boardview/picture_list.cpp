#include "editor/boardview/picture_list.h"

namespace q7n::boardview {

Boolean doEtenButton(WindowRef, OBJ**, Point, Boolean) {
    return true;
}
SInt16 clickPvudodiZrawRect(OBJ**, Point, Rect*) {
    return -1;
}
SInt16 preViewPicList(OBJ**, SInt32*) {
    return 0;
}
Boolean isCanDeletePicture(OBJ**) {
    return false;
}
void PicAddDelAction(OBJ**, long) {}
void TakeAddPicture(OBJ**) {}
void auto_gold_stamp_pic() {}
SInt32 HS_goldStamp(OBJ**, Boolean) {
    return 0;
}
void hitTrashBox(Point) {}

} // namespace q7n::boardview
