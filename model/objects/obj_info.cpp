// The information record of a board object and its accessors.
#include "model/objects/obj_info.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/objects/cell_pictures.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/log/date_texts.h"
#include "platform/system/clock.h"
#include "platform/system/text_encoding.h"
#include "platform/ui/alerts.h"

using q7n::HandleToId;
using q7n::IdToHandle;
using namespace q7n::obj;

namespace {

UInt32 now() {
    return q7n::time::macSecondsNow();
}

// A text field of the record, up to its terminator or its end, whichever comes first.
std::string textField(Handle info, std::size_t offset, std::size_t size) {
    // A text that fills its field has no terminator, so the length is bounded by the field size.
    // The result is a copy and does not depend on the record afterwards.
    const char* p = *info + offset;
    return std::string(p, strnlen(p, size));
}
void setTextField(Handle info, std::size_t offset, std::size_t size, const std::string& text) {
    // Clearing the whole field first removes the tail of a longer old text. At most size - 1 bytes
    // are then copied, so a 32-byte field takes 31 bytes and keeps its terminator.
    std::memset(*info + offset, 0, size);
    std::memcpy(*info + offset, text.data(), std::min(text.size(), size - 1));
}

std::string nameOf(Handle info) {
    return textField(info, kInfoName, 32);
}
std::string symbolOf(Handle info) {
    return textField(info, kInfoSymbol, 16);
}

// A text cut to a byte limit between whole characters of the stored encoding.
std::string cutToBytes(const char* text, int limit) {
    std::string s = text ? text : "";
    // The cut happens inside the string's own buffer, which leaves its length unchanged; the
    // resize below brings the length back in line with the terminator.
    characters_length_below(s.data(), limit);
    s.resize(std::strlen(s.c_str()));
    return s;
}
std::string withoutBackslashes(std::string s) {
    ReplaceBackSlash(s.data(), '_');
    s.resize(std::strlen(s.c_str()));
    return s;
}

// There is no length parameter: out must have room for the text and its terminator, which is 33
// bytes for a name that fills its 32-byte field. A null out is allowed and skips the copy.
void copyOut(char* out, const std::string& text) {
    if (!out) return;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = 0;
}

// The group instance of an object: the run of consecutive records of the current side with its
// group number and sub-number, in list order. An ungrouped object, or one that is not on the
// current side, is its own run.
std::vector<OBJ**> groupRun(OBJ** obj) {
    if ((**obj).groupNo == 0) return {obj};
    const SInt16 no = (**obj).groupNo;
    const SInt16 sub = (**obj).groupSubNo;
    std::vector<OBJ**> run;
    bool found = false;
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        // Records are collected before it is known whether this run holds obj. If a run with the
        // same numbers ends without it, the run is dropped and the search goes on. For (5,1) (6,1)
        // (5,1) with obj the third record, the first is collected, the second clears it, and the
        // result is the third alone.
        if ((**o).groupNo == no && (**o).groupSubNo == sub) {
            run.push_back(o);
            found = found || o == obj;
        } else {
            if (found) break;
            run.clear();
        }
    }
    if (!found) return {obj};
    return run;
}

// Frees a data handle that is not an information record: only the handle, whatever its bytes
// say, since a name text holds no handles.
void replaceDataHandle(OBJ** obj, Handle record) {
    Handle old = dataHandle(obj);
    if (old && isObjInfoRecord(old))
        disposeDataHandle(obj);
    else if (old)
        DisposeHandle(old);
    (**obj).dataHandle = HandleToId(record);
}

// Zeroing the field after the disposal keeps the record from naming a freed block, and makes a
// second call find nothing to free.
void freeInfoBlock(Handle info, std::size_t offset) {
    if (Handle h = IdToHandle(infoField<UInt32>(info, offset))) DisposeHandle(h);
    setInfoField<UInt32>(info, offset, 0);
}

} // namespace

// ---- Record life --------------------------------------------------------------------------------

bool isObjInfoRecord(Handle data) {
    // The kind tells a record from a plain name text that happens to have the same size; the size
    // check ensures that the fixed field offsets lie inside the block.
    return data && q7n::HandleTable::instance().kindOf(data) == kObjInfoKind &&
           GetHandleSize(data) == kObjInfoSize;
}

bool markObjInfoRecord(Handle data) {
    return data && markObjInfoRecord(data, GetHandleSize(data));
}

// The three fields are zeroed before the kind is set because the bytes may be a duplicate of
// another record, as in duplicateData of obj_copy.cpp. Their ids would still name the source's
// note and picture, and two records would then own the same blocks. On a wrong size the data stays
// untouched.
bool markObjInfoRecord(Handle data, long size) {
    if (!data || size != kObjInfoSize) return false;
    for (std::size_t at :
         {std::size_t(kInfoNote), std::size_t(kInfoOkPictureTag), std::size_t(kInfoOkPicture)})
        setInfoField<UInt32>(data, at, 0);
    q7n::HandleTable::instance().setKind(data, kObjInfoKind);
    return true;
}

// The cleared block is already a valid empty record: no note, no OK picture, empty texts and zero
// counters. The dates are left to the caller.
Handle newObjInfoHandle() {
    Handle info = newHandleClear(kObjInfoSize);
    if (info) q7n::HandleTable::instance().setKind(info, kObjInfoKind);
    return info;
}

short checkDataSize(OBJ** obj) {
    return getObjInfoHandle(obj) ? short(kObjInfoSize) : 0;
}

// The other accessors reach the record through this check. A null object, an object without data
// and one whose data handle is a plain name text all give null, so callers need just one test.
Handle getObjInfoHandle(OBJ** obj) {
    if (!obj) return nullptr;
    Handle data = dataHandle(obj);
    return isObjInfoRecord(data) ? data : nullptr;
}

// Gives the object a record if it has none and restarts its statistics. A record that is already
// there keeps its name, symbol, number and note; the two dates and the two counters are reset.
Boolean setBeginningDay(OBJ** obj) {
    if (!obj) return false;
    Handle info = getObjInfoHandle(obj);
    if (!info) {
        // The new record is made before the old data goes, so that a shortage keeps what was there.
        info = newObjInfoHandle();
        if (!info) return false;
        replaceDataHandle(obj, info);
    }
    const UInt32 t = now();
    setInfoField<UInt32>(info, kInfoBeginningDay, t);
    setInfoField<UInt32>(info, kInfoModifyDay, t);
    setInfoField<UInt32>(info, kInfoTotalChecks, 0);
    setInfoField<UInt32>(info, kInfoTotalNGs, 0);
    return true;
}

Boolean setModifyDay(OBJ** obj) {
    Handle info = getObjInfoHandle(obj);
    if (!info) return false;
    setInfoField<UInt32>(info, kInfoModifyDay, now());
    return true;
}

// Answers 0 when the object already had a record, 1 when one had to be made, and 2 when memory ran
// short. A 2 can also come from clearPast, after the counters have been zeroed.
short clearInfo(OBJ** obj) {
    if (!obj) return 0;
    Handle info = getObjInfoHandle(obj);
    const bool made = !info;
    if (made) {
        info = newObjInfoHandle();
        if (!info) return 2;
        replaceDataHandle(obj, info);
        // Only a record made here gets a beginning day; an existing one keeps its own, unlike in
        // setBeginningDay.
        setInfoField<UInt32>(info, kInfoBeginningDay, now());
    }
    setInfoField<UInt32>(info, kInfoTotalChecks, 0);
    setInfoField<UInt32>(info, kInfoTotalNGs, 0);
    setInfoField<UInt32>(info, kInfoModifyDay, now());
    if (!clearPast(obj)) return 2;
    return made ? 1 : 0;
}

short clearObjDatas() {
    bool shortage = false;
    bool made = false;
    // The walk ends at the first shortage: objects before that one are already cleared, those
    // after it keep their statistics.
    for (OBJ** o = getHeadObj(); o && !shortage; o = next(o)) {
        short r = clearInfo(o);
        shortage = r == 2;
        made = made || r == 1;
    }
    clearQFBS();
    // The shortage is tested first, so it is the one reported even when records were also made for
    // earlier objects.
    if (shortage) {
        doError(128, 44);
        return 2;
    }
    if (made) {
        doError(128, 43);
        return 1;
    }
    return 0;
}

Boolean getObjDatas(OBJ** obj, ObjInfo* out) {
    Handle info = getObjInfoHandle(obj);
    if (!info || !out) return false;
    // The copy includes the ids of the note and OK picture, but those blocks still belong to the
    // object's record, so the holder of the copy must not dispose them.
    std::memcpy(out, *info, sizeof(ObjInfo));
    return true;
}

Boolean setObjDatas(OBJ** obj, const ObjInfo* in) {
    Handle info = getObjInfoHandle(obj);
    if (!info || !in) return false;
    // The note and the OK picture are blocks of this record; ids copied from another record
    // would leave two owners of one block.
    const UInt32 note = infoField<UInt32>(info, kInfoNote);
    const UInt32 tag = infoField<UInt32>(info, kInfoOkPictureTag);
    const UInt32 picture = infoField<UInt32>(info, kInfoOkPicture);
    // This overwrites the whole record, ids included, which is why the three values are read
    // before it and written back after it. Whatever the caller's structure holds in those fields
    // is ignored.
    std::memcpy(*info, in, sizeof(ObjInfo));
    setInfoField<UInt32>(info, kInfoNote, note);
    setInfoField<UInt32>(info, kInfoOkPictureTag, tag);
    setInfoField<UInt32>(info, kInfoOkPicture, picture);
    return true;
}

Boolean getObjInfo(OBJ** obj, char** texts) {
    ObjInfo info;
    if (!getObjDatas(obj, &info)) return false;
    getObjInfo2(&info, texts);
    return true;
}

// The texts array must have eight entries, each null to skip that text or a buffer of at least
// kObjInfoTextSize bytes; longer texts are cut to fit. The order is symbol, number, NG percent,
// NGs per million, checks, NGs, beginning day, modify day.
void getObjInfo2(const ObjInfo* info, char** texts) {
    if (!info || !texts) return;
    auto put = [&](int i, const std::string& s) {
        if (!texts[i]) return;
        std::snprintf(texts[i], kObjInfoTextSize, "%s", s.c_str());
    };
    char buf[kObjInfoTextSize];
    std::string symbol(info->symbol, strnlen(info->symbol, sizeof info->symbol));
    const std::string name(info->name, strnlen(info->name, sizeof info->name));
    // With the preference bit set, a comment is appended without its mark: symbol R12 and comment
    // spare give "R12, spare". A plain name is not shown.
    if ((q7n::prefs::read<UInt8>(kPrefInfoTexts) & 0x2) && !name.empty() && name[0] == kObjCommentMark)
        symbol += ", " + name.substr(1);
    put(0, symbol);
    std::snprintf(buf, sizeof buf, "%ld", long(info->objNumber));
    put(1, buf);
    // The rates are worked out in double because an NG count above 4294 times 1000000 no longer
    // fits in 32 bits. 3 NGs in 400 checks give 0.75 and 7500; with no checks both rates are 0
    // instead of a division by zero.
    const double checks = info->totalChecks;
    const double ngs = info->totalNGs;
    std::snprintf(buf, sizeof buf, "%0.2f", checks > 0 ? ngs * 100.0 / checks : 0.0);
    put(2, buf);
    std::snprintf(buf, sizeof buf, "%0.0f", checks > 0 ? ngs * 1000000.0 / checks : 0.0);
    put(3, buf);
    std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(info->totalChecks));
    put(4, buf);
    std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(info->totalNGs));
    put(5, buf);
    put(6, getDateTime(info->beginningDay));
    put(7, getDateTime(info->modifyDay));
}

// ---- Statistics ---------------------------------------------------------------------------------

void ttlCheckUp(OBJ** obj, short n) {
    // Objects without a record are not counted and get no record here. The sum is modulo 2^32, so
    // a negative n lowers the counter: 10 with n = -1 becomes 9.
    if (Handle info = getObjInfoHandle(obj))
        setInfoField<UInt32>(info, kInfoTotalChecks, infoField<UInt32>(info, kInfoTotalChecks) + UInt32(n));
}

void ttlNgkUp(OBJ** obj, short n) {
    if (Handle info = getObjInfoHandle(obj))
        setInfoField<UInt32>(info, kInfoTotalNGs, infoField<UInt32>(info, kInfoTotalNGs) + UInt32(n));
}

// The answer 0 can mean no checks yet or no record at all.
UInt32 getTtlChecks(OBJ** obj) {
    Handle info = getObjInfoHandle(obj);
    return info ? infoField<UInt32>(info, kInfoTotalChecks) : 0;
}

UInt32 getTtlNgs(OBJ** obj) {
    Handle info = getObjInfoHandle(obj);
    return info ? infoField<UInt32>(info, kInfoTotalNGs) : 0;
}

// Leaves both dates as they are and does nothing for an object without a record.
void setTTLCounter(OBJ** obj, unsigned long checks, unsigned long ngs) {
    if (Handle info = getObjInfoHandle(obj)) {
        setInfoField<UInt32>(info, kInfoTotalChecks, UInt32(checks));
        setInfoField<UInt32>(info, kInfoTotalNGs, UInt32(ngs));
    }
}

Boolean clearTTLNGCounter(OBJ** obj) {
    Handle info = getObjInfoHandle(obj);
    if (!info) return false;
    setInfoField<UInt32>(info, kInfoTotalChecks, 0);
    setInfoField<UInt32>(info, kInfoTotalNGs, 0);
    return true;
}

// ---- Names, comments and symbols ----------------------------------------------------------------

Boolean getObjName(OBJ** obj, char* out) {
    Handle info = getObjInfoHandle(obj);
    std::string name = info ? nameOf(info) : std::string();
    // Without a record, out still receives an empty text. A comment is returned with its mark,
    // since name and comment share one field.
    copyOut(out, name);
    return !name.empty();
}

Boolean setObjName(OBJ** obj, const char* text) {
    Handle info = getObjInfoHandle(obj);
    if (!info) return false;
    setTextField(info, kInfoName, 32, withoutBackslashes(cutToBytes(text, kObjNameMax)));
    return true;
}

// Members are looked up on the current side. Those without a record are passed over rather than
// given one, and the result is true when at least one member took the name.
Boolean setObjNameForGroup(OBJ** obj, const char* text) {
    if (!obj) return false;
    if ((**obj).groupNo == 0) return setObjName(obj, text);
    const std::string name = cutToBytes(text, kObjNameMax);
    bool stored = false;
    for (OBJ** member : groupRun(obj)) {
        if (Handle info = getObjInfoHandle(member)) {
            setTextField(info, kInfoName, 32, name);
            stored = true;
        }
    }
    return stored;
}

Boolean getObjComment(OBJ** obj, char* out) {
    Handle info = getObjInfoHandle(obj);
    std::string name = info ? nameOf(info) : std::string();
    // A comment is a name whose first character is the comment mark. A plain name therefore counts
    // as no comment, and out is emptied.
    if (name.empty() || name[0] != kObjCommentMark) {
        copyOut(out, {});
        return false;
    }
    copyOut(out, name.substr(1));
    return true;
}

Boolean setObjComment(OBJ** obj, const char* text) {
    Handle info = getObjInfoHandle(obj);
    if (!info) return false;
    // An empty text erases the shared field, so a plain name stored there goes too. The false here
    // means that no comment is left, not that nothing was changed.
    if (!text || !*text) {
        setTextField(info, kInfoName, 32, {});
        return false;
    }
    // The mark is put in front before the cut, so it uses up part of the kObjNameMax bytes.
    return setObjName(obj, (std::string(1, kObjCommentMark) + text).c_str());
}

Boolean getObjNameOrComment(OBJ** obj, char* out) {
    Handle info = getObjInfoHandle(obj);
    std::string name = info ? nameOf(info) : std::string();
    if (!name.empty() && name[0] == kObjCommentMark) name.erase(0, 1);
    copyOut(out, name);
    return !name.empty();
}

long getObjNameCount() {
    long n = 0;
    // The test looks at the first byte alone: an empty name (0) and a name starting with the byte
    // 1 are not counted. The byte is read unsigned so that characters above 127 do not compare as
    // negative.
    for (OBJ** o = getHeadObj(); o; o = next(o))
        if (Handle info = getObjInfoHandle(o)) n += UInt8((*info)[kInfoName]) > 1;
    return n;
}

Boolean convertObjName2Comment(OBJ** obj) {
    Handle info = getObjInfoHandle(obj);
    if (!info) return false;
    const std::string name = nameOf(info);
    // Names that already carry the mark are left alone, so running the conversion twice does not
    // add a second mark.
    if (name.empty() || name[0] == kObjCommentMark) return false;
    setTextField(info, kInfoName, 32,
                 cutToBytes((std::string(1, kObjCommentMark) + name).c_str(), kObjNameMax));
    return true;
}

long convertObjName2Comment() {
    long n = 0;
    for (OBJ** o = getHeadObj(); o; o = next(o)) n += convertObjName2Comment(o) ? 1 : 0;
    return n;
}

Boolean getObjSymbol(OBJ** obj, char* out) {
    Handle info = getObjInfoHandle(obj);
    std::string symbol = info ? symbolOf(info) : std::string();
    copyOut(out, symbol);
    return !symbol.empty();
}

Boolean getObjSymbol(OBJ** obj, char* out, unsigned char group) {
    // The object's own symbol wins; the group is searched only when it has none, and then the
    // first member in list order with a symbol supplies it.
    if (getObjSymbol(obj, out)) return true;
    if (!group || !obj || (**obj).groupNo == 0) return false;
    for (OBJ** member : groupRun(obj))
        if (getObjSymbol(member, out)) return true;
    copyOut(out, {});
    return false;
}

Boolean setObjSymbol(OBJ** obj, const char* text, unsigned char group) {
    if (!obj) return false;
    // An object without a record gets one here, which replaces plain data it may have held. A
    // shortage at this point changes no member.
    if (!getObjInfoHandle(obj) && !setBeginningDay(obj)) return false;
    const std::string symbol = withoutBackslashes(cutToBytes(text, kObjSymbolMax));
    std::vector<OBJ**> targets = group && (**obj).groupNo != 0 ? groupRun(obj) : std::vector<OBJ**>{obj};
    for (OBJ** t : targets) {
        // Members that already have a record just get a new modify day, since setBeginningDay
        // would reset their counters. A member for which no record can be made is skipped, and the
        // result is still true.
        if (getObjInfoHandle(t))
            setModifyDay(t);
        else if (!setBeginningDay(t))
            continue;
        setTextField(getObjInfoHandle(t), kInfoSymbol, 16, symbol);
    }
    return true;
}

long getMarkerPercent(OBJ** obj) {
    constexpr long kDefaultPercent = 50;
    Handle info = getObjInfoHandle(obj);
    if (!info) return kDefaultPercent;
    std::string symbol = symbolOf(info);
    // The number is read from the part before the first bracket, or from the whole symbol when
    // there is none: "70(A)" gives 70. Text without a leading number and a plain "0" both read as
    // 0 and give the default of 50. The value is not limited to 0 .. 100.
    symbol = symbol.substr(0, symbol.find('('));
    long value = std::strtol(symbol.c_str(), nullptr, 10);
    return value == 0 ? kDefaultPercent : value;
}

Boolean setObjNumber(OBJ** obj, long number) {
    Handle info = getObjInfoHandle(obj);
    if (!info) return false;
    setInfoField<SInt32>(info, kInfoObjNumber, SInt32(number));
    return true;
}

long getObjNumber(OBJ** obj) {
    Handle info = getObjInfoHandle(obj);
    return info ? infoField<SInt32>(info, kInfoObjNumber) : 0;
}

// ---- Note ---------------------------------------------------------------------------------------

char* getObjNotePtr(OBJ** obj) {
    Handle info = getObjInfoHandle(obj);
    if (!info) return nullptr;
    Handle note = IdToHandle(infoField<UInt32>(info, kInfoNote));
    // The pointer leads into the note's own block, so it must not be kept across setObjNotePtr or
    // clearObjNotePtr, which free that block.
    return note ? *note : nullptr;
}

Boolean setObjNotePtr(OBJ** obj, const char* text) {
    Handle info = getObjInfoHandle(obj);
    if (!info) return false;
    Handle note = nullptr;
    // The new block is made and filled before the old note is freed, so a shortage keeps the old
    // note. A null text removes the note; an empty text stores a note of one byte, the terminator.
    if (text) {
        const std::size_t n = std::strlen(text);
        note = newHandle(long(n + 1));
        if (!note) return false;
        std::memcpy(*note, text, n + 1);
    }
    freeInfoBlock(info, kInfoNote);
    setInfoField<UInt32>(info, kInfoNote, HandleToId(note));
    return true;
}

void clearObjNotePtr(OBJ** obj) {
    if (Handle info = getObjInfoHandle(obj)) freeInfoBlock(info, kInfoNote);
}

void clearAllObjNotePtr() {
    for (OBJ** o = getHeadObj(); o; o = next(o)) clearObjNotePtr(o);
}

// ---- OK picture ---------------------------------------------------------------------------------

Handle ReadOKPicture(OBJ** obj) {
    Handle info = getObjInfoHandle(obj);
    // The id is trusted only together with its tag; without the tag the field is not read as a
    // picture. The handle stays the record's own.
    if (!info || infoField<UInt32>(info, kInfoOkPictureTag) != kOkPictureTag) return nullptr;
    return IdToHandle(infoField<UInt32>(info, kInfoOkPicture));
}

// Frees the picture and returns the bytes it held, 0 when there was none. Tag and id are cleared
// even when no picture was found, so a leftover of one without the other does not remain.
long ClearOKPicture(OBJ** obj) {
    Handle info = getObjInfoHandle(obj);
    if (!info) return 0;
    long size = 0;
    if (Handle picture = ReadOKPicture(obj)) {
        size = GetHandleSize(picture);
        DisposeHandle(picture);
    }
    setInfoField<UInt32>(info, kInfoOkPictureTag, 0);
    setInfoField<UInt32>(info, kInfoOkPicture, 0);
    ClearCellPicture();
    return size;
}

// Forgets the OK picture without disposing it, unlike ClearOKPicture. It fits a record whose
// picture block belongs to someone else; if this record is the owner, the block is lost. Answers
// the record size, or 0 when there is no record.
short KillOKPictureID(OBJ** obj) {
    Handle info = getObjInfoHandle(obj);
    if (!info) return 0;
    setInfoField<UInt32>(info, kInfoOkPictureTag, 0);
    setInfoField<UInt32>(info, kInfoOkPicture, 0);
    ClearCellPicture();
    return short(kObjInfoSize);
}

short WriteOKPicture(OBJ**, GWorldPtr, Rect) {
    return 0;
}

// ---- Past-result record ------------------------------------------------------------------------

Handle clearPast(OBJ** obj) {
    if (!obj) return nullptr;
    Handle past = pastResult(obj);
    // A block of the right size is reused, so its handle stays the same and no memory is needed.
    if (past && GetHandleSize(past) == kPastResultSize) {
        std::memset(*past, 0, kPastResultSize);
        return past;
    }
    // The replacement for a missing or wrongly sized block is made before the old one goes: on a
    // shortage the result is null and the object keeps what it had.
    Handle fresh = newHandleClear(kPastResultSize);
    if (!fresh) return nullptr;
    disposePast(obj);
    (**obj).pastResult = HandleToId(fresh);
    return fresh;
}
