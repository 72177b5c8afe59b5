// The on-file form of an object's attachments, used by the program file writer and reader and
// by the stamp dictionary.
//
// Block layout, all words big-endian:
//   no attachments:  00 00 00 00
//   otherwise:       total length (bytes that follow it), version word 1,
//                    for each attachment in chain order: record length, record, extra blocks,
//                    end mark 00 00 00 00.
// The record length counts the record itself; the extra blocks that follow some types (the data
// block of type 2 version 2 and type 10, the pictures of type 2 version 1, the learned data of
// type 6) carry their own lengths.
//
// The reader trusts no length or count it reads: each is checked against the bytes left and
// against the record it indexes before use, and a damaged block is refused with -1 without
// reading past its end. Handle ids inside stored records are meaningless and are cleared.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/objects/universal_handle.h"

namespace q7n::model {

// Where the writer puts bytes. false: a write error.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool write(const void* data, std::size_t n) = 0;
};

// Where the reader takes bytes from. read fails (false) when fewer than n bytes are left;
// unread gives back the last n bytes read.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual bool read(void* out, std::size_t n) = 0;
    virtual bool unread(std::size_t n) = 0;
};

// A sink that appends to a byte vector, optionally failing after a number of bytes (tests of
// write errors).
class MemorySink final : public ByteSink {
public:
    explicit MemorySink(std::size_t failAfter = SIZE_MAX) : failAfter_(failAfter) {}
    bool write(const void* data, std::size_t n) override;
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t failAfter_;
};

// A source over a byte span.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> data) : data_(data) {}
    bool read(void* out, std::size_t n) override;
    bool unread(std::size_t n) override;
    std::size_t position() const { return pos_; }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

} // namespace q7n::model

// Writes the object's attachments at the sink's position; 0 on success, -1 after a write error.
short writeObjUniversalHandle(OBJ** obj, q7n::model::ByteSink& out);
// Reads them back and adds each to the object. `left` is the count of bytes left in the file and
// is decremented by what is read; `featureWord` is the configuration feature word of the file
// (null: 0). 0 on success, -1 on a read, allocation or format error (the attachments read so
// far stay attached).
short readObjUniversalHandle(OBJ** obj, q7n::model::ByteSource& in, std::int64_t* left,
                             const std::uint32_t* featureWord);

// Drops attachments newer than this system understands, over sides 0, 1 and 2.
void checkUniversalHandleVersion();
// The same for one object of a walk that does more: `fireWire` is the camera's answer, asked once
// before the walk, and `shown` whether the walk has shown the message about a colour replacement
// (it is shown once).
void checkUniversalHandleVersion(OBJ** obj, bool fireWire, bool* shown);
// Whether that check can change the object: it is zoomed, or carries a picture list or a colour
// replacement (of any version).
bool mayNeedVersionCheck(OBJ** obj);

// The flattened copy of an object's cell-aid attachment (its list, records and data inside one
// handle, converted to big-endian); null when the object has none or memory is short.
UniObj** MakeTempCellAidUin(OBJ** obj);
// Rebuilds the list of a flattened cell-aid attachment read from a file. false when the
// flattened bytes are damaged (the attachment then keeps no list).
Boolean LoadTempCellAidUin(UniObj** attachment);
