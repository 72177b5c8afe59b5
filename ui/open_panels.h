// The rules of the open and save panels, kept apart from their widgets
// (ui/panels/open_save_panels.h): which files a panel offers, how long a saved name may be, the
// lens choice and stamp rescaling of the stamp conversion, and the information file's options.
//
// File types are the four-character Finder types of the system's own files. A file carries its
// type in its Finder information; a file without one (copied from elsewhere, or on a file system
// without extended attributes) is judged from its content. An alias is a symbolic link here: it
// stands for its target.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/mac_types.h"

struct OBJ;

namespace q7n::ui {

// The file's type: its Finder type, else judged from its content (a program by its format word,
// a BMP, JPEG or PICT picture by its signature, text without control bytes as 'TEXT'); 0 when
// neither tells.
OSType panelFileType(const std::filesystem::path& file);
// The path an alias stands for: a symbolic link's final target; any other path itself.
std::filesystem::path resolveAlias(const std::filesystem::path& path);

// The type lists of DoLoadFileDialogVuzo's codes: 0 an empty list (no filter), 299 to 303 their
// lists; nothing for any other code.
std::optional<std::vector<OSType>> loadDialogTypes(short code);
// LoadFileDialog's filter: a folder is enabled (to browse it); with an empty list every file;
// otherwise a file whose type is in the list.
bool loadDialogEnables(const std::filesystem::path& entry, std::span<const OSType> types);

// The types selectStampFile offers for an 'open' resource: the resource's own, plus 'MVF_' for
// 300. Empty for 0 or a resource that does not exist.
std::vector<OSType> stampPanelTypes(short openResource);
// OpenFileDelegateQ7N's filter: a folder (or an alias to one) is shown; with an empty list
// nothing else; otherwise a file whose type (its target's, for an alias) is in the list.
bool stampPanelShows(const std::filesystem::path& entry, std::span<const OSType> types);

// SaveFileDialog's name limit: a name of at most 31 bytes of the program's C-string encoding;
// every name when the limit is off.
inline constexpr std::size_t kSaveNameLimit = 31;
bool saveNameAccepted(std::string_view name, bool enableLimit31);
inline constexpr const char* kNameLimitMessage = "Number of characters exceeded";
inline constexpr const char* kNameLimitInformation = "File name must be within 31 characters.";

// The lenses of the conversion, in micrometres per pixel, with their labels; both lists of the
// lens choice hold them in this order.
inline constexpr std::array<double, 6> kLensMicrons{25.0, 20.0, 18.75, 15.0, 12.5, 10.0};
inline constexpr std::array<const char*, 6> kLensLabels{"25μ", "20μ", "18.75μ", "15μ", "12.5μ", "10μ"};
// The before list's first choice for a before value: 20 the 20 µm entry, 18.75 and 10 theirs,
// any other value the 25 µm entry.
int beforeLensIndex(double before);
// The after list's first choice: 18.75 µm.
inline constexpr int kAfterLensPreset = 2;
// The lens of a list index; `keep` for an index outside the list.
double lensMicrons(int index, double keep);

// Whether a stamp of this kind can be rescaled to another lens.
bool stampKindConvertible(short kind);
// Rescales the used stamps from `first` (null: the whole stamp list) to the end of the stamp list
// for the change from the before lens to the after lens, each about its centre by
// before / after x 100 percent; stamps that no object uses and that belong to a group are
// deleted. Stamps of kinds that cannot be rescaled, and packs holding one, stay as they are and
// are listed in the text document "Stamps Not Converted". Equal lenses change nothing.
void resizeStamps(OBJ** first, double before, double after);

// The information file's output options as the save panel's accessory shows them.
struct InfoOptionControl {
    const char* control; // the accessory's control (its object name)
    int bit;             // its bit in the option word, or in the preference word
    bool preference;     // true: the preference word at +1922
};
inline constexpr std::array<InfoOptionControl, 10> kInfoOptionControls{{
    {"checkBoxSymbol", 8, false},
    {"checkBoxNo", 9, false},
    {"checkBoxNGPercent", 10, false},
    {"checkBoxNGppm", 11, false},
    {"checkBoxTTLChecks", 12, false},
    {"checkBoxTTLNG", 13, false},
    {"checkBoxCreateDate", 14, false},
    {"checkBoxUpdateDate", 15, false},
    {"checkBoxIncludeFalseAlarm", 0, true},
    {"checkBoxExInfo", 1, true},
}};
inline constexpr int kInfoNumberColumn = 1; // the entry whose box enables the numbering choice

struct InfoDataOptions {
    std::array<bool, kInfoOptionControls.size()> checked{};
    int separatorIndex = 0; // 0 or 1
    int sortingIndex = 0;   // 0 to 4
    bool numberingByMap = false;
};
// Clamps the separator to 1 ... 2 and the sorting to 1 ... 5, in place.
void clampInfoDataChoices(short* separator, short* sorting);
// The controls' states for the caller's values and the preference word.
InfoDataOptions readInfoDataOptions(int optionWord, short separator, short sorting, short numbering,
                                    UInt32 preferenceWord);
// The controls' states written back: bits 8 to 15 of the option word (the others kept), the
// separator and sorting numbers, the numbering flag (0 number, 1 map) and bits 0 and 1 of the
// preference word (the others kept).
void writeInfoDataOptions(const InfoDataOptions& options, int* optionWord, short* separator, short* sorting,
                          short* numbering, UInt32* preferenceWord);

} // namespace q7n::ui
