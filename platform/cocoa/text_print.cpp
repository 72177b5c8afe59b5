/*
 * Turns a result text into runs of text and font, prints them through the hooks of the window
 * toolkit, and hands the caller an RTF copy when the text held a barcode. convert2RTF drives this:
 * it cleans the text, splits it with attributedTextOf, builds the RTF with rtfOf and prints with
 * attributedStringPrint. Printing and myPageSetup share two user defaults, the archived settings
 * and the flag for the dialog, and each decides from them what the operator sees next. The RTF
 * lives in one static buffer that the next convert2RTF call frees. A separate function hashes two
 * strings with the current time.
 */
#include "platform/cocoa/text_print.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/system/clock.h"
#include "platform/system/property_list.h"
#include "platform/system/user_defaults.h"

namespace q7n::cocoa {
namespace {

// The RTF of the last convert2RTF that printed a barcode; freed at the next call.
std::unique_ptr<char[]>& rtfBuffer() {
    static std::unique_ptr<char[]> buffer;
    return buffer;
}

// The trailing space belongs to the marker: "BarNum12" announces no barcode.
constexpr const char* kBarNum = "BarNum ";
constexpr int kDefaultBarcodeSize = 20;

void appendEscaped(std::string& out, const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += char(c);
            ++i;
        } else if (c == '\r' || c == '\n') {
            // CR LF is one line end.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\\par\n";
            ++i;
        } else if (c < 0x80) {
            out += char(c);
            ++i;
        } else {
            // A UTF-8 sequence as one Unicode character ("?" for readers without Unicode).
            int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            // The mask keeps the payload bits of the lead byte. For C3 A9 the length is 2, the
            // mask 0x1F and the start value 3; the next byte adds 0x29, giving (3 << 6) | 0x29 =
            // 0xE9. A continuation byte without a lead becomes U+FFFD.
            std::uint32_t code = length == 1 ? 0xFFFD : c & (0x3F >> (length - 1));
            for (int k = 1; k < length; ++k) {
                if (i + std::size_t(k) >= text.size()) {
                    // The sequence runs past the end of the text. Shortening the length to the
                    // bytes present makes i land exactly on the end.
                    length = k;
                    code = 0xFFFD;
                    break;
                }
                code = (code << 6) | (static_cast<unsigned char>(text[i + std::size_t(k)]) & 0x3F);
            }
            auto unit = [&](std::uint32_t u) {
                out += "\\u" + std::to_string(std::int16_t(std::uint16_t(u))) + "?";
            };
            if (code > 0xFFFF) {
                // Characters above 0xFFFF need two units, a surrogate pair: U+1F600 leaves 0xF600
                // here and gives D83D and DE00.
                code -= 0x10000;
                unit(0xD800 + (code >> 10));
                unit(0xDC00 + (code & 0x3FF));
            } else {
                unit(code);
            }
            i += std::size_t(length);
        }
    }
}

// Sets *stored to false for missing as well as unreadable settings, so that attributedStringPrint
// can tell real settings from defaults and ask for the page setup.
PrintSettings storedSettings(bool* stored) {
    *stored = false;
    auto value = UserDefaults::standard().object(kPrintInfoKey);
    if (!value || !value->data()) return {};
    auto settings = unarchivePrintSettings(value->data()->bytes);
    if (!settings) {
        Write2Log("the stored print settings are unreadable: the defaults are used");
        return {};
    }
    *stored = true;
    return *settings;
}

void storeSettings(const PrintSettings& settings) {
    const auto bytes = archivePrintSettings(settings);
    UserDefaults::standard().set(kPrintInfoKey, plist::Value(plist::Data{bytes}));
}

} // namespace

// The key names and value kinds must match those unarchivePrintSettings asks for; a key missing
// here makes the whole archive unreadable there.
std::vector<std::uint8_t> archivePrintSettings(const PrintSettings& s) {
    plist::Dict d;
    d["paper"] = plist::Value(s.paper);
    d["printer"] = plist::Value(s.printer);
    d["orientation"] = plist::Value(std::int64_t(s.orientation));
    d["leftMargin"] = plist::Value(s.leftMargin);
    d["topMargin"] = plist::Value(s.topMargin);
    d["rightMargin"] = plist::Value(s.rightMargin);
    d["bottomMargin"] = plist::Value(s.bottomMargin);
    d["outputFile"] = plist::Value(s.outputFile);
    return plist::serialize(plist::Value(std::move(d)), plist::Format::Binary);
}

// All or nothing: one missing key or one value of the wrong kind rejects the archive, so a caller
// does not get a mix of stored and default fields.
std::optional<PrintSettings> unarchivePrintSettings(const std::vector<std::uint8_t>& bytes) {
    const auto value = plist::parse(bytes);
    if (!value || !value->dict()) return std::nullopt;
    PrintSettings s;
    auto text = [&](const char* key, std::string& out) {
        const plist::Value* v = value->find(key);
        if (!v || !v->string()) return false;
        out = *v->string();
        return true;
    };
    auto number = [&](const char* key, double& out) {
        const plist::Value* v = value->find(key);
        // A string is refused before number() is asked, so a number stored as text does not pass.
        if (!v || v->string()) return false;
        const auto n = v->number();
        if (!n) return false;
        out = *n;
        return true;
    };
    double orientation = 0;
    if (!text("paper", s.paper) || !text("printer", s.printer) || !text("outputFile", s.outputFile) ||
        !number("orientation", orientation) || !number("leftMargin", s.leftMargin) ||
        !number("topMargin", s.topMargin) || !number("rightMargin", s.rightMargin) ||
        !number("bottomMargin", s.bottomMargin))
        return std::nullopt;
    // Any number other than 1 falls back to portrait.
    s.orientation = orientation == 1 ? 1 : 0;
    return s;
}

// The font table must stand before the text, but the fonts are known only after all runs were
// seen. So the body is built first and the header is put in front of it.
std::string rtfOf(const AttributedText& text) {
    std::vector<std::string> fonts;
    auto fontIndex = [&](const std::string& font) {
        for (std::size_t i = 0; i < fonts.size(); ++i)
            if (fonts[i] == font) return i;
        fonts.push_back(font);
        return fonts.size() - 1;
    };
    std::string body;
    for (const TextRun& run : text) {
        // The size is in half points, rounded: 10 gives \fs20. The space ends the control word;
        // without it a text starting with digits would run into the number.
        body += "\\f" + std::to_string(fontIndex(run.font)) + "\\fs" +
                std::to_string(int(run.size * 2 + 0.5)) + " ";
        appendEscaped(body, run.text);
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\uc1{\\fonttbl";
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        out += "\\f" + std::to_string(i) + "\\fnil " + fonts[i] + ";";
    }
    out += "}\n" + body + "}";
    return out;
}

// Only the first marker makes a barcode, wherever in the text it stands; later ones remain plain
// text.
AttributedText attributedTextOf(const std::string& text, int barcodeSize) {
    const std::size_t p = text.find(kBarNum);
    if (p == std::string::npos) return {{text, kTextFont, kTextFontSize}};
    AttributedText out;
    if (p > 0) out.push_back({text.substr(0, p), kTextFont, kTextFontSize});
    if (hooks::Hooks<PrintHooks>::get().fontInstalled(kBarcodeFont)) {
        const std::size_t start = p + std::strlen(kBarNum);
        const std::size_t end = text.find_first_of("\r\n", start);
        std::string code = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // "*", the code, "*", CR and the terminating zero fill the line's buffer at most.
        code.resize(q7n::utf8CutLength(code, kBarcodeLineBuffer - 4));
        out.push_back(
            {"*" + code + "*\r", kBarcodeFont, double(barcodeSize == 0 ? kDefaultBarcodeSize : barcodeSize)});
    } else {
        out.push_back({"*** There is no font CODE39 ***\n", kTextFont, kTextFontSize});
    }
    // Starts at the marker, not after the line, so the announcing line is printed in readable form
    // below the barcode.
    out.push_back({text.substr(p), kTextFont, kTextFontSize});
    return out;
}

} // namespace q7n::cocoa

char* convert2RTF(char* text, int size) {
    using namespace q7n::cocoa;
    // Done before anything else, so the pointer from the previous call becomes invalid even when
    // this text is null or has no barcode. That pointer must therefore not be passed in as the
    // text.
    rtfBuffer().reset();
    if (!text) return nullptr;
    for (char* c = text; *c; ++c)
        if (*c == '\x01') *c = '*';
    const AttributedText attributed = attributedTextOf(text, size);
    if (std::strstr(text, kBarNum) == nullptr) {
        attributedStringPrint(attributed);
        return text;
    }
    const std::string rtf = rtfOf(attributed);
    rtfBuffer() = std::make_unique<char[]>(rtf.size() + 1);
    std::memcpy(rtfBuffer().get(), rtf.c_str(), rtf.size() + 1);
    attributedStringPrint(attributed);
    return rtfBuffer().get();
}

// Reads the settings, asks for the page setup if none were stored, prints, and records the outcome
// just when the print succeeded.
void attributedStringPrint(const q7n::cocoa::AttributedText& text) {
    using namespace q7n::cocoa;
    auto& defaults = q7n::UserDefaults::standard();
    bool stored = false;
    PrintSettings settings = storedSettings(&stored);
    const auto needValue = defaults.object(kNeedPrintPanelKey);
    const bool needPrintPanel = needValue ? defaults.boolForKey(kNeedPrintPanelKey) : true;
    // Set before the page setup is run, so zero margins are also what gets stored.
    settings.leftMargin = settings.topMargin = settings.rightMargin = settings.bottomMargin = 0;
    auto& hooks = q7n::hooks::Hooks<PrintHooks>::get();
    if (!stored) {
        // The first print of a machine asks for the paper; what the panel leaves is kept either way.
        hooks.runPageLayout(settings);
        storeSettings(settings);
    }
    if (!hooks.printText(text, settings, needPrintPanel)) return;
    // Stored again because printText takes the settings by reference and may have changed them.
    storeSettings(settings);
    defaults.set(kNeedPrintPanelKey, q7n::plist::Value(false));
}

void myPageSetup() {
    using namespace q7n::cocoa;
    bool stored = false;
    PrintSettings settings = storedSettings(&stored);
    if (!q7n::hooks::Hooks<PrintHooks>::get().runPageLayout(settings)) return;
    storeSettings(settings);
    q7n::UserDefaults::standard().set(kNeedPrintPanelKey, q7n::plist::Value(true));
}

unsigned int Get_myHash(const char* first, const char* second) {
    char date[64];
    q7n::time::formatMacSeconds(date, sizeof date, "%Y-%m-%d %H:%M:%S", q7n::time::macSecondsNow());
    std::string text = std::string(first ? first : "") + (second ? second : "") + date;
    std::uint32_t hash = 2166136261u;
    for (const char c : text) {
        // Without the cast a byte from 0x80 up could be sign-extended and would flip the upper 24
        // bits of the hash too.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}
