// The code-reading branch of the one-object check. The steps keep the order the machine relies on:
// the board barcode is saved before it is cleared and restored after the block barcode is
// recorded (keep-previous), the conveyor hears "E1" and "RRB" before the operator is asked and
// "RR0" after, every frame through the machine's one loader-frame sender.
#include "inspection/judge/code_reading.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "camera/live_view_step.h"
#include "checks/matching/barcode_gray.h"
#include "checks/matching/barcode_strings.h"
#include "checks/matching/code39.h"
#include "checks/matching/ocr_check.h"
#include "files/barcode_change.h"
#include "imaging/pixels/pixels.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/object_picture.h"
#include "inspection/run_state.h"
#include "machine/controller_events.h"
#include "machine/doors_signals.h"
#include "machine/line_links.h"
#include "machine/loader_channel.h"
#include "machine/loader_hooks.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/stamps/pack_judge.h"
#include "model/turns/pix_turns.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/command_buttons.h"
#include "review/velkora_addin.h"

Q7N_HOOK_BAG(q7n::inspection::CodeReadingHooks)

namespace q7n::inspection {

CodeReadingHooks& codeReadingHooks() {
    return hooks::Hooks<CodeReadingHooks>::get();
}

namespace {

constexpr UInt32 kFlagJudgedFirst = 0x400000; // bit 22
constexpr std::size_t kTextSize = 1024;
// Bit 6 of the grey-filter flag word (+74): the Data Matrix cell rebuild, which the search for the
// code's offset must not run.
constexpr SInt16 kGreyFilterCellRebuild = 0x40;

bool prefBit(std::size_t offset, int bit) {
    return (prefs::read<UInt8>(offset) >> bit) & 1;
}

bool linearKind(short kind) {
    return kind == kKindBC128 || kind == kKindBC39L;
}

bool tall(const Rect& r) {
    return r.bottom - r.top > r.right - r.left;
}

// A world of the depth asked holding rect of the source; none when it cannot be made.
GWorldPtr copyOf(GWorldPtr source, const Rect& rect, short depth) {
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, depth, &rect, nullptr, nullptr, 0) != 0 || !w) return nullptr;
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(source)),
             reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w)), &rect, &rect, srcCopy, nullptr);
    return w;
}

struct WorldOwner {
    GWorldPtr w = nullptr;
    ~WorldOwner() {
        if (w) DisposeGWorld(w);
    }
};

// The add-in decoder on a 32-bit copy (a linear code taller than wide turned a quarter first).
bool addInDecode(GWorldPtr source, const Rect& rect, OBJ** obj, char* text) {
    const short kind = (**obj).kind;
    WorldOwner deep{copyOf(source, rect, 32)};
    if (!deep.w) return false;
    if (linearKind(kind) && tall(rect)) {
        GWorldPtr turned = doRollWorld(deep.w, 90);
        if (!turned) return false;
        deep.w = turned;
    }
    const int decoderKind = kind == kKindBCQR
                                ? (::isMicroQRCodeType(obj) ? review::kAddinMicroQR : review::kAddinQR)
                            : kind == kKindBCDM ? review::kAddinDataMatrix
                                                : review::kAddinLinear;
    PixMapHandle pm = GetGWorldPixMap(deep.w);
    const Rect& b = (**pm).bounds;
    const vImage_Buffer picture{pixelAddress(pm, b.left, b.top), vImagePixelCount(b.bottom - b.top),
                                vImagePixelCount(b.right - b.left), std::size_t(GetPixRowBytes(pm))};
    review::VelkoraAddin_DecodeImage(&picture, decoderKind, text);
    if (!text[0]) return false;
    Write2LogPrintf("VelkoraAddin decode(%d):%s", decoderKind, text);
    return true;
}

// The code-reading process; a linear code goes in a world of its own, turned a quarter when taller
// than wide, and is asked with that world's bounds.
bool processRead(GWorldPtr source, const Rect& rect, short kind, char* text) {
    auto& h = codeReadingHooks();
    if (!linearKind(kind)) return h.iQ7NSendBarcodeImage_read(source, rect, text) && text[0];
    WorldOwner own{copyOf(source, rect, (*GetGWorldPixMap(source))->pixelSize)};
    if (!own.w) return false;
    if (tall(rect)) {
        GWorldPtr turned = doRollWorld(own.w, 90);
        if (!turned) return false;
        own.w = turned;
    }
    return h.iQ7NSendBarcodeImage_read(own.w, (*GetGWorldPixMap(own.w))->bounds, text) && text[0];
}

// The local Code 39 reader over the object's area; the text without its start and stop characters.
bool localCode39(GWorldPtr source, const Rect& rect, OBJ** obj, char* text) {
    CCode39 reader;
    reader.SetParam(reinterpret_cast<void**>(obj));
    reader.codeRect = rect;
    reader.vertical = tall(rect);
    char read[CBarCode::kTextSize];
    if (reader.ReadIn(source, read) != 1) return false;
    const std::size_t n = std::strlen(read);
    std::snprintf(text, kTextSize, "%.*s", int(n - 2), read + 1);
    return text[0] != 0;
}

// A pack member is judged through its pack and lies in no side list.
bool freeStanding(OBJ** obj) {
    return !obj::next(obj) && !obj::prev(obj) && obj != getHeadObj();
}

// A member of a code pack that reports unread codes only at its last code object: the pack the
// member is being judged for, while the pack judges it; none otherwise.
OBJ** judgingPack(OBJ** obj) {
    if (!(obj::get<UInt8>(obj, kObjKindByte219) & kPackCheckBit)) return nullptr;
    return obj::fromId<OBJ>(UInt32((**obj).refCon));
}

// The board (counted by the clearing of the finished marks) whose missing readers were told.
struct ReaderNotes {
    SInt32 board = -1;
    bool code = false, ocr = false;
};

ReaderNotes& readerNotes() {
    static ReaderNotes notes;
    return notes;
}

// The conveyor command framed by STX and CR LF, spaced by the one loader-frame sender.
void conveyor(const char* command) {
    const std::string frame = std::string("\x02") + command + "\r\n";
    machine::sendLoaderFrame(frame.c_str());
}

} // namespace

void noteReaderMissing(ReaderFamily family) {
    ReaderNotes& n = readerNotes();
    if (n.board != clearFinshed) {
        n.board = clearFinshed;
        n.code = n.ocr = false;
    }
    bool& told = family == ReaderFamily::Code ? n.code : n.ocr;
    if (told) return;
    told = true;
    const bool code = family == ReaderFamily::Code;
    // The add-in answers but its reading of this family is off in the preferences.
    const bool switchedOff = code ? review::isDecodeAvaiable() == 1 : ::isOCRAvaiable() == 1;
    const char* what = code ? kCodeNotAvailableMessage : kOCRNotAvailableMessage;
    const std::string line =
        std::string(what) + (switchedOff ? ": switched off in the add-in's preferences, objects NG unread"
                                         : ": no reader, objects NG unread");
    Write2LogPrintf("%s", line.c_str());
    q7n::model::boardDisplay::drawMsg(line);
}

} // namespace q7n::inspection

using namespace q7n;
using namespace q7n::inspection;

Boolean checkCodeObj(WindowRef, GWorldPtr world, OBJ** obj) {
    if (!obj) return true;
    auto& h = codeReadingHooks();
    auto& store = hooks::Hooks<files::BarcodeInputHooks>::get();
    auto& loader = machine::loaderHooks();
    (**obj).inspected = 1;
    (**obj).flags &= ~kFlagJudgedFirst;
    // Learning a picture may move the record: it is reached through its handle from here on.
    if (world) ::GetObjectPicture(world, obj);
    const short kind = (**obj).kind;
    const bool lan = prefs::read<SInt32>(kPrefCodeLanSwitch) != 0 && gConnected == 1;
    const bool process = h.has_iQ7N();

    // No reader at hand: a code nobody read cannot pass, and the operator is told why.
    if (!process && !lan && kind != kKindBC39L && review::isDecodeAvaiable() != review::kDecodeWithAddin) {
        (**obj).flags |= kObjFlagNG;
        (**obj).ngCode = kCodeNGNoReader;
        ::setUniInspectionResultMessage(kCodeNoReaderSlot, kCodeNotAvailableMessage);
        if (h.analysisOrRecheck())
            q7n::model::boardDisplay::drawMsg("Have to connect to LAN.");
        else
            noteReaderMissing(ReaderFamily::Code);
        return true;
    }

    bool ng = false;
    (**obj).flags &= ~kObjFlagNG;
    long offset = 0;
    if (world) {
        const SInt16 filterFlags = (**obj).filterFlags;
        (**obj).filterFlags = SInt16(filterFlags & ~kGreyFilterCellRebuild);
        offset = h.getBarCodeMatchingOffset(world, obj);
        (**obj).filterFlags = filterFlags;
    }
    Rect rect = (**obj).rect;
    OffsetRect(&rect, short(offset >> 16), short(offset & 0xFFFF));

    char text[kTextSize] = {};
    bool decoded = false;
    WorldOwner copy;
    GWorldPtr area = world;
    if (world) {
        copy.w = copyOf(world, rect, (*GetGWorldPixMap(world))->pixelSize);
        if (copy.w) area = copy.w;
        ::BCGrayFilter(area, obj, rect);
        if (review::isDecodeAvaiable() == review::kDecodeWithAddin && !(lan && prefBit(kPrefCodeLogBits, 2)))
            decoded = addInDecode(area, rect, obj, text);
        if (!decoded && kind == kKindBC39L) decoded = localCode39(area, rect, obj, text);
    }

    // With automatic lot preservation the picture of a part-number code is kept on the review
    // server under the object's number.
    if (world && lan && ::isLotAutoPreservationAvailable() && ::Barcode_UseForPartsNo(obj)) {
        h.setSendPicID(getObjNumber(obj));
        if (const short err = h.SendJPEG32(area, rect, 24, nullptr))
            Write2LogPrintf("[Barcode] send image error:%d", int(err));
    }

    char name[48];
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::snprintf(name, sizeof name, "%.4f", now);
    if (!decoded && world) {
        if (process) decoded = processRead(area, rect, kind, text);
        if (!decoded && lan) h.sendCodePicture(kind, area, rect, name);
    }

    // The filtered code stays in the field's picture, so that later NG pictures show it; a pack
    // member leaves the field to its pack.
    if (copy.w && !freeStanding(obj))
        CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(copy.w)),
                 reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world)), &rect, &rect, srcCopy, nullptr);

    if (prefBit(kPrefCodeLogBits, 1)) Write2LogPrintf("SetRollPrinterBarCodeNumber:13");
    const bool partsNumber = ::Barcode_UseForPartsNo(obj);
    const bool keepPrevious = prefBit(kPrefCodeKeepBits, 1) && prefBit(kPrefCodeKeepCustomer, 0);
    const std::string saved = (partsNumber || keepPrevious) ? store.boardBarcode() : std::string();
    store.setBoardBarcode("");

    if (!decoded && lan) {
        const long answer = h.GetTCPIPStrings_ForBarCode(text, 180, name);
        Write2LogPrintf("GetTCPIPStrings_ForBarCode:result:%ld", answer);
        if (answer != 0) ng = true;
        if (answer == -2) q7n::ui::activePauseButton();
    }

    // An empty text is NG whatever the reader answered.
    if (!text[0]) ng = true;
    store.setBoardBarcode(text);
    h.clearRollPrinterBarCodeNumberLast();
    if (ng) (**obj).flags |= kObjFlagNG;
    (**obj).ngCode = ng ? 1 : 0;

    Boolean result = true;
    if (h.analysisOrRecheck()) {
        q7n::model::boardDisplay::drawMsg(ng ? "Read error" : text);
        Write2LogPrintf("SetRollPrinterBarCodeNumber:11");
        store.setBoardBarcode("");
    } else {
        Write2LogPrintf("[BARCODE][%d](%d,%d) <%s>", int((**obj).blockNo), int((**obj).moveX),
                        int((**obj).moveY), text);
        const bool stopOnNG = prefBit(kPrefCodeNGBits, 4);
        const bool variantV = IsBTQ_V_SettingFlag(1);
        auto refuse = [&] {
            Write2LogPrintf("SetRollPrinterBarCodeNumber:9");
            store.setBoardBarcode("");
            q7n::ui::activeStopButton();
            result = false;
        };
        // A code pack's member that read nothing leaves the checks and the stop to its pack's last
        // code object.
        OBJ** pack = judgingPack(obj);
        const bool packDecides = pack && !text[0] && !isLastCheckObjectInPack(pack, obj);
        if (!packDecides && !partsNumber && prefBit(kPrefCodeNGBits, 7)) {
            if (prefBit(kPrefCodeKeepBits, 2)) {
                // The single-flag check makes the code NG; the stop below handles it.
                if (::MatchNumberOfFile2(text, 0) == -1) {
                    Write2LogPrintf("SetRollPrinterBarCodeNumber:10");
                    store.setBoardBarcode("");
                    (**obj).flags |= kObjFlagNG;
                    (**obj).ngCode = 1;
                }
            } else if ((**obj).blockNo == 0 || machine::lineLinks().btqJM) {
                if (variantV) {
                    if (!(((**obj).flags & kObjFlagNG) && stopOnNG) && ::MatchNumberOfFile3(text, 1, 0) == -1)
                        refuse();
                } else if (::MatchNumberOfFile(text) == -1) {
                    refuse();
                }
            }
        }
        if (!packDecides && ((**obj).flags & kObjFlagNG) && stopOnNG) {
            const bool inLine = ::GetVelkoraInlineType() != 0;
            if (inLine) {
                conveyor("E1");
                conveyor("RRB");
            }
            ::MMCBErrorSignal(true);
            // The live view rests while the operator keys the code in.
            const SInt16 liveViewPassed = gPassDoSGIdle;
            gPassDoSGIdle = 1;
            const int keyed = ::getBarCode_Keyboard();
            gPassDoSGIdle = liveViewPassed;
            if (keyed == 1) {
                (**obj).flags &= ~kObjFlagNG;
                (**obj).ngCode = 0;
            }
            if (inLine) conveyor("RR0");
            ::MMCBErrorSignal(false);
            if (variantV) {
                const std::string code = store.boardBarcode();
                Write2LogPrintf("qrcode:%s", code.c_str());
                if (::MatchNumberOfFile3(code.c_str(), 1, 0) == -1) refuse();
            }
        }
        const std::string barcode = store.boardBarcode();
        if (partsNumber || ::Barcode_doSendStringToLAN()) ::Barcode_SetString(obj, barcode.c_str());
        if (!partsNumber) {
            if (h.DOVA_InquirySerialCode(barcode.c_str()) != 0) {
                q7n::ui::activeStopButton();
                result = false;
            }
            if (h.hasITac() && h.machineIN(barcode.c_str()) != 0) {
                h.RemoteControl_SendPacket(3, 0x43);
                q7n::ui::activeStopButton();
                result = false;
            }
        }
    }

    if (partsNumber) {
        store.setBoardBarcode(saved.c_str());
        return result;
    }
    {
        const long block = (**obj).blockNo != 0 ? (**obj).blockNo : -1;
        loader.addBlockBarCodeNumber(text, block);
        if (keepPrevious) store.setBoardBarcode(saved.c_str());
    }
    if (!h.analysisOrRecheck() && (**obj).blockNo == 0 && h.getMESEnable() && h.getMESMode()) {
        const std::string barcode = store.boardBarcode();
        if (h.isTorva()) {
            char order[256] = {};
            const short answer = h.checkTORVA(barcode.c_str(), order);
            if (answer == 1) {
                h.SetTorvaOrderID(order);
            } else if (answer == 2) {
                h.setMESMode(0);
                h.SetTorvaOrderID("");
            } else if (answer <= 0) {
                store.setBoardBarcode("");
                h.SetTorvaOrderID("");
                q7n::ui::activeStopButton();
                result = false;
            }
        } else if (h.checkMES(barcode.c_str()) == 0) {
            store.setBoardBarcode("");
            q7n::ui::activeStopButton();
            result = false;
        }
    }
    return result;
}
