// File identity, format checks and the buffered reader of program files.
#include "files/program_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "files/file_hooks.h"
#include "model/objects/obj_lists.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/log/message_strings.h"
#include "platform/system/byte_order.h"
#include "platform/toolbox/file_wrappers.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

OSType gMyProgramCreater = FOUR_CHAR_CODE("Q7N4");
FSSpec gFs{};
SInt32 gIsDoubleSideModel = 0;
Boolean comPeriFlag = false;
Boolean zdataCorrectFlag = false;

namespace q7n::files {

// The codes do not rise with the words: 0x00032000 gives 320, while the larger 0x00040000 gives 5.
// A test such as "at least 5" therefore takes in 320 as well.
short versionOfFormatWord(std::uint32_t word) {
    switch (word) {
    case kFormatVersion1:
        return 1;
    case kFormatVersion2:
        return 2;
    case kFormatVersion3:
        return 3;
    case kFormatVersion320:
        return 320;
    case version4:
        return 5;
    case version4p:
        return 6;
    default:
        return -1;
    }
}

namespace {

// Half of this, 131,072 bytes, is the limit from which read() bypasses the buffer and view()
// refuses.
constexpr std::size_t kChunk = 256 * 1024;
// The last four bytes are kMarkerLength (90 = 0x5A) as a big-endian word, so a change of that
// constant has to be made here too.
constexpr std::array<std::uint8_t, 8> kResyncSequence = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x5A};

bool acceptedType(OSType type) {
    switch (type) {
    case kVariationFileType:
    case kProgramTypeQ7VJ:
    case kProgramTypeQ7VR:
    case kProgramTypeIspc:
    case kProgramTypeQ7D2:
    case kProgramTypeQ7D3:
    case kProgramTypeQ7D4:
    case kProgramTypeQ7D5:
    case kProgramTypeQ7D6:
        return true;
    default:
        return false;
    }
}

// A file without Finder information: its format word decides.
OSType typeFromContent(short vRefNum, SInt32 dirID, ConstStr255Param name) {
    // A failure on the way, a file shorter than four bytes and an unknown word all give 0, so the
    // caller cannot tell them apart.
    FSSpec spec{};
    if (FSMakeFSSpec(vRefNum, dirID, name, &spec) != noErr) return 0;
    short ref = 0;
    if (FSpOpenDF(&spec, fsRdPerm, &ref) != noErr) return 0;
    std::uint8_t word[4] = {};
    long count = 4;
    const OSErr err = FSRead(ref, &count, word);
    // Closed before the result is judged, so that the returns below leave no fork open.
    FSClose(ref);
    if (err != noErr || count != 4) return 0;
    const short v = versionOfFormatWord(getBE32(word));
    if (v < 0) return 0;
    return v == 6 ? kProgramTypeQ7D6 : kProgramTypeQ7D5;
}

void showBadFormat() {
    doMemError(140, 3);
}

} // namespace

// ---- ProgramReader ------------------------------------------------------------------------------

ProgramReader::ProgramReader(short refNum) : ref_(refNum) {
    // Reading starts at the fork's present mark. If the size or the mark cannot be had, size_ and
    // pos_ stay 0, so a read of one or more bytes fails and err_ keeps the original error.
    SInt64 size = 0;
    err_ = FSGetForkSize(refNum, &size);
    SInt64 mark = 0;
    if (err_ == noErr) err_ = FSGetForkPosition(refNum, &mark);
    size_ = err_ == noErr ? size : 0;
    // A mark beyond the end is pulled back to it, which keeps left() from going negative.
    pos_ = err_ == noErr ? std::min<std::int64_t>(mark, size_) : 0;
}

// The first request above 0 allocates the whole chunk; later ones only change the count, and the
// bytes stay in place. fill() relies on this when it shrinks the buffer after reading.
bool ProgramReader::Buffer::resize(std::size_t n) {
    if (n > kChunk) return false;
    if (!bytes_ && n != 0) {
        constexpr std::size_t kPage = 4096;
        static_assert(kChunk % kPage == 0);
        bytes_.reset(static_cast<std::uint8_t*>(std::aligned_alloc(kPage, kChunk)));
        if (!bytes_) {
            size_ = 0;
            return false;
        }
    }
    size_ = n;
    return true;
}

bool ProgramReader::fill(std::int64_t at) {
    const std::int64_t want = std::min<std::int64_t>(std::int64_t(kChunk), size_ - at);
    bufStart_ = at;
    if (!buf_.resize(std::size_t(std::max<std::int64_t>(want, 0)))) {
        err_ = memFullErr;
        return false;
    }
    UInt32 got = 0;
    if (want <= 0) return false;
    const OSErr err = FSReadFork(ref_, fsFromStart, at, UInt32(want), buf_.data(), &got);
    // Cut down to the bytes that arrived, even after an error, so that leftovers of an earlier
    // fill are not taken for file content at the new bufStart_.
    buf_.resize(got);
    // Reaching the end of the file is no failure here: the callers compare buf_.size() with what
    // they need.
    if (err != noErr && err != eofErr) {
        err_ = err;
        return false;
    }
    return true;
}

bool ProgramReader::read(void* out, std::size_t n) {
    if (n == 0) return true;
    if (std::int64_t(n) > left()) {
        if (err_ == noErr) err_ = eofErr;
        return false;
    }
    auto* dst = static_cast<std::uint8_t*>(out);
    const std::int64_t bufEnd = bufStart_ + std::int64_t(buf_.size());
    if (pos_ >= bufStart_ && pos_ + std::int64_t(n) <= bufEnd) {
        std::memcpy(dst, buf_.data() + (pos_ - bufStart_), n);
        pos_ += std::int64_t(n);
        return true;
    }
    // The buffer and bufStart_ stay as they were, so a later step back into the old range is still
    // served from memory.
    if (n >= kChunk / 2) {
        // Large blocks go straight into their destination.
        UInt32 got = 0;
        const OSErr err = FSReadFork(ref_, fsFromStart, pos_, UInt32(n), dst, &got);
        if (got != n) {
            err_ = err != noErr ? err : OSErr(eofErr);
            return false;
        }
        pos_ += std::int64_t(n);
        return true;
    }
    // A block only partly in the buffer is read again whole. With bytes 0 to 262,143 buffered, 8
    // bytes wanted at 262,140 and a file of 300,000, the new buffer starts at 262,140 and holds
    // 37,860 bytes.
    if (!fill(pos_) || buf_.size() < n) {
        if (err_ == noErr) err_ = eofErr;
        return false;
    }
    std::memcpy(dst, buf_.data(), n);
    pos_ += std::int64_t(n);
    return true;
}

const std::uint8_t* ProgramReader::view(std::size_t n) {
    // Neither refusal sets err_, so null for a large block is not yet an error: read() can still
    // deliver it.
    if (std::int64_t(n) > left() || n >= kChunk / 2) return nullptr;
    const std::int64_t bufEnd = bufStart_ + std::int64_t(buf_.size());
    if (!(pos_ >= bufStart_ && pos_ + std::int64_t(n) <= bufEnd) && (!fill(pos_) || buf_.size() < n))
        return nullptr;
    // After a refill bufStart_ equals pos_ and the offset is 0.
    const std::uint8_t* at = buf_.data() + (pos_ - bufStart_);
    pos_ += std::int64_t(n);
    return at;
}

// Only the position moves. If it falls before bufStart_, the next read fails its range test and
// fills the buffer again from there.
bool ProgramReader::unread(std::size_t n) {
    if (std::int64_t(n) > pos_) return false;
    pos_ -= std::int64_t(n);
    return true;
}

bool ProgramReader::skip(std::uint64_t n) {
    // Compared unsigned, so that a huge length taken from a file is refused instead of turning
    // negative and moving the position back.
    if (n > std::uint64_t(left())) {
        if (err_ == noErr) err_ = eofErr;
        return false;
    }
    pos_ += std::int64_t(n);
    return true;
}

bool ProgramReader::seek(std::int64_t position) {
    if (position < 0 || position > size_) return false;
    pos_ = position;
    return true;
}

// Taken when the word is not wholly in the buffer, as for the first word of a new reader, whose
// buffer is still empty.
bool ProgramReader::readU32Slow(std::uint32_t* v) {
    std::uint8_t b[4];
    if (!read(b, 4)) return false;
    *v = getBE32(b);
    return true;
}

// While bytes come from the buffer, the fork's mark does not follow pos_. Code that goes on
// reading through the reference number needs this call first.
void ProgramReader::syncMark() const {
    FSSetForkPosition(ref_, fsFromStart, pos_);
}

short ProgramReader::checkLength(long expected, bool* resynced) {
    if (resynced) *resynced = false;
    const std::int64_t wordAt = pos_;
    std::uint32_t word = 0;
    if (!readU32(&word)) {
        // A failed read is reported to the user even when the expected length is negative; only a
        // mismatch is silent.
        const OSErr err = err_ == eofErr ? OSErr(eofErr) : err_;
        return diskError(err);
    }
    const long wanted = expected < 0 ? -expected : expected;
    if (std::int64_t(word) == wanted) return 0;
    // The wrong word has been read past here too, so a caller that wants it again has to step back
    // with unread(4).
    if (expected < 0) return -1;
    if (expected == long(kMarkerLength) && gSide != 0) {
        // The end mark of the previous side was read just before the wrong word; the search
        // starts there, so that the sequence is found even when a stray byte stood in front of
        // that end mark.
        const std::int64_t start = std::max<std::int64_t>(0, wordAt - 4);
        Hooks<MainWindowFileHooks>::get().showMessageLine("A thing in the file is being looked up");
        std::printf("%ld:search in file. now pos %ld/%ld\n", long(kMarkerLength), long(pos_), long(size_));
        std::int64_t at = start;
        std::vector<std::uint8_t> window;
        while (at < size_) {
            const std::int64_t n = std::min<std::int64_t>(std::int64_t(kChunk), size_ - at);
            window.resize(std::size_t(n));
            UInt32 got = 0;
            FSReadFork(ref_, fsFromStart, at, UInt32(n), window.data(), &got);
            window.resize(got);
            if (got == 0) break;
            const auto hit =
                std::search(window.begin(), window.end(), kResyncSequence.begin(), kResyncSequence.end());
            if (hit != window.end()) {
                // Reading goes on as if the length word had matched, at the first byte of the
                // marker. A hit 16 bytes into a window at 1,000 gives 1,000 + 16 + 8 = 1,024.
                pos_ = at + (hit - window.begin()) + std::int64_t(kResyncSequence.size());
                std::printf("%ld\n", long(pos_));
                if (resynced) *resynced = true;
                return 0;
            }
            // Without this exit the overlap would keep the loop alive: in a file of 1,000 bytes
            // the next window starts at 993, holds 7 bytes and leads to 993 again.
            if (at + std::int64_t(got) >= size_) break;
            // Overlap by the sequence's length less one, so that a sequence across two chunks
            // is found.
            at += std::int64_t(got) - std::int64_t(kResyncSequence.size() - 1);
        }
        // This is the place just after the wrong word, not in front of it, the same as when no
        // search was made.
        pos_ = wordAt + 4;
    }
    showBadFormat();
    return -1;
}

} // namespace q7n::files

using q7n::files::Hooks;
using q7n::files::ProgramReader;

OSType checkFileType2(short vRefNum, SInt32 dirID, ConstStr255Param fileName) {
    if (!fileName) return 0;
    FInfo info{};
    if (HGetFInfo(vRefNum, dirID, fileName, &info) != noErr) return 0;
    if (info.fdType == 0) return q7n::files::typeFromContent(vRefNum, dirID, fileName);
    return q7n::files::acceptedType(info.fdType) ? info.fdType : 0;
}

OSType checkFileType(FSSpec* spec) {
    if (!spec) return 0;
    FInfo info{};
    if (HGetFInfo(spec->vRefNum, spec->parID, spec->name, &info) == noErr)
        return checkFileType2(spec->vRefNum, spec->parID, spec->name);
    // Only numbers from -9 up are replaced by a search; a lower one ends here with the FSSpec
    // unchanged.
    if (spec->vRefNum < -9) return 0;
    for (short v = -10; v <= 4; ++v) {
        if (HGetFInfo(v, spec->parID, spec->name, &info) != noErr) continue;
        // The first volume that knows the file settles the search, even if its type is then
        // refused, so the result can be 0 with vRefNum changed.
        spec->vRefNum = v;
        return checkFileType2(v, spec->parID, spec->name);
    }
    return 0;
}

short checkFileVersion(short refNum) {
    std::uint8_t word[4] = {};
    long count = 4;
    const OSErr err = xFSRead(refNum, &count, word);
    if (err != noErr) return diskError(err);
    const short v = q7n::files::versionOfFormatWord(q7n::getBE32(word));
    if (v < 0) q7n::files::showBadFormat();
    return v;
}

short checkBadFileFormat(short refNum, long expected) {
    ProgramReader reader(refNum);
    if (reader.error() != noErr) return diskError(reader.error());
    const short result = reader.checkLength(expected);
    // The reader may have buffered up to 256 KB for one 4-byte word. This sets the mark to where
    // the check really ended, for the caller's next read.
    reader.syncMark();
    return result;
}

short existDataAtOppositeSide(FSSpec* spec) {
    if (!gIsDoubleSideModel || !spec || spec->name[0] == 0) return 0;
    const auto path = q7n::fm::pathOf(*spec);
    if (!path) return 0;
    const std::string folder = path->parent_path().filename().string();
    if (folder != "A" && folder != "B") return 2;
    // A program at Board/A/demo leads to Board/B/demo, and Board/B/demo_vs1 must exist as well.
    const auto other = path->parent_path().parent_path() / (folder == "A" ? "B" : "A") / path->filename();
    std::error_code ec;
    const bool exists =
        std::filesystem::is_regular_file(other, ec) && std::filesystem::exists(other.string() + "_vs1", ec);
    if (!exists) return 2;
    // Filled apart from *spec, so that a failure leaves the caller's FSSpec as it was.
    FSSpec found{};
    if (q7n::fm::makeSpec(other, &found) != noErr) return 2;
    *spec = found;
    return 1;
}

short diskError(short code) {
    // Tested before the code, so even code 0 gives 1 when an abort is taken. Further calls with
    // the keys still held go on to the normal report; a call that finds them released clears the
    // flag and arms the next abort.
    if (getCommandPeriod()) {
        if (!comPeriFlag) {
            comPeriFlag = true;
            return 1;
        }
    } else {
        comPeriFlag = false;
    }
    if (code == 0) return 0;
    char text[256];
    if (code <= -33 && code >= -61) {
        // Code -33 takes entry 1 of the list and -61 entry 29; an empty entry falls back to the
        // number.
        std::snprintf(text, sizeof text, "%s", getCStrings(141, short(-code - 32)));
        if (text[0] == 0) std::snprintf(text, sizeof text, "DiskError [%ld]", long(code));
    } else {
        std::snprintf(text, sizeof text, "DiskError [%ld]", long(code));
    }
    Str255 p;
    q7n::toPascal(text, p);
    doStopAlert2(p);
    return code;
}
