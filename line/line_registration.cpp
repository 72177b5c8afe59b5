/*
 * Fills the hook tables of the inspection, matching, marking, machine, alert, lot and editor code
 * with small functions that call the LAN link and the remote control. Nothing is connected or sent
 * while registering: each entry looks at the link when it is called, so registration may come
 * before the first connect. Several entries go through lanUp, and others rely on the link's own
 * handling when it is switched off. The picture id and the reply limit are globals shared with the
 * link.
 */
#include "line/line_registration.h"

#include <cstring>
#include <string>

#include "checks/led/lot_hooks.h"
#include "checks/matching/ocr_check.h"
#include "editor/boardview/result_banner.h"
#include "inspection/judge/code_reading.h"
#include "inspection/marking/review_editor.h"
#include "inspection/results/result_hooks.h"
#include "inspection/run/line_port.h"
#include "inspection/run/run_arming.h"
#include "line/lan_link.h"
#include "line/remote_control.h"
#include "machine/loader_hooks.h"
#include "model/objects/edit_hooks.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/base/pascal_strings.h"
#include "platform/ui/alert_services.h"

namespace q7n::line {

namespace {

// State 1 is set when a connect starts, so this can be true before the handshake has finished.
bool lanUp() {
    return lanLinkEnabled() && gConnected == 1;
}

// The text of an alert mirrored to the review server, as 07 01 under the main window's title.
void mirrorAlert(ConstStr255Param message) {
    if (!lanUp() || !message) return;
    // A Pascal string keeps its length in byte 0 and its text from byte 1, so the bytes 2, 'O',
    // 'K' give "OK".
    const std::string text(reinterpret_cast<const char*>(message + 1), message[0]);
    // The leading spaces matter: they pad the two fields to exactly 5 and 4 characters, without
    // which they would be ignored.
    SendErrorStrings(text.c_str(), long(text.size()), "", "   OK", "  NO");
}

} // namespace

void registerLine() {
    auto& run = inspection::linePort();
    // At the end of a board the check may wait one second of shown waiting, no more.
    run.CheckConnectionLAN = [](int mode) {
        gLAN_ReplyLimit = 1;
        const long r = CheckConnectionLAN(mode);
        // Back to 0 before returning, or later sends would fail at the one-second limit too.
        gLAN_ReplyLimit = 0;
        return r;
    };
    run.RemoveLAN = [] { RemoveLAN(); };
    run.RemoteControl_WaitInspection = [](long ng, short mode) {
        return RemoteControl_WaitInspection(ng, mode);
    };
    run.remotePartnerInspectionState = [] { return remotePartnerInspectionState(); };

    auto& arming = inspection::armingHooks();
    arming.reviewLinkUp = [] { return lanUp(); };
    arming.reviewReconnectedCount = [] { return getReconnectedCount(); };
    arming.Send_013 = [] { Send_013(); };

    auto& code = inspection::codeReadingHooks();
    code.GetTCPIPStrings_ForBarCode = [](char* text, long ticks, const char* name) {
        return ::GetTCPIPStrings_ForBarCode(text, ticks, name);
    };
    // Picture headers carry this id, so it has to be set before the picture is sent. The OCR hook
    // below writes the same global, and the last value set counts.
    code.setSendPicID = [](long id) { gSendPicID = id; };
    code.RemoteControl_SendPacket = [](short type, short subType) {
        RemoteControl_SendPacket(UInt16(type), subType, 0, nullptr, 0);
    };

    auto& ocr = matching::ocrRunHooks();
    // Asks only for a streamer handle, not for state 1 as lanUp does.
    ocr.OCR_connectedLAN = [] { return connectedLAN(); };
    ocr.OCR_setSendPicID = [](long id) { gSendPicID = id; };

    inspection::resultHooks().SendJPEG_5 = [](const void* data, unsigned long length, const char* name) {
        ::SendJPEG_5(data, long(length), name);
    };

    auto& loader = machine::loaderHooks();
    loader.SendErrorStrings = [](std::string_view text) {
        // The copy supplies the terminating zero that a string_view does not guarantee.
        const std::string t(text);
        ::SendErrorStrings(t.c_str(), long(t.size()), "");
    };

    auto& alerts = hooks::Hooks<ui::AlertServices>::get();
    // With the link down the answer is 0, the same as when no key has arrived.
    alerts.remoteKey = [] { return lanUp() ? ::GetTCPIPChar() : short(0); };
    // No link test is needed here, since mirrorAlert makes it.
    alerts.send2MyServer = [](void*, ConstStr255Param message) { mirrorAlert(message); };
    alerts.closeCommand2MyServer = [](void*) {
        if (lanUp()) ::SendErrorStrings(nullptr, 0, "");
    };
    alerts.RemoteControl_doAction = [](int action) { RemoteControl_doAction(action); };

    auto& lot = led::lotControlHooks();
    lot.TRXLW_LotStart = [] { return OSErr(::TRXLW_LotStart()); };
    lot.TRXLW_LotEnd = [](UInt8 flag) { ::TRXLW_LotEnd(flag != 0); };

    auto& review = marking::reviewEditorHooks();
    review.lanConnected = [] { return lanUp(); };
    // The result is dropped; lanConnected tells afterwards whether the link is up.
    review.reconnectLan = [] { ::ConnectionLAN(); };
    review.clearRemoteKeys = [] { ChearTCPIPChar(); };

    boardview::bannerHooks().GetTCPIPChar = [] { return ::GetTCPIPChar(); };

    // The cell pictures go to a review server recent enough to take them.
    hooks::Hooks<model::ObjectEditHooks>::get().reviewServerVersion = [] {
        // Answering 0 while the link is down keeps a version left from an earlier connection from
        // being used.
        return lanUp() ? long(gServerVersion) : 0L;
    };
}

} // namespace q7n::line
