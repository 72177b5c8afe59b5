#include "editor/boardview/object_clipboard.h"

#include "platform/base/not_yet.h"

namespace q7n::boardview {

OBJ** addNewObj(Rect*) {
    Q7N_NOT_YET("addNewObj");
    return nullptr;
}
OBJ** dupStampObj(Rect*, OBJ**) {
    Q7N_NOT_YET("dupStampObj");
    return nullptr;
}
OBJ** dupNewObj(Rect*, OBJ**) {
    Q7N_NOT_YET("dupNewObj");
    return nullptr;
}
void RejectParamFromObj(OBJ**) {}
short checkObjSizeTVFrame2(Rect*) {
    return 1;
}
short checkObjSizeTVFrame(Rect*) {
    return 1;
}
short checkObjSize(Rect*) {
    return 1;
}
Rect* fitRectCorner(Rect* frame) {
    return frame;
}
void setAutoContrast(GWorldPtr, OBJ**) {}
void copy_movePointZ_Block(OBJ**) {}
bool doCopy() {
    Q7N_NOT_YET("doCopy");
    return false;
}
void doCut(OBJ**) {
    Q7N_NOT_YET("doCut");
}
void doPaste() {
    Q7N_NOT_YET("doPaste");
}
void clearSideObj() {
    Q7N_NOT_YET("clearSideObj");
}
void clearObjWithOutStamp() {
    Q7N_NOT_YET("clearObjWithOutStamp");
}
void clearAllObj() {
    Q7N_NOT_YET("clearAllObj");
}
void resetBlance(long) {
    Q7N_NOT_YET("resetBlance");
}

void registerObjectClipboard() {}

} // namespace q7n::boardview
