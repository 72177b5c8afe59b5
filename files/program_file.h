// The inspection program file: its identity (Finder type, creator, format word), the layout
// constants of its data fork, the checks a reader makes on it and a buffered reader.
//
// Data fork: a 4-byte format word, then blocks each preceded by a 32-bit big-endian length word
// (0: the block is absent), no padding:
//   format word | 4,296 (200 in versions 1 and 2) | myConfig | 120 | print record |
//   side 0 | side 1 | side 2
// and each side:
//   90 | marker 2s | marker 2s + 1 | 62 | whole-board view | L | L picture bytes |
//   objects ... | FF FF FF FF
// and each object:
//   side word | record length | record (1,242; 218 in versions 2 and 3; 108 in version 1) |
//   pictures (length + data each) | mask | data | [polygon | block marker | past block |
//   universal-handle block or old trailer]   (bracketed parts from version 2 on)
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "model/objects/universal_file.h"
#include "platform/system/byte_order.h"
#include "platform/toolbox/file_manager.h"

// Format words and the version codes checkFileVersion reports for them.
enum : std::uint32_t {
    kFormatVersion1 = 0x00010000,
    kFormatVersion2 = 0x00020000,
    kFormatVersion3 = 0x00030000,
    kFormatVersion320 = 0x00032000,
    version4 = 0x00040000,
    version4p = 0x00040001,
};

// Finder types and the creator.
constexpr OSType kProgramTypeQ7D2 = FOUR_CHAR_CODE("Q7D2");
constexpr OSType kProgramTypeQ7D3 = FOUR_CHAR_CODE("Q7D3");
constexpr OSType kProgramTypeQ7D4 = FOUR_CHAR_CODE("Q7D4");
constexpr OSType kProgramTypeQ7D5 = FOUR_CHAR_CODE("Q7D5");
constexpr OSType kProgramTypeQ7D6 = FOUR_CHAR_CODE("Q7D6");
constexpr OSType kProgramTypeIspc = FOUR_CHAR_CODE("Ispc");
constexpr OSType kProgramTypeQ7VJ = FOUR_CHAR_CODE("Q7VJ");
constexpr OSType kProgramTypeQ7VR = FOUR_CHAR_CODE("Q7VR");
constexpr OSType kVariationFileType = FOUR_CHAR_CODE("MVF_");
constexpr OSType kStampLibraryType = FOUR_CHAR_CODE("splb");

// Layout constants.
constexpr std::uint32_t kConfigLengthV4 = 4296;
constexpr std::uint32_t kConfigLengthV1 = 200;
constexpr std::uint32_t kPrintLength = 120;
constexpr std::uint32_t kMarkerLength = 90;
constexpr std::uint32_t kGlobalViewLength = 62;
constexpr std::uint32_t kSideEndMark = 0xFFFFFFFF;
constexpr int kProgramSideCount = 3;
// The most pictures an object carries.
constexpr int kMaxStoredPictures = 24;
// An object with more pictures than this makes the file a 'Q7D6' file.
constexpr int kPicturesOfQ7D5 = 12;

// The program's creator code ('Q7N4').
extern OSType gMyProgramCreater;
// The current program's file (an empty name: untitled).
extern FSSpec gFs;
// Not 0: the machine inspects both sides of a board, each with its own program. Set at start-up
// from the machine configuration; the one definition for every layer that reads it.
extern SInt32 gIsDoubleSideModel;
// The user's command-period abort has been taken by a file operation.
extern Boolean comPeriFlag;
// The Z-data cleanup of the last load changed something.
extern Boolean zdataCorrectFlag;

// The file's Finder type when it is a program, variation or refused program type; else 0. A file
// without Finder information is judged by its format word ('Q7D6' for version4p, 'Q7D5' for the
// other known words). A null FSSpec gives 0. When the type cannot be read on the
// FSSpec's volume, the volume numbers -10 to 4 are tried and the first that answers
// replaces the FSSpec's volume.
OSType checkFileType(FSSpec* spec);
OSType checkFileType2(short vRefNum, SInt32 dirID, ConstStr255Param fileName);
// Reads the format word at the file's mark: 1, 2, 3, 320, 5 or 6; a read error gives the error
// code (shown by diskError); an unknown word shows error 3 of list 140 and gives -1.
short checkFileVersion(short refNum);
// Reads the next length word at the file's mark: 0 when it equals |expected| (see
// q7n::files::ProgramReader::checkLength for the search on marker lengths). A negative expected
// length is a silent test: 0 on a match, -1 otherwise.
short checkBadFileFormat(short refNum, long expected);
// 0: not a double-sided machine, no name, or no path; 1: the other side's program (with its
// "_vs1" companion) exists and spec now names it; 2: it does not.
short existDataAtOppositeSide(FSSpec* spec);
// Reports a file-system error to the user (list 141 for codes -33 to -61, else
// "DiskError [%ld]") and returns it; 0 stays 0. While command-period is held, the first call
// takes the abort and returns 1.
short diskError(short code);

namespace q7n::files {

// Version code of a format word: 1, 2, 3, 320, 5, 6, or -1 for an unknown word.
short versionOfFormatWord(std::uint32_t word);

// A buffered reader of an open data fork, positioned by itself (the file's mark is set to the
// reader's position by syncMark). Reads that fail leave the position where it was.
class ProgramReader final : public model::ByteSource {
public:
    explicit ProgramReader(short refNum);
    bool read(void* out, std::size_t n) override;
    // The next n bytes where they lie in the reader's buffer, read past; null (nothing read) when
    // they are not all in the file or are too many for the buffer. Valid until the next call.
    const std::uint8_t* view(std::size_t n);
    bool unread(std::size_t n) override;
    bool skip(std::uint64_t n);
    bool seek(std::int64_t position);
    // Length and side words: straight from the buffer when it holds them.
    bool readU32(std::uint32_t* v) {
        const std::int64_t at = pos_ - bufStart_;
        if (at < 0 || at + 4 > std::int64_t(buf_.size())) return readU32Slow(v);
        *v = getBE32(buf_.data() + at);
        pos_ += 4;
        return true;
    }
    std::int64_t position() const { return pos_; }
    std::int64_t size() const { return size_; }
    std::int64_t left() const { return size_ - pos_; }
    OSErr error() const { return err_; }
    void syncMark() const;

    // checkBadFileFormat on this reader. For the marker length word of sides B and stamps
    // (expected 90 with gSide not 0) a wrong word starts a search for the byte sequence
    // FF FF FF FF 00 00 00 5A (an end mark followed by a marker length word); the search starts
    // at the end mark that was read before the wrong word, so that a stray byte in front of the
    // end mark is stepped over. When found, reading continues right after the sequence and the
    // result is 0 with `resynced` set; otherwise the position goes back and error 3 of list 140
    // is shown (-1).
    short checkLength(long expected, bool* resynced = nullptr);

private:
    bool fill(std::int64_t at);
    bool readU32Slow(std::uint32_t* v);

    short ref_;
    std::int64_t size_ = 0;
    std::int64_t pos_ = 0;
    OSErr err_ = noErr;
    // The buffer starts on a page boundary: the kernel copies a file into a buffer that starts
    // off a cache line at half the speed, and a plain vector of this size starts 16 bytes past one.
    class Buffer {
    public:
        std::uint8_t* data() const { return bytes_.get(); }
        std::size_t size() const { return size_; }
        // Up to the reader's chunk; false when there is no memory for it.
        bool resize(std::size_t n);

    private:
        struct Free {
            void operator()(std::uint8_t* p) const { std::free(p); }
        };
        std::unique_ptr<std::uint8_t, Free> bytes_;
        std::size_t size_ = 0;
    };
    // Buffered bytes: buf_ holds the file from bufStart_ on.
    Buffer buf_;
    std::int64_t bufStart_ = 0;
};

} // namespace q7n::files
