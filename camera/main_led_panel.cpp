/*
 * Keeps the model behind a brightness slider for one of two lights, chosen by the kind given to
 * open(). The levels live in globals rather than in the controller: open() loads the stored
 * preference, and each change goes through levelChanged(), which stores the global and then has
 * mainLED() send it. Because the kind selects both the global and the preference field, open() has
 * to come before the other calls. The free functions at the end build the side light's commands
 * and keep the shared copies of what was sent.
 */
#include "camera/main_led_panel.h"

#include <cstdio>

#include "camera/doal_lighting.h"
#include "camera/live_view_step.h"
#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/settings/prefers.h"

Q7N_HOOK_BAG(q7n::camera::MainLEDPanelHooks)

SInt32 gSideRedWhiteLED_PWM = 100;
SInt32 gSideRedWhiteLED_PWM0 = -1;

namespace q7n::camera {

namespace {

// The level the panel opened with, and whether a panel is open.
SInt32 gOriginalLevel = 0;
bool gMainLEDPanelOpen = false;
std::unique_ptr<VuzoMAIN_LED> gMainLEDController;

// The preference field of the kind's level.
std::size_t mainLEDLevelOffset(long kind) {
    // Kind 1 has a field of its own; any other kind falls to the white LED's system level.
    return kind == 1 ? kPrefSideWhiteLEDLevel : kPrefWLEDSysLevel;
}

} // namespace

VuzoMAIN_LED& VuzoMAIN_LED::getSharedController() {
    if (!gMainLEDController) gMainLEDController.reset(new VuzoMAIN_LED());
    return *gMainLEDController;
}

VuzoMAIN_LED* VuzoMAIN_LED::sharedControllerIfMade() {
    return gMainLEDController.get();
}

void VuzoMAIN_LED::releaseSharedController() {
    gMainLEDController.reset();
    // The flag lives outside the controller, so it is cleared here to let the next one open.
    // windowClosed() is not run, so no off command goes out.
    gMainLEDPanelOpen = false;
}

VuzoMAIN_LED::~VuzoMAIN_LED() = default;

bool VuzoMAIN_LED::open(long kind) {
    if (gMainLEDPanelOpen) return false;
    _kindOfLED = SInt32(kind);
    useTurnOnOff_ = kind == 1 ? 1 : 0;
    turnOn_ = useTurnOnOff_;
    // The panel is asked for once; without a toolkit the model works alone.
    if (!faceAsked_) {
        // Set before the call, so a null answer also counts as asked.
        faceAsked_ = true;
        face_ = mainLEDPanelHooks().loadVuzoMAIN_LEDNib(*this);
    }
    gMainLEDPanelOpen = true;
    // Kept for Revert before the level is applied. With 80 stored for kind 1, levelChanged(80)
    // sends the level first and sideWhiteON() follows, so the light comes on at 80.
    gOriginalLevel = prefs::read<SInt32>(mainLEDLevelOffset(kind));
    levelChanged(gOriginalLevel);
    if (kind == 1) sideWhiteON();
    if (face_) {
        face_->showModel();
        face_->orderFront();
    }
    return true;
}

void VuzoMAIN_LED::windowClosed() {
    // A second close ends here and sends no further off commands.
    if (!gMainLEDPanelOpen) return;
    gMainLEDPanelOpen = false;
    if (_kindOfLED == 1) sideWhiteOFF();
}

void VuzoMAIN_LED::setMainLED(long level) {
    if (_kindOfLED == 0)
        gWLED_PWM = SInt32(level);
    else if (_kindOfLED == 1)
        gSideRedWhiteLED_PWM = SInt32(level);
}

long VuzoMAIN_LED::mainLED() {
    if (_kindOfLED == 1) {
        // The result is ignored: the answer is the stored level, whether or not a command went
        // out.
        SideRedWhiteLED_PWM(gSideRedWhiteLED_PWM);
        return gSideRedWhiteLED_PWM;
    }
    if (_kindOfLED != 0) return 0;
    // The RGB board with the second DOAL takes no white level: the copy follows all the same.
    if (isRGBDOAL2())
        gWLED_PWM0 = gWLED_PWM;
    else
        sendWhiteLevel(gWLED_PWM);
    doSGIdle();
    return gWLED_PWM;
}

long VuzoMAIN_LED::level() const {
    if (_kindOfLED == 0) return gWLED_PWM;
    if (_kindOfLED == 1) return gSideRedWhiteLED_PWM;
    return 0;
}

void VuzoMAIN_LED::levelChanged(long level) {
    // The order matters: mainLED() takes its level from the global that setMainLED() fills.
    setMainLED(level);
    (void)mainLED();
}

void VuzoMAIN_LED::mAction(int tag) {
    const std::size_t offset = mainLEDLevelOffset(_kindOfLED);
    switch (tag) {
    case kMainLEDStore:
        // Storing leaves gOriginalLevel alone. Opened at 60, moved to 90 and stored, the
        // preference holds 90; a later Revert writes 60 back and applies it.
        prefs::write<SInt32>(offset, SInt32(level()));
        break;
    case kMainLEDRevert:
        prefs::write<SInt32>(offset, gOriginalLevel);
        levelChanged(gOriginalLevel);
        if (face_) face_->showModel();
        break;
    case kMainLEDOnOff:
        if (_kindOfLED != 1) break;
        if (turnOn_ != 0)
            sideWhiteON();
        else
            sideWhiteOFF();
        break;
    default:
        break;
    }
}

long VuzoMAIN_LED::originalLevel() const {
    return gOriginalLevel;
}

const char* VuzoMAIN_LED::windowTitle() const {
    return _kindOfLED == 1 ? "Side White LED" : "Main LED";
}

const char* VuzoMAIN_LED::boxTitle() const {
    return _kindOfLED == 1 ? "Side White LED Level" : "Main LED Level";
}

bool isOpenMainLEDPanel() {
    return gMainLEDPanelOpen;
}

} // namespace q7n::camera

short Open_VuzoMAIN_LED_Win(void*) {
    if (!q7n::camera::isOpenMainLEDPanel()) q7n::camera::VuzoMAIN_LED::getSharedController().open(0);
    return 0;
}

short Open_SideRedWhiteLED_Win(void*) {
    if (!q7n::camera::isOpenMainLEDPanel()) q7n::camera::VuzoMAIN_LED::getSharedController().open(1);
    return 0;
}

short SideRedWhiteLED_PWM(long level) {
    if (gMMCBIs198_RGB != 0 || level == gSideRedWhiteLED_PWM0) return 1;
    // The longest text fits: a 64-bit level of 20 characters between two parts of 6, plus the
    // terminator, takes 33 bytes.
    char command[48];
    if (gHasMMCB_WPWM != 0)
        std::snprintf(command, sizeof command, "WPWM ,,,,%d,,,\r\n", int(level));
    else
        std::snprintf(command, sizeof command, "2PWM ,%ld,,7,3\r", level);
    gSideRedWhiteLED_PWM0 = SInt32(level);
    // The side white LED shares the board's fourth level channel with the LED that follows the
    // main light: that channel's copy follows, so the follower sends its own level again.
    gHML_BLUE_PWM = SInt32(level);
    return sendToRobot(command);
}

void sideWhiteON() {
    if (gHasRedWhiteSideLED == 0) return;
    sendToRobot("O24\r");
    gHML_BLUE_STAT = 1;
}

void sideWhiteOFF() {
    if (gHasRedWhiteSideLED == 0) return;
    // When this first command answers 0, the second is not sent and gHML_BLUE_STAT keeps its
    // value.
    if (sendToRobot("O-23\r") == 0) return;
    sendToRobot("O-24\r");
    gHML_BLUE_STAT = 0;
}
