// Code reading of an object during the run (the bar-code and two-dimensional code kinds): the
// object's area is cut out, filtered and decoded by the first reader at hand (the add-in decoder,
// the local Code 39 reader, the code-reading process, the review server on the LAN); the text
// becomes the board's barcode and the block's barcode. An unread code is NG with code 1; with the
// stop on code NG the in-line conveyor is told ("E1", "RRB", then "RR0") and the operator may key
// the code in.
#pragma once

#include <string>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

// Reads the object's code and judges it; false when the run must stop.
Boolean checkCodeObj(WindowRef window, GWorldPtr world, OBJ** obj);

namespace q7n::inspection {

// A code object no reader could read (the add-in not running or its decoding switched off, no
// code-reading process, no LAN): NG with its own code, whose result text sits in the slot below,
// worded as the OCR check words its own missing reader.
inline constexpr SInt16 kCodeNGNoReader = 141;
inline constexpr int kCodeNoReaderSlot = 41;
inline constexpr const char* kCodeNotAvailableMessage = "Code reading is not available";

// Which family of objects found its reader missing.
enum class ReaderFamily { Code, OCR };
// Tells the log and the message line, once a board, that the family's objects are judged NG
// unread, and whether the reader is missing or there but switched off in the preferences (the
// operator then knows which switch to set).
void noteReaderMissing(ReaderFamily family);

// Preference places of the code reading (byte offsets of the stored record).
enum CodeReadingPref : std::size_t {
    kPrefCodeLanSwitch = 1498,   // 32-bit: the review-server LAN link is on
    kPrefCodeLogBits = 2046,     // byte: bit 1 log the steps, bit 2 no local decode with the LAN on
    kPrefCodeNGBits = 1530,      // byte: bit 7 product-number check, bit 4 stop and signal on code NG
    kPrefCodeKeepBits = 1531,    // byte: bit 2 single-flag product check, bit 1 keep-previous
    kPrefCodeKeepCustomer = 2122 // byte: bit 0 with 1531 bit 1 keeps the board barcode
};

// What the code reading asks of the readers and services above and beside the judgement. Until
// their owners register, each answers as the machine without that feature: no code-reading
// process, no LAN answer, no offset of the code. The add-in decoder is the add-in client's
// (review/velkora_addin.h), called directly.
struct CodeReadingHooks {
    static constexpr const char* kHookBag = "inspection.codeReading";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The code-reading process: whether it runs; its reading of rect of world into text.
    Slot<bool()> has_iQ7N{"has_iQ7N", [] { return false; }};
    Slot<bool(GWorldPtr world, Rect rect, char* text)> iQ7NSendBarcodeImage_read{
        "iQ7NSendBarcodeImage_read", [](GWorldPtr, Rect, char*) { return false; }};
    // The review server: the picture of a code kind sent under a name; its answer (0 read).
    Slot<void(short kind, GWorldPtr world, Rect rect, const char* name)> sendCodePicture{
        "sendCodePicture", [](short, GWorldPtr, Rect, const char*) {}};
    Slot<long(char* text, long seconds, const char* name)> GetTCPIPStrings_ForBarCode{
        "GetTCPIPStrings_ForBarCode", [](char*, long, const char*) { return -1L; }};
    // Offset of the code in the field (horizontal high 16 bits, vertical low). The grey filter,
    // the micro-QR switch, the part-number switch and the decoded-text store are the code pictures'
    // own (checks/matching/barcode_gray.h, barcode_strings.h), called directly.
    Slot<long(GWorldPtr world, OBJ** obj)> getBarCodeMatchingOffset{"getBarCodeMatchingOffset",
                                                                    [](GWorldPtr, OBJ**) { return 0L; }};
    // The review server under automatic lot preservation (checks/matching/ocr_check.h, asked
    // directly): the JPEG sender of the review link (0 sent) and the picture id its next picture
    // carries.
    Slot<short(GWorldPtr world, Rect rect, short kind, const char* name)> SendJPEG32{
        "SendJPEG32", [](GWorldPtr, Rect, short, const char*) { return short(-1); }};
    Slot<void(long id)> setSendPicID{"setSendPicID", [](long) {}};
    // Analysis mode or a re-check (the message line shows the result, nothing is published; the
    // message line is the object edit port's, model/objects/edit_hooks.h).
    Slot<bool()> analysisOrRecheck{"analysisOrRecheck", [] { return false; }};
    // The product-number checks of the loaded programme are the program files'
    // (files/barcode_change.h), called directly; the JM variant of the trace system, which checks
    // every block's code, is a line link (machine/line_links.h).
    // The point-of-production inquiry and the iTAC link's board entry (non-zero refuses), the
    // remote-control packet sent on a refusal of the latter; the MES protocol of the line.
    Slot<long(const char* barcode)> DOVA_InquirySerialCode{"DOVA_InquirySerialCode",
                                                           [](const char*) { return 0L; }};
    Slot<bool()> hasITac{"hasITac", [] { return false; }};
    Slot<long(const char* barcode)> machineIN{"machineIN", [](const char*) { return 0L; }};
    Slot<void(short type, short subType)> RemoteControl_SendPacket{"RemoteControl_SendPacket",
                                                                   [](short, short) {}};
    Slot<bool()> isTorva{"isTorva", [] { return false; }};
    // The line's MES link: whether it is enabled and on, the Torva check of a barcode (1 accepted
    // with its order, 2 the MES off, 0 or less refused), the MES check (0 refuses), the MES mode
    // switched and the Torva order kept. Without the link it is off and every code is accepted.
    Slot<bool()> getMESEnable{"getMESEnable", [] { return false; }};
    Slot<bool()> getMESMode{"getMESMode", [] { return false; }};
    Slot<short(const char* barcode, char* order)> checkTORVA{"checkTORVA",
                                                             [](const char*, char*) { return short(0); }};
    Slot<void(short mode)> setMESMode{"setMESMode", [](short) {}};
    Slot<short(const char* barcode)> checkMES{"checkMES", [](const char*) { return short(1); }};
    Slot<void(const char* order)> SetTorvaOrderID{"SetTorvaOrderID", [](const char*) {}};
    // Empties the last barcode of the roll printer's store (no store: nothing to empty).
    Slot<void()> clearRollPrinterBarCodeNumberLast{"clearRollPrinterBarCodeNumberLast", [] {}};
    // The stop button (the run ends) and the pause button are lit through the lowest ports that
    // ask for them: imaging/cache/sleep_queue.h and platform/ui/alert_services.h.
};

CodeReadingHooks& codeReadingHooks();

} // namespace q7n::inspection

extern template class q7n::hooks::Hooks<q7n::inspection::CodeReadingHooks>;
