// The rows of the recent-file list window: what the window reads from the recent-file list when
// it opens, writes back when it closes, and exchanges with tab-separated text files.
//
// Texts in the rows are UTF-8. The records keep number, lot and note in one encoding, the one the
// configuration's note and lot texts use (the current encoding of the set-up): they are read and
// written in it, so that a note survives the window unchanged whatever the set-up's language.
// A record's lot holds at most kRecentLotBytes bytes, cut between characters, so that it always
// keeps its terminator within its field.
//
// The export file: one line per row (newest first), lines separated by CR LF with none after the
// last, five fields separated by a tab: full path, number, time of last use ("%lu" seconds since
// 1904; empty when the row has none), lot, note with each CR written "[0D]" and each LF "[0A]".
// It is written in the current encoding and replaces the old file atomically.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/mac_types.h"

namespace q7n::app {

// The longest lot a record takes, in bytes of the current encoding.
inline constexpr std::size_t kRecentLotBytes = 30;
inline constexpr const char* kRecentExportName = "RecentFileListQ7N";

struct RecentFileRow {
    std::string name;     // file name of the program
    std::string fullPath; // full path, or the bare file name
    std::string number;
    std::optional<std::uint64_t> dateTimeSec; // seconds since 1904
    std::string lot;
    std::string noteOriginal; // with its line breaks
    std::string noteBOriginal;
    std::string reserve;
    UInt32 outRecentFileNote = 0;
    SInt16 vRefNum = 0;
    SInt32 parID = 0;
    bool imported = false;

    // The shown forms: the note without line breaks and spaces, the time as "yy.mm.dd hh:mm:ss".
    std::string note() const;
    std::string dateTime() const;
};

// Every occurrence of pattern replaced (literal search).
std::string substitute(std::string_view text, std::string_view pattern, std::string_view replacement);
// Without line feeds, carriage returns and spaces.
std::string removeSpaces(std::string_view text);
std::string changeLF2CR(std::string_view text);
std::string changeCR2LF(std::string_view text);
// CR to "[0D]" and LF to "[0A]", and back.
std::string replaceCRLFString(std::string_view text);
std::string reverseCRLFString(std::string_view text);

// Whether a lot of this text fits a record: at most kRecentLotBytes bytes in the current encoding.
bool lotFitsRecord(std::string_view utf8);

// The rows of the recent-file list, newest first; empty without a list.
std::vector<RecentFileRow> loadRecentRows();
// Replaces the recent-file list by the rows (the last row ends first in the list); nothing when
// there is no row or no list. Rows not imported take path, place and time of their program's
// record first.
void saveRecentRows(std::vector<RecentFileRow>& rows);

// The export file's text of the rows (in the current encoding); nothing when no row can be
// written.
std::optional<std::string> recentExportText(const std::vector<RecentFileRow>& rows);
// Writes the export file; false (and the failure logged) when it cannot be written.
bool exportRecentFileLists(const std::filesystem::path& file, const std::vector<RecentFileRow>& rows);
// The rows of an export file, newest first; nothing (and a failure logged) when it cannot be read.
std::optional<std::vector<RecentFileRow>> importRecentFileLists(const std::filesystem::path& file);

} // namespace q7n::app
