// The preference list "Q7N.plist" in the application-support folder: structured settings of
// several panels (camera type, capture-board image-pipeline parameters, look-up tables, the XML
// barcode folder), kept as one property-list dictionary.
//
// Users make an instance for each task, read or change keys, call writePreference() after
// a change and drop the instance. Each instance holds its own copy of the list. A write re-reads
// the file and lays only the keys this instance changed over it, so two instances that change
// different keys both keep their changes, whichever writes last. Files are replaced atomically.
//
// Format: the top-level key "prefVersion" holds 256. A file without it is of the old format, in
// which the whole dictionary held the image-pipeline parameters; reading one moves its contents
// under "prefRadientParam" and writes the file at once in the new format.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/base/mac_types.h"
#include "platform/system/property_list.h"

inline constexpr const char* kPreferenceListFileName = "Q7N.plist";
inline constexpr long kPrefVersion = 256;

// Top-level keys of the preference list.
inline constexpr const char* kPrefVersionKey = "prefVersion";
inline constexpr const char* kPrefRadientParamKey =
    "prefRadientParam"; // dictionary: "param", "kernels", "kernelArray8"
inline constexpr const char* kRadientParamKey = "param";
inline constexpr const char* kRadientKernelsKey = "kernels";
inline constexpr const char* kRadientKernelArray8Key = "kernelArray8";
inline constexpr const char* kCameraParamKey = "cameraParam"; // dictionary with "cameraType"
inline constexpr const char* kCameraTypeKey = "cameraType";
inline constexpr const char* kXMLBarcodePathKey = "XMLBarcodePathKey";
inline constexpr const char* kDefaultXMLBarcodePath = "/Volumes/velkora_shared";

class myPreference {
public:
    // init: not read, nothing changed; the new instance becomes the shared one.
    myPreference();
    // An instance on another file (tests).
    explicit myPreference(std::filesystem::path file);
    ~myPreference();
    myPreference(const myPreference&) = delete;
    myPreference& operator=(const myPreference&) = delete;

    // The instance most recently made that still exists, or null.
    static myPreference* getSharedController();
    // "~/Library/Application Support/velkora_AOI/Q7N.plist" as mapped on this machine.
    static std::filesystem::path defaultPath();

    // Loads the file once (an old-format file is converted and written at once); a missing file
    // gives an empty list.
    void readPreference();
    // Writes when the list was read and changed; on failure the changes stay marked as not
    // written, for a later call.
    void writePreference();
    // Drops changes not yet written and reads the file again.
    void revertPreference();
    // Reads first when needed, then sets the value and marks the list changed.
    void setObject(q7n::plist::Value value, std::string_view key);
    // Reads first when needed; the value for the key, or nothing.
    std::optional<q7n::plist::Value> objectForKey(std::string_view key);
    // Drops the list; when no file exists, starts an empty one.
    void versionUpPrefrence();

    const std::filesystem::path& path() const { return path_; }

    Boolean mPrefReady = 0;
    Boolean mNeedUpdate = 0;
    // The list's contents; nothing after versionUpPrefrence dropped it.
    std::optional<q7n::plist::Dict> mPreference;

private:
    std::filesystem::path path_;
    // Keys this instance changed since it last read or wrote the file.
    std::set<std::string, std::less<>> changed_;
};
