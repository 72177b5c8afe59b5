/*
 * Keeps the colour cameras' setting levels and moves them between property-list files, memory and
 * the camera. Init_KPDF_Load reads a type's file by entry position: type 1 goes into the shared
 * `table`, types 2 and 3 into the fit2CS6910 arrays of the camera protocol.
 * set_KP_FD32F_value_offset loads type 1 first and then passes the table's levels to the register
 * port, so the registers get the file's levels where it has them. The read and write functions for
 * whole files work on dictionaries and leave `table` alone.
 */
#include "camera/kpdf_settings.h"

#include <cmath>
#include <cstring>

#include "camera/digitiser.h"
#include "camera/kpdf_protocol.h"
#include "camera/kpfd32f_port.h"
#include "platform/system/atomic_file.h"
#include "platform/system/folders.h"

Q7N_HOOK_BAG(q7n::camera::KPFD32FPort)

SInt32 gFWEM_Saturation = 32767;
SInt32 gFWEM_Hue = 32767;

namespace q7n::camera {

namespace kpdf_settings_impl {

// Row order is a contract: file entries are matched to rows by position, not by name, and the
// first zero offset ends the register writes, so rows with an offset must come before the knee
// rows.
constexpr KPDFTableRow kStartTable[kKPDFTableRows] = {
    {"R_SATURATION", 36, 128, {128, 128, 128}},
    {"Ye_SATURATION", 40, 128, {128, 128, 128}},
    {"G_SATURATION", 44, 128, {128, 128, 128}},
    {"Cy_SATURATION", 48, 128, {128, 128, 128}},
    {"B_SATURATION", 52, 128, {128, 128, 128}},
    {"Mg_SATURATION", 56, 128, {128, 128, 128}},
    {"R_HUE", 60, 128, {128, 132, 128}},
    {"Ye_HUE", 64, 100, {118, 118, 128}},
    {"G_HUE", 68, 190, {170, 170, 128}},
    {"Cy_HUE", 72, 205, {170, 170, 128}},
    {"B_HUE", 76, 90, {80, 95, 128}},
    {"Mg_HUE", 80, 128, {128, 158, 128}},
    {"R_PAINT_BLACK", 288, 0, {0, 0, 0}},
    {"G_PAINT_BLACK", 292, 3, {0, 0, 0}},
    {"B_PAINT_BLACK", 296, 12, {0, 1, 0}},
    {"KNEE_MODE", 0, 0, {0, 0, 0}},
    {"KNEE_POINT", 0, 0, {0, 0, 0}},
    {"KNEE_SLOPE", 0, 0, {0, 0, 0}},
};

constexpr const char* kFileNames[4] = {"KPs_Setting.text", "KP_FD32F_Setting.text", "KP_DF140_Setting.text",
                                       "KP_FMD200UB_Setting.text"};

} // namespace kpdf_settings_impl

using namespace kpdf_settings_impl;

// Holds zeros until the initialiser of gTableReady has run, so static initialisers in other source
// files cannot rely on its contents.
KPDFTableRow table[kKPDFTableRows];

namespace kpdf_settings_impl {
// The table starts as the constant one; loading and the debug panel change its levels.
[[maybe_unused]] const bool gTableReady = (std::memcpy(table, kStartTable, sizeof table), true);
} // namespace kpdf_settings_impl

std::filesystem::path kpdfSettingPath(int type) {
    if (type < 0 || type > 3) type = 0;
    return folders::mapPath(std::string("~/Library/Application Support/velkora_AOI/") + kFileNames[type]);
}

std::vector<plist::Dict> readKPDFSettingFile(int type) {
    std::vector<plist::Dict> out;
    const auto v = plist::readFile(kpdfSettingPath(type));
    if (!v || !v->array()) return out;
    // Skipped entries close up, so an index in the result can differ from the array position that
    // Init_KPDF_Load goes by.
    for (const plist::Value& e : *v->array())
        if (const plist::Dict* d = e.dict()) out.push_back(*d);
    return out;
}

bool writeKPDFSettingFile(int type, const std::vector<plist::Dict>& items) {
    const auto path = kpdfSettingPath(type);
    // With an error code a failed creation does not throw; the result of the write alone decides
    // the answer.
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    plist::Array root;
    for (const auto& d : items) root.emplace_back(d);
    return plist::writeFile(path, plist::Value(std::move(root)));
}

void resetKPDFTableForTest() {
    std::memcpy(table, kStartTable, sizeof table);
}

} // namespace q7n::camera

using namespace q7n::camera;

short Init_KPDF_Load(short type) {
    // Done before the file is read, so 129 stays for a missing file and for hue entries without a
    // usable level.
    if (type == 3)
        for (SInt32& h : fit2CS6910_Hue) h = 129;
    const auto v = q7n::plist::readFile(kpdfSettingPath(type));
    if (!v || !v->array()) return 0;
    const auto& entries = *v->array();
    short used = 0;
    for (std::size_t i = 0; i < entries.size() && i < std::size_t(kKPDFTableRows); ++i) {
        const q7n::plist::Value* levelValue = entries[i].find("itemLevel");
        // Only a number is a level: text or anything else in its place is damage, not 0.
        const bool numeric = levelValue != nullptr && (levelValue->isInteger() || levelValue->isReal());
        const auto number = numeric ? levelValue->number() : std::nullopt;
        // Counted before the level is checked: an entry without a finite number still counts, and
        // its row keeps its value.
        ++used;
        if (!number || !std::isfinite(*number)) continue;
        const SInt32 level = SInt32(std::lround(*number));
        if (type == 1) {
            table[i].level = level;
        } else if (type == 2 || type == 3) {
            // For example, entry 7 (Ye_HUE) goes to fit2CS6910_Hue[1] and entry 14 (B_PAINT_BLACK)
            // to fit2CS6910_other[2].
            if (i < 6)
                fit2CS6910_Satu[i] = level;
            else if (i < 12)
                fit2CS6910_Hue[i - 6] = level;
            else
                fit2CS6910_other[i - 12] = level;
        }
    }
    return used;
}

void set_KP_FD32F_value_offset() {
    if (!hasDigitiser()) return;
    UInt16 saturation = 0, hue = 0;
    currentDigitiser().getPictureControl(PictureControl::saturation, &saturation);
    currentDigitiser().getPictureControl(PictureControl::hue, &hue);
    Init_KPDF_Load(1);
    auto& port = kpfd32fPort();
    for (int row = 0; row < kKPDFTableRows; ++row) {
        // With the start table, rows 0 to 14 are sent and row 15, KNEE_MODE, ends the loop.
        if (table[row].offset == 0) break;
        port.set_KP_FD32F_offset(row, table[row].level, table[row].offset);
    }
}
