// Two further sources of stamps for the candidates window: the one basic stamp kept in a file of
// its own, read back into the paste buffer; and the stamp database's stamps, ranked against the
// new object from the picture-analysis blocks the database keeps in its shared-memory candidacy
// cache (database/candidacy_cache.h), on a thread of its own.
//
// The database search is built but not started: nothing calls DBdeTest, and the window shows no
// database pane.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/system/property_list.h"
#include "teach/candidacy_search.h"

struct sqlite3;

namespace q7n::teach {

// "velkora_AOI/BasicStamp" in the application-support folder: an array of one stamp dictionary in
// the non-keyed archive.
std::filesystem::path basicStampPath();
// Writes the stamp (it must be on the stamp list) as the basic stamp; false when it is not on the
// list or the file cannot be written (the file before it stays then).
bool WriteBasicStamp(OBJ** stamp);
// Reads the basic stamp file into the paste buffer, which it clears first: the number of objects
// read. A dictionary that does not read ends the reading, and its object goes again. 0 (the paste
// buffer as it was) for a missing or empty file.
long ReadBasicStampPasteSide();

// One stamp of the cache that looks like the new object.
struct PickupResult {
    std::string uuid;
    float match = 10000; // smaller is better
    SInt32 angle = 0;    // degrees
};

// The search over the cache's bytes (header and records, as far as they are mapped): the entries
// whose size fits and whose best score against the target blocks lies below 10000, by match. The
// search stops between entries when interrupt is set.
std::vector<PickupResult> pickupStamps(std::span<const std::uint8_t> segment,
                                       const std::vector<PicAnalysisBlock>& targets, SInt16 width,
                                       SInt16 height, const std::atomic<bool>& interrupt);
// The same over the stamp database's shared-memory cache; none without one.
std::vector<PickupResult> pickupStampsFromCache(const std::vector<PicAnalysisBlock>& targets, SInt16 width,
                                                SInt16 height, const std::atomic<bool>& interrupt);

// One entry of the window's database list.
struct DBCandidate {
    std::string stampName;
    float match = 0;
    SInt32 angle = 0;
    NSImagePtr image;
    std::string uuid;
};

// The stamp records of the database (with the search's "match" and "angle") as candidates: a stamp
// the program already holds with the same uuid and time stamp is left out; pictures are turned
// back by the angle.
std::vector<DBCandidate> pickupStampsFinished(const plist::Array& records);

// The database search of one opening of the candidates window.
class StampPickup {
public:
    ~StampPickup();
    // Starts the thread with the target blocks and the target size; the records come from db.
    void DBdeTest(sqlite3* db, std::vector<PicAnalysisBlock> targets, SInt16 width, SInt16 height);
    // 1 when no search runs; otherwise asks it to stop, without waiting, and returns 0.
    short stopPickupStampsThread();
    bool running() const { return thread_.joinable(); }
    // Called on the main thread with the candidates when a search ends.
    std::function<void(std::vector<DBCandidate>&&)> finished;

private:
    void pickupStampsThread(sqlite3* db, std::vector<PicAnalysisBlock> targets, SInt16 width, SInt16 height);
    std::thread thread_;
    std::atomic<bool> interrupt_{false};
};

StampPickup& stampPickup();

// Brings the chosen database stamp into the program and pastes it at the object's place: 1 done
// (the object is hidden), 0 without a choice or when the stamp did not come.
long replaceObj_formDB(sqlite3* db, OBJ** obj, const DBCandidate* chosen);

} // namespace q7n::teach
