/*
 * Carries the recent-file list between its in-memory records, editable rows and a tab-separated
 * text file. Loading turns each record into a row with UTF-8 texts, and saving empties the list
 * and rebuilds it from the rows, so a row left out is gone from the list. Export and import use
 * the same field order and the same escapes for line breaks in the note. The list itself is the
 * global gRecentList, and both loading and saving do nothing without it. Record texts and the
 * exchange file go through the current encoding, so that encoding must be the same when a file is
 * written and when it is read back.
 */
#include "app/recent_file_rows.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "files/recent_files.h"
#include "platform/base/fixed_text.h"
#include "platform/log/date_texts.h"
#include "platform/log/debug_log.h"
#include "platform/system/atomic_file.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/file_manager.h"

namespace q7n::app {

namespace {

// A record's text field as UTF-8: in the set-up's encoding, else UTF-8, else byte by byte.
template <std::size_t N> std::string recentRowsFieldText(const char (&field)[N]) {
    const std::string bytes(q7n::fieldText(field));
    return GetNSStringFromCString(bytes.c_str());
}

// UTF-8 text into a record's field in the current encoding, at most max bytes, cut between
// characters; a text the encoding cannot hold leaves the field empty.
template <std::size_t N>
void recentRowsPutText(char (&field)[N], std::string_view utf8, std::size_t max = N - 1) {
    // The cap of N - 1 holds even if a caller passes a larger max, which leaves a byte for the
    // terminator.
    const auto encoded = enc::fromUTF8(utf8, GetCurrentEncoding(), std::min(max, N - 1));
    q7n::putFieldText(field, encoded ? std::string_view(*encoded) : std::string_view());
}

// The encoded form of one export field; nothing when the encoding cannot hold it.
std::optional<std::string> recentRowsEncoded(std::string_view utf8) {
    return enc::fromUTF8(utf8, GetCurrentEncoding());
}

void recentRowsSortNewestFirst(std::vector<RecentFileRow>& rows) {
    // Rows without a time count as 0 and go to the end. The sort is stable, so rows with equal
    // times keep the order in which they were read.
    std::stable_sort(rows.begin(), rows.end(), [](const RecentFileRow& a, const RecentFileRow& b) {
        return a.dateTimeSec.value_or(0) > b.dateTimeSec.value_or(0);
    });
}

// Empty parts are kept, so field positions stay fixed: "a\t\tb" gives "a", "" and "b", and an
// empty text gives one empty part. The separator must not be empty, or the search would never
// advance.
std::vector<std::string> recentRowsSplit(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(from));
            return parts;
        }
        parts.emplace_back(text.substr(from, at - from));
        from = at + separator.size();
    }
}

} // namespace

std::string RecentFileRow::note() const {
    return removeSpaces(noteOriginal);
}

std::string RecentFileRow::dateTime() const {
    // Only a missing time gives an empty text; a stored 0 is still formatted as a date.
    return dateTimeSec ? std::string(getDateTime(UInt32(*dateTimeSec))) : std::string();
}

std::string substitute(std::string_view text, std::string_view pattern, std::string_view replacement) {
    // An empty pattern would match at the same place for ever, so the text is returned as it is.
    if (pattern.empty()) return std::string(text);
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, from)) {
        out.append(text.substr(from, at - from)).append(replacement);
        // The search resumes after the match and never looks into the replacement: "aa" in "aaa"
        // is replaced once and the last "a" stays.
        from = at + pattern.size();
    }
    return out.append(text.substr(from));
}

std::string removeSpaces(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '\n' && c != '\r' && c != ' ') out.push_back(c);
    return out;
}

std::string changeLF2CR(std::string_view text) {
    return substitute(text, "\n", "\r");
}

std::string changeCR2LF(std::string_view text) {
    return substitute(text, "\r", "\n");
}

std::string replaceCRLFString(std::string_view text) {
    return substitute(substitute(text, "\r", "[0D]"), "\n", "[0A]");
}

std::string reverseCRLFString(std::string_view text) {
    return substitute(substitute(text, "[0D]", "\r"), "[0A]", "\n");
}

bool lotFitsRecord(std::string_view utf8) {
    const auto encoded = enc::fromUTF8(utf8, GetCurrentEncoding());
    // A text the encoding cannot hold is measured by its UTF-8 length instead.
    return (encoded ? encoded->size() : utf8.size()) <= kRecentLotBytes;
}

std::vector<RecentFileRow> loadRecentRows() {
    std::vector<RecentFileRow> rows;
    if (gRecentList == nullptr) return rows;
    // Oldest-added first, as the list's tail is.
    for (long i = gRecentList->GetNumOfNode() - 1; i >= 0; --i) {
        const RecentNode* node = gRecentList->node(i);
        if (node == nullptr) continue;
        const RecentParamStruct& p = node->param;
        RecentFileRow row;
        // The path is read as UTF-8, unlike the number, lot and notes, which use the set-up's
        // encoding.
        row.fullPath = GetNSStringFromUTF8CString(std::string(q7n::fieldText(p.fullPath)).c_str());
        row.name = FilenameFromFullPath(row.fullPath.c_str());
        row.number = recentRowsFieldText(p.number);
        row.dateTimeSec = std::uint64_t(p.date_time); // a copy: the packed field is not aligned
        row.lot = recentRowsFieldText(p.lot);
        row.noteOriginal = recentRowsFieldText(p.note);
        row.noteBOriginal = recentRowsFieldText(p.noteB);
        row.outRecentFileNote = p.outRecentFileNote;
        row.vRefNum = p.vRefNum;
        row.parID = p.parID;
        rows.push_back(std::move(row));
    }
    recentRowsSortNewestFirst(rows);
    return rows;
}

void saveRecentRows(std::vector<RecentFileRow>& rows) {
    // With no rows the list stays as it is rather than being emptied.
    if (rows.empty() || gRecentList == nullptr) return;
    for (RecentFileRow& row : rows) {
        if (row.imported) continue;
        // The search needs the bare file name and the old records, so it runs before name is
        // overwritten with the record's path and before the list is cleared.
        const RecentNode* node = FindRecentFNameNode(row.name.c_str());
        if (node == nullptr) continue;
        row.name = GetNSStringFromUTF8CString(std::string(q7n::fieldText(node->param.fullPath)).c_str());
        row.vRefNum = node->param.vRefNum;
        row.parID = node->param.parID;
    }
    // The node pointers from the loop above must not be used after this; what the rows need has
    // been copied out.
    gRecentList->ClearNode();
    for (const RecentFileRow& row : rows) {
        RecentParamStruct record{};
        record.vRefNum = row.vRefNum;
        record.parID = row.parID;
        record.date_time = UInt32(row.dateTimeSec.value_or(0));
        record.outRecentFileNote = row.outRecentFileNote;
        record.reserve[0] = kRecentLayoutMark;
        if (!row.name.empty()) {
            const std::string& path = row.fullPath.empty() ? row.name : row.fullPath;
            // The comparison is strict because the terminator needs a byte: a path exactly as long
            // as the field takes the other branch.
            if (path.size() < sizeof record.fullPath) {
                q7n::putFieldText(record.fullPath, path);
            } else {
                // Too long for the field: the file name and its place, as the list stores it.
                FSSpec spec{};
                fm::makeSpec(std::filesystem::path(path), &spec);
                set_node_fsspec(&record, &spec);
            }
        }
        recentRowsPutText(record.number, row.number);
        recentRowsPutText(record.lot, row.lot, kRecentLotBytes);
        // Line breaks are stored as CR, so "a\nb" goes into the record as "a\rb".
        recentRowsPutText(record.note, changeLF2CR(row.noteOriginal));
        AddRecentList(&record);
    }
}

std::optional<std::string> recentExportText(const std::vector<RecentFileRow>& rows) {
    std::vector<std::string> lines;
    for (const RecentFileRow& row : rows) {
        const auto path = recentRowsEncoded(row.fullPath);
        // A row is dropped only when its path cannot be encoded. Any other field that fails is
        // written empty, with its tab kept, so later fields do not shift.
        if (!path) continue;
        std::string line = *path;
        line += '\t';
        line += recentRowsEncoded(row.number).value_or("");
        line += '\t';
        if (row.dateTimeSec) line += std::to_string(*row.dateTimeSec);
        line += '\t';
        line += recentRowsEncoded(row.lot).value_or("");
        line += '\t';
        // The escapes keep a line break inside the note from being taken for the end of the row on
        // import.
        line += recentRowsEncoded(replaceCRLFString(row.noteOriginal)).value_or("");
        lines.push_back(std::move(line));
    }
    if (lines.empty()) return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += lines[i];
    }
    return text;
}

bool exportRecentFileLists(const std::filesystem::path& file, const std::vector<RecentFileRow>& rows) {
    const auto text = recentExportText(rows);
    // This is decided before the file is touched, so an existing export survives when there is
    // nothing to write.
    if (!text) {
        DebugPrintfWithTime("[RecentFile Export] %s", "there is no row to write");
        return false;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text->data());
    if (!writeFileAtomically(file, std::span<const std::uint8_t>(bytes, text->size()))) {
        const std::string reason = "the file could not be written: " + file.string();
        DebugPrintfWithTime("[RecentFile Export] %s", reason.c_str());
        return false;
    }
    return true;
}

std::optional<std::vector<RecentFileRow>> importRecentFileLists(const std::filesystem::path& file) {
    const auto bytes = readWholeFile(file);
    if (!bytes) {
        const std::string reason = "the file could not be read: " + file.string();
        DebugPrintfWithTime("[RecentFile import] %s", reason.c_str());
        return std::nullopt;
    }
    // The whole text is converted before it is split, so one failed conversion refuses the entire
    // file and no partial list is returned.
    const auto text = enc::toUTF8(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), GetCurrentEncoding());
    if (!text) {
        const std::string reason = "the text is not in the set-up's encoding: " + file.string();
        DebugPrintfWithTime("[RecentFile import] %s", reason.c_str());
        return std::nullopt;
    }
    std::vector<RecentFileRow> rows;
    for (const std::string& line : recentRowsSplit(*text, "\r\n")) {
        const std::vector<std::string> fields = recentRowsSplit(line, "\t");
        // Skips blank lines, such as the empty part after a final CR LF, and lines without a path.
        if (fields.empty() || fields[0].empty()) continue;
        RecentFileRow row;
        row.imported = true;
        row.fullPath = fields[0];
        // The length test keeps a lone quote character from counting as both the opening and the
        // closing one.
        if (row.fullPath.size() >= 2 && row.fullPath.front() == '"' && row.fullPath.back() == '"')
            row.fullPath = row.fullPath.substr(1, row.fullPath.size() - 2);
        // Lines with fewer than five fields are accepted, and the missing texts stay empty.
        if (fields.size() > 1) row.number = fields[1];
        std::uint64_t seconds = 0;
        if (fields.size() > 2)
            for (char c : fields[2]) {
                // Reading stops at the first character that is not a digit: "12x5" gives 12, and
                // an empty or missing field gives 0.
                if (c < '0' || c > '9') break;
                seconds = seconds * 10 + std::uint64_t(c - '0');
            }
        row.dateTimeSec = seconds;
        if (fields.size() > 3) row.lot = fields[3];
        if (fields.size() > 4) row.noteOriginal = reverseCRLFString(fields[4]);
        // Taken after the quotes are removed, or the file name would keep the closing one.
        row.name = FilenameFromFullPath(row.fullPath.c_str());
        rows.push_back(std::move(row));
    }
    recentRowsSortNewestFirst(rows);
    return rows;
}

} // namespace q7n::app
