// Tags of the object kinds.
#include "model/objects/obj_record.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

std::string_view kindTag(SInt16 kind) {
    static constexpr std::array<std::pair<SInt16, std::string_view>, 42> kTags{{
        {0, "RECT"},   {1, "OVAL"},   {2, "RGN"},     {4, "POLY"},   {5, "ICGAP"},   {6, "CELLA"},
        {7, "ST05"},   {8, "BADM"},   {9, "BC39"},    {10, "SOLD"},  {11, "SOLDM"},  {13, "CAPT"},
        {14, "PACK"},  {15, "LBADM"}, {16, "HISTs"},  {17, "DONUT"}, {18, "SLIT"},   {19, "SCRA.."},
        {21, "ANGLE"}, {22, "V45"},   {23, "CCCC"},   {24, "V45C"},  {25, "CHIP"},   {27, "OCR"},
        {28, "3D"},    {30, "SBRG"},  {130, "PTPCB"}, {131, "KADO"}, {132, "B_NB"},  {133, "B_FM"},
        {134, "SLBL"}, {135, "FLXD"}, {198, "3DCA"},  {200, "MKNG"}, {201, "MKOK"},  {202, "MKAW"},
        {203, "BCIL"}, {204, "BCQR"}, {205, "BCDM"},  {206, "EP"},   {207, "BC128"}, {208, "BC39L"},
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
    const std::size_t n = std::min<std::size_t>(tag.size(), 6);
    if (n) std::memcpy(out, tag.data(), n);
    out[n] = 0;
    return out;
}
