// The capture board's image pipeline: one parameter dictionary, four 768-byte lookup tables
// computed from it (gamma, gain, hue/saturation/lightness, temporary gamma), the 3 x 3 sharpening
// and smoothing kernel rows, eight sharpness kernels, their storage under "prefRadientParam" of
// the user preference list, and the hand-off points at which the board would be given its tables.
//
// The hand-offs transfer nothing: this system drives no such board. They read what they would
// send and record it (lastKernelHandOff, handOffCounts), so the places that call them can be
// seen. What the tables serve here is the panel's curve views, the camera facade's 16-bit picture
// controls (through fhd_ctl_api.h) and the image-side gamma of the labelling tools, which looks up
// the temporary table.
//
// Changes of the dictionary are explicit calls: setParam stores a value and then runs the
// reaction the key asks for (recomputing a table, selecting a kernel), unless noObserve is raised.
// The panel's controls go through the same call.
//
// The panel sits above this layer with the window toolkit. The model asks for it once, when it is
// made, through FHDctlPanelHooks; without a toolkit there is no window and the model works alone.
//
// One shared instance, made on first use. Main thread only.
#pragma once

#include "camera/lut_setup.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/system/property_list.h"

#include <array>
#include <memory>
#include <string_view>
#include <vector>

namespace q7n::camera {

class HS_FHDctl;

using FHDTable = std::array<UInt8, 768>;

// The panel of the model, as the model sees it. A model without one has nothing to redraw.
class FHDctlFace {
public:
    virtual ~FHDctlFace() = default;
    // The tables the three curve views draw (owned by the model, valid while it lives).
    virtual void setTables(const UInt8* gamma, const UInt8* gain, const UInt8* hsl) = 0;
    virtual void redrawGammaView() = 0;
    virtual void redrawGainView() = 0;
    virtual void redrawHSLView() = 0;
    // The dictionary changed: the controls show its values again.
    virtual void showParameters() = 0;
    // Front and key; ordered out.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    // Width and height in points, keeping the top edge, at the floating window level.
    virtual void setPanelSize(int width, int height) = 0;
    virtual void setFirmwareSwitch(bool on) = 0;
    virtual bool firmwareSwitch() const = 0;
};

// What the model asks of the window toolkit.
struct FHDctlPanelHooks {
    static constexpr const char* kHookBag = "camera.fhdCtlPanel";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Builds the "HS_FHDctl" panel for the model; none without a window toolkit.
    Slot<std::unique_ptr<FHDctlFace>(HS_FHDctl& owner)> loadPanel{
        "loadPanel", [](HS_FHDctl&) { return std::unique_ptr<FHDctlFace>(); }};
};

inline FHDctlPanelHooks& fhdCtlPanelHooks() {
    return hooks::Hooks<FHDctlPanelHooks>::get();
}

// Panel sizes (expandStatus 0, 1, 2).
inline constexpr int kFHDPanelWidths[3] = {359, 542, 1010};
inline constexpr int kFHDPanelHeights[3] = {201, 584, 821};

// Panel button tags.
enum FHDctlTag {
    kFHDSave = 0,
    kFHDReload = 1,
    kFHDSmoothKernel = 11,
    kFHDSharpKernel = 12,
    kFHDGammaToBoard = 13,
    kFHDBalanceDown = 14,
    kFHDBalanceUp = 15,
    kFHDLevelDown = 16,
    kFHDLevelUp = 17,
    kFHDExpand = 31,
    kFHDGammaEditor = 33,
    kFHDHueEditor = 34,
    kFHDGPGammaEditor = 35,
    kFHDFirmware = 41,
};

// The built-in sharpness kernels: nine coefficients row by row, shift, smooth.
extern const SInt16 sharpKernels[8][11];

// What the last kernel hand-off read.
struct KernelHandOff {
    int which = -1; // kernelToBoard's argument; 10 for a sharpness entry
    int entry = -1; // sharpness entry, -1 for the kernel rows
    std::array<int, 9> coefficients{};
    int shift = 0;
    int smooth = 0;
};

// How many times each hand-off ran.
struct HandOffCounts {
    int gamma = 0;
    int gain = 0;
    int hsl = 0;
    int kernel = 0;
    int sharpness = 0;
    int newSharpness = 0;
};

class HS_FHDctl final : public LutSetupDelegate {
public:
    // The shared model, or null until it has been made.
    static HS_FHDctl* getSharedController();
    // Makes the shared model when there is none (the panel asked for, the tables set to the
    // identity, the parameters not yet loaded); null when it cannot be made.
    static HS_FHDctl* makeSharedController();
    // Saves the parameters (when they were loaded) and drops the shared model and its panel.
    static void releaseSharedController();

    HS_FHDctl();
    ~HS_FHDctl() override;
    HS_FHDctl(const HS_FHDctl&) = delete;
    HS_FHDctl& operator=(const HS_FHDctl&) = delete;

    // ---- tables ----
    const FHDTable& LUTkernel() const { return LUTkernel_; }         // blue, green, red planes
    const FHDTable& gainLUTkernel() const { return gainLUTkernel_; } // blue, green, red
    const FHDTable& HSLLUTkernel() const { return HSLLUTkernel_; }   // hue, saturation, lightness
    const FHDTable& tmpKernel() const { return tmpKernel_; }         // red, green, blue
    void lutKernelInit();
    void gainlutKernelInit();
    void hsllutKernelInit();
    void tmpKernelInit();

    // ---- the dictionary and the rows ----
    // The parameter dictionary; null before the parameters are loaded.
    const plist::Dict* param() const;
    const std::vector<plist::Dict>& kernelController() const { return kernelController_; }
    const std::vector<plist::Dict>& kernelArrayController() const { return kernelArrayController_; }
    const std::vector<plist::Dict>& lutController() const { return lutController_; }
    const std::vector<plist::Dict>& gainLUTController() const { return gainLUTController_; }
    const std::vector<plist::Dict>& hslLUTController() const { return hslLUTController_; }
    const std::vector<plist::Dict>& GPLUTController() const { return GPLUTController_; }
    // A dictionary with every key at its default.
    static plist::Dict initParamDict();
    void initParamController();
    void checkParamController();
    void initLutController();
    void iniGaintLutController();
    void initHSLLutController();
    void initGPLutController();
    void initSharpKernelArray();
    void initCustomGammaDict() {}
    void setCustomGammaArrayController(const plist::Array& entry);

    // A key's value as a number (0 without the dictionary or the key).
    float paramFloat(std::string_view key) const;
    int paramInt(std::string_view key) const;
    // Stores the value as a number of the key's type and runs the key's reaction unless noObserve
    // is raised. Nothing without the dictionary.
    void setParam(std::string_view key, double value);

    // ---- parameter access ----
    float getAllGamma() const { return paramFloat("Allgamma"); }
    void setAllGamma(float v);
    float getHue() const { return paramFloat("hue"); }
    void setHue(float v);
    float getSat() const { return paramFloat("sat"); }
    void setSat(float v);
    float getLightness() const { return paramFloat("Lightness"); }
    void setLightness(float v);
    int getSharpness() const { return paramInt("sharpness"); }
    void setSharpnessValue(int level);
    int getSharpEnable() const { return paramInt("sharpEnable"); }
    void setSharpEnable(int on);
    int getSmoothEnable() const { return paramInt("smoothEnable"); }
    void setSmoothEnable(int on);
    float getNewSharpness() const { return paramFloat("newSharpness"); }
    void setNewSharpnessToArray(float v);
    float getLightnessOffset() const { return paramFloat("lightnessOffset"); }
    void setLightnessOffsetEnable(int on);
    int getExceptSidelight() const { return paramInt("exceptSideLight"); }
    int getNeutralLightnessEnable() const { return paramInt("neutralLightnessEnable"); }
    void setNeutralLightnessEnable(int on);
    float getNeutralLightness() const { return paramFloat("neutralLightness"); }
    void setNeutralLightness(float v);
    float getBackupLightness() const { return paramFloat("backupLightness"); }
    void setbackupLightness(float v);
    int getKernelShift(int which) const;

    // ---- 16-bit forms (0 .. 65535 for 0 .. 1) ----
    void setAllGammaPercent(UInt16 p);
    UInt16 getAllGammaPercent() const;
    void setHuePercent(UInt16 p);
    UInt16 getHuePercent() const;
    void setSatPercent(UInt16 p);
    UInt16 getSatPercent() const;
    void setLightnessPercent(UInt16 p);
    UInt16 getLightnessPercent() const;
    void setSharpnessPercent(UInt16 p);
    UInt16 getSharpnessPercent() const;
    void setNewSharpnessPercent(UInt16 p);
    UInt16 getNewSharpPercent() const;

    // ---- table computation (plane 0 all, 1 red, 2 green, 3 blue) ----
    void gammaReCalc();
    void gamma(float value, int plane, int mode);
    void gamma(float value, int plane) { gamma(value, plane, 0); }
    void gainReCalc();
    void gain(float value, int plane, int mode);
    void levelProc(float step);
    void baranceProc(float step);
    void hueCalc();
    void Hue(float value, int mode);
    void satCalc();
    void saturation(float value);
    void lightnessCalc();
    void lightness(float value);
    void lutArrayToLutKernelWithValue(float weight);
    void HSLlutArrayToLutKernelWithValue(float weight);
    void tmplutArrayToLutKernelWithValue(float weight);
    void GPlutArrayToLutKernelWithValue(float weight);
    void customGammaCalcForce(float value);
    void GPGammaCalcForce(float value);
    // Both fill the one temporary buffer and return it: each call replaces the previous result.
    const UInt8* getTmpGammaTable(float value);
    const UInt8* getGPGammaTable(float value);

    // ---- kernels and hand-offs ----
    void setSharpness();
    void setSharpnessParam(int level);
    void setNewSharpness();
    void newSharpness(float value);
    void kernelToBoard(int which);
    void setGammaToBoard();
    void setGainToBoard();
    void setHSLToBoard();
    const KernelHandOff& lastKernelHandOff() const { return lastKernel_; }
    const HandOffCounts& handOffCounts() const { return counts_; }
    // The board firmware type the last second-sharpness hand-off read.
    int lastFirmwareType() const { return lastFirmware_; }

    // ---- persistence and applying ----
    void paramLoad();
    void paramSave();
    bool loaded() const { return !paramController_.empty(); }
    void initFHDParam();
    void initGamma();
    void getGammaArray() { initGamma(); }
    void initHue();
    void initSaturation();
    void initLightness();
    void initsharpness() { setSharpness(); }
    void initNewSharpness() { setNewSharpness(); }
    // Reload and apply everything (the panel's reload button and its closing).
    void reloadAndApply();

    void switchNeutralLightness(int on);
    int lightnessPushed() const { return lightnessPushed_; }

    // ---- observation ----
    // From now on changes of the observed keys are acted on (while noObserve is clear).
    void prepareObserver() { observing_ = true; }
    bool noObserve() const { return no_observe_ != 0; }
    void setNoObserve(bool on) { no_observe_ = on ? 1 : 0; }
    // The reaction to a change of the key.
    void observeValueForKey(std::string_view key);

    // ---- curve editors ----
    void gammaSetup_updateLookupTable(const plist::Dict& table, bool enabled, int location,
                                      lutSetup* sender) override;
    // The editors, made on first use with this model as their delegate.
    lutSetup& gammaEditor();
    lutSetup& hueEditor();
    lutSetup& GPgammaEditor();
    void customGammaEdit();
    void customHueEdit();
    void GPgammaOpenEdit();

    // ---- panel ----
    FHDctlFace* mWindow() const { return face_.get(); }
    int expandStatus() const { return expandStatus_; }
    short open_HS_FHDctl_Win();
    short show_HS_FHDctl_Win();
    short cleate_HS_FHDctl();
    void expandPanel(int size);
    void toggleExpand();
    // The panel's buttons; option and command are the modifier keys held.
    void buttonAction(int tag, bool option = false, bool command = false);
    bool windowShouldClose();
    void windowWillClose();

private:
    plist::Dict* paramMut();
    void storeParam(std::string_view key, double value);
    void changed(std::string_view key, bool react);
    void showParameters();
    void redrawGamma();
    void redrawGain();
    void redrawHSL();
    void giveHSL();
    void writeBlend(UInt8* out, const std::vector<plist::Dict>& rows, const char* key, float weight);
    void rowsFromTable(std::vector<plist::Dict>& rows, const plist::Dict& table,
                       std::initializer_list<const char*> keys);

    FHDTable LUTkernel_{};
    FHDTable gainLUTkernel_{};
    FHDTable HSLLUTkernel_{};
    FHDTable tmpKernel_{};
    std::vector<plist::Dict> paramController_;
    std::vector<plist::Dict> kernelController_;
    std::vector<plist::Dict> kernelArrayController_;
    std::vector<plist::Dict> lutController_;
    std::vector<plist::Dict> gainLUTController_;
    std::vector<plist::Dict> hslLUTController_;
    std::vector<plist::Dict> GPLUTController_;
    std::vector<plist::Array> customGammaArrayController_;
    std::unique_ptr<FHDctlFace> face_;
    int expandStatus_ = 0;
    UInt8 no_observe_ = 1;
    bool observing_ = false;
    std::unique_ptr<lutSetup> gammaEdit_;
    std::unique_ptr<lutSetup> hueEdit_;
    std::unique_ptr<lutSetup> GPgammaEdit_;
    int lightnessPushed_ = 0;
    KernelHandOff lastKernel_;
    HandOffCounts counts_;
    int lastFirmware_ = 0;
};

} // namespace q7n::camera

extern template class q7n::hooks::Hooks<q7n::camera::FHDctlPanelHooks>;
