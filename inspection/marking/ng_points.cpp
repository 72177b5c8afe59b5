#include "inspection/marking/ng_points.h"

#include "platform/base/not_yet.h"

UInt8 g4ConerMaked = 0;

badNGList* getNgPoint(WindowRef, long, Boolean) {
    Q7N_NOT_YET("getNgPoint");
    return nullptr;
}
badNGList* getOkNgPoint(WindowRef) {
    Q7N_NOT_YET("getOkNgPoint");
    return nullptr;
}
int getBadMarkingNum() {
    Q7N_NOT_YET("getBadMarkingNum");
    return 0;
}
bool checkTooManyNgs(long) {
    Q7N_NOT_YET("checkTooManyNgs");
    return false;
}
void remakeNgPoint(badNGList*) {
    Q7N_NOT_YET("remakeNgPoint");
}
void disposeBadNGListPtr(badNGList*) {
    Q7N_NOT_YET("disposeBadNGListPtr");
}
#define Q7N_CMP(name)                                                                                        \
    int name(const NGPointEntry*, const NGPointEntry*) {                                                     \
        Q7N_NOT_YET(#name);                                                                                  \
        return 0;                                                                                            \
    }
Q7N_CMP(compareLongPointXY)
Q7N_CMP(compareLongPointX)
Q7N_CMP(compareLongPointY)
Q7N_CMP(compareNGComment)
Q7N_CMP(compareByStamp)
Q7N_CMP(compareNGType)
Q7N_CMP(compareStampName)
Q7N_CMP(compareSymbol)
Q7N_CMP(sortByBlock)
void sortNgPoints(badNGList*, long) {
    Q7N_NOT_YET("sortNgPoints");
}
void SetTenKeyResult(OBJ**, UInt16) {
    Q7N_NOT_YET("SetTenKeyResult");
}
OBJ** check3DNGinPack(OBJ**) {
    Q7N_NOT_YET("check3DNGinPack");
    return nullptr;
}
bool isOpening3DView(OBJ**) {
    return false;
}
bool isDemoDe3DView(OBJ**) {
    Q7N_NOT_YET("isDemoDe3DView");
    return false;
}
