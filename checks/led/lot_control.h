// The lot control of the LED-package line: the settings and state stores, the board count with its
// alerts, the lot end (by hand and automatic), the waiting time between boards and the lot's
// numbers put into the system.
//
// Everything runs on the main thread in one shared controller created on first use. The lot
// control is active only with the LED-line customisation (preference byte +2049 equal to 3) and
// the lot-control bit of the customer option word (+2122 bit 3); every entry of the C interface
// below tests this first. Bit 4 of the same word switches the board count to the LED result
// categories (DP plate inspection).
//
// Files: "Setting.plist" and "State.plist" in the folder "TRXLW" of the application-support
// folder. Times are seconds since 1 January 2001.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "checks/led/led_terminal.h"
#include "checks/led/lot_preference.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

namespace q7n::led {

// Preference record places the lot control reads.
inline constexpr std::size_t kPrefCustomisation = 2049;   // UInt8: 3 the LED line
inline constexpr std::size_t kPrefCustomerOptions = 2122; // UInt32
inline constexpr UInt32 kCustomerLotControl = 0x8;
inline constexpr UInt32 kCustomerDPPlate = 0x10;

// The in-line loader's lot-end word.
inline constexpr char kLoaderFrameLotEnd[] = "\x02"
                                             "E1\r\n";

// Copies text into a field of `size` bytes as a C string: at most size - 1 bytes, cut before a
// UTF-8 character that would not fit whole, the rest of the field zeroed. Nothing for size 0.
void copyTextField(std::string_view text, char* field, std::size_t size);

class TRXLWController {
public:
    // The shared controller; created, with its stores opened, on first call.
    static TRXLWController& defaultObject();
    // Ends the shared controller (the next defaultObject makes a new one from the files).
    static void discard();

    TRXLWPreference& settingPref() { return setting_; }
    TRXLWPreference& statePref() { return state_; }

    bool canStartInspection() const;
    void checkNumberOfNG();
    void checkTotalNumberOfNG();
    // fromButton: asked by the lot-end button (confirmation first). The answer of the lot end.
    bool lotEnd(bool fromButton);
    void autoLotEndAction();
    void clearLotCounter();
    // Opens a lot: the counters zeroed, the lot open, the file written, the start reported.
    void lotStart();
    bool inspectionStartTimeout();
    // The lot's data file name into a buffer of `size` bytes; false when the lot has none.
    bool getDataFileName(char* buffer, std::size_t size = 256) const;
    void setLotNo();
    void setOperationNo();
    void setProgramName();

private:
    TRXLWController();
    void openStores();
    void sendLotEndToLoader();

    TRXLWPreference setting_;
    TRXLWPreference state_;
};

// Seconds since 1 January 2001 on the clock in use.
double absoluteTimeNow();

} // namespace q7n::led

// The C interface; every entry does nothing (and answers as an inactive lot control) unless the
// lot control is active.
Boolean TRXLW_isEnableLotControl();
Boolean TRXLW_isDPPlateInspection();
void TRXLW_openLotControlWindow();
void TRXLW_closeLotControlWindow(UInt8 force);
Boolean TRXLW_canInspectionStart();
void TRXLW_checkNumberOfNG();
void TRXLW_SetLotAndOperatorNo();
Boolean TRXLW_inspectionStartTimeout();
// buffer holds 256 bytes.
Boolean TRXLW_getDataFileName(char* buffer);
void TRXLW_AutoLotEndAction();
