/*
 * Builds the variation menu, carries out its items and checks the names of new variations. The
 * program comes from the global gFs and the variation state from the one shared ModelVariation
 * object; windows and the open command are reached only through the hook bag. A menu item carries
 * no path, just its text, so choosing a variation joins program name, "_" and text into a path
 * again. The action must therefore be given the menu as UpdateModelVariationMenu filled it.
 */
#include "files/variation_menu.h"

#include <cstring>
#include <filesystem>

#include "files/model_variation.h"
#include "files/program_file.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/stamps/main_mode.h"
#include "model/stamps/pack_hooks.h"
#include "platform/resources/resources.h"
#include "platform/system/text_encoding.h"

Q7N_HOOK_BAG(q7n::files::VariationShellHooks)

namespace q7n::files {

namespace {

VariationShellHooks& variationShell() {
    return hooks::Hooks<VariationShellHooks>::get();
}

// The main window mode in which the variations are not offered (pack editing).
constexpr long kPackEditingMode = 3;

// The loaded program's variations, or none.
std::vector<VariationEntry> menuVariations() {
    // A failed listing and a program without variations both come out as an empty vector, so
    // callers test for one case only.
    auto entries = ModelVariation::variationFilesOfInspectionFSSpec(&gFs);
    return entries ? std::move(*entries) : std::vector<VariationEntry>{};
}

} // namespace

std::string variationText(std::string_view key) {
    return res::localizedString(key, kVariationStringTable).value_or(std::string(key));
}

// Stops at the first visible object that fails. An empty list, or one with hidden objects only,
// passes.
bool possibleAutoDeal() {
    for (OBJ** o = getHeadObj(); o != nullptr; o = obj::next(o)) {
        if ((**o).flags & kObjFlagHidden) continue;
        const Rect& r = (**o).rect;
        if (((**o).flags & kObjFlagPlacementPoint) || r.right <= r.left || r.bottom <= r.top) return false;
    }
    return true;
}

bool UpdateModelVariationMenu(std::vector<VariationMenuItem>& menu) {
    // Cleared before any test, so each refusal below leaves the caller an empty menu.
    menu.clear();
    // The name is a Pascal string: byte 0 is its length, and zero means that no program file is
    // loaded.
    if (gFs.name[0] == 0) return false;
    if (prefs::read<SInt32>(kPrefProgramsInMemory) != 0) return false;
    if (!possibleAutoDeal()) return false;
    if (GetMainMode() == kPackEditingMode) return false;
    ModelVariation& mv = ModelVariation::defaultObject();
    if (!mv.inspectionFilePath()) return false;

    menu.push_back({variationText("Open Model Variation Editor")});
    const auto entries = menuVariations();
    if (entries.empty()) return true;
    const auto current = mv.variationPath();
    const bool leftOut = gSelObj != nullptr && isVariationObj(gSelObj);
    VariationMenuItem toggle{variationText(leftOut ? "Reset Model Variation" : "Set Model Variation")};
    // Without a selection or a current variation the item is disabled, not dropped, since the
    // action relies on the fixed numbers of the items after it.
    toggle.enabled = gSelObj != nullptr && current.has_value();
    toggle.commandKeyY = true;
    menu.push_back(std::move(toggle));
    menu.push_back({"-", false});
    for (const VariationEntry& entry : entries) {
        VariationMenuItem item{entry.name};
        item.checked = current && *current == entry.path;
        menu.push_back(std::move(item));
    }
    return true;
}

void OpenModelVariationEditor() {
    variationShell().openEditor();
}

void ModelVatiationAction(const std::vector<VariationMenuItem>& menu, short item) {
    if (item == 1) {
        OpenModelVariationEditor();
        return;
    }
    if (item == 2) {
        ModelVariation::defaultObject().toggleVariationFlagOfSelObj(gSelObj);
        return;
    }
    // Tested before the number serves as an index: item 4 reads menu[3], while 0, a negative
    // number or one past the end does nothing.
    if (item < 1 || std::size_t(item) > menu.size()) return;
    const std::string& text = menu[std::size_t(item) - 1].text;
    if (text.empty() || text == "-") return;
    ModelVariation& mv = ModelVariation::defaultObject();
    const auto program = mv.inspectionFilePath();
    if (!program) return;
    const std::filesystem::path programPath(*program);
    // Program "Board" and item text "B" give "Board_B" in the variation folder.
    const std::filesystem::path path = std::filesystem::path(mv.variationDirectoryPath(program->c_str())) /
                                       (programPath.filename().string() + "_" + text);
    // A variation whose file went away since the menu was built opens nothing.
    FSSpec spec{};
    if (fm::makeSpec(path, &spec) != noErr) return;
    variationShell().openFile(spec);
}

char* getVariationName(char* buffer, std::size_t size, std::uint32_t kind) {
    if (buffer == nullptr || size == 0) return buffer;
    // Emptied first, so that every early return below hands back an empty string.
    buffer[0] = 0;
    const ModelVariation& mv = ModelVariation::defaultObject();
    std::optional<std::string> name;
    switch (kind) {
    case 0:
        name = mv.variationName();
        break;
    case 1:
        name = mv.variationFileName();
        break;
    case 2:
        name = mv.variationFileNameForLan();
        break;
    default:
        break;
    }
    if (!name) return buffer;
    const auto local = enc::fromUTF8(*name, GetCurrentEncoding());
    // A name cut short would name another variation: it is left out whole.
    if (!local || local->size() + 1 > size) return buffer;
    // The byte added to the size is the terminating zero: a buffer of 8 takes a name of at most 7
    // bytes.
    std::memcpy(buffer, local->c_str(), local->size() + 1);
    return buffer;
}

bool variationNameAcceptable(std::string_view name, std::size_t programNameBytes,
                             const std::vector<std::string>& taken) {
    if (name.empty()) return false;
    // The name becomes part of a file name in the variation folder: a folder separator would
    // point outside it, and the file could never be made.
    if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    const auto local = enc::fromUTF8(name, GetCurrentEncoding());
    const std::size_t nameBytes = local ? local->size() : 0;
    // The 1 is the "_" between the parts. An untitled program counts 31 bytes, so 31 + 1 + 16 = 48
    // is accepted and a name of 17 bytes is refused.
    if (programNameBytes + 1 + nameBytes > kVariationNameLimit) return false;
    // Names are compared byte for byte, so two that differ only in case count as different.
    for (const std::string& t : taken)
        if (t == name) return false;
    return true;
}

std::size_t currentProgramNameBytes() {
    return gFs.name[0] == 0 ? kUntitledProgramNameBytes : std::size_t(gFs.name[0]);
}

std::vector<std::string> currentVariationNames() {
    std::vector<std::string> names;
    for (const VariationEntry& e : menuVariations()) names.push_back(e.name);
    return names;
}

} // namespace q7n::files
