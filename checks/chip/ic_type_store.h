// The IC type store: during inspection the check images of every IC object under all lighting
// images of its field, in a small SQLite file, so that all objects of a stamp can be judged again
// after the stamp was edited, without moving the machine.
#pragma once

#include <cstdint>
#include <span>

#include "model/objects/obj_record.h"
#include "platform/toolbox/vimage_buffer.h"

// Records one object (its archived images, or none); -1 when the store cannot be opened or the
// object is no IC object of an existing stamp.
int add_ICTypeObj_DB(OBJ** obj, std::span<const std::uint8_t> images);
// The file goes (run start, recording switched).
void new_ICTypeObj_DB();
// Judges again every recorded object of the stamp.
void read_ICTypeObj_DB(const char* stampName);
// The recorded image of the lighting kind into a new buffer; out untouched when there is none.
int read_obj_image(OBJ** obj, vImage_Buffer* out, int kind);
int read_obj_count();

#include "platform/system/hooks.h"

namespace q7n::chip {

// What the IC type store asks of the shell: a progress bar on the main window while a stamp's
// recordings are judged again. Until the shell registers, no bar is shown.
struct ICStoreHooks {
    static constexpr const char* kHookBag = "checks.chip.icStore";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // A bar over the main window's button 9 (inset by 2), range 0 to max.
    Slot<void(int max)> showICStoreProgress{"showICStoreProgress", [](int) {}};
    Slot<void(int value)> setICStoreProgress{"setICStoreProgress", [](int) {}};
    Slot<void()> removeICStoreProgress{"removeICStoreProgress", [] {}};
};

ICStoreHooks& icStoreHooks();

} // namespace q7n::chip

extern template class q7n::hooks::Hooks<q7n::chip::ICStoreHooks>;
