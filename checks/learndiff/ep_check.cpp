/*
 * Ties EP objects to learned-difference nodes through a chain: the object's attachment holds the
 * id of a name block, and the name in that block finds the node in gLearnMaster. A lookup by
 * object also refreshes the node's rectangle and move position. EPNoise runs the calculation on
 * that node, and validLearn or invalidLearn then accepts or takes back what it learned. Saving and
 * loading reach the node by the same lookup. A node pointer lasts only until a dispose call or the
 * garbage collection deletes the node, so look it up again after either.
 */
#include "checks/learndiff/ep_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "checks/color/doal_uneven.h"
#include "checks/learndiff/ep_check_hooks.h"
#include "checks/learndiff/ep_memory.h"
#include "checks/learndiff/learndiff_calc.h"
#include "checks/learndiff/learndiff_labelling.h"
#include "inspection/view_zoom.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_file.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/sound.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

Q7N_HOOK_BAG(q7n::learndiff::EPCheckHooks)

namespace q7n::learndiff {

ULearnDiffMaster* gLearnMaster = nullptr;
UInt8 learnFormCR = 0;
SInt32 gInitializeCocoa = 0;

EPCheckHooks& epCheckHooks() {
    return hooks::Hooks<EPCheckHooks>::get();
}

namespace {

constexpr std::size_t kNameBlockSize = TmNode::kNameSize;
constexpr UInt16 kNoMatchingRectCount = 9999;
constexpr long kInputCancelled = 2147483647L;

bool isEP(OBJ** obj) {
    return obj && *obj && (**obj).kind == kKindEP;
}

ULearnDiffMaster* master() {
    if (!gLearnMaster) gLearnMaster = new ULearnDiffMaster();
    return gLearnMaster;
}

// The attachment keeps the name block as a 32-bit id rather than a pointer. memcpy reads it at its
// byte offset without any demand on alignment; setNameId writes the same four bytes.
UInt32 nameId(EPTypeUni** attachment) {
    UInt32 id = 0;
    std::memcpy(&id, reinterpret_cast<UInt8*>(*attachment) + uni::kExtraName, sizeof id);
    return id;
}

void setNameId(EPTypeUni** attachment, UInt32 id) {
    std::memcpy(reinterpret_cast<UInt8*>(*attachment) + uni::kExtraName, &id, sizeof id);
}

// The attachment's name block, null without one.
Handle nameBlock(EPTypeUni** attachment) {
    return attachment && *attachment ? IdToHandle(nameId(attachment)) : nullptr;
}

EPTypeUni** existingHandle(OBJ** obj) {
    return reinterpret_cast<EPTypeUni**>(getUniversalHandle(obj, ExtraPartTypeUniversal));
}

// A node is matched where its object now lies: the first matching rectangle is the object's
// rectangle (unzoomed), the move position the field's stage position.
void followObject(ULearnDiff* node, OBJ** obj, bool unzoom) {
    Rect r = (**obj).rect;
    // Only the local copy is converted; the object keeps its zoomed rectangle.
    if (unzoom && ((**obj).flags & kObjFlagZoomed)) ZoomToUnZoomRect(&r);
    node->SetMatchingRects(&r, kNoMatchingRectCount, 1);
    node->SetMovePosition((**obj).moveX, (**obj).moveY);
}

void logAndAlert(const char* text) {
    Write2Log(text);
    Str255 p;
    CopyCStringToPascal(text, p);
    doErrorOut2(p);
}

// The same image size as the learned image, in width and in height: the calculation refuses any
// other size, so a node that kept its learned image would never judge again. A half-size node
// keeps its images at half the field's size.
bool sizeDiffers(const ULearnDiff* node, GWorldPtr image) {
    const bool learned =
        node->IsPlanar() ? node->current.v.learned.type != 0 : node->GetLearnedGWorld() != nullptr;
    // With nothing learned yet there is no size to disagree with, so the caller does not reset the
    // node.
    if (!learned || !image) return false;
    Rect b{};
    GetPortBounds(image, &b);
    const int aw = node->learnedRect.right - node->learnedRect.left;
    const int ah = node->learnedRect.bottom - node->learnedRect.top;
    const int bw = b.right - b.left, bh = b.bottom - b.top;
    // Halving an odd size loses a pixel, so a difference of one is accepted: a learned width of
    // 320 fits images 639 to 641 wide, while 642 counts as different.
    if (node->IsHalfSize()) return std::abs(2 * aw - bw) > 1 || std::abs(2 * ah - bh) > 1;
    return aw != bw || ah != bh;
}

} // namespace

// ---- Node access -------------------------------------------------------------------------------

EPTypeUni** getExtraPartHandle(OBJ** obj) {
    if (!isEP(obj)) return nullptr;
    if (gInitializeCocoa == 0) epCheckHooks().initializeCocoa();
    // Counts accesses and stops at the largest SInt32. Overflowing could bring the counter back to
    // 0 and run the panel initialisation a second time.
    if (gInitializeCocoa < 0x7FFFFFFF) ++gInitializeCocoa;
    master();
    EPTypeUni** attachment = existingHandle(obj);
    if (!attachment)
        attachment = reinterpret_cast<EPTypeUni**>(newUniversalHandleTypes(obj, ExtraPartTypeUniversal));
    return attachment;
}

// A pure lookup: it creates neither the list nor a name, and it leaves the node's rectangle and
// move position as they are, unlike the overload that takes an object.
ULearnDiff* getExtraPartNode(EPTypeUni** attachment) {
    Handle name = nameBlock(attachment);
    if (!name || !*name || !gLearnMaster) return nullptr;
    // A name block read from a file holds exactly the name and its zero; never read past it.
    const long size = GetHandleSize(name);
    if (size <= 0 || std::memchr(*name, 0, std::size_t(size)) == nullptr) return nullptr;
    return static_cast<ULearnDiff*>(gLearnMaster->GetNodeFromName(*name));
}

ULearnDiff* getExtraPartNode(OBJ** obj) {
    if (!isEP(obj)) return nullptr;
    ULearnDiff* node = getExtraPartNode(existingHandle(obj));
    if (node) followObject(node, obj, true);
    return node;
}

// Calling this again for an object that has a node returns that node with its learning intact.
// Otherwise the name block is secured first and the node is added under the name in it, because
// that name is the only link between the two.
ULearnDiff* newExtraPartNode(OBJ** obj) {
    EPTypeUni** attachment = getExtraPartHandle(obj);
    if (!attachment) return nullptr;
    if (ULearnDiff* node = getExtraPartNode(obj)) return node;
    if (!nameBlock(attachment)) {
        Handle block = NewHandleClear(long(kNameBlockSize));
        if (!block) return nullptr;
        gLearnMaster->makeRandomString(*block);
        setNameId(attachment, HandleToId(block));
    }
    Handle name = nameBlock(attachment);
    // A stored name that no node bears any more (or an empty one) gets a fresh unique name, so the
    // object finds the node made for it from now on and the list does not grow per check.
    if (!*name || GetHandleSize(name) < long(kNameBlockSize) || (*name)[0] == 0 ||
        gLearnMaster->GetNodeFromName(*name)) {
        // A block read from a file may be shorter than the name field. It is grown before the
        // memset below, which writes the full kNameBlockSize bytes.
        if (GetHandleSize(name) < long(kNameBlockSize)) {
            SetHandleSize(name, long(kNameBlockSize));
            if (MemError() != noErr) return nullptr;
        }
        std::memset(*name, 0, kNameBlockSize);
        gLearnMaster->makeRandomString(*name);
    }
    // The unique_ptr owns the node until the list has taken it. If adding fails, the early return
    // frees the node; after success, release() leaves the list as the only owner.
    auto fresh = std::make_unique<ULearnDiff>();
    auto* node = static_cast<ULearnDiff*>(gLearnMaster->AddNodeWithName(fresh.get(), *name));
    if (!node) return nullptr;
    fresh.release();
    followObject(node, obj, true);
    return node;
}

ULearnDiffMaster* getLearnMaster() {
    return gLearnMaster;
}

// ---- List upkeep -------------------------------------------------------------------------------

void garbageCollectionExtraPartNode() {
    if (!gLearnMaster) return;
    // getHeadObj is walked once per side by switching the global gSide, so the caller's side is
    // kept here and put back at the end. An early return added in between would leave the program
    // on the wrong side.
    const long side = gSide;
    long index = 0;
    while (auto* node = static_cast<ULearnDiff*>(gLearnMaster->GetNode(index))) {
        bool used = false;
        for (long s : {long(kSideA), long(kSideB)}) {
            gSide = s;
            // The lookup by object also updates the node it finds, so this search refreshes nodes
            // as it goes.
            for (OBJ** o = getHeadObj(); o && !used; o = obj::next(o))
                if (isEP(o) && getExtraPartNode(o) == node) used = true;
            if (used) break;
        }
        if (used) {
            ++index;
        } else {
            gLearnMaster->DelNode(node);
            // Deleting changes the positions of the nodes in the list, so the scan starts again
            // from the front instead of trusting the old index.
            index = 0;
        }
    }
    gSide = side;
}

// The order matters: the node is found through the name, so it goes before the name block is
// freed. The id is cleared last so that the attachment does not refer to a disposed handle.
void disposeExtraPartNode(EPTypeUni** attachment) {
    if (!attachment || !*attachment) return;
    if (ULearnDiff* node = getExtraPartNode(attachment)) gLearnMaster->DelNode(node);
    if (Handle name = nameBlock(attachment)) DisposeHandle(name);
    setNameId(attachment, 0);
}

void disposeExtraPartNode(OBJ** obj) {
    if (isEP(obj)) disposeExtraPartNode(existingHandle(obj));
}

// Name blocks in attachments are left alone here. A later getExtraPartHandle creates a new, empty
// list.
void disposeExtraPartList() {
    delete gLearnMaster;
    gLearnMaster = nullptr;
}

// ---- The check and its learning ----------------------------------------------------------------

short EPNoise(OBJ** obj, GWorldPtr image, UInt8 defer) {
    if (!getExtraPartHandle(obj)) return 0;
    ULearnDiff* node = getExtraPartNode(obj);
    if (!node) node = newExtraPartNode(obj);
    if (!node) return 0;

    short result = 0;
    {
        const q7n::qd::SavedGWorld saved;
        if (sizeDiffers(node, image)) {
            node->ResetLearn();
            xSysBeep(1);
            std::fputs("EP was reset because size was different.\n", stdout);
            std::fflush(stdout);
        }
        // Read before the calculation, so that the result follows the state the node was in when
        // the image arrived, whatever doCalc does to that state.
        const bool learning = node->NowLearning();
        const UInt8 found = doCalc(*node, image, learnFormCR, 1.0F, kMatchingNodeRects, 0);
        if (learning) {
            validLearn(obj, 0);
            result = -1;
        } else {
            result = found ? 1 : 0;
            // Differences are not learned here: with result 1 the acceptance is left out,
            // otherwise a defect would become part of the learned image. With defer set, a good
            // result also waits for a later validLearn.
            if (result == 0 && defer == 0) validLearn(obj, 0);
        }
    }

    // A calculation that failed has judged nothing: the object must not pass.
    if (const short error = node->GetdoCalcError(); error != 0) {
        char line[128];
        std::snprintf(line, sizeof line, "EP calculation error %d: judged NG\n", int(error));
        Write2Log(line);
        result = 1;
    }
    // The error test above comes after both branches, so it also turns a -1 from a learning node
    // into 1 before the value is passed on here.
    return EPMemoryTest(node, result);
}

bool validLearn(OBJ** obj, UInt8 ask) {
    ULearnDiff* node = getExtraPartNode(obj);
    if (!node) return true;
    if (ask == 0) {
        doCalc_Accept(*node, 1);
        return true;
    }
    UInt32 count = 0;
    if (canValidLearn(obj, &count)) {
        doCalc_Accept(*node, 1);
        return true;
    }
    char text[256];
    GetTooManyEP_Error_Str(text, sizeof text, count);
    Str255 message;
    CopyCStringToPascal(text, message);
    // Only answer 2 refuses the learning; any other answer accepts it despite the limit.
    if (CautionX(message) != 2) {
        doCalc_Accept(*node, 1);
        return true;
    }
    // Holding Option while refusing offers a new limit. An entry of 40 is stored as 16 and one of
    // 0 as 1. The present learning stays unaccepted, since the function still returns false; the
    // new limit counts from the next check of the limit.
    if (checkKey(kKeyMaskOption)) {
        Str255 prompt;
        xGetIndString(prompt, kEPLimitPromptList, kEPLimitPromptItem);
        const long entered = epCheckHooks().InputNum(long(normalisedEPLimit()), Point{0, 0}, prompt);
        if (entered != kInputCancelled) {
            const long limit = entered < kEPLimitMin   ? kEPLimitMin
                               : entered > kEPLimitMax ? kEPLimitMax
                                                       : entered;
            prefs::write<SInt32>(kPrefEPDifferenceLimit, SInt32(limit));
        }
    }
    return false;
}

void invalidLearn(OBJ** obj) {
    if (ULearnDiff* node = getExtraPartNode(obj)) doCalc_Accept(*node, 0);
}

SInt32 normalisedEPLimit() {
    SInt32 limit = prefs::read<SInt32>(kPrefEPDifferenceLimit);
    // Zero means unset and must be tested first, or the minimum branch would turn it into 1
    // instead of 8.
    if (limit == 0)
        limit = kEPLimitDefault;
    else if (limit < kEPLimitMin)
        limit = kEPLimitMin;
    else if (limit > kEPLimitMax)
        limit = kEPLimitMax;
    prefs::write<SInt32>(kPrefEPDifferenceLimit, limit);
    return limit;
}

// The limit is normalised before the node is looked up, so the preference is corrected even for an
// object without a node. count is filled in even when the answer is true because the node is still
// learning.
bool canValidLearn(OBJ** obj, UInt32* count) {
    const UInt32 limit = UInt32(normalisedEPLimit());
    ULearnDiff* node = getExtraPartNode(obj);
    const UInt32 blobs = node ? CountLabel(node->GetLabelInfo()) : 0;
    if (count) *count = blobs;
    if (!node || node->NowLearning()) return true;
    // The limit itself is still allowed: with limit 8, 8 blobs pass and 9 do not.
    return blobs <= limit;
}

void GetTooManyEP_Error_Str(char* text, std::size_t size, UInt32 count) {
    if (!text || size == 0) return;
    Str255 format;
    xGetIndString(format, kEPTooManyList, kEPTooManyItem);
    char cFormat[256];
    // A Pascal string has its length in byte 0, at most 255, so the text and the added zero fit
    // the 256 bytes.
    std::memcpy(cFormat, format + 1, format[0]);
    cFormat[format[0]] = 0;
    const long limit = long(normalisedEPLimit());
    // The Japanese text takes its numbers in the opposite order. For 12 blobs and limit 8 the
    // arguments are 8, 12 there and 12, 8 elsewhere.
    const long first = getInternational() == kRegionJapan ? limit : long(count);
    const long second = getInternational() == kRegionJapan ? long(count) : limit;
    // The list's text is the system's own, with two integer placeholders.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, size, cFormat, first, second);
#pragma GCC diagnostic pop
}

// ---- Editing -----------------------------------------------------------------------------------

Boolean OpenEPEdit(OBJ** obj) {
    ULearnDiff* node = getExtraPartNode(obj);
    if (!node) node = newExtraPartNode(obj);
    if (!node) return 0;
    // With Shift, the object's worldNo is changed instead of opening a panel. The learning belongs
    // to the previous choice, so it is reset along with it; the operator is asked only if
    // something has been learned, and any answer but 1 leaves both unchanged.
    if (checkKey(kKeyMaskShift) && gHasDOAL) {
        const short current = (**obj).worldNo;
        const short chosen =
            short(hooks::Hooks<color::ColorWindowHooks>::get().choiceScreenToUse(nullptr, current));
        if (chosen == current) return 0;
        if (node->GetLearnCount() != 0) {
            Str255 message;
            CopyCStringToPascal("Have to reset learning datas.", message);
            if (CautionX(message) != 1) return 0;
        }
        node->ResetLearn();
        (**obj).worldNo = UInt8(chosen);
        return 0;
    }
    if (checkKey(kKeyMaskCommand)) return Boolean(epCheckHooks().PaintDiffPanel(node) != 0);
    return Boolean(epCheckHooks().ParamSetup(node) != 0);
}

void CloseEPEdit() {}

void EPShowData(OBJ**, char*) {}

Boolean isOpenEPEdit() {
    return 0;
}

// ---- The stored block --------------------------------------------------------------------------

std::int64_t extraPartSaveSize(UniObj** attachment) {
    // The four bytes of the length word that SaveExtraPart writes first are not included.
    ULearnDiff* node = getExtraPartNode(reinterpret_cast<EPTypeUni**>(attachment));
    return node ? std::int64_t(node->GetSaveSize()) : 0;
}

OSErr SaveExtraPart(OBJ** obj, model::ByteSink& out) {
    ULearnDiff* node = getExtraPartNode(obj);
    if (!node) node = newExtraPartNode(obj);
    std::uint8_t length[4] = {0, 0, 0, 0};
    if (!node) {
        logAndAlert("The node of Extra_Parts can't be found.");
        // The reader expects the length word: an object without a node stores no learning.
        return out.write(length, sizeof length) ? OSErr(noErr) : OSErr(ioErr);
    }
    const auto size = std::uint32_t(node->GetSaveSize());
    // Most significant byte first, whatever the machine's byte order: a size of 300 is written as
    // 0, 0, 1, 44.
    for (int i = 0; i < 4; ++i) length[i] = std::uint8_t(size >> (24 - 8 * i));
    if (!out.write(length, sizeof length)) {
        logAndAlert("SaveExtraPart savesize Error!");
        return ioErr;
    }
    if (const OSErr error = node->Save(out); error != noErr) {
        logAndAlert("SaveExtraPart learnDiff Save Error!");
        return error;
    }
    return noErr;
}

OSErr LoadExtraPart(OBJ** obj, model::ByteSource& in, std::uint32_t length, char* name) {
    // Emptied before anything can fail, so every return other than full success leaves the caller
    // an empty name.
    if (name) name[0] = 0;
    // Length 0: the object was stored without learning; it gets its node on first use.
    if (length == 0) return noErr;
    ULearnDiff* node = newExtraPartNode(obj);
    if (!node) return noErr;
    if (const OSErr error = node->Load(in, length); error != noErr) {
        // A damaged block leaves no half-loaded node behind; the reader fails the object.
        disposeExtraPartNode(obj);
        return error;
    }
    if (name) std::snprintf(name, TmNode::kNameSize, "%s", node->GetNodeName());
    // Done after Load so that the object's current rectangle and move position win over whatever
    // the block put in the node. The rectangle is taken as it stands, without unzooming.
    followObject(node, obj, false);
    return noErr;
}

} // namespace q7n::learndiff
