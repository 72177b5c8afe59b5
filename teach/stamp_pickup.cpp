// The basic stamp file and the stamp-database pickup.
#include "teach/stamp_pickup.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "checks/matching/template_diff.h"
#include "database/candidacy_cache.h"
#include "database/stamp_schema.h"
#include "database/stamp_store.h"
#include "editor/boardview/object_clipboard.h"
#include "editor/boardview/stamp_paste.h"
#include "files/stamp_dictionary.h"
#include "files/stamp_identity.h"
#include "imaging/formats/argb_images.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/log/debug_log.h"
#include "platform/system/folders.h"
#include "platform/system/run_loop.h"
#include "platform/system/typed_stream.h"
#include "teach/candidacy_scores.h"
#include "teach/pic_analysis.h"

namespace q7n::teach {
namespace {

// Keeps one stamp in a file for later pasting, and finds stamps in a shared-memory cache of
// picture-analysis blocks that resemble given targets. A search starts in DBdeTest on a worker
// thread: it scores the mapped cache records, fetches the matching database records, adds score
// and angle to them, and posts them to the main run loop. There they become candidates, less the
// stamps the program already holds, and go to the finished callback. A chosen candidate is then
// loaded if needed and pasted over an object. The worker and its owner share only an interrupt
// flag, which must be cleared after the old worker is joined and before a new one starts.
constexpr const char* kBasicStampPath = "~/Library/Application Support/velkora_AOI/BasicStamp";
// Scores are distances: lower is better, and a score of 10000 or more counts as no match
// throughout the search.
constexpr float kNoMatch = 10000;
// The analysis block is taken to follow the uuid field, so a usable record is at least this offset
// plus one block long.
constexpr std::size_t kEntryBlockOffset = db::kCandidacyUuidField;
constexpr long kMaxStampKindForSameCheck = 32;

// A file that cannot be opened gives an empty vector, which ReadBasicStampPasteSide takes as no
// stored stamp.
std::vector<std::uint8_t> fileBytes(const std::filesystem::path& file) {
    std::vector<std::uint8_t> bytes;
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return bytes;
    std::uint8_t buffer[16384];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    ::close(fd);
    return bytes;
}

// A read-only mapping of the named segment, as long as the segment is.
class MappedSegment {
public:
    // Any step that fails leaves data_ null and size_ 0, so bytes() is then an empty span and the
    // search finds nothing. The descriptor can be closed at once because a mapping outlives it.
    explicit MappedSegment(const char* name) {
        const int fd = shm_open(name, O_RDONLY, 0);
        if (fd < 0) return;
        struct stat st {};
        if (fstat(fd, &st) == 0 && st.st_size > 0) {
            void* p = mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED) {
                data_ = static_cast<const std::uint8_t*>(p);
                size_ = std::size_t(st.st_size);
            }
        }
        ::close(fd);
    }
    ~MappedSegment() {
        if (data_) munmap(const_cast<std::uint8_t*>(data_), size_);
    }
    // The destructor unmaps the memory, so a copy would unmap the same range twice.
    MappedSegment(const MappedSegment&) = delete;
    MappedSegment& operator=(const MappedSegment&) = delete;
    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// Assembles the value byte by byte, so the record needs no alignment: bytes 0x2C 0x01 give 300,
// and 0xFF 0xFF give -1.
SInt16 little16(const std::uint8_t* p) {
    return SInt16(std::uint16_t(p[0] | p[1] << 8));
}

// The first stamp of the list with the uuid.
OBJ** stampWithUuid(const std::string& uuid) {
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = q7n::obj::next(s))
        if (uuidOf(s) == uuid) return s;
    return nullptr;
}

} // namespace

// ---- The basic stamp ----------------------------------------------------------------------------

std::filesystem::path basicStampPath() {
    return folders::mapPath(kBasicStampPath);
}

bool WriteBasicStamp(OBJ** stamp) {
    bool listed = false;
    // The handle is only compared with the list's members, not dereferenced, before it is known to
    // be a listed stamp; a stale handle is refused here.
    for (OBJ** s = getHeadObjSide(kSideStamp); s && !listed; s = q7n::obj::next(s)) listed = s == stamp;
    if (!stamp || !listed) return false;
    plist::Dict dict = WriteStampLib::getSharedController().makeDictionary(stamp);
    if (dict.empty()) return false;
    // The single dictionary is wrapped in an array because the reader expects an array at the root
    // and walks its elements.
    const std::vector<std::uint8_t> bytes =
        typedstream::archive(plist::Value(plist::Array{plist::Value(std::move(dict))}));
    std::error_code ec;
    // The error code is not looked at: a folder that could not be made shows up as a failure of
    // the write below.
    std::filesystem::create_directories(basicStampPath().parent_path(), ec);
    std::string error;
    if (!cocoa::writeFileReplacing(basicStampPath(), bytes, &error)) {
        DebugPrintfWithTime("[BasicStamp] not written: %s", error.c_str());
        return false;
    }
    return true;
}

// Returns the number of objects read. The file is read and unarchived before the paste side is
// touched, so a missing, unreadable or empty file returns 0 and leaves that side as it was.
long ReadBasicStampPasteSide() {
    const std::vector<std::uint8_t> bytes = fileBytes(basicStampPath());
    if (bytes.empty()) return 0;
    const std::optional<plist::Value> root = typedstream::unarchive(bytes);
    const plist::Array* dicts = root ? root->array() : nullptr;
    if (!dicts || dicts->empty()) return 0;
    // The calls below work on the side in gSide, so it is switched for the loop and put back
    // afterwards. Leave the loop with break, not return, or the program stays on the paste side.
    const long savedSide = gSide;
    gSide = kSidePaste;
    clearObj();
    long read = 0;
    ReadStampLib& reader = ReadStampLib::getSharedController();
    for (const plist::Value& v : *dicts) {
        OBJ** obj = newObj();
        if (!obj) break;
        if (!v.dict() || reader.array2obj(*v.dict(), obj) != 1) {
            // An unfilled record would be pasted as an empty object.
            DebugPrintfWithTime("[BasicStamp] dictionary %ld does not read; the rest is left out.", read + 1);
            disposeObj(obj);
            break;
        }
        ++read;
    }
    gSide = savedSide;
    return read;
}

// ---- The database search ------------------------------------------------------------------------

std::vector<PickupResult> pickupStamps(std::span<const std::uint8_t> segment,
                                       const std::vector<PicAnalysisBlock>& targets, SInt16 width,
                                       SInt16 height, const std::atomic<bool>& interrupt) {
    std::vector<PickupResult> results;
    if (segment.size() < db::kCandidacyHeaderSize) return results;
    const db::CandidacyCacheHeader h = db::readCandidacyHeader(segment.data());
    // Refuses records too short for a uuid and a block. This also keeps the division below from a
    // zero or negative record size.
    if (h.count <= 0 || h.recordSize < std::int64_t(kEntryBlockOffset + std::size_t(kPicAnalysisBytes)))
        return results;
    // A header that counts more records than the segment holds is read as far as it goes.
    const std::int64_t room =
        std::int64_t((segment.size() - db::kCandidacyHeaderSize) / std::size_t(h.recordSize));
    // The division rounds down, so a partial record at the end is left out: a header count of 500
    // with room for 320.6 records gives 320.
    const std::int64_t count = std::min(h.count, room);
    if (count < h.count)
        DebugPrintfWithTime("[DB] the candidacy cache counts %lld records and holds %lld.",
                            static_cast<long long>(h.count), static_cast<long long>(count));

    std::vector<PreparedTarget> prepared;
    // Targets are prepared once, ahead of the loop, since each of them is compared with many
    // records.
    for (const PicAnalysisBlock& t : targets) prepared.push_back(prepareTarget(PicAnalysisBytes(t.bytes)));
    for (std::int64_t i = 0; i < count; ++i) {
        if (interrupt.load()) break;
        const std::uint8_t* block = db::candidacyRecordBytes(segment.data(), h, i);
        const SInt16 cw = little16(block + kPicWidthOffset);
        const SInt16 ch = little16(block + kPicHeightOffset);
        // The size test needs only the two stored dimensions, so records of unsuitable size are
        // passed over before the block is prepared.
        if (sizeCheck(width, height, cw, ch) >= kNoMatch || prepared.empty()) continue;
        const PreparedBlock candidate = prepareBlock(PicAnalysisBytes(block, std::size_t(kPicAnalysisBytes)));
        // The best target decides the record's score and angle. The comparison is strict, so the
        // earlier target wins a tie: scores 420 at 0, 310 at 90 and 310 at 180 degrees give 310
        // and 90.
        float best = kNoMatch;
        SInt32 bestAngle = 0;
        for (const PreparedTarget& t : prepared) {
            SInt32 angle = 0;
            const float m = getCandidacy(&t, &candidate, width, height, cw, ch, &angle, nullptr);
            if (m < best) {
                best = m;
                bestAngle = angle;
            }
        }
        if (best < kNoMatch)
            results.push_back({db::candidacyRecordUuid(segment.data(), h, i), best, bestAngle});
    }
    // Best match first; records with equal scores keep their cache order. An interrupted search
    // sorts and returns what it had found so far.
    std::stable_sort(results.begin(), results.end(),
                     [](const PickupResult& a, const PickupResult& b) { return a.match < b.match; });
    return results;
}

std::vector<PickupResult> pickupStampsFromCache(const std::vector<PicAnalysisBlock>& targets, SInt16 width,
                                                SInt16 height, const std::atomic<bool>& interrupt) {
    // The search reads straight from this mapping, so it has to stay in scope until pickupStamps
    // returns.
    const MappedSegment cache(db::kCandidacyCacheName);
    return pickupStamps(cache.bytes(), targets, width, height, interrupt);
}

// Turns the records into the list shown to the user, keeping their order. It walks the program's
// stamp list, so it is run from the main run loop and not on the worker.
std::vector<DBCandidate> pickupStampsFinished(const plist::Array& records) {
    std::vector<DBCandidate> list;
    for (const plist::Value& v : records) {
        const plist::Dict* record = v.dict();
        if (!record) continue;
        const double match = plist::numberIn(*record, "match");
        if (match >= kNoMatch) continue;
        const std::string uuid = db::uuidOfRecord(*record);
        // The program has this stamp already when it holds it with the same time stamp.
        bool held = false;
        // Both sides are compared as text in the same time stamp form. A stamp held with the same
        // uuid but another time stamp does not count as held, so the database's one is still
        // offered.
        const std::string day = timeStampText(std::int64_t(db::unixDayOfRecord(*record)));
        for (OBJ** s = getHeadObjSide(kSideStamp); s && !held; s = q7n::obj::next(s))
            held = (**s).kind <= kMaxStampKindForSameCheck && !uuid.empty() && uuidOf(s) == uuid &&
                   timeStampOf(s) == day;
        if (held) continue;
        DBCandidate c;
        c.stampName = db::textOfRecord(*record, "stampName");
        c.match = float(match);
        c.angle = SInt32(plist::numberIn(*record, "angle"));
        c.uuid = uuid;
        if (const auto picture = record->find("minImage");
            picture != record->end() && picture->second.data()) {
            // Data that does not decode leaves the image null; the candidate is listed all the
            // same, without a picture.
            c.image = NSImage::imageWithData(picture->second.data()->bytes);
            if (c.image && c.angle != 0) {
                const NSSize s = c.image->size();
                // A quarter turn exchanges width and height: a 100 x 40 picture at 90 degrees
                // needs a 40 x 100 frame, while at 180 it keeps 100 x 40. If the turn fails, the
                // unturned picture stays.
                const bool swap = c.angle != 180;
                const NSRect frame{{0, 0}, {swap ? s.height : s.width, swap ? s.width : s.height}};
                if (NSImagePtr turned =
                        CropRotateNSImage(c.image.get(), frame, float(-c.angle * M_PI / 180.0), true))
                    c.image = turned;
            }
        }
        list.push_back(std::move(c));
    }
    return list;
}

// A std::thread destroyed while joinable ends the program, so the worker is told to stop and
// waited for. The flag goes first, or the join would last for the whole search.
StampPickup::~StampPickup() {
    interrupt_.store(true);
    if (thread_.joinable()) thread_.join();
}

void StampPickup::DBdeTest(sqlite3* db, std::vector<PicAnalysisBlock> targets, SInt16 width, SInt16 height) {
    // Assigning to a joinable std::thread ends the program, so the earlier search is stopped and
    // joined first. This blocks the caller until that worker returns.
    if (thread_.joinable()) {
        interrupt_.store(true);
        thread_.join();
    }
    // Cleared only after the join; any earlier and the old worker could miss its stop request.
    interrupt_.store(false);
    thread_ = std::thread(&StampPickup::pickupStampsThread, this, db, std::move(targets), width, height);
}

void StampPickup::pickupStampsThread(sqlite3* db, std::vector<PicAnalysisBlock> targets, SInt16 width,
                                     SInt16 height) {
    const std::vector<PickupResult> results = pickupStampsFromCache(targets, width, height, interrupt_);
    // Nothing is posted on this path, so finished is not called for a search that found nothing or
    // was stopped by now.
    if (results.empty() || interrupt_.load()) return;
    plist::Array uuids;
    for (const PickupResult& r : results) uuids.push_back(plist::Value(r.uuid));
    // Shared ownership keeps the records alive in the posted closure after the worker's function
    // has returned.
    auto records = std::make_shared<plist::Array>();
    sql_pickupstamps_fromArray(db, db::kStampTable, uuids, records.get(), true);
    // Record i takes the score of result i, which relies on the query answering in the order of
    // the uuids. With differing counts the positions no longer correspond, so no scores are
    // written.
    if (records->size() == results.size()) {
        for (std::size_t i = 0; i < results.size(); ++i)
            if (plist::Dict* d = (*records)[i].dict()) {
                (*d)["match"] = plist::Value(double(results[i].match));
                (*d)["angle"] = plist::Value(long(results[i].angle));
            }
    } else {
        DebugPrintfWithTime("%s : dbstampArray != stampInfoArray", "pickupStampsThread");
    }
    runloop::RunLoop::main().post([this, records] {
        if (thread_.joinable()) thread_.join();
        if (finished) finished(pickupStampsFinished(*records));
    });
}

// Returns 1 when there is no thread to stop and 0 once a stop is requested. It does not wait, so
// the worker may still be running on return.
short StampPickup::stopPickupStampsThread() {
    if (!thread_.joinable()) return 1;
    interrupt_.store(true);
    return 0;
}

StampPickup& stampPickup() {
    static StampPickup pickup;
    return pickup;
}

long replaceObj_formDB(sqlite3* db, OBJ** obj, const DBCandidate* chosen) {
    // Without a database, or with no record found, a stamp already in the list under this uuid can
    // still serve; the lookup therefore comes after the load and covers both cases.
    if (!obj || !*obj || !chosen) return 0;
    plist::Array uuids{plist::Value(chosen->uuid)};
    plist::Array records;
    if (db) sql_pickupstamps_fromArray(db, db::kStampTable, uuids, &records, false);
    if (!records.empty()) ReadStampLib::getSharedController().DBread(records);
    OBJ** stamp = stampWithUuid(chosen->uuid.substr(0, 255));
    if (!stamp) return 0;
    char name[256] = {};
    getStampNameText(stamp, name);
    if (name[0] == 0) return 0;

    const Rect view = objViewRect(obj);
    // The centre is given vertical first. The sums are halved as integers, so a top of 10 and a
    // bottom of 15 give 12.
    const DoublePoint at{double((view.top + view.bottom) / 2), double((view.left + view.right) / 2)};
    // The stamp angle is a program-wide setting that the paste uses, so the user's value is saved
    // here and restored after it.
    const short saved = getStampAngle();
    setNowSpampCusAngle2(chosen->angle == 90 ? 270 : short(chosen->angle));
    if (OBJ** pasted = boardview::StampPastes(stamp, at, 1)) {
        // The picture search runs in the world that fits the pasted object: gVDWorld when its
        // zoomed flag is set, otherwise gWorld.
        FindPicByCV(pasted, ((**pasted).flags & kObjFlagZoomed) ? gVDWorld : gWorld);
        // The stored pack centre; the move-point corrections share its place in the record.
        (**pasted).originalCentreX = 0;
        (**pasted).originalCentreY = 0;
        (**pasted).flagBytes262[1] &= UInt8(~kObjAutoPasteMark);
    }
    setNowSpampCusAngle2(saved);
    (**obj).flags |= kObjFlagHidden;
    return 1;
}

} // namespace q7n::teach
