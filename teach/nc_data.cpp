// NC placement data files: the block classifier, the table conversion, the other maker's layout,
// the line reader and the records made from the native NC text.
//
// All text is handled as bytes of the file (the part names stay in the file's Shift-JIS). Searches
// stop at the first NUL of a text, as the text's readers do. Numbers are read in the way of atol,
// but saturated to the 32-bit range of the record fields, so that no text overflows them.
#include "teach/nc_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "files/file_hooks.h"
#include "files/program_file.h"
#include "files/program_save.h"
#include "model/settings/prefers.h"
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
constexpr long long kFieldMax = std::numeric_limits<SInt32>::max();

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value in the way of atol (blanks, a sign, digits up to the first other character), kept
// within +-(2^31 - 1) so that its negation fits too.
SInt32 readLong(const char* p) {
    while (isBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long v = 0;
    for (; isDigit(*p); ++p) v = std::min(kFieldMax, v * 10 + (*p - '0'));
    return SInt32(negative ? -v : v);
}

// A decimal fraction in millimetres times 100 (board units of 10 um), truncated toward zero. Read
// digit by digit, so that 0.29 gives 29 and not the 28 of a binary 0.29 x 100.
SInt32 readMillimetres100(const char* p) {
    while (isBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long v = 0;
    for (; isDigit(*p); ++p) v = std::min(kFieldMax, v * 10 + (*p - '0'));
    int fraction[2] = {0, 0};
    if (*p == '.') {
        ++p;
        for (int i = 0; i < 2 && isDigit(*p); ++i, ++p) fraction[i] = *p - '0';
    }
    v = std::min(kFieldMax, v * 100 + fraction[0] * 10 + fraction[1]);
    return SInt32(negative ? -v : v);
}

// The first byte of a two-byte Shift-JIS character.
bool isSjisLead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The length of the first n bytes without a character cut in two: walked from the start, so that
// a second byte that looks like a first one is never taken for one.
std::size_t wholeCharacters(const char* s, std::size_t n) {
    std::size_t i = 0;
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
void copyField(char* field, std::string_view text, std::size_t limit) {
    const std::size_t n = wholeCharacters(text.data(), std::min(text.size(), limit));
    std::memcpy(field, text.data(), n);
    field[n] = 0;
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
void readTags(NCFormat& rec, const char* from) {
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
        copyField(value, std::string_view(start, std::size_t(close - start)), kNCPackageChars);
        if (t == 0)
            std::memcpy(rec.package, value, sizeof value);
        else if (t == 1)
            rec.block = readLong(value);
        else
            rec.pin = readLong(value);
    }
}

// The name after the backslash at name; tags are read when the name ended at "<PKG>".
void readName(NCFormat& rec, const char* name) {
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
    n = wholeCharacters(name, n);
    std::memcpy(rec.name, name, n);
    rec.name[n] = 0;
    if (tags) readTags(rec, name + end);
}

void readSymbol(NCFormat& rec, const char* symbol) {
    std::size_t n = 0;
    while (n <= kNCSymbolChars) {
        const char c = symbol[n];
        if (c == 0 || c == '\n' || c == '\r' || c == '\\') break;
        ++n;
    }
    copyField(rec.symbol, std::string_view(symbol, n), kNCSymbolChars);
}

// The open tag of a table line being converted.
enum class OpenTag { none, pkg, blk, pin };

void closeTag(std::string& out, OpenTag& tag) {
    static constexpr const char* kClose[] = {"", "</PKG>", "</BLK>", "</PIN>"};
    out += kClose[int(tag)];
    tag = OpenTag::none;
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
        if (count > 0 && !kind.isData)
            classifyNCBlock(kind, std::string_view(bytes.data() + at, std::size_t(count)), first);
        if (err == eofErr || (err == noErr && count < kNCBlockSize)) return noErr;
        if (err != noErr) return err;
    }
}

} // namespace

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

    const std::string_view line = block.substr(0, block.find_first_of("\r\n"));
    const auto commas = std::count(line.begin(), line.end(), ',');
    const auto tabs = std::count(line.begin(), line.end(), '\t');
    if (commas == 7 || tabs == 7) kind.partList = true;
    const auto most = std::max(commas, tabs);
    const int level = most > 9 ? 3 : most > 8 ? 2 : most > 7 ? 1 : 0;
    kind.extraColumns = std::max(kind.extraColumns, level);
}

Handle convertNCTable(Handle table, const NCFileClass& kind) {
    if (!table || !*table) return nullptr;
    const char separator = kind.tabTable ? '\t' : ',';
    const std::size_t size = std::size_t(GetHandleSize(table));
    const char* t = *table;
    const std::size_t lines = std::size_t(std::count(t, t + size, '\r')) + 1;
    const std::size_t level = std::size_t(kind.extraColumns);
    const std::size_t planned = size + lines + lines * level * 11 + std::max<std::size_t>(lines * 12, 4096);

    std::string out;
    out.reserve(planned);
    out += '$';
    std::size_t i = 0;
    if (size > 0 && t[0] == '$') {
        if (size > 1 && t[1] != 0) out += t[1];
        i = 2;
    } else {
        out += '\r';
    }

    enum class Skip { none, column, line };
    Skip skip = Skip::none;
    OpenTag tag = OpenTag::none;
    int column = 0; // the column being copied; 0 at a line start
    for (; i < size; ++i) {
        const char c = t[i];
        if (c == 0) break;
        if (c == '\n') continue;
        if (column == 0) {
            out += 'X';
            column = 1;
        }
        if (c == '\r') {
            if (skip != Skip::line) {
                closeTag(out, tag);
                out += '\r';
            }
            tag = OpenTag::none;
            skip = Skip::none;
            column = 0;
            continue;
        }
        if (skip == Skip::line) continue;
        if (c == separator) {
            switch (column) {
            case 1:
                out += 'Y';
                break;
            case 2:
                out += 'W';
                break;
            case 3:
                out += 'Z';
                break;
            case 4:
                out += ';';
                break;
            case 5:
                out += '\\';
                break;
            case 6:
            case 7:
                // The body width and height feed the automatic stamps only.
                if (level > 0) {
                    skip = Skip::column;
                } else {
                    out += '\r';
                    skip = Skip::line;
                }
                break;
            case 8:
            case 9:
            case 10:
                closeTag(out, tag);
                tag = column == 8 ? OpenTag::pkg : column == 9 ? OpenTag::blk : OpenTag::pin;
                out += column == 8 ? "<PKG>" : column == 9 ? "<BLK>" : "<PIN>";
                skip = Skip::none;
                break;
            default:
                // Columns after the eleventh are dropped; the open tag still closes, so that the
                // last field is read.
                closeTag(out, tag);
                out += '\r';
                skip = Skip::line;
                break;
            }
            ++column;
            continue;
        }
        if (skip == Skip::column) continue;
        if (c == '.' && (column == 1 || column == 2)) gIsUnitmm = 1;
        out += c;
    }
    // A last line without its CR still ends as a line, so that its part is read.
    closeTag(out, tag);
    if (column > 0 && skip != Skip::line) out += '\r';
    out += '*';
    out += '\0';

    // The planned size holds every table whose first line has as many columns as the others;
    // other tables get what their text needs.
    Handle converted = NewHandleClear(Size(std::max(planned, out.size())));
    if (!converted) return nullptr;
    std::memcpy(*converted, out.data(), out.size());
    return converted;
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
    if (!kind.isData) {
        doError(kNCErrorList, kNCNotDataError);
        return nullptr;
    }
    Handle text = NewHandleClear(Size(bytes.size()));
    if (!text) return nullptr;
    std::memcpy(*text, bytes.data(), bytes.size());
    bytes = {};

    if (kind.extraColumns == 0 && (kind.partList || createSquareStamps()))
        ncDataHooks().NCAutoStamp(text, kind.commaTable ? ',' : '\t', !kind.partList);
    if (!kind.stampInfo && (kind.commaTable || kind.tabTable)) {
        Handle converted = convertNCTable(text, kind);
        DisposeHandle(text);
        if (!converted) return nullptr;
        text = converted;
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

short makeNCdata(Handle text, Handle records, Boolean keepEmpty) {
    if (!text || !*text) return 0;
    const long capacity = ncRecordCount(records);
    LineReader reader(text, kNCDataLineLimit);
    short hasNames = 0;
    bool codes = false;
    bool angles = false;
    long r = 0;
    while (reader.next()) {
        const char* line = reader.line();
        if (line[0] == '$') continue;
        if (line[0] == '*') break;
        const char* xs = std::strchr(line, 'X');
        const char* ys = std::strchr(line, 'Y');
        SInt32 x = 0;
        SInt32 y = 0;
        if (gIsUnitmm) {
            if (xs) x = -readMillimetres100(xs + 1);
            if (ys) y = readMillimetres100(ys + 1);
        } else {
            if (xs) x = -readLong(xs + 1);
            if (ys) y = readLong(ys + 1);
        }
        if (!keepEmpty && x == 0 && y == 0) continue;
        // The records were counted by another reader (countNCStep's shorter lines): whatever it
        // counted, no line is written past the handle's last record.
        if (r >= capacity) break;
        NCFormat& rec = *ncRecord(records, r);
        rec.x = x;
        rec.y = y;
        if (const char* w = std::strchr(line, 'W')) {
            const SInt32 v = readLong(w + 1);
            if (v >= 1 && v <= 8) {
                rec.wCode = v;
                codes = true;
            } else {
                angles = true;
            }
            rec.angle = v < 0 ? v + 360 : v;
        }
        if (const char* z = std::strchr(line, 'Z')) rec.z = readLong(z + 1);
        if (const char* s = std::strchr(line, ';')) readSymbol(rec, s + 1);
        if (const char* b = std::strchr(line, '\\')) {
            hasNames = 1;
            readName(rec, b + 1);
        }
        rec.sequence = SInt32(r);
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
                wholeCharacters(name.data(), std::min({name.size(), kNCNameChars, room - 1}));
            nameText = '\\' + name.substr(0, n);
            room -= nameText.size();
        }
        if (hasComment && room > 0) {
            const std::size_t n =
                wholeCharacters(comment.data(), std::min({comment.size(), kNCSymbolChars, room - 1}));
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
