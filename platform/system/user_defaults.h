// The application's user defaults: small typed settings kept between runs.
//
// One store per process, a property list "com.velkora.Q7N.plist" in the preferences folder.
// Values set are seen at once by every reader in the process; synchronize() writes them. Every
// write first re-reads the file and lays only this process's own changes over it, so two writers
// never lose each other's keys, whether they share the store or each keep one on the same file.
// The file is replaced atomically.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/mac_types.h"
#include "platform/system/property_list.h"

namespace q7n {

class UserDefaults {
public:
    // A store on the given file (tests; other subsystems use standard()).
    explicit UserDefaults(std::filesystem::path file);
    // Writes changes not yet written, as the defaults system does on its own before a process ends.
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The application's store. It follows the folder mapping: after Q7N_ROOT changes (tests) the
    // next call gives the store of the new root.
    static UserDefaults& standard();
    static std::filesystem::path standardPath();

    const std::filesystem::path& path() const { return path_; }

    std::optional<plist::Value> object(std::string_view key);
    void set(std::string_view key, plist::Value value);
    void remove(std::string_view key);

    // Readers as the defaults system gives them: an absent key, or one of the wrong kind, reads 0
    // or false; numbers in strings are read by their leading number.
    double doubleForKey(std::string_view key);
    long integerForKey(std::string_view key);
    bool boolForKey(std::string_view key);

    // Merges this store's changes into the file's current contents and writes it. True when the
    // file holds them (or nothing was to be written).
    bool synchronize();

private:
    void loadLocked();
    bool synchronizeLocked();

    std::mutex mu_;
    std::filesystem::path path_;
    bool loaded_ = false;
    plist::Dict values_;
    // Keys changed since the last successful write: the new value, or nothing for a removal.
    std::map<std::string, std::optional<plist::Value>, std::less<>> pending_;
};

} // namespace q7n

// Keys of the user defaults.
inline constexpr const char* kQ7NDepthKey = "myQ7NDepth";                       // drawing depth, 16 or 32
inline constexpr const char* kRadientFirmwareTypeKey = "radient_firmware_type"; // capture board firmware
inline constexpr const char* kCopyStampStateKey = "copyStampState";             // stamp-copy button state
inline constexpr const char* kZsliderDirectionKey = "ZsliderDirection";
inline constexpr const char* kMovableLimitFrontKey = "movable_limit_front";
inline constexpr const char* kMovableLimitRearKey = "movable_limit_rear";
inline constexpr const char* kLastTimeOfNotRespondingKey = "lastTimeOfNotResponding";
inline constexpr const char* kGammaRedKey = "gamma_red";
inline constexpr const char* kGammaGreenKey = "gamma_green";
inline constexpr const char* kGammaBlueKey = "gamma_blue";
inline constexpr const char* kGammaDoalKey = "gamma_doal";
inline constexpr const char* kWLEDSleepPWMKey = "WLED_SLEEP_PWM";
// What the readers of those keys use when the stored value is 0 (never stored).
inline constexpr double kDefaultDOALGamma = 1.4;
inline constexpr double kDefaultWLEDSleepPWM = 3;

int getQ7NDepth();
void setQ7NDepth(int depth);
int getRadientFarmType();
void setRadientFarmType(int type);
Boolean getCopyStampState();
// Stored without writing the file; readers in the process see it at once.
void setCopyStampState(unsigned char state);
// Any number by key; 0 for a key never stored or a null key. A null key stores nothing.
double getUserDefaultsValue(const char* key);
void setUserDefaultsValue(const char* key, double value);
double getDOALGamma(const char* key);
// Floats of the application's preferences (the same store): 0 when absent or not a number.
float ReadPreference_float(const char* key);
void WritePreference_float(const char* key, float value);
