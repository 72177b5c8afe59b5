// The OK/NG result banner.
#include "editor/boardview/result_banner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "camera/live_view_step.h"
#include "checks/led/lot_control.h"
#include "editor/boardview/board_coords.h"
#include "files/barcode_change.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/quartz/quartz_text.h"
#include "inspection/run/run_arming.h"
#include "inspection/run/service_tools_port.h"
#include "inspection/run_state.h"
#include "machine/barcode_reader.h"
#include "machine/barcode_wait.h"
#include "machine/loader_hooks.h"
#include "machine/modem_line.h"
#include "machine/roll_printer.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/log/debug_log.h"
#include "platform/log/message_strings.h"
#include "platform/qd/cg_font_text.h"
#include "platform/services/operator_files.h"
#include "platform/services/system_watch.h"
#include "platform/system/clock.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/line_peers.h"

// Cleared on entry to dispInspectResult, so a request raised before the banner starts is dropped.
// It is polled in passes where no event arrived.
Boolean abortOKNGScreen = false;
SInt16 isScreenButtonIsStop = 0;

Q7N_HOOK_BAG(q7n::boardview::BannerHooks);

namespace q7n::boardview {

namespace {

constexpr UInt32 kShowCommand = 0x73686F77; // 'show'
// Event kinds of the classic record beyond the mouse and key-down ones.
constexpr EventKind kKeyUpEvent = 4;
constexpr EventKind kAutoKeyEvent = 5;
constexpr EventKind kUpdateEvent = 6;
constexpr EventKind kActivateEvent = 8;
constexpr short kBannerFont = 20;

// Measured text widths in pixels, kept between banners; 0 means not measured yet. After a text
// change they have to be reset, or the new text is centred by the old width.
SInt16 stringWidthOK = 0;
SInt16 stringWidthNG = 0;

// Builds the length byte plus characters that the string drawing takes. A Pascal string holds at
// most 255 bytes, so longer text is cut there.
void toPascal(const std::string& text, Str255 out) {
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    out[0] = UInt8(n);
    std::memcpy(out + 1, text.data(), n);
}

// Bit 0x2 of the preference switches the banner's log lines. Without a preference handle the
// answer is false and the preference is not read.
bool operationLog() {
    return gPreH != nullptr && (prefs::read<UInt8>(kPrefOperationLog) & 0x2) != 0;
}

struct Banner {
    GWorldPtr world = nullptr;
    Rect rect{};
    RGBColor colour{};
    std::string text;
    bool unicode = false;
    bool romanFont = false;
    bool paintBlack = false;
};

// One text of the banner at the pen position of the current port in its colour and size: turned
// by angle (radians) and stretched by scale (0: as it is); unicode for the texts of the word file.
void drawBannerText(const std::string& text, bool unicode, float angle, float scale) {
    Str255 p;
    toPascal(text, p);
    if (unicode)
        drawStringUni(p, angle, scale, 0);
    else
        drawString(p, angle, scale, 0);
}

// One frame of the banner's text at a baseline; the world then goes to the main window.
void drawFrame(const Banner& b, short baseline, float angle, float scale) {
    {
        // The inner block ends before the copy to the main window, so the previous world is
        // current again by then.
        const q7n::qd::SavedGWorld saved;
        SetGWorld(b.world, nullptr);
        // The world is the shared board world, so its size, font and colour are noted here and put
        // back after the text is drawn.
        const short oldSize = GetPortTextSize(b.world);
        const short oldFont = GetPortTextFont(b.world);
        RGBColor oldColour{};
        GetForeColor(&oldColour);
        if (b.paintBlack) {
            Rect bounds;
            GetPortBounds(b.world, &bounds);
            ForeColor(blackColor);
            PaintRect(&bounds);
        }
        TextSize(kBannerTextSize);
        if (b.romanFont) TextFont(kBannerFont);
        RGBForeColor(&b.colour);
        MoveTo(b.rect.left, baseline);
        drawBannerText(b.text, b.unicode, angle, scale);
        RGBForeColor(&oldColour);
        TextSize(oldSize);
        TextFont(oldFont);
    }
    gWorld2gMainWin(b.world);
}

// The world's pixels, kept so that each animation frame starts from the picture under the banner.
class PixelCopy {
public:
    explicit PixelCopy(GWorldPtr world) : pm_(GetGWorldPixMap(world)) {
        Rect r;
        GetPortBounds(world, &r);
        rows_ = std::max(0, r.bottom - r.top);
        // The mask keeps the low 14 bits, the byte count of a classic rowBytes field. With 2560
        // bytes a row and 480 rows the copy takes 1,228,800 bytes.
        rowBytes_ = std::size_t(GetPixRowBytes(pm_) & 0x3FFF);
        if (Ptr base = GetPixBaseAddr(pm_))
            bytes_.assign(reinterpret_cast<const char*>(base),
                          reinterpret_cast<const char*>(base) + rowBytes_ * rows_);
    }
    // Writes back as many bytes as were kept, so the world must keep its size while a copy of it
    // is in use.
    void restore() const {
        if (Ptr base = GetPixBaseAddr(pm_); base && !bytes_.empty())
            std::memcpy(base, bytes_.data(), bytes_.size());
    }

private:
    PixMapHandle pm_;
    std::size_t rowBytes_ = 0;
    std::size_t rows_ = 0;
    std::vector<char> bytes_;
};

// The animation: the text shrinks once, then bounces with a falling amplitude; during the first
// bounce it turns once around at the top. A click ends the current bounce.
void animate(const Banner& b, WindowRef window) {
    // The same baseline as the resting banner, 5 pixels above the rectangle's bottom, so the
    // animation starts and ends where the still text stands.
    const short y0 = short(b.rect.bottom - 5);
    const PixelCopy under(b.world);
    auto frame = [&](double baseline, float angle) {
        under.restore();
        drawFrame(b, short(std::lround(baseline)), angle, 0);
    };
    float s = 1.0f;
    // Two frames come out, at 1.0 and about 0.8: the float 0.8 is slightly above the double 0.8,
    // so the second pass still runs, and 0.6 ends the loop.
    while (double(s) > 0.8) {
        under.restore();
        drawFrame(b, y0, 0, s);
        s -= 0.2f;
    }
    const Rect tv = currentTvRect();
    // The amplitude starts at 10 for a TV picture less than 241 pixels high and at 30 otherwise.
    // From 30 it falls to 8.5, 1.33 and then below zero, which makes three bounces; from 10 it
    // makes two. Subtracting 1.5 is what ends the loop, as division alone would stay positive.
    double a = (tv.bottom - tv.top) < 241 ? 10.0 : 30.0;
    bool first = true;
    while (a > 0) {
        bool turned = false;
        for (int deg = 0; deg < 360; deg += 30) {
            // Leaves this bounce only; the amplitude still falls afterwards. While the button
            // stays down, the remaining bounces are skipped in the same way.
            if (ButtonX()) break;
            doSGIdle(window, 6);
            time::sleepTicks(2);
            const double phi = deg * M_PI / 180.0;
            // One cosine period per bounce, with v growing downwards. For y0 300 and amplitude 30
            // the baseline is 300 at 0 degrees, 270 at 90 and 240 at 180.
            const double baseline = y0 - a + a * std::cos(phi);
            // The first step past 180 is 210, so the turn is inserted just after the frame at the
            // highest point. Its eleven frames stay at y0 - 2a, then the fall goes on.
            if (first && !turned && deg > 180) {
                // Once around at the top, in 30-degree steps.
                for (int turn = 30; turn < 360; turn += 30) frame(y0 - 2 * a, float(turn * M_PI / 180.0));
                turned = true;
            }
            frame(baseline, 0);
        }
        first = false;
        a = a / 3 - 1.5;
    }
    under.restore();
}

} // namespace

void resetBannerWidths() {
    stringWidthOK = stringWidthNG = 0;
}

// Waits in a loop that ends as soon as a result is set. Ending conditions and background services
// are looked at in passes without an event, and the order of the tests decides which result wins
// when several hold. All ends leave through the common tail below the loop.
short dispInspectResult(WindowRef window, short ok, long timeout, Boolean paintBlack) {
    auto& up = bannerHooks();
    abortOKNGScreen = false;
    const UInt32 start = time::ticks();
    const short contRun = getContRun();
    // With timeout 0 the banner has no time limit unless the continuous-run mode is 2. Mode 2
    // forces 180 ticks, even over a timeout of 600.
    const long effectiveTimeout = (timeout == 0 || contRun == 2) ? kBannerDefaultTimeout : timeout;
    const bool timeoutCounts = timeout != 0 || contRun == 2;

    // The texts: the list's, or the word file's with the international settings that use it.
    Banner b;
    std::string okText = getCStrings(144, 2);
    std::string ngText = getCStrings(144, 1);
    const short intl = getInternational();
    // If the word file yields no texts, the list's texts stay and the banner is not drawn as
    // unicode.
    if (intl == 0 || intl == 14 || intl == 51) {
        char okFile[256] = {};
        char ngFile[256] = {};
        if (GetOK_NG_Strings(okFile, ngFile)) {
            okText = okFile;
            ngText = ngFile;
            b.unicode = true;
        }
    }
    up.clearNowRun();
    b.text = ok ? okText : ngText;
    b.romanFont = intl == 0;
    b.paintBlack = paintBlack;
    b.colour = ok ? RGBColor{0, 0xFFFF, 0} : RGBColor{0xFFFF, 0, 0};
    b.world = gWorld;

    // A reference to the cache slot of the verdict shown, so OK and NG are measured independently.
    SInt16& width = ok ? stringWidthOK : stringWidthNG;
    if (width == 0) {
        // Measured as the Quartz string drawing lays the text out, so that the banner centres
        // what is drawn.
        const auto m = cg::measureFontText(b.text, b.unicode ? "Times Bold" : "Times-Roman", kBannerTextSize);
        // The clamp keeps the value within SInt16. A measured 0 is indistinguishable from an empty
        // slot and is measured again by the next banner.
        width = SInt16(std::clamp(std::lround(m.advance), 0L, 4000L));
    }

    if (operationLog())
        DebugPrintfWithTime(" ====> [dispInspectResult] OK:%d timeout:%ld, paintBlack:%d", ok, timeout,
                            paintBlack);

    UInt32 animationDue = start + kBannerFirstAnimation;
    bool animation = false;
    up.setLanCommandKey(0);

    const Rect tv = currentTvRect();
    const Point c{short((tv.top + tv.bottom) / 2), short((tv.left + tv.right) / 2)};
    // Right is computed as left plus width, so an odd width loses nothing. For a centre at h 320,
    // v 240 and width 301 the sides are 170 and 471, top 201 and bottom 279.
    b.rect = Rect{short(c.v - kBannerHeight / 2), short(c.h - width / 2),
                  short(c.v - kBannerHeight / 2 + kBannerHeight), short(c.h - width / 2 + width)};

    short result = 0;
    for (long pass = 0; result == 0; ++pass) {
        EventRecord event{};
        // A non-zero gIsARD_Connected is itself the number of ticks to sleep; otherwise the loop
        // waits one tick.
        const UInt32 sleep = gIsARD_Connected ? UInt32(gIsARD_Connected) : 1;
        if (!WaitNextEvent(everyEvent, &event, sleep, nullptr)) {
            if (isDelayInspection() && time::ticks() - start > 60) {
                result = kBannerDelayed;
            } else if (abortOKNGScreen) {
                result = kBannerAborted;
            } else if (gQuit) {
                result = kBannerQuit;
            } else if (::isBarcodeSerialIn()) {
                result = kBannerBarcode;
            } else {
                ::RollPrintingThread();
                // Reached when none of the tests above ended the banner; the lot, serial and
                // time-out tests follow once these services had their turn.
                checkRemoteContol(prefs::read<SInt32>(kPrefRemoteControl));
                if (TRXLW_inspectionStartTimeout()) {
                    result = kBannerLotTimeout;
                } else if (GetModemLens() > 0 || q7n::ui::remoteSerialButton() != 0) {
                    result = kBannerSerial;
                } else if (timeoutCounts && long(time::ticks() - start) >= effectiveTimeout) {
                    result = kBannerTimeout;
                }
            }
            if (result) break;
            if (pass % 8 == 0) {
                doSGIdle(window, 6);
                if (prefs::read<SInt32>(kPrefReviewLanLink) != 0 &&
                    prefs::read<SInt32>(kPrefLanRemoteKeys) != 0 && gConnected == 1) {
                    // The LAN is asked on every eighth pass at most, and the key is stored before
                    // the loop is left so that it is there when the caller sees kBannerLanKey.
                    if (const short key = up.GetTCPIPChar(); key != 0) {
                        up.setLanCommandKey(key);
                        result = kBannerLanKey;
                        break;
                    }
                }
            }
            if (time::ticks() >= animationDue) {
                animation = true;
                // Counted on from the old due time rather than from now, so late passes do not
                // shift the schedule: 216,000, 324,000, 432,000 ticks after the start.
                animationDue += kBannerNextAnimation;
            }
            // A due animation stays flagged until a pass number divisible by 8 comes without an
            // event. Without a world nothing is drawn, but the wait goes on.
            if (pass % 8 == 0 && b.world) {
                if (animation) {
                    animate(b, window);
                    animation = false;
                } else {
                    drawFrame(b, short(b.rect.bottom - 5), 0, 0);
                }
            }
            continue;
        }
        switch (event.what) {
        case mouseDown:
            result = kBannerClick;
            break;
        case keyDown:
        case kAutoKeyEvent: {
            const char ch = char(event.message & charCodeMask);
            if (ch == 't') {
                // A plain t goes on below and ends the banner like other keys; with Command the
                // break leaves the switch with no result, and the flag plays the animation.
                animation = true;
                if (event.modifiers & cmdKey) break; // Command-T replays the animation
            }
            // With both bits of 0x9 set, the keyboard counts as a barcode reader: the character
            // goes on with its event time, and the caller is told of a barcode rather than a key.
            if ((prefs::read<SInt32>(kPrefBarcodePort) & 0x9) == 0x9) {
                ::SetBarCodeKeyCode(std::uint8_t(event.message & charCodeMask), event.when);
                result = kBannerBarcode;
            } else {
                result = kBannerKey;
            }
            break;
        }
        case kUpdateEvent:
            // The classic Event Manager reports an update again until the window's region is
            // validated, so it is passed to the window's handler here.
            hooks::Hooks<ui::UiInputHooks>::get().handleUpdate(event);
            break;
        case kActivateEvent:
            up.MessageSend_Command(kShowCommand);
            break;
        case mouseUp:
        case kKeyUpEvent:
            break;
        default:
            // Empties the whole event queue, clicks and keys waiting behind this event included.
            FlushEvents(everyEvent, 0);
            break;
        }
    }

    ForeColor(blackColor);
    if (operationLog()) DebugPrintfWithTime(" <=== [dispInspectResult] done:%d", result);
    up.delayRunButton(0.5);
    isScreenButtonIsStop = 1;
    ::CommandOperationStopRunEject(7, 7);
    return result;
}

} // namespace q7n::boardview
