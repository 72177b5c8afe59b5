// NC placement data files: the block classifier, the table conversion, the other maker's layout,
// the line reader and the records made from the native NC text.
//
// All text is handled as bytes of the file (the part names stay in the file's Shift-JIS). Searches
// stop at the first NUL of a text, as the text's readers do. Numbers are read in the way of atol,
// but saturated to the 32-bit range of the record fields, so that no text overflows them.
#include "teach/nc_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "files/file_hooks.h"
#include "files/program_file.h"
#include "files/program_save.h"
#include "model/settings/prefers.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/file_manager.h"
#include "platform/ui/alerts.h"
#include "teach/nc_hooks.h"

Q7N_HOOK_BAG(q7n::teach::NCDataHooks)

namespace q7n::teach {

SInt32 gSize = 0;
SInt32 gFcount = 0;
UInt8 gJointSameNameStamp = 0;

namespace {

// Read and written only by the table conversion, getNCFile and makeNCdata (see nc_data.h).
UInt8 gIsUnitmm = 0;

constexpr char kCtrlZ = 0x1A;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr long long kFieldMax = std::numeric_limits<SInt32>::max();

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value in the way of atol (blanks, a sign, digits up to the first other character), kept
// within +-(2^31 - 1) so that its negation fits too.
SInt32 readLong(const char* p, bool* beyond = nullptr) {
    while (isBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long v = 0;
    for (; isDigit(*p); ++p) {
        v = v * 10 + (*p - '0');
        if (v > kFieldMax) {
            v = kFieldMax;
            if (beyond) *beyond = true;
        }
    }
    return SInt32(negative ? -v : v);
}

// A decimal fraction in millimetres times 100 (board units of 10 um), truncated toward zero. Read
// digit by digit, so that 0.29 gives 29 and not the 28 of a binary 0.29 x 100.
SInt32 readMillimetres100(const char* p, bool* beyond = nullptr) {
    while (isBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long v = 0;
    for (; isDigit(*p); ++p) v = std::min(kFieldMax + 1, v * 10 + (*p - '0'));
    int fraction[2] = {0, 0};
    if (*p == '.') {
        ++p;
        for (int i = 0; i < 2 && isDigit(*p); ++i, ++p) fraction[i] = *p - '0';
    }
    v = v * 100 + fraction[0] * 10 + fraction[1];
    if (v > kFieldMax) {
        v = kFieldMax;
        if (beyond) *beyond = true;
    }
    return SInt32(negative ? -v : v);
}

// The first byte of a two-byte Shift-JIS character.
bool isSjisLead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The length of the UTF-8 sequence a byte begins (0: a byte no sequence begins with).
std::size_t utf8Length(unsigned char c) {
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 0;
}

bool isUtf8Continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the first n bytes without a character cut in two: walked from the start, so that
// a second byte that looks like a first one is never taken for one.
std::size_t wholeCharacters(const char* s, std::size_t n, NCTextEncoding encoding) {
    std::size_t i = 0;
    if (encoding == NCTextEncoding::utf8) {
        // The lead byte tells the character's length: one that the n bytes end inside goes.
        while (i < n) {
            const std::size_t len = std::max<std::size_t>(1, utf8Length(static_cast<unsigned char>(s[i])));
            if (i + len > n) return i;
            i += len;
        }
        return n;
    }
    while (i < n) {
        if (!isSjisLead(static_cast<unsigned char>(s[i]))) {
            ++i;
        } else if (i + 1 < n) {
            i += 2;
        } else {
            return i;
        }
    }
    return n;
}

// Copies at most limit bytes of text into field (limit + 1 bytes), without a character cut in two
// by the limit or by the text's own end.
void copyField(char* field, std::string_view text, std::size_t limit, NCTextEncoding encoding) {
    const std::size_t n = wholeCharacters(text.data(), std::min(text.size(), limit), encoding);
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

std::string capitalised(std::string_view word) {
    std::string w(word);
    if (!w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = char(w[0] - 'a' + 'A');
    return w;
}

std::string_view textOf(Handle h) {
    if (!h || !*h) return {};
    const std::size_t size = std::size_t(GetHandleSize(h));
    return {*h, strnlen(*h, size)};
}

bool contains(std::string_view text, std::string_view what) {
    return text.find(what) != std::string_view::npos;
}

// Reads the text's lines in turn (the reader's position and limit).
class LineReader {
public:
    LineReader(Handle text, long limit) : position_(*text), limit_(limit) {
        preparationFGetS(text);
        line_.assign(std::size_t(limit) + 1, 0);
    }
    bool next() {
        if (!position_) return false;
        position_ = FGetS(line_.data(), limit_, position_);
        return position_ != nullptr;
    }
    const char* line() const { return line_.data(); }

private:
    char* position_;
    long limit_;
    std::vector<char> line_;
};

// Sorts the first count records of the handle by the order.
void sortRecords(Handle records, long count, long (*order)(const NCFormat&, const NCFormat&)) {
    if (count < 2) return;
    std::vector<NCFormat> sorted(static_cast<std::size_t>(count));
    std::memcpy(sorted.data(), *records, sorted.size() * kNCFormatSize);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [order](const NCFormat& a, const NCFormat& b) { return order(a, b) < 0; });
    std::memcpy(*records, sorted.data(), sorted.size() * kNCFormatSize);
}

// The tag fields after the name: each tag searched from the "<PKG>" on, its closing tag after it.
void readTags(NCFormat& rec, const char* from, NCTextEncoding encoding) {
    struct Tag {
        const char* open;
        const char* close;
    };
    static constexpr Tag kTags[] = {{"<PKG>", "</PKG>"}, {"<BLK>", "</BLK>"}, {"<PIN>", "</PIN>"}};
    for (std::size_t t = 0; t < std::size(kTags); ++t) {
        const char* open = std::strstr(from, kTags[t].open);
        if (!open) continue;
        const char* start = open + std::strlen(kTags[t].open);
        const char* close = std::strstr(start, kTags[t].close);
        if (!close || close == start) continue;
        char value[kNCPackageChars + 1];
        copyField(value, std::string_view(start, std::size_t(close - start)), kNCPackageChars, encoding);
        if (t == 0)
            std::memcpy(rec.package, value, sizeof value);
        else if (t == 1)
            rec.block = readLong(value);
        else
            rec.pin = readLong(value);
    }
}

// The name after the backslash at name; tags are read when the name ended at "<PKG>".
void readName(NCFormat& rec, const char* name, NCTextEncoding encoding) {
    std::size_t n = 0;
    bool tags = false;
    for (; n < kNCNameChars; ++n) {
        const char c = name[n];
        if (c == 0 || c == '\n' || c == '\r' || c == ';') break;
        if (c == '<' && std::strncmp(name + n, "<PKG>", 5) == 0) {
            tags = true;
            break;
        }
    }
    // A name of 31 bytes is cut there and reads no tags (its end is unknown); a first byte left
    // last, by the cut or by a damaged line, goes.
    const std::size_t end = n;
    n = wholeCharacters(name, n, encoding);
    std::memcpy(rec.name, name, n);
    rec.name[n] = 0;
    if (tags) readTags(rec, name + end, encoding);
}

void readSymbol(NCFormat& rec, const char* symbol, NCTextEncoding encoding) {
    std::size_t n = 0;
    while (n <= kNCSymbolChars) {
        const char c = symbol[n];
        if (c == 0 || c == '\n' || c == '\r' || c == '\\') break;
        ++n;
    }
    copyField(rec.symbol, std::string_view(symbol, n), kNCSymbolChars, encoding);
}

bool createSquareStamps() {
    return (prefs::read<UInt8>(kPrefSeparatedFlags) & kPrefCreateSquareStampsBit) != 0;
}

// Reads the whole file block by block into bytes, classifying the blocks on the way; the read
// error, or noErr.
OSErr readAndClassify(short ref, NCFileClass& kind, std::vector<char>& bytes) {
    bytes.clear();
    for (bool first = true;; first = false) {
        const std::size_t at = bytes.size();
        bytes.resize(at + std::size_t(kNCBlockSize));
        long count = kNCBlockSize;
        const OSErr err = FSRead(ref, &count, bytes.data() + at);
        bytes.resize(at + std::size_t(std::max(count, 0L)));
        // A spreadsheet's "CSV UTF-8" begins with a byte-order mark, which is no character of the data.
        if (first && std::string_view(bytes.data(), bytes.size()).starts_with(kUtf8Bom)) {
            bytes.erase(bytes.begin(), bytes.begin() + long(kUtf8Bom.size()));
            count -= long(kUtf8Bom.size());
        }
        if (count > 0 && !kind.isData)
            classifyNCBlock(kind, std::string_view(bytes.data() + at, std::size_t(count)), first);
        if (err == eofErr || (err == noErr && count < kNCBlockSize)) return noErr;
        if (err != noErr) return err;
    }
}

// One row of a table: its fields without their quotes, and the file's line it begins on.
struct TableRow {
    std::vector<std::string> fields;
    long line = 0;
    bool header = false; // the rest of a "$" table's first line

    std::string_view field(std::size_t i) const {
        return i < fields.size() ? std::string_view(fields[i]) : std::string_view();
    }
    bool blank() const {
        for (const std::string& f : fields)
            for (const char c : f)
                if (!isBlank(c)) return false;
        return true;
    }
};

// The rows of a table as spreadsheets write them: ended by CR, LF or CR LF; a field in double
// quotes holds separators, line ends (kept as a blank, since a native line cannot hold them) and
// doubled quotes; characters after its closing quote still belong to it.
std::vector<TableRow> tableRows(std::string_view t, char separator, long firstLine) {
    std::vector<TableRow> rows;
    TableRow row;
    std::string field;
    long line = firstLine;
    row.line = line;
    bool any = false; // the row has begun
    auto endField = [&] {
        row.fields.push_back(std::move(field));
        field.clear();
    };
    auto endRow = [&] {
        endField();
        rows.push_back(std::move(row));
        row = TableRow{};
        any = false;
    };
    std::size_t i = 0;
    while (i < t.size()) {
        const char c = t[i];
        if (c == '\r' || c == '\n') {
            if (any) endRow();
            i += (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ? 2 : 1;
            ++line;
            row.line = line;
            continue;
        }
        any = true;
        if (c == separator) {
            endField();
            ++i;
            continue;
        }
        if (c == '"' && std::all_of(field.begin(), field.end(), isBlank)) {
            field.clear();
            for (++i; i < t.size(); ++i) {
                if (t[i] == '"') {
                    if (i + 1 < t.size() && t[i + 1] == '"') {
                        field += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (t[i] == '\r' || t[i] == '\n') {
                    if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
                    ++line;
                    field += ' ';
                    continue;
                }
                field += t[i];
            }
            continue;
        }
        field += c;
        ++i;
    }
    if (any) endRow();
    return rows;
}

// The line of the text at which position at lies, counted from 0.
long lineOffset(std::string_view t, std::size_t at) {
    long n = 0;
    for (std::size_t i = 0; i < at && i < t.size(); ++i)
        if (t[i] == '\n' || (t[i] == '\r' && !(i + 1 < t.size() && t[i + 1] == '\n'))) ++n;
    return n;
}

// A decimal number as a table field holds it: blanks around it, a sign, digits with at most one
// point between or around them.
struct FieldNumber {
    bool number = false;
    bool point = false;
    long double value = 0;
};

FieldNumber fieldNumber(std::string_view f) {
    FieldNumber n;
    while (!f.empty() && isBlank(f.front())) f.remove_prefix(1);
    while (!f.empty() && isBlank(f.back())) f.remove_suffix(1);
    bool negative = false;
    if (!f.empty() && (f[0] == '+' || f[0] == '-')) {
        negative = f[0] == '-';
        f.remove_prefix(1);
    }
    int digits = 0;
    long double scale = 1;
    for (const char c : f) {
        if (isDigit(c)) {
            ++digits;
            if (n.point) {
                scale /= 10;
                n.value += scale * (c - '0');
            } else {
                n.value = n.value * 10 + (c - '0');
            }
        } else if (c == '.' && !n.point) {
            n.point = true;
        } else {
            return FieldNumber{};
        }
    }
    if (digits == 0) return FieldNumber{};
    n.number = true;
    if (negative) n.value = -n.value;
    return n;
}

// A field's text as a refusal quotes it.
std::string quoted(std::string_view f) {
    std::string q(f.substr(0, 24));
    if (f.size() > 24) q += "...";
    return "\"" + q + "\"";
}

bool looksLikeDecimalComma(std::string_view f) {
    const std::size_t comma = f.find(',');
    return comma != std::string_view::npos && comma > 0 && fieldNumber(f.substr(0, comma)).number &&
           fieldNumber(f.substr(comma + 1)).number;
}

std::string notANumber(const char* what, std::string_view f) {
    std::string reason = std::string(what) + " " + quoted(f) + " is not a number";
    if (looksLikeDecimalComma(f)) reason += " (a decimal comma: the import reads a point)";
    return reason;
}

// Why a row cannot be a placement by the text of its fields; empty when it can.
std::string rowNumbersReason(const TableRow& r, std::size_t usual) {
    constexpr std::size_t kPartColumns = 6;
    if (r.fields.size() < kPartColumns && usual >= kPartColumns)
        return "it has " + std::to_string(r.fields.size()) +
               " columns; a part needs 6: X, Y, angle, stamp number, symbol and part name";
    if (!fieldNumber(r.field(0)).number) return notANumber("X", r.field(0));
    if (!fieldNumber(r.field(1)).number) return notANumber("Y", r.field(1));
    auto blankOrNumber = [](std::string_view f) {
        return std::all_of(f.begin(), f.end(), isBlank) || fieldNumber(f).number;
    };
    if (!blankOrNumber(r.field(2))) return notANumber("the angle", r.field(2));
    if (!blankOrNumber(r.field(3))) return notANumber("the stamp number", r.field(3));
    return {};
}

// Why a row's numbers do not fit the record's fields in the file's unit; empty when they fit.
std::string rowRangeReason(const TableRow& r, bool millimetres, std::size_t level) {
    constexpr long double kPositionMax = std::numeric_limits<SInt32>::max();
    for (std::size_t i : {std::size_t(0), std::size_t(1)}) {
        const FieldNumber n = fieldNumber(r.field(i));
        const long double units = millimetres ? n.value * 100 : n.value;
        if (units > kPositionMax || units < -kPositionMax)
            return std::string(i == 0 ? "X " : "Y ") + quoted(r.field(i)) +
                   " is beyond the range of a position";
    }
    struct Limit {
        std::size_t column;
        const char* what;
        long double low, high;
        bool needsLevel;
    };
    static constexpr Limit kLimits[] = {{2, "the angle", -32768, 32767, false},
                                        {3, "the stamp number", -32768, 32767, false},
                                        {9, "the block number", -32768, 32767, true},
                                        {10, "the pin number", 0, 255, true}};
    for (const Limit& l : kLimits) {
        if (l.needsLevel && level == 0) continue;
        const FieldNumber n = fieldNumber(r.field(l.column));
        if (!n.number) continue;
        const long double whole = n.value < 0 ? -std::floor(-n.value) : std::floor(n.value);
        if (whole < l.low || whole > l.high)
            return std::string(l.what) + " " + quoted(r.field(l.column)) + " is beyond its range (" +
                   std::to_string(long(l.low)) + " to " + std::to_string(long(l.high)) + ")";
    }
    return {};
}

// The unit a title's X or Y column names ("X (mil)", "PosX [in]", "Mid X um"), or none.
std::string namedUnit(std::string_view title) {
    std::string word;
    auto unitOf = [](const std::string& w) -> std::string {
        if (w == "mil" || w == "mils" || w == "thou") return "mils";
        if (w == "in" || w == "inch" || w == "inches") return "inches";
        if (w == "um" || w == "\xC2\xB5m" || w == "\xCE\xBCm" || w == "micron" || w == "microns")
            return "micrometres";
        return {};
    };
    for (std::size_t i = 0; i <= title.size(); ++i) {
        const char c = i < title.size() ? title[i] : ' ';
        const auto u = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || u >= 0x80) {
            word += c;
        } else if (c >= 'A' && c <= 'Z') {
            word += char(c - 'A' + 'a');
        } else {
            if (std::string unit = unitOf(word); !unit.empty()) return unit;
            word.clear();
        }
    }
    return {};
}

// The native line of a table row: X, Y, W, Z, the symbol and the name; with extra columns the
// package, block and pin as tags (the body sizes feed the automatic stamps only).
std::string nativeLine(const TableRow& r, std::size_t level) {
    static constexpr const char* kLead[] = {"X", "Y", "W", "Z", ";", "\\"};
    std::string line;
    const std::size_t n = r.fields.size();
    for (std::size_t i = 0; i < 6 && i < n; ++i) {
        line += kLead[i];
        line += r.fields[i];
    }
    if (level > 0) {
        static constexpr const char* kOpen[] = {"<PKG>", "<BLK>", "<PIN>"};
        static constexpr const char* kClose[] = {"</PKG>", "</BLK>", "</PIN>"};
        for (std::size_t k = 0; k < 3 && 8 + k < n; ++k) {
            line += kOpen[k];
            line += r.fields[8 + k];
            line += kClose[k];
        }
    }
    line += '\r';
    return line;
}

} // namespace

NCTextEncoding ncTextEncoding(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t len = utf8Length(c);
        if (len == 0 || i + len > text.size()) return NCTextEncoding::shiftJis;
        for (std::size_t k = 1; k < len; ++k)
            if (!isUtf8Continuation(static_cast<unsigned char>(text[i + k]))) return NCTextEncoding::shiftJis;
        // Overlong and surrogate forms are no UTF-8 a tool writes.
        if (len == 3) {
            const auto d = static_cast<unsigned char>(text[i + 1]);
            if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F)) return NCTextEncoding::shiftJis;
        }
        if (len == 4) {
            const auto d = static_cast<unsigned char>(text[i + 1]);
            if ((c == 0xF0 && d < 0x90) || (c == 0xF4 && d > 0x8F)) return NCTextEncoding::shiftJis;
        }
        i += len;
    }
    return NCTextEncoding::utf8;
}

bool ncUnitIsMm() {
    return gIsUnitmm != 0;
}

void clearNCUnit() {
    gIsUnitmm = 0;
}

long ncRecordCount(Handle records) {
    if (!records || !*records) return 0;
    return long(std::size_t(GetHandleSize(records)) / kNCFormatSize);
}

NCFormat* ncRecord(Handle records, long index) {
    return reinterpret_cast<NCFormat*>(*records + std::size_t(index) * kNCFormatSize);
}

void classifyNCBlock(NCFileClass& kind, std::string_view block, bool first) {
    if (kind.isData) return;
    block = block.substr(0, strnlen(block.data(), block.size()));
    if (first && block.starts_with(kUtf8Bom)) block.remove_prefix(kUtf8Bom.size());
    if (contains(block, "%END_OF_STAMP_INFO")) kind.stampInfo = true;
    if ((first && !block.empty() && (block[0] == '$' || block[0] == 'G')) || contains(block, "%NCDATA")) {
        kind.isData = true;
        return;
    }
    if (!block.empty() && block[0] == '%' && contains(block, "%STAMP_INFO_HEADER")) {
        kind.isData = kind.stampInfo = true;
        return;
    }
    if (std::count(block.begin(), block.end(), ',') > 3) kind.commaTable = true;
    if (std::count(block.begin(), block.end(), '\t') > 3) kind.tabTable = true;
    if (kind.commaTable || kind.tabTable) kind.isData = true;

    // The first line's separators, outside double quotes: a quoted value may hold a comma.
    long commas = 0, tabs = 0, semicolons = 0;
    bool inQuotes = false;
    for (const char c : block) {
        if (!inQuotes && (c == '\r' || c == '\n')) break;
        if (c == '"') inQuotes = !inQuotes;
        if (inQuotes) continue;
        commas += c == ',';
        tabs += c == '\t';
        semicolons += c == ';';
    }
    if (first && semicolons > 3 && semicolons > commas && semicolons > tabs) kind.semicolonTable = true;
    if (commas == 7 || tabs == 7) kind.partList = true;
    const auto most = std::max(commas, tabs);
    const int level = most > 9 ? 3 : most > 8 ? 2 : most > 7 ? 1 : 0;
    kind.extraColumns = std::max(kind.extraColumns, level);
}

Handle convertNCTable(Handle table, const NCFileClass& kind, NCTableReport* report) {
    if (!table || !*table) return nullptr;
    const char separator = kind.tabTable ? '\t' : ',';
    std::string_view t = textOf(table);
    const std::size_t level = std::size_t(kind.extraColumns);
    const std::size_t lines = std::size_t(std::count(t.begin(), t.end(), '\r')) + 1;
    const std::size_t planned = std::size_t(GetHandleSize(table)) + lines + lines * level * 11 +
                                std::max<std::size_t>(lines * 12, 4096);
    if (t.starts_with(kUtf8Bom)) t.remove_prefix(kUtf8Bom.size());

    std::string out;
    out.reserve(planned);
    out += '$';
    std::size_t at = 0;
    // A table that begins with "$" keeps its first two characters as the header line; the rest of
    // that line is converted onto it, as a header's words (it makes no record).
    bool headerRest = false;
    if (!t.empty() && t[0] == '$') {
        const char second = t.size() > 1 ? t[1] : '\0';
        out += second == '\n' ? '\r' : second;
        at = std::min<std::size_t>(2, t.size());
        if (second == '\r' && at < t.size() && t[at] == '\n') ++at;
        headerRest = second != '\r' && second != '\n' && second != '\0';
    } else {
        out += '\r';
    }

    std::vector<TableRow> rows = tableRows(t.substr(at), separator, 1 + lineOffset(t, at));
    if (headerRest && !rows.empty()) rows.front().header = true;
    // The layout of the table is the column count most of its rows have.
    std::map<std::size_t, long> counts;
    for (const TableRow& r : rows)
        if (!r.header && !r.blank()) ++counts[r.fields.size()];
    std::size_t usual = 0;
    long most = 0;
    for (const auto& [columns, n] : counts) {
        if (n < most) continue;
        usual = columns;
        most = n;
    }

    // First the rows' numbers, which decide the unit of the whole file; then their ranges in it.
    std::vector<bool> keep(rows.size(), false);
    bool millimetres = false;
    NCTableReport local;
    NCTableReport& rep = report ? *report : local;
    rep = {};
    bool first = true;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TableRow& r = rows[i];
        if (r.header || r.blank()) continue;
        std::string reason = rowNumbersReason(r, usual);
        // A first row of words where X and Y should be is the table's title row.
        auto words = [](std::string_view f) { return std::none_of(f.begin(), f.end(), isDigit); };
        const bool title = first && words(r.field(0)) && words(r.field(1));
        first = false;
        if (!reason.empty()) {
            rep.refused.push_back({r.line, std::move(reason), title});
            if (title && rep.unitProblem.empty())
                for (std::size_t column : {std::size_t(0), std::size_t(1)})
                    if (const std::string unit = namedUnit(r.field(column)); !unit.empty()) {
                        rep.unitProblem =
                            "The title row of this file gives its positions in " + unit + " (" +
                            quoted(r.field(column)) +
                            "). The import reads millimetres, with a decimal point, or units of "
                            "10 micrometres.";
                        break;
                    }
            continue;
        }
        keep[i] = true;
        millimetres = millimetres || fieldNumber(r.field(0)).point || fieldNumber(r.field(1)).point;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!keep[i]) continue;
        if (std::string reason = rowRangeReason(rows[i], millimetres, level); !reason.empty()) {
            rep.refused.push_back({rows[i].line, std::move(reason), false});
            keep[i] = false;
        }
    }
    std::sort(rep.refused.begin(), rep.refused.end(),
              [](const NCRowRefusal& a, const NCRowRefusal& b) { return a.row < b.row; });
    if (millimetres) gIsUnitmm = 1;

    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].header) {
            out += nativeLine(rows[i], level);
        } else if (keep[i]) {
            out += nativeLine(rows[i], level);
            ++rep.kept;
        }
    }
    out += '*';
    out += '\0';

    // The planned size holds every table whose first line has as many columns as the others;
    // other tables get what their text needs.
    Handle converted = NewHandleClear(Size(std::max(planned, out.size())));
    if (!converted) return nullptr;
    std::memcpy(*converted, out.data(), out.size());
    return converted;
}

bool reportNCRefusals(const std::vector<NCRowRefusal>& refused, long kept, const char* unit) {
    // A file of another program may refuse every one of a hundred thousand rows: the log names the
    // first ones and counts the rest.
    constexpr std::size_t kLoggedRefusals = 200;
    for (std::size_t i = 0; i < refused.size() && i < kLoggedRefusals; ++i)
        Write2LogPrintf("NC data: %s %ld left out: %s", unit, refused[i].row, refused[i].reason.c_str());
    if (refused.size() > kLoggedRefusals)
        Write2LogPrintf("NC data: %zu more %ss left out", refused.size() - kLoggedRefusals, unit);
    if (kept == 0) {
        std::string text = std::string(q7n::alerts::numberedText(kNCErrorList, kNCNotDataError));
        if (!text.empty() && text.back() == '.') text.pop_back();
        text += ": none of its " + std::string(unit) + "s holds a placement.";
        if (!refused.empty()) {
            const NCRowRefusal& first =
                refused.front().title && refused.size() > 1 ? refused[1] : refused.front();
            text += " " + capitalised(unit) + " " + std::to_string(first.row) + ": " + first.reason + ".";
        }
        doErrorOut2(PascalString(text).p());
        return false;
    }
    const bool onlyTitle = refused.size() == 1 && refused.front().title;
    if (refused.empty() || onlyTitle) return true;
    const NCRowRefusal& first = refused.front().title && refused.size() > 1 ? refused[1] : refused.front();
    const std::string text =
        std::to_string(refused.size()) + " " + unit + (refused.size() == 1 ? " was" : "s were") +
        " left out of this file (the log names " +
        (refused.size() > kLoggedRefusals ? "the first " + std::to_string(kLoggedRefusals) : "each") + "). " +
        capitalised(unit) + " " + std::to_string(first.row) + ": " + first.reason + ".";
    doNote2(PascalString(text).p());
    return true;
}

Handle getNCFile(unsigned char* fileName) {
    clearNCUnit();
    FSSpec spec{};
    if (!getOpenFileName(&spec, 0)) return nullptr;
    short ref = 0;
    if (const OSErr err = FSpOpenDF(&spec, fsRdPerm, &ref); err != noErr) {
        diskError(err);
        return nullptr;
    }
    if (fileName) std::memcpy(fileName, spec.name, std::size_t(spec.name[0]) + 1);
    struct CloseFile {
        short ref;
        ~CloseFile() { FSClose(ref); }
    } closer{ref};

    NCFileClass kind;
    std::vector<char> bytes;
    if (const OSErr err = readAndClassify(ref, kind, bytes); err != noErr) {
        diskError(err);
        return nullptr;
    }
    if (bytes.empty()) return nullptr;
    if (kind.semicolonTable && !kind.stampInfo) {
        doErrorOut2(PascalString(kNCSemicolonText).p());
        return nullptr;
    }
    if (!kind.isData) {
        doError(kNCErrorList, kNCNotDataError);
        return nullptr;
    }
    const bool table = !kind.stampInfo && (kind.commaTable || kind.tabTable);
    // A native text written on Linux ends its lines with LF alone, which the line reader skips:
    // without a CR anywhere its LFs are the line ends.
    if (!table && bytes.front() == '$' && std::find(bytes.begin(), bytes.end(), '\r') == bytes.end())
        std::replace(bytes.begin(), bytes.end(), '\n', '\r');
    Handle text = NewHandleClear(Size(bytes.size()));
    if (!text) return nullptr;
    std::memcpy(*text, bytes.data(), bytes.size());
    bytes = {};

    if (kind.extraColumns == 0 && (kind.partList || createSquareStamps()))
        ncDataHooks().NCAutoStamp(text, kind.commaTable ? ',' : '\t', !kind.partList);
    if (table) {
        NCTableReport report;
        Handle converted = convertNCTable(text, kind, &report);
        DisposeHandle(text);
        if (!converted) return nullptr;
        text = converted;
        if (!report.unitProblem.empty()) {
            doErrorOut2(PascalString(report.unitProblem).p());
            DisposeHandle(text);
            return nullptr;
        }
        if (!reportNCRefusals(report.refused, report.kept, "row")) {
            DisposeHandle(text);
            return nullptr;
        }
    }
    const std::string name(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
    hooks::Hooks<files::MainWindowFileHooks>::get().setNSWindowTitle(name, 1);
    return text;
}

long preparationFGetS(Handle text) {
    gSize = text && *text ? SInt32(GetHandleSize(text)) : 0;
    gFcount = 0;
    return gSize;
}

char* FGetS(char* line, long limit, char* position) {
    if (!line) return nullptr;
    line[0] = 0;
    if (!position) return nullptr;
    long n = 0;
    for (long examined = 0; examined < limit; ++examined) {
        if (gFcount >= gSize) {
            line[n] = 0;
            return nullptr;
        }
        const char c = *position;
        if (c == 0 || c == kCtrlZ) {
            line[n] = 0;
            return nullptr;
        }
        ++position;
        ++gFcount;
        if (c == '\r') {
            line[n] = 0;
            return position;
        }
        if (c != '\n') line[n++] = c;
    }
    line[n] = 0;
    return position;
}

long countNCStep(Handle text) {
    if (!text || !*text) return 0;
    LineReader reader(text, kNCCountLineLimit);
    long count = 0;
    while (reader.next()) {
        const char first = reader.line()[0];
        if (first == '*') break;
        if (first != '$') ++count;
    }
    return count;
}

short makeNCdata(Handle text, Handle records, Boolean keepEmpty, std::vector<NCRowRefusal>* refused) {
    if (!text || !*text) return 0;
    const long capacity = ncRecordCount(records);
    const NCTextEncoding encoding = ncTextEncoding(textOf(text));
    LineReader reader(text, kNCDataLineLimit);
    short hasNames = 0;
    bool codes = false;
    bool angles = false;
    long r = 0;
    long lineNo = 0;
    auto refuse = [&](std::string reason) {
        if (refused) refused->push_back({lineNo, std::move(reason), false});
    };
    // A number read whole into a record field narrower than 32 bits: one that does not fit it
    // would wrap into another value.
    auto fits = [](SInt32 v, bool beyond, long low, long high) { return !beyond && v >= low && v <= high; };
    while (reader.next()) {
        ++lineNo;
        const char* line = reader.line();
        if (line[0] == '$') continue;
        if (line[0] == '*') break;
        const char* xs = std::strchr(line, 'X');
        const char* ys = std::strchr(line, 'Y');
        SInt32 x = 0;
        SInt32 y = 0;
        bool beyond = false;
        if (gIsUnitmm) {
            if (xs) x = -readMillimetres100(xs + 1, &beyond);
            if (ys) y = readMillimetres100(ys + 1, &beyond);
        } else {
            if (xs) x = -readLong(xs + 1, &beyond);
            if (ys) y = readLong(ys + 1, &beyond);
        }
        if (beyond) {
            refuse("X or Y is beyond the range of a position");
            continue;
        }
        if (!keepEmpty && x == 0 && y == 0) continue;
        const char* w = std::strchr(line, 'W');
        const char* z = std::strchr(line, 'Z');
        bool wBeyond = false, zBeyond = false;
        const SInt32 v = w ? readLong(w + 1, &wBeyond) : 0;
        const SInt32 zValue = z ? readLong(z + 1, &zBeyond) : 0;
        if (!fits(v, wBeyond, -32768, 32767)) {
            refuse("the angle is beyond its range (-32768 to 32767)");
            continue;
        }
        if (!fits(zValue, zBeyond, -32768, 32767)) {
            refuse("the stamp number is beyond its range (-32768 to 32767)");
            continue;
        }
        // The records were counted by another reader (countNCStep's shorter lines): whatever it
        // counted, no line is written past the handle's last record.
        if (r >= capacity) break;
        NCFormat rec{};
        rec.x = x;
        rec.y = y;
        if (w) {
            if (v >= 1 && v <= 8) rec.wCode = v;
            rec.angle = v < 0 ? v + 360 : v;
        }
        rec.z = zValue;
        if (const char* s = std::strchr(line, ';')) readSymbol(rec, s + 1, encoding);
        const char* b = std::strchr(line, '\\');
        if (b) readName(rec, b + 1, encoding);
        if (rec.block < -32768 || rec.block > 32767) {
            refuse("the block number is beyond its range (-32768 to 32767)");
            continue;
        }
        if (rec.pin < 0 || rec.pin > 255) {
            refuse("the pin number is beyond its range (0 to 255)");
            continue;
        }
        if (b) hasNames = 1;
        if (w) (rec.wCode != 0 ? codes : angles) = true;
        rec.sequence = SInt32(r);
        // The caller's records are zeroed: a refused line leaves nothing behind.
        *ncRecord(records, r) = rec;
        ++r;
    }

    // W codes 1 to 8 are eighths of a turn, but only in a file that gives no angle in W.
    if (codes && !angles)
        for (long i = 0; i < capacity; ++i) {
            NCFormat& rec = *ncRecord(records, i);
            rec.angle = rec.wCode != 0 ? (rec.wCode - 1) * 45 : 0;
        }
    if (hasNames) {
        for (long i = 0; i < capacity; ++i) {
            NCFormat& rec = *ncRecord(records, i);
            if (rec.name[0] == 0) std::snprintf(rec.name, sizeof rec.name, "Z%04ld", long(rec.z));
        }
        sortRecords(records, capacity, compareNCDataName);
    } else {
        sortRecords(records, r, compareNCDataZ);
    }
    return hasNames;
}

short newPanaFormat(Handle text) {
    const std::string_view all = textOf(text);
    const std::size_t begin = all.find("%NCDATA");
    if (begin == std::string_view::npos) return 0;
    const std::size_t start = begin + std::strlen("%NCDATA");
    std::size_t end = all.find("%MARKLAND", start);
    if (end == std::string_view::npos) {
        if (doCaution(kNCCautionList, kNCNoMarklandCaution) == 1) return 0;
        end = all.find('*', start);
        if (end == std::string_view::npos) return 0;
    }
    const std::string_view data = all.substr(start, end - start);
    const NCTextEncoding encoding = ncTextEncoding(data);
    const std::size_t lines = std::size_t(std::count(data.begin(), data.end(), '\r'));
    const std::size_t budget = lines * 76;

    // Each line is at most kLineChars characters and its CR, so that the header "$" CR, the lines
    // and the end "*" CR NUL fit the 76 bytes a line is given.
    constexpr std::size_t kLineChars = 70;
    std::string out = "$\r";
    for (std::size_t cr = data.find('\r'); cr != std::string_view::npos; cr = data.find('\r', cr + 1)) {
        if (start + cr + 1 < all.size() && all[start + cr + 1] == '*') break;
        std::size_t at = cr + 1;
        std::string numbers;
        static constexpr struct {
            char letter;
            int divisor;
        } kFields[] = {{'X', 10}, {'Y', 10}, {'W', 1}, {'Z', 1}};
        for (const auto& f : kFields) {
            const std::size_t p = data.find(f.letter, at);
            if (p == std::string_view::npos) continue;
            at = p + 1;
            const std::string digits(data.substr(at, 32));
            char field[32];
            std::snprintf(field, sizeof field, "%c%ld", f.letter, long(readLong(digits.c_str()) / f.divisor));
            numbers += field;
        }
        // The texts of "PN(" and "C(" without their spaces.
        auto bracketed = [&](std::string_view open) {
            std::string value;
            const std::size_t p = data.find(open, at);
            if (p == std::string_view::npos) return std::pair(false, value);
            const std::size_t from = p + open.size();
            const std::size_t close = data.find(')', from);
            if (close == std::string_view::npos) return std::pair(false, value);
            at = close + 1;
            for (const char c : data.substr(from, close - from))
                if (c != ' ') value += c;
            return std::pair(true, value);
        };
        auto [hasName, name] = bracketed("PN(");
        auto [hasComment, comment] = bracketed("C(");
        // The name is worth more than the comment (the symbol keeps 15 bytes only): the name gets
        // the room first.
        std::size_t room = kLineChars - numbers.size();
        std::string line = numbers;
        std::string nameText;
        if (hasName && room > 0) {
            const std::size_t n =
                wholeCharacters(name.data(), std::min({name.size(), kNCNameChars, room - 1}), encoding);
            nameText = '\\' + name.substr(0, n);
            room -= nameText.size();
        }
        if (hasComment && room > 0) {
            const std::size_t n = wholeCharacters(
                comment.data(), std::min({comment.size(), kNCSymbolChars, room - 1}), encoding);
            line += ';' + comment.substr(0, n);
        }
        line += nameText;
        out += line;
        out += '\r';
    }
    out += "*\r";
    out += '\0';
    if (budget == 0) return 1;
    out.resize(budget, '\0');
    if (std::size_t(GetHandleSize(text)) < budget) {
        SetHandleSize(text, Size(budget));
        if (MemError() != noErr) return 0;
    }
    std::memcpy(*text, out.data(), budget);
    return 1;
}

long compareNCDataName(const NCFormat& a, const NCFormat& b) {
    for (std::size_t i = 0; i < sizeof a.name; ++i) {
        const auto ca = static_cast<unsigned char>(a.name[i]);
        const auto cb = static_cast<unsigned char>(b.name[i]);
        if (ca != cb) return long(ca) - long(cb);
        if (ca == 0) break;
    }
    return long(a.sequence) - long(b.sequence);
}

long compareNCDataZ(const NCFormat& a, const NCFormat& b) {
    if (a.z != b.z) return long(a.z) - long(b.z);
    return long(a.sequence) - long(b.sequence);
}

long compareNCsequenceNum(const NCFormat& a, const NCFormat& b) {
    return long(a.sequence) - long(b.sequence);
}

} // namespace q7n::teach
