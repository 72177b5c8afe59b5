/*
 * Converts text between UTF-8 and older 8-bit encodings through iconv, and edits C and Pascal
 * strings without splitting characters. Whole-text conversions go through runIconv, while cutting
 * and replacing go through walkCharacters, which decodes one character at a time. The local
 * encoding has two independent sources that can disagree: GetCurrentEncoding asks the version
 * resource's region on each call, while C_Encoding and isLangThai use the first preferred language
 * and keep their answer in two atomics until resetEncodingCaches. The conversion helpers return
 * nothing on failure, and each public wrapper then picks its own fallback: another encoding, an
 * empty string or an untouched destination.
 */
#include "platform/system/text_encoding.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iconv.h>

#include "platform/resources/resources.h"
#include "platform/system/user_defaults.h"

namespace q7n::enc {
namespace {

// One iconv conversion descriptor, closed on scope exit.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    // A copy would hold the same descriptor, and both destructors would close it.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // iconv_open reports failure as -1 cast to iconv_t, not as null, so a test for null would miss
    // it.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Converts all of in or returns nothing. An unknown encoding arrives here as a null name and fails
// before iconv_open sees it. Empty input succeeds with an empty string.
std::optional<std::string> runIconv(const char* to, const char* from, std::string_view in) {
    if (!to || !from) return std::nullopt;
    Converter cv(to, from);
    if (!cv.ok()) return std::nullopt;
    // Only a first guess at the size; the loop doubles the buffer when iconv runs out of room.
    std::string out(in.size() * 4 + 16, '\0');
    char* inp = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    std::size_t used = 0;
    for (;;) {
        // Recomputed from used on each pass, because the resize below may move the buffer and
        // leave an old pointer dangling. The input pointer and inLeft are advanced by iconv
        // itself, so a retry resumes after the last converted character.
        char* outp = out.data() + used;
        std::size_t outLeft = out.size() - used;
        std::size_t r = inLeft ? iconv(cv.get(), &inp, &inLeft, &outp, &outLeft)
                               : iconv(cv.get(), nullptr, nullptr, &outp, &outLeft);
        used = std::size_t(outp - out.data());
        if (r != std::size_t(-1)) {
            if (inLeft == 0) {
                // Flush any shift state, then stop.
                outp = out.data() + used;
                outLeft = out.size() - used;
                if (iconv(cv.get(), nullptr, nullptr, &outp, &outLeft) == std::size_t(-1))
                    return std::nullopt;
                used = std::size_t(outp - out.data());
                break;
            }
            continue;
        }
        if (errno != E2BIG) return std::nullopt; // a character the target cannot hold, or bad input
        out.resize(out.size() * 2);
    }
    // Drops the unused zero bytes, so that size() is the true length of the converted text, on
    // which callers rely when they copy it.
    out.resize(used);
    return out;
}

// Walks the characters of text in encoding e: calls step(offset, length, codePoint) for each
// whole character; a byte that does not decode is reported alone with code point -1. Stops when
// step returns false.
void walkCharacters(std::string_view text, StringEncoding e,
                    const std::function<bool(std::size_t, std::size_t, long)>& step) {
    // UCS-4LE gives every character exactly four bytes, which makes "one character" a fixed output
    // size. An encoding without an iconv name is walked as UTF-8.
    Converter cv("UCS-4LE", iconvName(e) ? iconvName(e) : "UTF-8");
    std::size_t pos = 0;
    while (pos < text.size()) {
        // These defaults stand when nothing decodes, or when the converter did not open: the walk
        // then moves on by one byte, so it still reaches the end.
        std::size_t len = 1;
        long cp = -1;
        if (cv.ok()) {
            char* inp = const_cast<char*>(text.data() + pos);
            std::size_t inLeft = text.size() - pos;
            unsigned char out[4];
            char* outp = reinterpret_cast<char*>(out);
            std::size_t outLeft = sizeof out;
            // Room for exactly one character: iconv converts one and stops.
            std::size_t r = iconv(cv.get(), &inp, &inLeft, &outp, &outLeft);
            const std::size_t consumed = (text.size() - pos) - inLeft;
            // With more text waiting, E2BIG is the normal outcome: for "ab" iconv writes 'a',
            // finds no room for 'b' and returns -1 with one byte consumed. A full output buffer
            // shows that a character was really produced.
            if (consumed > 0 && outLeft == 0 && (r != std::size_t(-1) || errno == E2BIG)) {
                len = consumed;
                cp = long(out[0]) | (long(out[1]) << 8) | (long(out[2]) << 16) | (long(out[3]) << 24);
            } else {
                iconv(cv.get(), nullptr, nullptr, nullptr, nullptr); // reset after an error
            }
        }
        if (!step(pos, len, cp)) return;
        pos += len;
    }
}

// Both caches use -1 for "not decided yet". This one is 64 bits wide because values such as
// 0x80000003 would turn negative in a signed 32-bit integer and look undecided.
std::atomic<std::int64_t> gCEncoding{-1};
std::atomic<int> gLangThai{-1};

// Cuts the charset and modifier and unifies the separator: "ja_JP.UTF-8" becomes "ja-JP".
std::string normaliseLocale(std::string s) {
    if (auto at = s.find_first_of(".@"); at != std::string::npos) s.resize(at);
    for (char& c : s) {
        if (c == '_') c = '-';
    }
    return s;
}

std::string primary(const std::string& tag) {
    return tag.substr(0, tag.find('-'));
}

// Plain "zh" and "zh-TW" do not match; "zh-Hans-CN" does, through the prefix test.
bool isSimplifiedChinese(const std::string& tag) {
    std::string t = normaliseLocale(tag);
    return t.rfind("zh-Hans", 0) == 0 || t == "zh-CN" || t == "zh-SG";
}

} // namespace

const char* iconvName(StringEncoding e) {
    switch (e) {
    case kUTF8StringEncoding:
        return "UTF-8";
    case kShiftJISStringEncoding:
        return "CP932";
    case kMacRomanStringEncoding:
        return "MACINTOSH";
    case kMacKoreanStringEncoding:
        return "CP949";
    case kMacChineseSimpStringEncoding:
        return "CP936";
    case kMacThaiStringEncoding:
        return "CP874";
    default:
        return nullptr;
    }
}

std::optional<std::string> convert(std::string_view text, StringEncoding from, StringEncoding to) {
    return runIconv(iconvName(to), iconvName(from), text);
}

std::optional<std::string> fromUTF8(std::string_view utf8, StringEncoding to, std::size_t maxBytes) {
    // The whole text is converted before it is cut, so a character the target cannot hold fails
    // the call even if it lies beyond maxBytes.
    auto out = convert(utf8, kUTF8StringEncoding, to);
    if (out && out->size() > maxBytes) out->resize(fitCharacters(*out, to, maxBytes));
    return out;
}

std::optional<std::string> toUTF8(std::string_view bytes, StringEncoding from) {
    return convert(bytes, from, kUTF8StringEncoding);
}

std::size_t fitCharacters(std::string_view text, StringEncoding e, std::size_t maxBytes) {
    // Text that already fits is accepted without being decoded.
    if (text.size() <= maxBytes) return text.size();
    std::size_t fit = 0;
    walkCharacters(text, e, [&](std::size_t pos, std::size_t len, long) {
        // Two double-byte characters with a limit of 3: the first ends at 2 and fits, the second
        // would end at 4, so the answer is 2.
        if (pos + len > maxBytes) return false;
        fit = pos + len;
        return true;
    });
    return fit;
}

std::vector<std::string> preferredLanguages() {
    std::vector<std::string> langs;
    // An array here settles the matter even when it is empty or holds no strings; the environment
    // is not consulted. Its entries are returned as stored, which is why callers normalise the tag
    // themselves.
    if (auto v = UserDefaults::standard().object("AppleLanguages"); v && v->array()) {
        for (const auto& item : *v->array()) {
            if (const std::string* s = item.string()) langs.push_back(*s);
        }
        return langs;
    }
    auto add = [&](std::string s) {
        s = normaliseLocale(std::move(s));
        // "C" and "POSIX" name no language. "C.UTF-8" is dropped too, since its charset has been
        // cut off by now.
        if (!s.empty() && s != "C" && s != "POSIX") langs.push_back(s);
    };
    // A colon-separated list in order of preference: "ja_JP:en" gives "ja-JP" and "en". Empty
    // entries are dropped by add, and if nothing remains the locale variables below are tried.
    if (const char* l = std::getenv("LANGUAGE"); l && *l) {
        std::string all = l;
        std::size_t start = 0;
        while (start <= all.size()) {
            std::size_t colon = all.find(':', start);
            add(all.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
        if (!langs.empty()) return langs;
    }
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* l = std::getenv(var); l && *l) {
            add(l);
            // The first variable that is set and not empty decides, even if add rejects it:
            // LC_ALL=C hides LANG=ja_JP and leaves the list empty.
            break;
        }
    }
    return langs;
}

void resetEncodingCaches() {
    gCEncoding = -1;
    gLangThai = -1;
}

} // namespace q7n::enc

using namespace q7n::enc;

short getInternational() {
    auto v = q7n::res::version(1);
    return v ? short(v->region) : short(0);
}

StringEncoding GetCurrentEncoding() {
    switch (getInternational()) {
    case kRegionJapan:
        return kShiftJISStringEncoding;
    case kRegionKorea:
        return kMacKoreanStringEncoding;
    case kRegionChina:
        return kMacChineseSimpStringEncoding;
    default:
        return kDefaultCStringEncoding;
    }
}

UInt32 GetCurrentCFEncoding() {
    const StringEncoding e = GetCurrentEncoding();
    switch (e) {
    case kUTF8StringEncoding:
        return kCFEncodingUTF8;
    case kShiftJISStringEncoding:
        return kCFEncodingDOSJapanese;
    case kMacRomanStringEncoding:
        return kCFEncodingMacRoman;
    default:
        // Values with the top bit set carry the CF number in their low bits: 0x80000019 gives 25,
        // kCFEncodingMacChineseSimp.
        return (e & 0x80000000u) ? (e & 0x7FFFFFFFu) : kCFEncodingInvalid;
    }
}

StringEncoding C_Encoding() {
    std::int64_t cached = gCEncoding.load();
    if (cached >= 0) return StringEncoding(cached);
    StringEncoding e = kDefaultCStringEncoding;
    auto langs = preferredLanguages();
    if (!langs.empty()) {
        const std::string tag = normaliseLocale(langs.front());
        const std::string lang = primary(tag);
        // The old-style name "Japanese" is compared by itself, since its primary part is not "ja".
        if (langs.front() == "Japanese" || lang == "ja") {
            e = kShiftJISStringEncoding;
        } else if (lang == "ko") {
            e = kMacKoreanStringEncoding;
        } else if (isSimplifiedChinese(tag)) {
            e = kMacChineseSimpStringEncoding;
        }
    }
    gCEncoding = e;
    return e;
}

int isLangThai() {
    int cached = gLangThai.load();
    if (cached >= 0) return cached;
    int code = 0;
    auto langs = preferredLanguages();
    // Zero is also a decided answer and is cached. Japanese gets 0 here, although C_Encoding has a
    // case for it.
    if (!langs.empty()) {
        const std::string tag = normaliseLocale(langs.front());
        const std::string lang = primary(tag);
        if (lang == "th") {
            code = kScriptThai;
        } else if (lang == "ko") {
            code = kScriptKorean;
        } else if (isSimplifiedChinese(tag)) {
            code = kScriptChineseSimp;
        }
    }
    gLangThai = code;
    return code;
}

std::string GetNSStringFromCString(const char* text) {
    if (!text) return {};
    const std::string_view bytes(text);
    // The order matters, as the first encoding that accepts every byte wins. Under the Japanese
    // set-up the bytes 0x82 0xA0 read as one kana; under a UTF-8 set-up they are malformed and
    // fall through to Mac Roman.
    if (auto s = toUTF8(bytes, GetCurrentEncoding())) return *s;
    if (auto s = toUTF8(bytes, kUTF8StringEncoding)) return *s;
    return toUTF8(bytes, kMacRomanStringEncoding).value_or(std::string());
}

std::string GetNSStringFromUTF8CString(const char* text) {
    if (!text) return {};
    // UTF-8 to UTF-8 serves as a check: malformed bytes make it fail, and the text is then tried
    // in the set-up's encoding.
    if (auto s = toUTF8(text, kUTF8StringEncoding)) return *s;
    return GetNSStringFromCString(text);
}

char* GetEncodingStringFromUTF8(const char* utf8, char* dst, int size) {
    if (!dst) return dst;
    if (!utf8) {
        if (size != 0) dst[0] = 0;
        return dst;
    }
    if (size <= 0) return dst;
    const StringEncoding e = GetCurrentEncoding();
    auto out = fromUTF8(utf8, e);
    if (!out) return dst;
    // One byte is kept for the terminating zero. With size 4 and two double-byte characters, the 4
    // bytes do not fit beside it, so fitCharacters gets a limit of 3 and answers 2.
    const std::size_t n =
        out->size() < std::size_t(size) ? out->size() : fitCharacters(*out, e, std::size_t(size) - 1);
    std::memcpy(dst, out->data(), n);
    dst[n] = 0;
    return dst;
}

char* NSString2CString(std::string_view text) {
    static char buffer[1024];
    buffer[0] = 0;
    const int code = isLangThai();
    // Sets the top bit to turn a script code into an encoding value: 21 becomes 0x80000015, Mac
    // Thai.
    const StringEncoding e = code ? (StringEncoding(code) | 0x80000000u) : kDefaultCStringEncoding;
    if (auto out = fromUTF8(text, e, sizeof buffer - 1)) {
        std::memcpy(buffer, out->data(), out->size());
        buffer[out->size()] = 0;
    }
    return buffer;
}

namespace {

// The localised text of key in the current encoding, at most maxBytes; the key itself when it
// has no localisation; nothing when the localisation does not convert.
std::optional<std::string> localizedByKey(const char* key, std::size_t maxBytes) {
    const StringEncoding e = GetCurrentEncoding();
    auto text = q7n::res::localizedString(key);
    if (!text || *text == key) {
        // The key is copied without conversion; the encoding only determines where it may be cut.
        std::string k(key);
        k.resize(fitCharacters(k, e, maxBytes));
        return k;
    }
    return fromUTF8(*text, e, maxBytes);
}

} // namespace

char* GetCStringsByKey(const char* key, char* dst) {
    if (!dst || !key) return dst;
    // npos means no limit, so size() + 1 bytes are written whatever room dst has. When the
    // localisation does not convert, dst keeps its old content.
    if (auto s = localizedByKey(key, std::string::npos)) {
        std::memcpy(dst, s->data(), s->size());
        dst[s->size()] = 0;
    }
    return dst;
}

StringPtr GetPStringsByKey(const char* key, StringPtr dst) {
    if (!dst || !key) return dst;
    // A Pascal string keeps its length in one byte, hence 255. dst needs up to 256 bytes, and no
    // terminating zero is written.
    if (auto s = localizedByKey(key, 255)) {
        dst[0] = static_cast<unsigned char>(s->size());
        std::memcpy(dst + 1, s->data(), s->size());
    }
    return dst;
}

void ReplaceBackSlash(char* text, char replacement) {
    if (!text) return;
    std::string s(text);
    std::string out;
    out.reserve(s.size());
    // Comparing code points rather than bytes protects double-byte characters: in Shift-JIS 0x95
    // 0x5C decodes as one character and is copied whole. Bytes that do not decode arrive as -1 and
    // are copied unchanged.
    walkCharacters(s, C_Encoding(), [&](std::size_t pos, std::size_t len, long cp) {
        if (cp == 0x5C || cp == 0xA5) {
            // A yen sign that takes two bytes here becomes the one replacement byte; the text
            // only gets shorter, so it stays in its buffer.
            out.push_back(replacement);
        } else {
            out.append(s, pos, len);
        }
        return true;
    });
    std::memcpy(text, out.data(), out.size());
    text[out.size()] = 0;
}

void characters_length_below(char* text, int limit) {
    if (!text) return;
    const std::size_t len = std::strlen(text);
    // A negative limit counts as 0, which empties any text that is not already empty.
    const std::size_t max = limit < 0 ? 0 : std::size_t(limit);
    if (len <= max) return;
    text[fitCharacters(std::string_view(text, len), C_Encoding(), max)] = 0;
}

StringPtr pUTF8TopSJIS(ConstStringPtr utf8) {
    static unsigned char buffer[513];
    buffer[0] = 0;
    if (!utf8) return buffer;
    // The length comes from the first byte, so the input needs no terminating zero.
    const std::string_view in(reinterpret_cast<const char*>(utf8 + 1), utf8[0]);
    if (auto out = fromUTF8(in, kShiftJISStringEncoding, 255)) {
        buffer[0] = static_cast<unsigned char>(out->size());
        std::memcpy(buffer + 1, out->data(), out->size());
    }
    return buffer;
}

char* UTF8ToSJIS(const char* utf8) {
    static char buffer[1025];
    buffer[0] = 0;
    if (!utf8) return buffer;
    // The limit of 1,024 leaves the last of the 1,025 bytes for the terminating zero.
    if (auto out = fromUTF8(utf8, kShiftJISStringEncoding, 1024)) {
        std::memcpy(buffer, out->data(), out->size());
        buffer[out->size()] = 0;
    }
    return buffer;
}
