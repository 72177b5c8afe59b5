// Tags of the object kinds.
#include "model/objects/obj_record.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

// Turns an object's kind number into the short text printed for it. The kind is searched for in a
// constant table, objTag puts the group test ahead of that search, and GetObjTypeName copies the
// result into a caller's buffer. The views point at string literals, so they outlive the object
// record.
std::string_view kindTag(SInt16 kind) {
    static constexpr std::array<std::pair<ObjKind, std::string_view>, 42> kTags{{
        {kKindRECT, "RECT"},   {kKindOVAL, "OVAL"},   {kKindRGN, "RGN"},     {kKindPOLY, "POLY"},
        {kKindICGAP, "ICGAP"}, {kKindCELLA, "CELLA"}, {kKindST05, "ST05"},   {kKindBADM, "BADM"},
        {kKindBC39, "BC39"},   {kKindSOLD, "SOLD"},   {kKindSOLDM, "SOLDM"}, {kKindCAPT, "CAPT"},
        {kKindPACK, "PACK"},   {kKindLBADM, "LBADM"}, {kKindHISTs, "HISTs"}, {kKindDONUT, "DONUT"},
        {kKindSLIT, "SLIT"},   {kKindSCRA, "SCRA.."}, {kKindANGLE, "ANGLE"}, {kKindV45, "V45"},
        {kKindCCCC, "CCCC"},   {kKindV45C, "V45C"},   {kKindCHIP, "CHIP"},   {kKindOCR, "OCR"},
        {kKind3D, "3D"},       {kKindSBRG, "SBRG"},   {kKindPTPCB, "PTPCB"}, {kKindKADO, "KADO"},
        {kKindB_NB, "B_NB"},   {kKindB_FM, "B_FM"},   {kKindSLBL, "SLBL"},   {kKindFLXD, "FLXD"},
        {kKind3DCA, "3DCA"},   {kKindMKNG, "MKNG"},   {kKindMKOK, "MKOK"},   {kKindMKAW, "MKAW"},
        {kKindBCIL, "BCIL"},   {kKindBCQR, "BCQR"},   {kKindBCDM, "BCDM"},   {kKindEP, "EP"},
        {kKindBC128, "BC128"}, {kKindBC39L, "BC39L"},
    }};
    for (const auto& [k, tag] : kTags)
        if (k == kind) return tag;
    return {};
}

std::string_view objTag(OBJ** obj) {
    if (!obj) return {};
    if ((**obj).groupNo != 0) return "GROUP";
    return kindTag((**obj).kind);
}

char* GetObjTypeName(OBJ** obj, char* out) {
    if (!out) return out;
    const std::string_view tag = objTag(obj);
    // The longest tag, "SCRA..", just fits; a longer one would be cut here, which keeps out[n]
    // within the 7 bytes.
    const std::size_t n = std::min<std::size_t>(tag.size(), 6);
    // An empty view can carry a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n) std::memcpy(out, tag.data(), n);
    out[n] = 0;
    return out;
}
