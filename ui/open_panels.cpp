// The rules of the open and save panels.
//
// The stamp rescaling walks the stamp list while it deletes from it: every walk keeps the next
// stamp before it deletes, and the start of the list moves on when the start itself is deleted,
// so no walk ever reads a disposed stamp.
#include "ui/open_panels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <system_error>

#include "checks/learndiff/hist_record_ports.h"
#include "editor/boardview/obj_geometry.h"
#include "files/file_hooks.h"
#include "files/program_file.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_store.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/toolbox/file_manager.h"
#include "ui/nav_file.h"

namespace q7n::ui {

namespace {

namespace fs = std::filesystem;

constexpr OSType kPanelVariationType = FOUR_CHAR_CODE("MVF_");
constexpr OSType kPanelFolderAlias = FOUR_CHAR_CODE("fdrp");
constexpr short kStampOpenWithVariations = 300;

struct DialogTypes {
    short code;
    std::vector<OSType> types;
};

const std::vector<DialogTypes>& dialogTypeTable() {
    static const std::vector<DialogTypes> table = {
        {0, {}},
        {299,
         {FOUR_CHAR_CODE("Q7D2"), FOUR_CHAR_CODE("Q7D3"), FOUR_CHAR_CODE("Q7D4"), FOUR_CHAR_CODE("Q7D5"),
          FOUR_CHAR_CODE("Q7D6"), FOUR_CHAR_CODE("Q7D7"), FOUR_CHAR_CODE("Ispc"), FOUR_CHAR_CODE("splb"),
          FOUR_CHAR_CODE("sppk")}},
        {300,
         {FOUR_CHAR_CODE("Q7D2"), FOUR_CHAR_CODE("Q7D3"), FOUR_CHAR_CODE("Q7D4"), FOUR_CHAR_CODE("Q7D5"),
          FOUR_CHAR_CODE("Q7D6"), FOUR_CHAR_CODE("Q7D7"), FOUR_CHAR_CODE("Ispc"), FOUR_CHAR_CODE("MVF_")}},
        {301, {FOUR_CHAR_CODE("PICT"), FOUR_CHAR_CODE("BMP "), FOUR_CHAR_CODE("JPEG")}},
        {302,
         {FOUR_CHAR_CODE("Q7VR"), FOUR_CHAR_CODE("Q7VJ"), FOUR_CHAR_CODE("vsvs"), FOUR_CHAR_CODE("Q7VF"),
          FOUR_CHAR_CODE("cscs")}},
        {303, {FOUR_CHAR_CODE("TEXT")}},
    };
    return table;
}

bool typeListed(std::span<const OSType> types, OSType type) {
    return type != 0 && std::find(types.begin(), types.end(), type) != types.end();
}

// The type a file's first bytes show: the pictures by their signatures (a PICT file after its
// 512-byte header, version 2 or 1), text as long as no control byte other than tab and line ends
// appears.
OSType typeOfContent(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return 0;
    std::array<unsigned char, 1024> head{};
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    const std::size_t n = std::size_t(in.gcount());
    if (n >= 2 && head[0] == 'B' && head[1] == 'M') return FOUR_CHAR_CODE("BMP ");
    if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return FOUR_CHAR_CODE("JPEG");
    constexpr std::size_t kPictVersion = 512 + 10;
    if (n >= kPictVersion + 4 && ((head[kPictVersion] == 0x00 && head[kPictVersion + 1] == 0x11 &&
                                   head[kPictVersion + 2] == 0x02 && head[kPictVersion + 3] == 0xFF) ||
                                  (head[kPictVersion] == 0x11 && head[kPictVersion + 1] == 0x01)))
        return FOUR_CHAR_CODE("PICT");
    if (n == 0) return 0;
    const bool text = std::all_of(head.begin(), head.begin() + std::ptrdiff_t(n), [](unsigned char c) {
        return c >= 0x20 || c == '\t' || c == '\n' || c == '\r';
    });
    return text ? FOUR_CHAR_CODE("TEXT") : OSType(0);
}

void convertStamp(OBJ** stamp, double percent) {
    Rect frame = (**stamp).rect;
    InsetRectPercent(&frame, percent);
    q7n::boardview::ResizeObjParam(stamp, frame, true);
    if ((**stamp).kind == kKindHISTs) q7n::learndiff::rebuildHistMask(stamp);
}

std::string stampNameOf(OBJ** stamp) {
    char name[kStampNameBufferSize] = {};
    getStampNameText(stamp, name);
    return name;
}

// A used stamp of the stamp list by name.
OBJ** usedStampNamed(std::string_view name) {
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = q7n::obj::next(s))
        if ((**s).refCon != 0 && stampNameOf(s) == name) return s;
    return nullptr;
}

// Whether every child of the pack can be rescaled (a child that cannot be found does not hold the
// pack back).
bool packConvertible(OBJ** pack) {
    SymbolObjUni** rec = q7n::pack::record(pack);
    if (!rec) return true;
    const long entries = q7n::pack::packEntries(rec);
    for (long i = 0; i < entries; ++i) {
        OBJ** child = q7n::pack::instance(rec, i);
        if (!child) child = usedStampNamed(q7n::pack::stampName(rec, i));
        if (child && !stampKindConvertible((**child).kind)) return false;
    }
    return true;
}

} // namespace

OSType panelFileType(const fs::path& file) {
    OSType type = 0, creator = 0;
    fm::readFinderCodes(file, &type, &creator);
    if (type != 0) return type;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return 0;
    FSSpec spec{};
    if (fm::makeSpec(file, &spec) == noErr)
        if (const OSType program = checkFileType(&spec)) return program;
    return typeOfContent(file);
}

fs::path resolveAlias(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_symlink(path, ec)) return path;
    const fs::path target = fs::canonical(path, ec);
    return ec ? path : target;
}

std::optional<std::vector<OSType>> loadDialogTypes(short code) {
    for (const DialogTypes& entry : dialogTypeTable())
        if (entry.code == code) return entry.types;
    return std::nullopt;
}

bool loadDialogEnables(const fs::path& entry, std::span<const OSType> types) {
    std::error_code ec;
    if (fs::is_directory(entry, ec)) return true;
    if (types.empty()) return true;
    return typeListed(types, panelFileType(entry));
}

std::vector<OSType> stampPanelTypes(short openResource) {
    std::vector<OSType> types = navOpenTypes(openResource);
    if (openResource == kStampOpenWithVariations && !typeListed(types, kPanelVariationType))
        types.push_back(kPanelVariationType);
    return types;
}

bool stampPanelShows(const fs::path& entry, std::span<const OSType> types) {
    std::error_code ec;
    // A folder, or an alias to one (followed by is_directory), can be opened to browse.
    if (fs::is_directory(entry, ec)) return true;
    if (types.empty()) return false;
    const OSType type = panelFileType(resolveAlias(entry));
    return typeListed(types, type) || type == kPanelFolderAlias;
}

bool saveNameAccepted(std::string_view name, bool enableLimit31) {
    // The program's C strings are UTF-8: the name's bytes are its length in that encoding.
    return !enableLimit31 || name.size() <= kSaveNameLimit;
}

int beforeLensIndex(double before) {
    if (before == 20.0) return 1;
    if (before == 18.75) return 2;
    if (before == 10.0) return 5;
    return 0;
}

double lensMicrons(int index, double keep) {
    return index >= 0 && index < int(kLensMicrons.size()) ? kLensMicrons[std::size_t(index)] : keep;
}

bool stampKindConvertible(short kind) {
    if (kind >= -3 && kind <= -1) return false;
    if (kind == 6 || kind == 8 || kind == 12 || kind == 13 || kind == 15) return false;
    if (kind >= 128 && kind <= 135) return false;
    if (kind >= 200 && kind <= 208) return false;
    return true;
}

void resizeStamps(OBJ** first, double before, double after) {
    // A zero after-lens gives no scale at all; such a change is not made.
    if (after == 0.0) return;
    const double percent = before / after * 100.0;
    if (percent == 100.0) return;
    SideScope side(kSideStamp);
    OBJ** start = first ? first : getHeadObjSide(kSideStamp);
    std::string notConverted;
    const auto list = [&notConverted](OBJ** stamp) { notConverted += stampNameOf(stamp) + "\n"; };

    // Both walks drop the unused stamps of groups; the first converts the used plain stamps, the
    // second the used packs, once their children are known to be convertible.
    for (int walk = 0; walk < 2; ++walk) {
        for (OBJ** s = start; s;) {
            OBJ** following = q7n::obj::next(s);
            if ((**s).refCon == 0) {
                if ((**s).groupNo != 0) {
                    if (s == start) start = following;
                    delOneStamp(s, 0);
                }
                s = following;
                continue;
            }
            const bool pack = (**s).kind == kKindPACK;
            if (walk == 0 && !pack) {
                if (stampKindConvertible((**s).kind))
                    convertStamp(s, percent);
                else
                    list(s);
            } else if (walk == 1 && pack) {
                if (packConvertible(s))
                    convertStamp(s, percent);
                else
                    list(s);
            }
            s = following;
        }
    }
    if (!notConverted.empty())
        hooks::Hooks<files::PanelFileHooks>::get().showTextDocument("Stamps Not Converted", notConverted);
}

void clampInfoDataChoices(short* separator, short* sorting) {
    if (separator) *separator = std::clamp<short>(*separator, 1, 2);
    if (sorting) *sorting = std::clamp<short>(*sorting, 1, 5);
}

InfoDataOptions readInfoDataOptions(int optionWord, short separator, short sorting, short numbering,
                                    UInt32 preferenceWord) {
    InfoDataOptions options;
    for (std::size_t i = 0; i < kInfoOptionControls.size(); ++i) {
        const InfoOptionControl& c = kInfoOptionControls[i];
        const UInt32 word = c.preference ? preferenceWord : UInt32(optionWord);
        options.checked[i] = (word >> c.bit) & 1u;
    }
    clampInfoDataChoices(&separator, &sorting);
    options.separatorIndex = separator - 1;
    options.sortingIndex = sorting - 1;
    options.numberingByMap = numbering != 0;
    return options;
}

void writeInfoDataOptions(const InfoDataOptions& options, int* optionWord, short* separator, short* sorting,
                          short* numbering, UInt32* preferenceWord) {
    for (std::size_t i = 0; i < kInfoOptionControls.size(); ++i) {
        const InfoOptionControl& c = kInfoOptionControls[i];
        const UInt32 bit = 1u << c.bit;
        if (c.preference) {
            if (preferenceWord)
                *preferenceWord = options.checked[i] ? (*preferenceWord | bit) : (*preferenceWord & ~bit);
        } else if (optionWord) {
            const UInt32 word = UInt32(*optionWord);
            *optionWord = int(options.checked[i] ? (word | bit) : (word & ~bit));
        }
    }
    if (separator) *separator = short(options.separatorIndex + 1);
    if (sorting) *sorting = short(options.sortingIndex + 1);
    if (numbering) *numbering = options.numberingByMap ? 1 : 0;
}

} // namespace q7n::ui
