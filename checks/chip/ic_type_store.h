// The IC type store: during inspection the check images of every IC object under all lighting
// images of its field, in a small SQLite file, so that all objects of a stamp can be judged again
// after the stamp was edited, without moving the machine.
//
// File: "ICTypeObj.db" in the application-support folder "velkora_AOI", one table ICTypeObj:
//   ID     INTEGER PRIMARY KEY  the object's identity during this program run (its handle's id)
//   name   TEXT                 the name of the stamp the object was placed from
//   type   INTEGER              26
//   param  BLOB                 the object's move point at recording time (two 32-bit integers,
//                               host order)
//   image  BLOB                 the non-keyed archive of an array of dictionaries, one per
//                               lighting image: "kindOfWorld" (0 to 5) and "debug_image" (a packed
//                               image buffer)
// The file goes at the start of every run, so each object is recorded once per run: a second
// recording of the same object fails on the primary key and the first stays.
//
// Stamp names and identities reach the statements only as bound parameters, so that any name
// (quotes, any length) selects exactly its own rows. Errors of the store never stop the
// inspection: they are logged or give an empty result. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "model/objects/obj_record.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/vimage_buffer.h"

struct sqlite3;

// Records one object (its archived images, or none); -1 when the store cannot be opened or the
// object is no IC object of an existing stamp; else the result of the closing commit.
int add_ICTypeObj_DB(OBJ** obj, std::span<const std::uint8_t> images);
// The file goes (run start, recording switched) and the connection is closed.
void new_ICTypeObj_DB();
// Judges again every recorded object of the stamp that still stands where it was recorded.
void read_ICTypeObj_DB(const char* stampName);
// The recorded image of the lighting kind into a new buffer (freed by the caller with free); out
// untouched when there is none. Always 1.
int read_obj_image(OBJ** obj, vImage_Buffer* out, int kind);
// The number of recorded rows; 0 without an open store.
int read_obj_count();

namespace q7n::chip {

// The inspected flag while the store re-judges a recorded object (the letter D): the image
// sources of the leads and the body traps then read the recorded images.
inline constexpr UInt8 kICStoreRecheckFlag = 68;
// The keys of a recorded image's dictionary.
inline constexpr const char* kICStoreKindKey = "kindOfWorld";
inline constexpr const char* kICStoreImageKey = "debug_image";
// More recorded objects than this show a progress bar while they are judged again.
inline constexpr int kICStoreProgressThreshold = 10;

class ICTypeDB {
public:
    ICTypeDB() = default;
    ~ICTypeDB();
    ICTypeDB(const ICTypeDB&) = delete;
    ICTypeDB& operator=(const ICTypeDB&) = delete;

    // The folder of the file, and the file itself.
    static std::filesystem::path ICTypeObjPath();
    static std::filesystem::path ICTypeObjFile();

    // 1 when already open; the open error; 0 for a file that existed; for a new file the result
    // of creating the table.
    int open_ICTypeObj_DB();
    // The file goes and the connection is closed; the next use opens a new file.
    void delete_ICTypeObj_DB();
    // -1 when the store cannot be opened or the object is no IC object of an existing stamp.
    int add_Obj(OBJ** obj, std::span<const std::uint8_t> images);
    // The rows of the stamp name, or of the identity when name is null, each a dictionary with
    // "ID", "stampName", "TYPE", "param" and "image" (a null column gives no key); empty when the
    // store cannot be opened or the statement fails.
    plist::Array read_Obj(const char* name, unsigned number);
    sqlite3* get_mydb() const { return mydb; }

private:
    sqlite3* mydb = nullptr;
};

// The one store object; made on first use by add_ICTypeObj_DB, new_ICTypeObj_DB and
// read_ICTypeObj_DB, null before.
ICTypeDB* ICTypeDBPtr();

// The object's identity in the store.
std::uint32_t icStoreIdentity(OBJ** obj);

} // namespace q7n::chip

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
