// The model variation editor's comma-separated export and import (format in variation_csv.h).
#include "files/variation_csv.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "platform/resources/resources.h"
#include "platform/system/atomic_file.h"
#include "platform/system/text_encoding.h"

namespace fs = std::filesystem;

namespace q7n::files {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

// The no-break and the ideographic space, which spreadsheets and Japanese input leave around
// values, count as white space too.
constexpr std::string_view kWideSpaces[] = {"\xC2\xA0", "\xE3\x80\x80"};

bool isLineEnd(char c) {
    return c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view s, bool (*drop)(char)) {
    while (!s.empty() && drop(s.front())) s.remove_prefix(1);
    while (!s.empty() && drop(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view trimmedSpace(std::string_view s) {
    for (;;) {
        s = trimmed(s, isSpace);
        bool cut = false;
        for (std::string_view w : kWideSpaces) {
            if (s.starts_with(w)) {
                s.remove_prefix(w.size());
                cut = true;
            }
            if (s.ends_with(w)) {
                s.remove_suffix(w.size());
                cut = true;
            }
        }
        if (!cut) return s;
    }
}

// A value field: white space off, then line-end characters off.
std::string_view valueText(std::string_view s) {
    return trimmed(trimmedSpace(s), isLineEnd);
}

// Lines end at a line feed, a carriage return (with or without a line feed after it) or a
// Unicode line or paragraph separator.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
        std::size_t endLength = 0;
        if (text[i] == '\n') {
            endLength = 1;
        } else if (text[i] == '\r') {
            endLength = (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        } else if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0) {
            endLength = 3;
        }
        if (endLength == 0) {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += endLength;
        start = i;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string_view::npos; start = comma + 1)
        fields.push_back(line.substr(start, comma - start));
    fields.push_back(line.substr(start));
    return fields;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string inEncoding(const std::string& utf8) {
    // Text that the set-up's encoding cannot hold is written as it is rather than lost.
    if (auto s = enc::fromUTF8(utf8, GetCurrentEncoding())) return *s;
    return utf8;
}

} // namespace

CsvHeaderTexts localizedCsvHeader() {
    CsvHeaderTexts texts;
    const auto local = [](std::string& text) {
        if (auto s = res::localizedString(text)) text = *s;
    };
    local(texts.side);
    local(texts.id);
    local(texts.symbol);
    local(texts.stamp);
    return texts;
}

std::string objectIdText(const ObjectId& id) {
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  id[0], id[1], id[2], id[3], id[4], id[5], id[6], id[7], id[8], id[9], id[10], id[11],
                  id[12], id[13], id[14], id[15]);
    return text;
}

std::optional<ObjectId> parseObjectIdText(std::string_view text) {
    // The UUID's text form: 32 hexadecimal digits, hyphens at the grouping (8-4-4-4-12) or none.
    const bool hyphens = text.size() == 36;
    if (!hyphens && text.size() != 32) return std::nullopt;
    ObjectId id{};
    std::size_t digit = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (hyphens && (i == 8 || i == 13 || i == 18 || i == 23)) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        const int v = hexValue(text[i]);
        if (v < 0) return std::nullopt;
        id[digit / 2] = std::uint8_t(id[digit / 2] | (digit % 2 ? v : v << 4));
        ++digit;
    }
    return id;
}

std::string variationCsvText(const CsvHeaderTexts& header, std::span<const CsvVariationColumn> columns,
                             std::span<const CsvObjectRow> rows) {
    std::string out = header.side + "," + header.id + "," + header.symbol + "," + header.stamp;
    for (const CsvVariationColumn& c : columns) out += "," + c.name;
    out += "\n";
    for (const CsvObjectRow& row : rows) {
        const int side = row.side == 0 ? 0 : 1;
        out += side == 0 ? "A" : "B";
        out += ",\"" + objectIdText(row.id) + "\",\"" + row.symbol + "\",\"" + row.stampName + "\",";
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const auto& list = columns[i].leftOut[side];
            const bool leftOut = std::find(list.begin(), list.end(), row.id) != list.end();
            if (i > 0) out += ",";
            out += leftOut ? "0" : "1";
        }
        out += "\n";
    }
    return out;
}

bool exportVariationCsv(const fs::path& path, const CsvHeaderTexts& header,
                        std::span<const CsvVariationColumn> columns, std::span<const CsvObjectRow> rows) {
    const std::string text = variationCsvText(header, columns, rows);
    std::string bytes;
    bytes.reserve(text.size());
    // Converted line by line, so that one line the encoding cannot hold leaves the others converted.
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = std::min(text.find('\n', start), text.size());
        bytes += inEncoding(text.substr(start, end - start)) + "\n";
    }
    return writeFileAtomically(path,
                               std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

CsvImport parseVariationCsv(std::string_view text, int side, std::span<const ObjectId> rowIds) {
    CsvImport result;
    const std::vector<std::string_view> lines = splitLines(text);
    if (lines.empty()) return result;

    // Header: the names from field 5 on; a name given again maps to its first column.
    std::vector<std::size_t> columnOf;
    const std::vector<std::string_view> header = splitFields(lines[0]);
    for (std::size_t f = 4; f < header.size(); ++f) {
        const std::string name(valueText(header[f]));
        auto it = std::find_if(result.variations.begin(), result.variations.end(),
                               [&](const CsvImportedVariation& v) { return v.name == name; });
        if (it == result.variations.end()) {
            result.variations.push_back({name, {}});
            it = result.variations.end() - 1;
        }
        columnOf.push_back(std::size_t(it - result.variations.begin()));
    }

    const std::string_view wantedSide = side == 0 ? "A" : "B";
    for (std::size_t l = 1; l < lines.size(); ++l) {
        const std::vector<std::string_view> fields = splitFields(lines[l]);
        if (fields.size() < 3) continue;
        if (trimmedSpace(fields[0]) != wantedSide) continue;
        std::string idText(trimmedSpace(fields[1]));
        std::erase(idText, '"');
        const std::size_t first = fields[2].find("---") != std::string_view::npos ? 5 : 4;
        // Only fields under a header name are values: the comma that ends a line without
        // variation columns opens no value.
        std::vector<bool> leftOut;
        for (std::size_t f = first; f < fields.size() && f - first < columnOf.size(); ++f)
            leftOut.push_back(valueText(fields[f]) == "0");
        if (!leftOut.empty()) result.hasData = true;

        const std::optional<ObjectId> id = parseObjectIdText(idText);
        if (!id) continue;
        const auto matches = std::count(rowIds.begin(), rowIds.end(), *id);
        // Two columns of one name tick the one variation once.
        std::vector<bool> ticked(result.variations.size(), false);
        for (std::size_t d = 0; d < leftOut.size(); ++d) {
            if (!leftOut[d] || ticked[columnOf[d]]) continue;
            ticked[columnOf[d]] = true;
            auto& list = result.variations[columnOf[d]].leftOut;
            for (long m = 0; m < matches; ++m) list.push_back(*id);
        }
    }
    if (!result.hasData) result.variations.clear();
    return result;
}

CsvImport importVariationCsv(const fs::path& path, int side, std::span<const ObjectId> rowIds) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        // The chosen name is created, as a save would, so the choice stays visible; it holds nothing.
        writeFileAtomically(path, {});
        return {};
    }
    auto bytes = readWholeFile(path);
    if (!bytes) return {};
    const std::string_view raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::string text;
    if (auto s = enc::toUTF8(raw, GetCurrentEncoding()))
        text = std::move(*s);
    else
        text.assign(raw);
    return parseVariationCsv(text, side, rowIds);
}

} // namespace q7n::files
