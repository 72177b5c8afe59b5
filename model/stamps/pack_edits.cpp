// Pack and group operations whose own code is not here yet: each logs its debt and does nothing.
#include "model/stamps/pack_edits.h"

#include "platform/base/not_yet.h"

void ReNewSymbolObjStampRefName(const char*, const char*) {
    Q7N_NOT_YET("ReNewSymbolObjStampRefName");
}
void RemovePackInPack(OBJ**, OBJ**) {
    Q7N_NOT_YET("RemovePackInPack");
}
void SymbolObj2ZeroAngle(OBJ**, OBJ**) {
    Q7N_NOT_YET("SymbolObj2ZeroAngle");
}
void ReNewSymbolObjStamp(OBJ**, unsigned char, short) {
    Q7N_NOT_YET("ReNewSymbolObjStamp");
}
void trunSymbolObj(OBJ**, short) {
    Q7N_NOT_YET("trunSymbolObj");
}
void RenewPackingRect(OBJ**) {
    Q7N_NOT_YET("RenewPackingRect");
}
void recoveryOffset(OBJ**) {
    Q7N_NOT_YET("recoveryOffset");
}
