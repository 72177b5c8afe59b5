/*
 * Creates the map's file at full length, then carries pixel rows into it by one of two routes
 * fixed at construction. With an area mapped, putRow only copies to memory and nothing reaches the
 * file until finish runs; without one, putRow writes each row itself and finish has nothing to do.
 * The destructor writes no pixels, so finish must come first.
 */
#include "editor/globalview/map_staging.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "editor/globalview/vr_screen.h"
#include "files/program_file.h"
#include "imaging/sharedmem/sharemem.h"
#include "platform/toolbox/sound.h"

OSErr OpenBigFile(FSSpec* file) {
    if (!gIsBig || file == nullptr) return paramErr;
    const OSErr gone = FSpDelete(file);
    if (gone == fLckdErr) {
        SysBeep(1);
        return gone;
    }
    // Failures other than a locked or absent file only beep; creation is still tried and its error
    // decides.
    if (gone != noErr && gone != fnfErr) SysBeep(1);
    OSErr err = FSpCreate(file, gMyProgramCreater, kVRBigFileType, 0);
    short ref = 0;
    if (err == noErr) err = FSpOpenDF(file, fsRdWrPerm, &ref);
    if (err == noErr) err = SetEOF(ref, long(gBigFileSize));
    if (err != noErr) {
        if (ref != 0) FSClose(ref);
        return err;
    }
    // Set only on full success, so a failed call leaves both globals as they were.
    gGVTempRef = ref;
    gGVTempFS = *file;
    return noErr;
}

namespace q7n::globalview {

MapStaging::MapStaging(short ref, std::int64_t rowBytes, std::int64_t height, bool staging)
    : ref_(ref), rowBytes_(rowBytes), size_(rowBytes * height) {
    if (!staging || size_ <= 0) return;
    name_ = "/nameForSM." + std::to_string(::getpid());
    if (sharemem_create(name_.c_str(), static_cast<unsigned long long>(size_)) != 0) {
        // An empty name keeps the destructor from unlinking an area this object did not create.
        name_.clear();
        return;
    }
    area_ = static_cast<std::uint8_t*>(sharemem_map(name_.c_str(), static_cast<unsigned long long>(size_)));
}

MapStaging::~MapStaging() {
    if (area_ != nullptr) sharemem_unmap(area_, static_cast<unsigned long long>(size_));
    if (!name_.empty()) sharemem_unlink(name_.c_str());
}

bool MapStaging::putRow(std::int64_t mapRow, std::int64_t mapColumn, const void* pixels, std::size_t bytes) {
    // With 1000 row bytes, row 2 and column 3 give 2006, which is file position 2202 after the
    // header.
    const std::int64_t at = mapRow * rowBytes_ + mapColumn * 2;
    if (at < 0 || at + std::int64_t(bytes) > size_) return false;
    if (area_ != nullptr) {
        std::memcpy(area_ + at, pixels, bytes);
        return true;
    }
    UInt32 put = 0;
    return FSWriteFork(ref_, fsFromStart, kMapDataOffset + at, UInt32(bytes), pixels, &put) == noErr &&
           put == bytes;
}

short MapStaging::finish(const std::function<bool(int piece, int pieces)>& step) {
    if (area_ == nullptr) return 0;
    // Rounds up: 50 MiB makes 3 pieces, the last of 10 MiB.
    const int pieces = int((size_ + kMapStagingPiece - 1) / kMapStagingPiece);
    for (int i = 0; i < pieces; ++i) {
        // Asked before the piece is written, so stopping leaves the earlier pieces in the file.
        if (step && !step(i + 1, pieces)) return -27;
        const std::int64_t at = std::int64_t(i) * kMapStagingPiece;
        const UInt32 n = UInt32(std::min(kMapStagingPiece, size_ - at));
        UInt32 put = 0;
        if (FSWriteFork(ref_, fsFromStart, kMapDataOffset + at, n, area_ + at, &put) != noErr || put != n)
            return ioErr;
    }
    return 0;
}

} // namespace q7n::globalview
