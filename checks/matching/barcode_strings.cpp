// Decoded texts of code objects and their line result strings.
#include "checks/matching/barcode_strings.h"

#include <cstdio>
#include <cstring>

#include "model/objects/obj_memory.h"
#include "model/objects/obj_record.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/pack_record.h"
#include "platform/toolbox/memory.h"

namespace {

// Stores a decoded text as an attachment of its object and turns it into the line result string.
// Barcode_SetString builds the attachment with the text behind a fixed header, and
// Barcode_GetString copies it back within the limits of both the handle and the destination. For
// the line, Barcode_HasSendResult decides whether the object takes part; Barcode_GetStringForLAN
// then chooses the object to read, a pack's first child without the NG flag or the object itself,
// and wraps its text.
constexpr std::size_t kBarcodeTextAt = 32;
constexpr std::size_t kBarcodeReadSize = 128;
constexpr UInt8 kLineInterfaceCodeText = 1;
constexpr UInt32 kPrefSendEveryCodeText = 0x2;

bool codeKind(OBJ** obj) {
    return obj && *obj && isBarcodeObject(obj);
}

// Looks only at the low byte of the pack word; a value in the high byte alone does not make a code
// pack.
bool codePack(OBJ** obj) {
    return obj && *obj && (**obj).kind == kKindPACK &&
           (q7n::obj::get<UInt16>(obj, kObjBarcodePack) & 0xFF) != 0;
}

// Dereferences without a check, so callers test the object first.
bool usedForPartsNo(OBJ** obj) {
    return q7n::obj::get<UInt16>(obj, kObjCodeOptions) & kObjCodeUseForPartsNo;
}

} // namespace

void Barcode_SetString(OBJ** obj, const char* text) {
    if (!codeKind(obj)) return;
    if (!text || !*text) {
        disposeUniversalType(obj, kBarcodeStringTypeUniversal);
        return;
    }
    const std::size_t n = std::strlen(text);
    // The extra byte is the terminator: the handle starts cleared and only the n text bytes are
    // copied in.
    auto** u = reinterpret_cast<UniObj**>(newHandleClear(long(n + kBarcodeTextAt + 1)));
    // Leaves before the object is touched, which is what preserves the earlier text.
    if (!u) return;
    (**u).type = kBarcodeStringTypeUniversal;
    std::memcpy(reinterpret_cast<char*>(*u) + kBarcodeTextAt, text, n);
    addUniversalHandleTypes(obj, u);
}

void Barcode_GetString(OBJ** obj, char* dest, unsigned long length) {
    if (!dest || length == 0 || !codeKind(obj)) return;
    UniObj** u = getUniversalHandle(obj, kBarcodeStringTypeUniversal);
    if (!u) return;
    const long size = GetHandleSize(reinterpret_cast<Handle>(u));
    if (size <= long(kBarcodeTextAt)) {
        dest[0] = 0;
        return;
    }
    // The text ends at its zero byte or at the end of the handle, whichever comes first.
    const char* text = reinterpret_cast<const char*>(*u) + kBarcodeTextAt;
    const std::size_t stored = strnlen(text, std::size_t(size) - kBarcodeTextAt);
    // length is at least 1 here, so length - 1 cannot wrap; a length of 128 takes up to 127
    // characters.
    const std::size_t n = stored < length - 1 ? stored : std::size_t(length - 1);
    std::memcpy(dest, text, n);
    dest[n] = 0;
}

void Barcode_ClearString(OBJ** obj) {
    if (codeKind(obj)) disposeUniversalType(obj, kBarcodeStringTypeUniversal);
}

Boolean Barcode_UseForPartsNo(OBJ** obj) {
    return codeKind(obj) && usedForPartsNo(obj);
}

Boolean Barcode_doSendStringToLAN() {
    return q7n::prefs::read<UInt8>(kPrefCustomerCode) == kLineInterfaceCodeText &&
           (q7n::prefs::read<UInt32>(kPrefCustomerOptions) & kPrefSendEveryCodeText);
}

Boolean Barcode_HasSendResult(OBJ** obj) {
    if (!obj || !*obj || ((**obj).flags & kObjFlagHidden)) return false;
    const bool pack = codePack(obj);
    if (!pack && !codeKind(obj)) return false;
    // With this preference on, the part-number option no longer matters.
    if (Barcode_doSendStringToLAN()) return true;
    if (pack) {
        if (SymbolObjUni** rec = q7n::pack::record(obj)) {
            for (long i = 0, n = q7n::pack::packEntries(rec); i < n; ++i) {
                OBJ** child = q7n::pack::instance(rec, i);
                if (!child || !*child || ((**child).flags & kObjFlagNG)) continue;
                if (usedForPartsNo(child)) return true;
            }
        }
    }
    // A pack whose usable children all lack the option is still judged by its own option word.
    return usedForPartsNo(obj);
}

Boolean Barcode_GetStringForLAN(OBJ** obj, char* out) {
    if (!obj || !out || !Barcode_HasSendResult(obj)) return false;
    const bool pack = codePack(obj);
    if (!pack && !codeKind(obj)) return false;
    OBJ** source = obj;
    if (pack) {
        if (SymbolObjUni** rec = q7n::pack::record(obj)) {
            for (long i = 0, n = q7n::pack::packEntries(rec); i < n; ++i) {
                OBJ** child = q7n::pack::instance(rec, i);
                if (child && *child && !((**child).flags & kObjFlagNG)) {
                    source = child;
                    break;
                }
            }
        }
    }
    // A null source makes Barcode_GetString return without writing, so the zeroed text stays empty
    // and the result reads "Read Error".
    if (((**source).flags & kObjFlagNG)) source = nullptr;
    char text[kBarcodeReadSize] = {};
    Barcode_GetString(source, text, kBarcodeReadSize);
    Barcode_MakeStringForLAN(text, out);
    return true;
}

int Barcode_MakeStringForLAN(const char* text, char* out) {
    if (!out) return 0;
    const int n =
        std::snprintf(out, kBarcodeLanStringSize, " ^BCD%s^/BCD", text && *text ? text : "Read Error");
    // snprintf returns the untruncated length, so a cut string is reported as 137, the characters
    // really in out. The text "123" gives 13.
    return n < 0 ? 0 : n < int(kBarcodeLanStringSize) ? n : int(kBarcodeLanStringSize) - 1;
}
