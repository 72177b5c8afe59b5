// Who the controller board is: the "VER" identification with its bit-rate ladder, the SDX macro
// repair, and on the MMCB board the configuration words that switch on the machine variants
// (controller_flags.h, lighting_state.h), the firmware version with the commands it supports, the
// white-LED PWM extension and the trigger-PWM sets.
//
// Identification never stores the type; setControlerType does. A board that does not answer is
// tried at bit-rate codes 4 and 1 before the result -1 (no controller) at code 10; an event line
// met while retrying asks the operator whether to go on.
#pragma once

#include <array>
#include <cstdint>

#include "platform/base/mac_types.h"

// The MMCB board's firmware: version, supported commands, board word and the last trigger-PWM set.
class CMMCB {
public:
    enum : unsigned {
        kSupportEX = 1,   // extra-axis unit commands
        kSupportTPWM = 2, // trigger-PWM
        kSupportCOM2 = 4, // serial port 2
    };

    // The one instance; exists from program start, never destroyed.
    static CMMCB* const singleton;

    CMMCB() { initMembers(); }
    virtual ~CMMCB() = default;
    CMMCB(const CMMCB&) = delete;
    CMMCB& operator=(const CMMCB&) = delete;

    virtual void initMembers();
    // Parses the firmware generation and version from an upper-cased VER reply.
    virtual void setVersStr(const char* reply);
    virtual float getVers() const { return version_; }
    virtual void setValue20(unsigned word) { boardWord_ = word; }
    // Fills the values of a trigger-PWM set named for the mode; returns set.
    virtual unsigned* setupTPWMParam(unsigned* set, int mode);
    virtual bool setTPWMCommand(const unsigned* set);
    virtual bool setTPWMCommandX(const unsigned* set, bool fromThread);
    virtual void getLastTPWMValue(unsigned* set) const;
    virtual bool isSupportCommand(unsigned bits) const { return (supported_ & bits) != 0; }
    virtual void setSupportCommand(unsigned bits, bool on);
    virtual bool hasUVSideLighting() const { return (boardWord_ & 0x200) != 0; }
    virtual void setUVSideLighting(bool on);
    virtual bool useOriginalSideImage() const { return hasUVSideLighting(); }

    unsigned boardWord() const { return boardWord_; }

private:
    std::array<std::uint32_t, 8> lastTPWM_{};
    float version_ = 0;
    unsigned supported_ = 0;
    unsigned boardWord_ = 0;
    std::uint32_t spare_ = 0;
};

// gContType when it is -1, 1, 2 or 3; otherwise identifies the board (not stored).
long getControlerType();
void setControlerType(long type);

// Whether the board reports the white-LED PWM extension ("WG322" in the EVER reply).
bool CheckEVER(unsigned long ticks);
// gIsHeadFixedType = (field 13 of the X axis is 0); returns it.
bool CheckFixedHeadType();
bool isMMCBSupportedEX();
// Repairs missing SDX macros while the type is not known; always true.
bool SDXRemoveMacro();
// "SPWM %d %d" on boards with the white-LED PWM extension; true without sending elsewhere.
bool SetPWMParam(int channel, int value);

namespace q7n::machine {

// The variant flags and derived state of the MMCB board's configuration words (steps applied at
// identification, in their order); words read from axis index 3 fields 20, 21 and 24.
void applyMMCBConfigurationWords(std::uint32_t w20, std::uint32_t w21);
// The up-down camera type the words gave (0 none, 1, 2, 3).
long upDownCameraType();

} // namespace q7n::machine
