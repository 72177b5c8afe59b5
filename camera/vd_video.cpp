// The camera object's operations.
//
// Order of every request: the register emulation first (it answers for the Camera Link camera of
// the SXGA mode); then the camera kind decides between the FireWire registers and private requests,
// the IIDC features and the digitiser's own picture controls. The command block is cleared before
// each private request unless the request presets it.
#include "camera/vd_video.h"

#include "camera/camera_kind.h"
#include "camera/cl_emulation.h"
#include "camera/fhd_ctl_api.h"
#include "camera/iidc_features.h"
#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "imaging/tasks/world_copies.h"
#include "platform/base/pascal_strings.h"
#include "platform/system/clock.h"

#include <cmath>
#include <cstring>
#include <string_view>

using q7n::camera::currentDigitiser;
using q7n::camera::Digitiser;
using q7n::camera::hasDigitiser;
using q7n::camera::LensControl;
using q7n::camera::PictureControl;
using q7n::camera::RequestBlock;
namespace req = q7n::camera;

namespace {

// Four-character codes that name a feature to the iiDC_ calls. The black control is mapped to whbu
// and the white control to whbv, so those two act on the white balance there.
constexpr OSType kFeatHue = FOUR_CHAR_CODE("hue ");
constexpr OSType kFeatSaturation = FOUR_CHAR_CODE("satu");
constexpr OSType kFeatSharpness = FOUR_CHAR_CODE("shrp");
constexpr OSType kFeatBrightness = FOUR_CHAR_CODE("brit");
constexpr OSType kFeatGain = FOUR_CHAR_CODE("gain");
constexpr OSType kFeatShutter = FOUR_CHAR_CODE("shtr");
constexpr OSType kFeatExposure = FOUR_CHAR_CODE("xpsr");
constexpr OSType kFeatBalanceU = FOUR_CHAR_CODE("whbu");
constexpr OSType kFeatBalanceV = FOUR_CHAR_CODE("whbv");
constexpr OSType kFeatFocus = FOUR_CHAR_CODE("fcus");

// The camera whose IIDC shutter follows a cubic curve of the logical index.
constexpr std::string_view kDFWV300 = "Sony DFW-V300";

// The casts through UInt16 stop a negative low half from spreading its sign over the high half:
// high 1 and low -1 give 0x0001FFFF, not 0xFFFFFFFF.
UInt32 joinHalves(SInt16 high, SInt16 low) {
    return (UInt32(UInt16(high)) << 16) | UInt16(low);
}

// Neither this helper nor the next checks that a digitiser exists, so callers test hasDigitiser()
// first.
OSErr digitiserControl(PictureControl control, UInt16* value) {
    return currentDigitiser().getPictureControl(control, value);
}

// A null pointer writes 0, the same rule the setters below follow.
OSErr setDigitiserControl(PictureControl control, const UInt16* value) {
    return currentDigitiser().setPictureControl(control, value ? *value : 0);
}

// The register range announced by an inquiry register: minimum bits 12 .. 23, maximum bits 0 .. 11.
void inquiryRangeBits(UInt32 inquiry, long* min, long* max) {
    *min = long((inquiry >> 12) & 0xFFF);
    *max = long(inquiry & 0xFFF);
}

} // namespace

// Maps 0 .. 65535 linearly onto min .. max, and the added 0.5 rounds to the nearest step. With the
// range 0 .. 255 the value 32768 gives 127.502 + 0.5, cut to 128. An empty or reversed range gives
// min.
UInt32 scaleToRegister(UInt16 value, long min, long max) {
    if (max <= min) return UInt32(min);
    return UInt32(min + long(double(value) * double(max - min) / 65535.0 + 0.5));
}

// The inverse of scaleToRegister; an empty range returns 0 before the division by max - min. A
// round trip is only as fine as the register: with 0 .. 255, 32768 is stored as 128 and comes back
// as 32896.
UInt16 scaleFromRegister(UInt32 reg, long min, long max) {
    if (max <= min) return 0;
    // With a 16-bit offset and a span of at least 1, the largest product is 65535 * 65535 =
    // 4294836225, which still fits the UInt32 used below.
    const UInt16 offset = UInt16(reg - UInt32(min));
    // The sum may pass 16 bits when the register lies below its minimum; it wraps like the word it
    // is stored in.
    return UInt16(UInt32(double(offset) * 65535.0 / double(max - min) + 0.5));
}

// For these two values of isPCIVideo the picture controls go to the FHDCtl functions, ahead of
// emulation, registers and digitiser.
bool isFHDBoardVideo() {
    return isPCIVideo == 8 || isPCIVideo == 16;
}

VDVideo::VDVideo() = default;
VDVideo::~VDVideo() = default;

// The last byte stays 0 because the copy stops one short of the array, so a long name is cut but
// still terminated. Null gives an empty name. SetShutter and GetShutter compare this name to pick
// the cubic shutter curve.
void VDVideo::setName(const char* name) {
    name_.fill(0);
    if (name) std::strncpy(name_.data(), name, name_.size() - 1);
}

// cmd_ carries both the question and the answer. A caller must copy what it needs before the next
// request, including one made indirectly through another method, refills the block. Without a
// digitiser the block stays as the caller set it.
OSErr VDVideo::request(short code) {
    if (!hasDigitiser()) return kVDNoAnswer;
    return currentDigitiser().privateRequest(code, &cmd_);
}

// Shared reader for gain, zoom and focus, whose answer comes back in left. A left of -1 counts as
// no value and reads as 0, while the returned error is still that of the request itself.
OSErr VDVideo::readLensWord(short code, UInt16* value) {
    cmd_ = {};
    const OSErr err = request(code);
    if (value) *value = (err != 0 || cmd_.left == -1) ? 0 : UInt16(cmd_.left);
    return err;
}

// Each board value has its own flag in boardTouched_. The first call for a value runs its init
// function, which takes no argument; later calls pass the value on. The result is 0 whichever path
// runs.
OSErr VDVideo::setBoardValue(BoardValue which, UInt16 value) {
    bool& touched = boardTouched_[std::size_t(which)];
    const bool first = !touched;
    touched = true;
    switch (which) {
    case BoardValue::hue:
        first ? initHUE_HS_FHDCtl() : setHUE_HS_FHDCtl(value);
        break;
    case BoardValue::saturation:
        first ? initSat_HS_FHDCtl() : setSat_HS_FHDCtl(value);
        break;
    case BoardValue::lightness:
        first ? initLightness_HS_FHDCtl() : setLightness_HS_FHDCtl(value);
        break;
    case BoardValue::gamma:
        first ? initGamma_HS_FHDCtl() : setGamma_HS_FHDCtl(value);
        break;
    case BoardValue::sharpness:
        if (first)
            initSharpness_HS_FHDCtl();
        else
            setSharpness_HS_FHDCtl(value);
        break;
    }
    return 0;
}

// Reading leaves boardTouched_ alone, so a read before the first set does not use up the
// initialisation.
UInt16 VDVideo::boardValue(BoardValue which) {
    switch (which) {
    case BoardValue::hue:
        return getHue_HS_FHDCtl();
    case BoardValue::saturation:
        return getSat_HS_FHDCtl();
    case BoardValue::lightness:
        return getLightness_HS_FHDCtl();
    case BoardValue::gamma:
        return getGamma_HS_FHDCtl();
    case BoardValue::sharpness:
        return getSharpness_HS_FHDCtl();
    }
    return 0;
}

// ---- the replaceable operations, in slot order ----

OSErr VDVideo::getVDInputName(unsigned char* name) {
    // With a null name the call still tells whether a digitiser is present.
    if (!hasDigitiser()) return kVDNoFeature;
    if (name) q7n::toPascal(currentDigitiser().inputName(), name);
    return 0;
}

short VDVideo::getVideoChannel(long) {
    // Every digitiser of this system has the one input 0.
    return 0;
}

// The board test comes before hasDigitiser() because the board path needs no digitiser. Hue has
// neither an emulation call nor a FireWire register here, so only the IIDC feature and the
// digitiser's control remain.
OSErr VDVideo::setVDHue(UInt16* value) {
    if (isFHDBoardVideo()) return setBoardValue(BoardValue::hue, value ? *value : 0);
    if (!hasDigitiser()) return kVDNoFeature;
    if (iidc_) return iiDC_setValue(kFeatHue, value ? *value : 0);
    return setDigitiserControl(PictureControl::hue, value);
}

// The output is zeroed first, so the exit without a digitiser also leaves a defined number.
OSErr VDVideo::getVDHue(UInt16* value) {
    if (value) *value = 0;
    if (isFHDBoardVideo()) {
        if (value) *value = boardValue(BoardValue::hue);
        return 0;
    }
    if (!hasDigitiser()) return kVDNoFeature;
    if (iidc_) return iiDC_getValue(kFeatHue, value);
    return digitiserControl(PictureControl::hue, value);
}

OSErr VDVideo::setVDSaturation(UInt16* value) {
    if (isFHDBoardVideo()) return setBoardValue(BoardValue::saturation, value ? *value : 0);
    // Any answer other than kFWEMServed means the emulation did not take the request, and the
    // ordinary route continues.
    if (FWEM_setVDSaturation(value) == kFWEMServed) return 0;
    if (!hasDigitiser()) return kVDNoFeature;
    if (iidc_) return iiDC_setValue(kFeatSaturation, value ? *value : 0);
    return setDigitiserControl(PictureControl::saturation, value);
}

OSErr VDVideo::getVDSaturation(UInt16* value) {
    if (isFHDBoardVideo()) {
        if (value) *value = boardValue(BoardValue::saturation);
        return 0;
    }
    if (FWEM_getVDSaturation(value) == kFWEMServed) return 0;
    if (value) *value = 0;
    if (!hasDigitiser()) return kVDNoFeature;
    if (iidc_) return iiDC_getValue(kFeatSaturation, value);
    return digitiserControl(PictureControl::saturation, value);
}

OSErr VDVideo::setVDBrightness(UInt16* value) {
    if (isFHDBoardVideo()) return setBoardValue(BoardValue::lightness, value ? *value : 0);
    if (FWEM_setVDBrightness(value) == kFWEMServed) return 0;
    // Kinds 3 and 4 are set through registers: the inquiry register gives the range, then the
    // value is scaled into it. If the low 24 bits of the inquiry are 0x0100FF, the range is 16 ..
    // 255, so 0 writes 16 and 65535 writes 255.
    if (fwKind_ == 3 || fwKind_ == 4) {
        UInt32 inquiry = 0;
        OSErr err = getFWCamraRegister(&inquiry, kRegBrightnessInquiry);
        if (err != 0) return err;
        long min = 0, max = 0;
        inquiryRangeBits(inquiry, &min, &max);
        // The mask confines the value to its 12-bit field, so it cannot disturb the control bits
        // that kControlManual puts above it.
        UInt32 reg = (scaleToRegister(value ? *value : 0, min, max) & 0xFFF) | kControlManual;
        return setFWCamraRegister(&reg, kRegBrightness);
    }
    if (!hasDigitiser()) return kVDNoFeature;
    if (iidc_) return iiDC_setValue(kFeatBrightness, value ? *value : 0);
    return setDigitiserControl(PictureControl::brightness, value);
}

OSErr VDVideo::getVDBrightness(UInt16* value) {
    if (isFHDBoardVideo()) {
        if (value) *value = boardValue(BoardValue::lightness);
        return 0;
    }
    if (value) *value = 0;
    if (!hasDigitiser()) return kVDNoFeature;
    // The digitiser's reading is a first answer. For kinds 3 and 4 the register replaces it and
    // its error code; if a register read fails, the value keeps the digitiser's reading while the
    // error reports the failure.
    OSErr err = digitiserControl(PictureControl::brightness, value);
    if (fwKind_ == 3 || fwKind_ == 4) {
        UInt32 inquiry = 0, reg = 0;
        err = getFWCamraRegister(&inquiry, kRegBrightnessInquiry);
        if (err == 0) err = getFWCamraRegister(&reg, kRegBrightness);
        if (err == 0) {
            long min = 0, max = 0;
            inquiryRangeBits(inquiry, &min, &max);
            if (value) *value = scaleFromRegister(reg & 0xFFF, min, max);
        }
    }
    // Runs last, so for an IIDC camera this result overrides both readings above.
    if (iidc_) err = iiDC_getValue(kFeatBrightness, value);
    return err;
}

OSErr VDVideo::setVDContrast(UInt16* value) {
    if (isFHDBoardVideo()) return setBoardValue(BoardValue::gamma, value ? *value : 0);
    // On this camera contrast is the gamma register, which takes only the high byte: 0x8034 writes
    // 0x80. There is no range inquiry on this path.
    if (gIsHITACHI) {
        UInt32 reg = UInt32((value ? *value : 0) >> 8) | kControlManual;
        return setFWCamraRegister(&reg, kRegGamma);
    }
    if (!hasDigitiser()) return kVDNoFeature;
    return setDigitiserControl(PictureControl::contrast, value);
}

OSErr VDVideo::getVDContrast(UInt16* value) {
    if (isFHDBoardVideo()) {
        if (value) *value = boardValue(BoardValue::gamma);
        return 0;
    }
    if (value) *value = 0;
    if (!hasDigitiser()) return kVDNoFeature;
    if (gIsHITACHI) {
        UInt32 reg = 0;
        OSErr err = getFWCamraRegister(&reg, kRegGamma);
        // The shift and the 16-bit cast keep only the low byte of the register and move it to the
        // high byte, so 0x80 reads as 0x8000 and the control bits fall away.
        if (value) *value = UInt16(reg << 8);
        return err;
    }
    return digitiserControl(PictureControl::contrast, value);
}

OSErr VDVideo::setVDSharpness(UInt16* value) {
    if (isFHDBoardVideo()) return setBoardValue(BoardValue::sharpness, value ? *value : 0);
    if (FWEM_setVDSharpness(value) == kFWEMServed) return 0;
    if (fwKind_ == 3 || fwKind_ == 4) {
        UInt32 inquiry = 0;
        OSErr err = getFWCamraRegister(&inquiry, kRegSharpnessInquiry);
        if (err != 0) return err;
        // For kind 4 a clear top bit in the inquiry means there is no sharpness to set; the call
        // then writes nothing and reports success. The getter answers kVDNotAvailable in the same
        // case.
        if (fwKind_ == 4 && (inquiry & 0x80000000u) == 0) return 0;
        long min = 0, max = 0;
        inquiryRangeBits(inquiry, &min, &max);
        UInt32 reg = (scaleToRegister(value ? *value : 0, min, max) & 0xFFF) | kControlManual;
        return setFWCamraRegister(&reg, kRegSharpness);
    }
    if (!hasDigitiser()) return kVDNoFeature;
    if (iidc_) return iiDC_setValue(kFeatSharpness, value ? *value : 0);
    return setDigitiserControl(PictureControl::sharpness, value);
}

OSErr VDVideo::getVDSharpness(UInt16* value) {
    if (isFHDBoardVideo()) {
        if (value) *value = boardValue(BoardValue::sharpness);
        return 0;
    }
    if (FWEM_getVDSharpness(value) == kFWEMServed) return 0;
    if (value) *value = 0;
    if (!hasDigitiser()) return kVDNoFeature;
    UInt32 inquiry = 0;
    if (fwKind_ == 3 || fwKind_ == 4) {
        OSErr err = getFWCamraRegister(&inquiry, kRegSharpnessInquiry);
        // Only kind 4 stops here. For kind 3 a failed inquiry has left 0, so the range below is
        // empty and scaleFromRegister yields 0.
        if (fwKind_ == 4 && (err != 0 || (inquiry & 0x80000000u) == 0)) return kVDNotAvailable;
    }
    OSErr err = digitiserControl(PictureControl::sharpness, value);
    if (fwKind_ == 3 || fwKind_ == 4) {
        UInt32 reg = 0;
        err = getFWCamraRegister(&reg, kRegSharpness);
        if (err == 0) {
            long min = 0, max = 0;
            inquiryRangeBits(inquiry, &min, &max);
            if (value) *value = scaleFromRegister(reg & 0xFFF, min, max);
        }
    }
    if (iidc_) err = iiDC_getValue(kFeatSharpness, value);
    return err;
}

// Both balance values share one register: white in the low 12 bits, black from bit 12 up. The old
// word is therefore read first and only one field replaced. Only the high byte of the value is
// used: writing black 0x5000 over 0x82040030 gives 0x82050030, with the white 0x30 kept.
OSErr VDVideo::writeWhiteBalance(UInt16 value, bool black) {
    UInt32 old = 0;
    OSErr err = getFWCamraRegister(&old, kRegWhiteBalance);
    if (err != 0) return err;
    UInt32 word = 0;
    if (black) {
        word = (old & 0xFF000FFFu) | (UInt32(value >> 8) << 12);
        // An old top byte of 0x82 is kept as it is. Any other is cleared, together with the four
        // spare bits above the 8-bit black field, and kControlManual takes its place.
        if ((old >> 24) != 0x82) word = (word & 0x000FFFFFu & ~0x00F00000u) | kControlManual;
    } else {
        word = (old & ~0xFFFu) | UInt32(value >> 8);
        // The same for the white side: the top byte and bits 8 .. 11 are cleared, while the black
        // field in bits 12 .. 23 survives.
        if ((old >> 24) != 0x82) word = (word & 0x00FFFFFFu & ~0x00000F00u) | kControlManual;
    }
    return setFWCamraRegister(&word, kRegWhiteBalance);
}

OSErr VDVideo::setVDBlack(UInt16* value) {
    if (FWEM_setVDBlack(value) == kFWEMServed) return 0;
    // Any non-zero fwKind_ uses the white balance register here, not just kinds 3 and 4 as for
    // brightness and sharpness.
    if (fwKind_) return writeWhiteBalance(value ? *value : 0, true);
    if (!hasDigitiser()) return kVDNoFeature;
    if (iidc_) return iiDC_setValue(kFeatBalanceU, value ? *value : 0);
    return setDigitiserControl(PictureControl::blackLevel, value);
}

OSErr VDVideo::getVDBlack(UInt16* value) {
    if (value) *value = 0;
    if (!hasDigitiser()) return kVDNoFeature;
    if (fwKind_) {
        UInt32 reg = 0;
        OSErr err = getFWCamraRegister(&reg, kRegWhiteBalance);
        // Takes the 8-bit field at bit 12 back to the high byte, the reverse of writeWhiteBalance:
        // a register of 0x82050030 reads as 0x5000.
        if (value) *value = UInt16(((reg >> 12) & 0xFF) << 8);
        return err;
    }
    if (!hasDigitiser()) return kVDNoFeature;
    if (iidc_) return iiDC_getValue(kFeatBalanceU, value);
    return digitiserControl(PictureControl::blackLevel, value);
}

// White has no emulation call of its own; the emulation is still asked when writeWhiteBalance
// reads and writes the register.
OSErr VDVideo::setVDWhite(UInt16* value) {
    if (fwKind_) return writeWhiteBalance(value ? *value : 0, false);
    if (!hasDigitiser()) return kVDNoFeature;
    if (iidc_) return iiDC_setValue(kFeatBalanceV, value ? *value : 0);
    return setDigitiserControl(PictureControl::whiteLevel, value);
}

OSErr VDVideo::getVDWhite(UInt16* value) {
    if (value) *value = 0;
    if (!hasDigitiser()) return kVDNoFeature;
    if (fwKind_) {
        UInt32 reg = 0;
        OSErr err = getFWCamraRegister(&reg, kRegWhiteBalance);
        if (value) *value = UInt16((reg & 0xFF) << 8);
        return err;
    }
    if (!hasDigitiser()) return kVDNoFeature;
    if (iidc_) return iiDC_getValue(kFeatBalanceV, value);
    return digitiserControl(PictureControl::whiteLevel, value);
}

// The emulation takes the gain as one byte, so 0x1234 arrives as 0x12, while the private request
// gets the whole 16-bit word.
OSErr VDVideo::setVDGain(UInt16* value) {
    const UInt16 v = value ? *value : 0;
    if (FWEM_setVDRealGain(UInt16(v >> 8)) == kFWEMServed) return 0;
    if (!fwKind_) return kVDNoFeature;
    cmd_ = {};
    // The cast keeps the bit pattern, so values from 0x8000 up travel as negative numbers and
    // readLensWord casts them back.
    cmd_.left = SInt16(v);
    return request(req::kReqWriteGain);
}

OSErr VDVideo::getVDGain(UInt16* value) {
    UInt16 emulated = 0;
    if (FWEM_getVDRealGain(&emulated) == kFWEMServed) {
        // Puts the emulated byte back into the high half, matching the shift in setVDGain.
        if (value) *value = UInt16(emulated << 8);
        return 0;
    }
    if (value) *value = 0;
    if (!hasDigitiser()) return kVDNoFeature;
    if (iidc_) return iiDC_getValue(kFeatGain, value);
    if (!fwKind_) return kVDNoFeature;
    return readLensWord(req::kReqReadGain, value);
}

OSErr VDVideo::setVDZoom(UInt16* value) {
    if (!fwKind_) return kVDNoFeature;
    cmd_ = {};
    cmd_.left = SInt16(value ? *value : 0);
    // A missing digitiser shows up here as kVDNoAnswer from request(), whereas getVDZoom reports
    // kVDNoFeature.
    return request(req::kReqWriteZoom);
}

OSErr VDVideo::getVDZoom(UInt16* value) {
    if (value) *value = 0;
    if (!hasDigitiser()) return kVDNoFeature;
    if (!fwKind_) return kVDNoFeature;
    return readLensWord(req::kReqReadZoom, value);
}

OSErr VDVideo::setVDFocus(UInt16* value) {
    if (iidc_) return iiDC_setValue(kFeatFocus, value ? *value : 0);
    if (!fwKind_) return kVDNoFeature;
    cmd_ = {};
    cmd_.left = SInt16(value ? *value : 0);
    return request(req::kReqWriteFocus);
}

OSErr VDVideo::getVDFocus(UInt16* value) {
    if (value) *value = 0;
    if (!hasDigitiser()) return kVDNoFeature;
    if (iidc_) return iiDC_getValue(kFeatFocus, value);
    if (!fwKind_) return kVDNoFeature;
    return readLensWord(req::kReqReadFocus, value);
}

OSErr VDVideo::setVDFocusAuto() {
    if (!fwKind_) return kVDNoFeature;
    UInt16 focus = 0;
    // The present focus must be read before cmd_ is filled, because the read can use the same
    // block. It then goes along with the auto focus request as its starting value.
    getVDFocus(&focus);
    cmd_ = {};
    cmd_.left = SInt16(focus);
    return request(req::kReqAutoFocus);
}

// The offset travels in left; the answer comes back with its high half in left and its low half in
// right, so 0x8200 and 0x0080 make 0x82000080. On failure the output is set to 0, which callers
// that ignore the error rely on, and any request error becomes kVDNoAnswer.
OSErr VDVideo::getFWCamraRegister(UInt32* value, long offset) {
    if (FWEM_getFWCamraRegister(value, offset) == kFWEMServed) return 0;
    if (!fwKind_) {
        if (value) *value = 0;
        return kVDNoFeature;
    }
    cmd_ = {};
    cmd_.left = SInt16(offset);
    if (request(req::kReqReadRegister) != 0) {
        if (value) *value = 0;
        return kVDNoAnswer;
    }
    if (value) *value = joinHalves(cmd_.left, cmd_.right);
    return 0;
}

// The value goes out in top and bottom, but the answer is taken from left and right. On success
// that answer overwrites *value, so the caller's variable may differ from what was passed in; keep
// a copy if the written word is still needed.
OSErr VDVideo::setFWCamraRegister(UInt32* value, long offset) {
    if (FWEM_setFWCamraRegister(value, offset) == kFWEMServed) return 0;
    if (!fwKind_ || !hasDigitiser()) return kVDNoFeature;
    const UInt32 v = value ? *value : 0;
    cmd_ = {};
    cmd_.left = SInt16(offset);
    cmd_.top = SInt16(UInt16(v >> 16));
    cmd_.bottom = SInt16(UInt16(v & 0xFFFF));
    const OSErr err = request(req::kReqWriteRegister);
    if (err == 0 && value) *value = joinHalves(cmd_.left, cmd_.right);
    return err;
}

OSErr VDVideo::getMinMaxValue(long inquiryOffset, long* min, long* max) {
    if (FWEM_getMinMaxValue(inquiryOffset, min, max) == kFWEMServed) return 0;
    if (iidc_) {
        // Only the four offsets below have a feature code. Any other leaves 0 here and falls
        // through to the inquiry register.
        OSType feature = 0;
        switch (inquiryOffset) {
        case kRegSharpnessInquiry:
            feature = kFeatSharpness;
            break;
        case kRegSaturationInquiry:
            feature = kFeatSaturation;
            break;
        case kRegShutterInquiry:
            feature = kFeatShutter;
            break;
        case kRegGainInquiry:
            feature = kFeatGain;
            break;
        default:
            break;
        }
        if (feature != 0) {
            UInt32 flags = 0;
            double value = 0, lo = 0, hi = 0;
            const short done = iiDC_getdata(feature, &flags, &value, &lo, &hi);
            // The IIDC range is reported as a span starting at 0: limits of 20 and 100 give 0 ..
            // 80.
            if (min) *min = 0;
            if (max) *max = long(hi - lo);
            return done ? 0 : kVDNotAvailable;
        }
    }
    // Saturation on this camera is handled as a full 16-bit word by getVDRealValue and
    // setVDRealValue, so its range is not taken from the 12-bit inquiry fields.
    if (inquiryOffset == kRegSaturationInquiry && gIsHITACHI) {
        if (min) *min = 0;
        if (max) *max = 0xFFFF;
        return 0;
    }
    // If the read fails the inquiry is 0, so both limits come out as 0 alongside the error.
    UInt32 inquiry = 0;
    const OSErr err = getFWCamraRegister(&inquiry, inquiryOffset);
    long lo = 0, hi = 0;
    inquiryRangeBits(inquiry, &lo, &hi);
    if (min) *min = lo;
    if (max) *max = hi;
    return err;
}

OSErr VDVideo::flushVDBuffer() {
    if (!fwKind_) return kVDNoFeature;
    cmd_ = {};
    return request(req::kReqFlushBuffers);
}

// Format 7 registers have their own pair of requests. The gate is isFWVideo instead of fwKind_,
// and the emulation is not asked.
OSErr VDVideo::getFWCamraRegisterF7(UInt32* value, long offset) {
    if (!isFWVideo) return kVDNoFeature;
    cmd_ = {};
    cmd_.left = SInt16(offset);
    const OSErr err = request(req::kReqReadFormat7);
    if (value) *value = err == 0 ? joinHalves(cmd_.left, cmd_.right) : 0;
    return err;
}

// Packs the word and takes back the answer as setFWCamraRegister does, so *value is overwritten on
// success.
OSErr VDVideo::setFWCamraRegisterF7(UInt32* value, long offset) {
    if (!isFWVideo) return kVDNoFeature;
    const UInt32 v = value ? *value : 0;
    cmd_ = {};
    cmd_.left = SInt16(offset);
    cmd_.top = SInt16(UInt16(v >> 16));
    cmd_.bottom = SInt16(UInt16(v & 0xFFFF));
    const OSErr err = request(req::kReqWriteFormat7);
    if (err == 0 && value) *value = joinHalves(cmd_.left, cmd_.right);
    return err;
}

OSErr VDVideo::SetBaslerFormat7() {
    q7n::time::sleepTicks(6);
    UInt32 position = 0x60006; // left 6, top 6
    UInt32 size = 0x028401E4;  // 644 x 484
    // The image area is written before the camera is switched to Format 7 at the end.
    setFWCamraRegisterF7(&position, 0x08);
    setFWCamraRegisterF7(&size, 0x0C);
    // The values and errors of these reads are dropped; the registers are read in this fixed order
    // between setting the area and selecting the format.
    for (long offset : {0x00L, 0x04L, 0x14L, 0x10L, 0x34L, 0x38L, 0x3CL, 0x40L, 0x48L}) {
        UInt32 v = 0;
        getFWCamraRegisterF7(&v, offset);
    }
    // The current format register holds the format number in its top three bits, so 7 becomes
    // 0xE0000000; mode 0 is plain 0.
    UInt32 format7 = 0xE0000000u;
    UInt32 mode0 = 0;
    setFWCamraRegister(&format7, kRegCurrentFormat);
    // Only the result of this last write is returned; failures of the earlier steps are not
    // reported.
    return setFWCamraRegister(&mode0, kRegCurrentMode);
}

// The numbers 1 .. 10 are the same in setVDControls, so a new kind must be added to both switches.
OSErr VDVideo::getVDControls(UInt16* value, short kind) {
    switch (kind) {
    case 1:
        return getVDHue(value);
    case 2:
        return getVDSaturation(value);
    case 3:
        return getVDBrightness(value);
    case 4:
        return getVDContrast(value);
    case 5:
        return getVDSharpness(value);
    case 6:
        return getVDBlack(value);
    case 7:
        return getVDWhite(value);
    case 8:
        return getVDGain(value);
    case 9:
        return getVDZoom(value);
    case 10:
        return getVDFocus(value);
    default:
        return kVDNoFeature;
    }
}

OSErr VDVideo::setVDControls(UInt16* value, short kind) {
    switch (kind) {
    case 1:
        return setVDHue(value);
    case 2:
        return setVDSaturation(value);
    case 3:
        return setVDBrightness(value);
    case 4:
        return setVDContrast(value);
    case 5:
        return setVDSharpness(value);
    case 6:
        return setVDBlack(value);
    case 7:
        return setVDWhite(value);
    case 8:
        return setVDGain(value);
    case 9:
        return setVDZoom(value);
    case 10:
        return setVDFocus(value);
    default:
        // An unknown kind is ignored and counts as success when setting, while getVDControls
        // answers kVDNoFeature for it.
        return 0;
    }
}

OSErr VDVideo::Screen180turn(short on) {
    // gRotate is recorded before the camera kind is tested, so it changes even where no request is
    // sent to the camera. Any non-zero input is stored as 1.
    gRotate = on ? 1 : 0;
    if (!fwKind_) return 0;
    cmd_ = {};
    cmd_.left = on ? 1 : 0;
    return request(req::kReqTurn180);
}

// Only the state is recorded here; no request goes to the camera.
OSErr VDVideo::DZoom2(short on) {
    if (!dzoomAvailable_) return kVDNotAvailable;
    dzoomState_ = on ? 1 : 0;
    return 0;
}

OSErr VDVideo::ffDZoom2() {
    if (!dzoomAvailable_) return kVDNotAvailable;
    return DZoom2(dzoomState_ ? 0 : 1);
}

// -1 means the zoom is not available, which keeps it apart from the states 0 and 1.
SInt16 VDVideo::getNowDZoom2() {
    return dzoomAvailable_ ? SInt16(dzoomState_) : SInt16(-1);
}

// ---- entry points into the live capture ----

Boolean VDVideo::Capture() {
    // VDWorld2World runs only after sgidle() has succeeded; otherwise the call ends with false and
    // nothing further is done.
    if (!sgidle()) return false;
    VDWorld2World();
    return true;
}

short VDVideo::CaptureCapture() {
    return CaptureCenter();
}

void VDVideo::Idle() {
    doSGIdleIdle();
}

void VDVideo::SGIdle() {
    doSGIdle(window_, 1);
}

// ---- raw values and ranges ----

long VDVideo::getVDRealValue(long controlOffset) {
    // The board offers just saturation and sharpness as raw values; every other offset reads as 0.
    if (isFHDBoardVideo()) {
        if (controlOffset == kRegSaturation) return boardValue(BoardValue::saturation);
        if (controlOffset == kRegSharpness) return boardValue(BoardValue::sharpness);
        return 0;
    }
    UInt32 reg = 0;
    // An emulated register is returned whole, while the path at the end strips everything above
    // the low 12 bits.
    if (FWEM_getFWCamraRegister(&reg, controlOffset) == kFWEMServed) return long(reg);
    if (controlOffset == kRegSaturation && gIsHITACHI) {
        UInt16 v = 0;
        getVDSaturation(&v);
        return v;
    }
    // The error is ignored because a failed read leaves 0, which then becomes the result.
    getFWCamraRegister(&reg, controlOffset);
    return long(reg & 0xFFF);
}

void VDVideo::setVDRealValue(long controlOffset, long value) {
    if (isFHDBoardVideo()) {
        if (controlOffset == kRegSaturation) setBoardValue(BoardValue::saturation, UInt16(value));
        if (controlOffset == kRegSharpness) setBoardValue(BoardValue::sharpness, UInt16(value));
        return;
    }
    // The emulation gets the value unmasked and without the manual bits.
    UInt32 v = UInt32(value);
    if (FWEM_setFWCamraRegister(&v, controlOffset) == kFWEMServed) return;
    if (controlOffset == kRegSaturation && gIsHITACHI) {
        UInt16 s = UInt16(value);
        setVDSaturation(&s);
        return;
    }
    // Only the low 12 bits are written, so a larger value wraps instead of being clamped: 0x1005
    // writes 0x005.
    UInt32 reg = (UInt32(value) & 0xFFF) | kControlManual;
    setFWCamraRegister(&reg, controlOffset);
}

// Order of sources: emulation, then the IIDC feature with its fraction cut off, then the gain
// register through getVDRealValue.
long VDVideo::getVDRealGain() {
    UInt16 emulated = 0;
    if (FWEM_getVDRealGain(&emulated) == kFWEMServed) return emulated;
    if (iidc_) {
        UInt32 flags = 0;
        double value = 0, lo = 0, hi = 0;
        iiDC_getdata(kFeatGain, &flags, &value, &lo, &hi);
        return long(value);
    }
    return getVDRealValue(kRegGain);
}

void VDVideo::setVDRealGain(long value) {
    if (FWEM_setVDRealGain(UInt16(value)) == kFWEMServed) return;
    if (iidc_) {
        iiDC_setdata(kFeatGain, 1, double(value));
        return;
    }
    setVDRealValue(kRegGain, value);
}

// Fills realRange_ with the minima in slots 0 .. 2 and the maxima in 3 .. 5, in the order gain,
// sharpness, saturation. GetRealMinMaxValue only reads this array, so it reflects the camera as of
// the latest call here.
void VDVideo::ReadRealMinMaxValue() {
    const long offsets[3] = {kRegGainInquiry, kRegSharpnessInquiry, kRegSaturationInquiry};
    for (std::size_t i = 0; i < 3; ++i) {
        long min = 0, max = 0;
        getMinMaxValue(offsets[i], &min, &max);
        realRange_[i] = SInt16(min);
        realRange_[i + 3] = SInt16(max);
    }
}

// Index 1, for example, takes sharpness from slots 1 and 4. An index outside 0 .. 2 gives 0 for
// both limits and does not touch the array.
void VDVideo::GetRealMinMaxValue(short index, long* min, long* max) {
    const bool known = index >= 0 && index <= 2;
    if (min) *min = known ? realRange_[std::size_t(index)] : 0;
    if (max) *max = known ? realRange_[std::size_t(index) + 3] : 0;
}

// ---- the shutter ----

bool VDVideo::shutterAnnounced() {
    // A failed read counts as no shutter, so callers then leave the shutter register alone.
    UInt32 inquiry = 0;
    return getFWCamraRegister(&inquiry, kRegFeatureHiInquiry) == 0 && (inquiry & kShutterFeatureBit) != 0;
}

// Reads the register first so that the bits above the low 12 survive: 0x82000123 with 0x456
// becomes 0x82000456. Bit 25 can only be set here; with csfsBit false it stays as it was read.
OSErr VDVideo::replaceShutterBits(UInt32 low12, bool csfsBit) {
    UInt32 reg = 0;
    OSErr err = getFWCamraRegister(&reg, kRegShutter);
    if (err != 0) return err;
    reg = (reg & ~0xFFFu) | (low12 & 0xFFF);
    if (csfsBit) reg |= 1u << 25;
    return setFWCamraRegister(&reg, kRegShutter);
}

long VDVideo::SetShutter(long index) {
    // Highest index accepted by the range check below; the cubic curve lowers it to 9.
    long limit = 16;
    if (iidc_ && std::string_view(name_.data()) == kDFWV300) {
        UInt32 flags = 0;
        double value = 0, lo = 0, hi = 0;
        iiDC_getdata(kFeatShutter, &flags, &value, &lo, &hi);
        // The curve runs from the whole span d at index 4 downwards: index 9 gives r = 5, and
        // (5/9)^3 is about 0.17, so about 0.83 d is written. With an empty span the feature is
        // left alone.
        const double d = hi - lo;
        if (d != 0) {
            // Below 4 the curve would pass the span: those indices take the longest shutter.
            const double r = double(index < 4 ? 4 : index) - 4.0;
            iiDC_setdata(kFeatShutter, flags, d - d * std::pow(r / 9.0, 3.0));
            limit = 9;
        }
    }
    // Without fwKind_ there is no shutter register to write, and the index reported is the default
    // 8.
    if (!fwKind_) return 8;
    // The index is passed by address, so the one returned is whatever the emulation left in it.
    if (FWEM_SetShutter(&index) == kFWEMServed) return index;
    // An index out of range becomes the default 8 instead of the nearest limit: both 0 and 17 give
    // 8. This also keeps index - 1 from going below 0 in the table lookup.
    if (index <= 0 || index > limit) index = 8;
    // A Hitachi camera skips the tables of kinds 3 and 4 and uses the V500 values.
    if (!gIsHITACHI) {
        if (fwKind_ == 3) return SetShutter(index, X700Shutter);
        if (fwKind_ == 4) return SetShutter(index, SX900Shutter);
    }
    // The index is returned even if the shutter is not announced or the write fails, so it tells
    // which index was chosen, not that the camera took it.
    if (shutterAnnounced()) replaceShutterBits(UInt32(ShutterSpeedValueV500[std::size_t(index - 1)]), false);
    return index;
}

// The table needs at least eight rows, because row 8 is the fallback for an index out of range.
long VDVideo::SetShutter(long index, std::span<const SHUTTERTABLE> table) {
    if (!fwKind_) return 8;
    // An index past the table's rows would reach its end pair or beyond: it becomes 8 like 0.
    if (index <= 0 || index > shutterRows(table)) index = 8;
    // Index 1 stands for the first row, hence the subtraction. Bit 25 is requested only when
    // isCSFS20CC2 is set.
    if (shutterAnnounced()) replaceShutterBits(table[std::size_t(index - 1)].value, isCSFS20CC2 != 0);
    return index;
}

OSErr VDVideo::GetShutter(long* index) {
    if (iidc_ && std::string_view(name_.data()) == kDFWV300) {
        UInt32 flags = 0;
        double value = 0, lo = 0, hi = 0;
        // The test hi != lo protects the division below, and a null index skips the step.
        if (iiDC_getdata(kFeatShutter, &flags, &value, &lo, &hi) && hi != lo && index) {
            const double r = (value - lo) / (hi - lo);
            *index = long(9.0 * r * r * r + 4.0);
        }
    }
    if (!fwKind_) return 0;
    if (FWEM_GetShutter(index) == kFWEMServed) return 0;
    if (!gIsHITACHI) {
        if (fwKind_ == 3) return GetShutter(index, X700Shutter);
        if (fwKind_ == 4) return GetShutter(index, SX900Shutter);
    }
    // Success is returned here without writing *index, so a caller should give it a starting
    // value.
    if (!shutterAnnounced()) return 0;
    UInt32 reg = 0;
    const OSErr err = getFWCamraRegister(&reg, kRegShutter);
    if (err != 0) return err;
    const long low12 = long(reg & 0xFFF);
    // Takes the first entry not below the register value, which relies on ascending values; one
    // between two entries counts as the higher. Past the last entry the answer stays 0. The result
    // comes from ShutterSpeedTableV500, whereas the table overload gives a row number.
    long speed = 0;
    for (std::size_t i = 0; i < ShutterSpeedValueV500.size(); ++i) {
        if (ShutterSpeedValueV500[i] >= low12) {
            speed = ShutterSpeedTableV500[i];
            break;
        }
    }
    if (index) *index = speed;
    return 0;
}

OSErr VDVideo::GetShutter(long* index, std::span<const SHUTTERTABLE> table) {
    if (!shutterAnnounced()) return 0;
    UInt32 reg = 0;
    const OSErr err = getFWCamraRegister(&reg, kRegShutter);
    if (err != 0) return err;
    const UInt32 low12 = reg & 0xFFF;
    const int rows = shutterRows(table);
    // The row numbers are the 1-based ones SetShutter takes; past the last row the last row.
    long row = rows;
    // With row values 10, 20 and 30, a register value of 15 gives row 2 and 40 gives row 3. The
    // rows must ascend for this search to work.
    for (int i = 0; i < rows; ++i) {
        if (table[std::size_t(i)].value >= low12) {
            row = i + 1;
            break;
        }
    }
    if (index) *index = row;
    return 0;
}

// The IIDC path passes 16 bits of raw to the feature, while the register path keeps 12, so 0x1234
// is written there as 0x234.
OSErr VDVideo::SetShutterValue(long raw) {
    if (iidc_) return iiDC_setValue(kFeatShutter, UInt16(raw));
    if (!shutterAnnounced()) return kVDNotAvailable;
    return replaceShutterBits(UInt32(raw), false);
}

OSErr VDVideo::GetRowShutter(long* raw) {
    if (FWEM_GetRowShutter(raw) == kFWEMServed) return 0;
    if (!shutterAnnounced()) {
        // -1 cannot be mistaken for a reading, since those lie in 0 .. 4095.
        if (raw) *raw = -1;
        return kVDNotAvailable;
    }
    UInt32 reg = 0;
    const OSErr err = getFWCamraRegister(&reg, kRegShutter);
    if (raw) *raw = err == 0 ? long(reg & 0xFFF) : -1;
    return err;
}

// Puts the emulation in front of SetShutterValue, which does not call its shutter function itself.
OSErr VDVideo::SetRowShutter(long raw) {
    if (FWEM_SetRowShutter(raw) == kFWEMServed) return 0;
    return SetShutterValue(raw);
}

// ---- transfer, counters, flags and parameters ----

void VDVideo::VD_ISO_Mode(Boolean on) {
    // The switch is the top bit of the register; the rest is written as 0.
    UInt32 v = on ? 0x80000000u : 0;
    setFWCamraRegister(&v, kRegIsoEnable);
}

void VDVideo::VD_OneShot_Mode(Boolean on) {
    // The buffers are flushed before the shot is triggered, and only when switching on. A failed
    // flush does not hold back the trigger.
    if (on) flushVDBuffer();
    UInt32 v = on ? 0x80000000u : 0;
    setFWCamraRegister(&v, kRegOneShot);
}

OSErr VDVideo::getVDFrameCount(long* delivered, long* buffered, long* lastTime) {
    if (FWEM_getVDFrameCount(delivered, buffered, lastTime) == kFWEMServed) return 0;
    if (!fwKind_) return kVDNoFeature;
    // The counters are preset to -1 so that one the request does not fill in reads as -1 and not
    // as a count of 0. On an error the outputs are left untouched.
    cmd_ = RequestBlock{-1, -1, 0, 0};
    const OSErr err = request(req::kReqFrameCounters);
    if (err != 0) return err;
    if (delivered) *delivered = cmd_.left;
    if (buffered) *buffered = cmd_.right;
    if (lastTime) *lastTime = long(joinHalves(cmd_.top, cmd_.bottom));
    return 0;
}

// Flags come back in top and bottom, unlike register words, which use left and right. -1 reports a
// failure.
long VDVideo::FWGetFlags() {
    if (!fwKind_ || !hasDigitiser()) return -1;
    cmd_ = {};
    if (request(req::kReqReadFlags) != 0) return -1;
    return long(joinHalves(cmd_.top, cmd_.bottom));
}

OSErr VDVideo::FWSetFlags(long flags) {
    if (!fwKind_ || !hasDigitiser()) return kVDNotAvailable;
    cmd_ = {};
    // The cast to UInt32 makes the shift work on plain bits, so flags of -1 send 0xFFFF in both
    // halves.
    cmd_.top = SInt16(UInt16(UInt32(flags) >> 16));
    cmd_.bottom = SInt16(UInt16(UInt32(flags) & 0xFFFF));
    return request(req::kReqWriteFlags);
}

// The count uses the same two halves as the flags, and -1 again means that no count could be read.
long VDVideo::FWGetLostFrameCount() {
    if (!fwKind_ || !hasDigitiser()) return -1;
    cmd_ = {};
    if (request(req::kReqLostFrames) != 0) return -1;
    return long(joinHalves(cmd_.top, cmd_.bottom));
}

OSErr VDVideo::getFWCameraParam(UInt32* value, long number) {
    if (number == 0 || !isFWVideo || !hasDigitiser()) return kVDNotAvailable;
    cmd_ = {};
    cmd_.left = SInt16(number);
    const OSErr err = request(req::kReqReadCameraParam);
    // left carries the parameter number out and the status back, with 0 for success. If the block
    // returns unanswered, left still holds the non-zero number and counts as a failure, which fits
    // the refusal of number 0 above.
    if (err != 0 || cmd_.left != 0) return kVDNotAvailable;
    if (value) *value = joinHalves(cmd_.top, cmd_.bottom);
    return 0;
}

OSErr VDVideo::setFWCameraParam(UInt32 value, long number) {
    if (number == 0 || !isFWVideo || !hasDigitiser()) return kVDNotAvailable;
    cmd_ = RequestBlock{-1, -1, 0, 0};
    cmd_.left = SInt16(number);
    cmd_.top = SInt16(UInt16(value >> 16));
    cmd_.bottom = SInt16(UInt16(value & 0xFFFF));
    const OSErr err = request(req::kReqWriteCameraParam);
    // Same status rule as in getFWCameraParam: the request must succeed and left must have become
    // 0.
    if (err != 0 || cmd_.left != 0) return kVDNotAvailable;
    return 0;
}

// Parameter 8 is the buffer count, for this call and for getNumBuffers.
OSErr VDVideo::setNumBuffers(long n) {
    return setFWCameraParam(UInt32(n), 8);
}

OSErr VDVideo::getNumBuffers(long* n) {
    // These sources are reported as having one buffer, without asking for the parameter.
    if (isPCIVideo != 0 || isUSB3Video != 0) {
        if (n) *n = 1;
        return 0;
    }
    UInt32 v = 0;
    const OSErr err = getFWCameraParam(&v, 8);
    if (err == 0 && n) *n = long(v);
    return err;
}

void VDVideo::FWCurSize(Rect* rect) {
    if (!fwKind_) return;
    UInt32 formats = 0;
    getFWCamraRegister(&formats, kRegFormatInquiry);
    // The three tests run from format 0 upwards and do not exclude each other, so the highest one
    // announced decides isFWVideo: 0xC0000000 ends with 3. This must come before the parameter
    // read below, which refuses to work while isFWVideo is 0.
    if (formats & 0x80000000u) {
        formatFlags_[0] = formatFlags_[1] = 1;
        isFWVideo = 1;
    }
    if (formats & 0x40000000u) {
        formatFlags_[2] = formatFlags_[3] = 1;
        isFWVideo = 3;
    }
    if (formats & 0x20000000u) {
        formatFlags_[4] = 1;
        isFWVideo = 4;
    }
    UInt32 param = 0;
    // The parameter's value is not used; reading it successfully is the condition for replacing
    // the rectangle.
    if (getFWCameraParam(&param, 1) == 0 && rect) {
        UInt32 format = 0, mode = 0;
        getFWCamraRegister(&format, kRegCurrentFormat);
        getFWCamraRegister(&mode, kRegCurrentMode);
        // The mode number sits in the top three bits, so 0x60000000 is mode 3. Within formats 0
        // and 1 any other mode gets the smaller size.
        const bool mode3 = mode == 0x60000000u;
        short width = 0, height = 0;
        if (format == 0) {
            width = mode3 ? 640 : 320;
            height = mode3 ? 480 : 240;
        } else if (format == 0x20000000u) {
            width = mode3 ? 1024 : 800;
            height = mode3 ? 768 : 600;
        } else if (format == 0x40000000u) {
            width = 1280;
            height = 960;
        }
        // A format not covered above, such as Format 7 with 0xE0000000, leaves the width at 0 and
        // the caller's rectangle as it was.
        if (width != 0) *rect = Rect{0, 0, height, width};
    }
    UInt32 lowFeatures = 0;
    getFWCamraRegister(&lowFeatures, kRegFeatureLoInquiry);
    // The pan and tilt limits are read only when their feature bits are set; otherwise panMax_ and
    // tiltMax_ keep their earlier values.
    if (lowFeatures & 0x40000000u) {
        UInt32 pan = 0;
        getFWCamraRegister(&pan, kRegPanInquiry);
        panMax_ = long(pan & 0xFFF);
    }
    if (lowFeatures & 0x20000000u) {
        UInt32 tilt = 0;
        getFWCamraRegister(&tilt, kRegTiltInquiry);
        tiltMax_ = long(tilt & 0xFFF);
    }
}

void VDVideo::setIIDCManual() {
    if (!iidc_) return;
    // Called before the loop reads iiDCFeatureList; without a digitiser it is given null.
    iiDC_Getparms(hasDigitiser() ? &currentDigitiser() : nullptr);
    for (int i = 0; i < kIIDCFeatureCount; ++i) {
        const IIDCFeature& f = iiDCFeatureList[std::size_t(i)];
        if (f.flags & kIIDCNotAvailable) continue;
        // Clears bit 3 and keeps the other flags, so 0xB becomes 0x3. The feature's value is
        // written back unchanged.
        UInt32 flags = f.flags & ~0x8u;
        // Exposure also loses bits 1 and 2 and then gets bit 1 set, so it ends in one fixed state
        // of those three bits: 0xD becomes 0x3.
        if (f.specifier == kFeatExposure) flags = (f.flags & ~0xEu) | 0x2u;
        iiDC_setdata(f.specifier, flags, f.value);
    }
}

// Acts on the camera of the front window. The wait follows even when there is no such camera, so
// callers are delayed either way. The register's answer lands in the local copy of value.
void ISO_StartStop(UInt32 value) {
    if (VDVideo* video = GetFrontWindowVideoClass()) video->setFWCamraRegister(&value, kRegIsoEnable);
    q7n::time::sleepTicks(6);
}

void ISO_Start() {
    ISO_StartStop(0x80000000u);
}

void ISO_Stop() {
    ISO_StartStop(0);
}
