// The application's resources: numbered string lists, single strings, the version resource,
// localised string tables and, later, dialog item lists, alerts, cursors, pictures and sounds.
//
// Resources live in readable files under resources/, one folder per resource type named by its
// four-character code without trailing blanks ("STR#", "STR", "DITL" ...), one file per resource
// id: resources/STR#/128.json holds the list 128 as a JSON array of texts (index 1 first).
// Texts are UTF-8. A file is read once and kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace q7n::res {

// The folder the resources are read from: $Q7N_RESOURCES when set, else an installation's
// <executable>/../share/q7n/resources when that holds the resources, else the resources/ of the
// source tree the program was built from, else <executable>/../share/q7n/resources.
std::filesystem::path folder();
// The folder the companion programs ("<name>.app" bundles) are started from: the folder set below
// or $Q7N_RESOURCES, else <executable>/../share/q7n/resources, where a build and an installation
// alike put them (a build's texts and pictures still come from its source tree).
std::filesystem::path programFolder();
// Points the loader at another folder (tests); an empty path restores the default.
void setFolder(const std::filesystem::path& p);

// The file of a resource, whether or not it exists: folder()/<type>/<id>.<ext>.
std::filesystem::path file(const std::string& type, int id, const std::string& ext = "json");

// Text index (1-based) of the numbered string list listId; nothing when the list or the index
// does not exist.
std::optional<std::string> indString(int listId, int index);

// Whether a format text of a string list takes exactly the given conversions in order ('i' a long
// whole number, %ld or %li; 'f' a real, %f, %e or %g), each with any flags, width and precision;
// "%%" is text. A damaged entry that would read other arguments is refused.
bool formatTakes(std::string_view format, std::string_view conversions);
// The whole numbered string list; empty when it does not exist.
const std::vector<std::string>& stringList(int listId);
// The single string resource id.
std::optional<std::string> string(int id);

// The version resource ("vers"): resources/vers/<id>.json holds
// {"version": [major, minor-and-bugfix, stage, prerelease], "region": n, "short": "...", "long": "..."},
// every member optional. The region code tells which country set-up the program was built for
// (0 United States, 14 Japan, 51 Korea, 52 China).
struct VersionResource {
    std::uint8_t version[4] = {0, 0, 0, 0};
    int region = 0;
    std::string shortVersion;
    std::string longVersion;
};
std::optional<VersionResource> version(int id);

// The localised text of key in a string table: resources/strings/<table>.json, an object of
// key -> text. Nothing when the table or the key does not exist.
std::optional<std::string> localizedString(std::string_view key, std::string_view table = "Localizable");

// A file kept in the resource folder as it is, by its own name ("Pattern_15.dat"): its bytes, or
// nothing when it does not exist or cannot be read. Not kept: callers read such files once.
std::optional<std::vector<std::uint8_t>> rawFile(std::string_view name);

// Drops everything read so far (tests that write resource files).
void flush();

} // namespace q7n::res
