// Text and pictures on port contexts. Text is laid out by the named-font text of the bitmap
// contexts (platform/qd/cg_font_text.h) through a frame computed here; pictures are decoded to
// images and drawn through the context's transform.
#include "imaging/quartz/quartz_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "imaging/quartz/quartz_drawing.h"
#include "platform/base/pascal_strings.h"
#include "platform/qd/cg_font_text.h"
#include "platform/qd/cg_turned_images.h"
#include "platform/qd/marks.h"
#include "platform/qd/pictures.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/string_wrappers.h"

namespace {

using q7n::cg::Affine;

constexpr const char* kTimesRoman = "Times-Roman";
// At ten characters and a terminator this is the longest name copied into a caller's fontName
// buffer, which is where the minimum of 11 bytes comes from. A longer name here raises that
// minimum for every caller.
constexpr const char* kTimesBold = "Times Bold";
constexpr const char* kThaiFont = "Ayuthaya";
// The platform's user-interface face; fontconfig finds its nearest installed match.
constexpr const char* kSystemFont = "Lucida Grande";

// Supplies the H of every flip in this file and is read anew at each call, so a port whose size
// has changed is drawn with its present height. With H = 400, a QuickDraw v of 100 becomes 300.
double flippedHeightOf(CGrafPtr port) {
    Rect bounds{};
    GetPortBounds(port, &bounds);
    return double(bounds.bottom - bounds.top);
}

// The caller owns the context and must release it. A null port and a failed creation both give
// null, which the callers take as nothing to draw.
CGContextRef contextFor(CGrafPtr port) {
    if (!port) return nullptr;
    CGContextRef c = nullptr;
    if (QDCreateCGContextForPort(port, &c) != noErr) return nullptr;
    return c;
}

// Converts the text from UTF-8 to itself as a validity test: only the presence of a result counts,
// the converted text is dropped.
bool isUtf8(std::string_view s) {
    return q7n::enc::convert(s, kUTF8StringEncoding, kUTF8StringEncoding).has_value();
}

// The program's own text is UTF-8; other bytes are read in the encoding the call names.
std::optional<std::string> textOf(const char* text, StringEncoding fallback) {
    if (!text) return std::nullopt;
    const std::string_view s(text);
    // UTF-8 is tried first, so the fallback only ever sees bytes that are not valid UTF-8. The
    // bytes C3 A9 are therefore read as one é, not as two Mac Roman characters.
    if (isUtf8(s)) return std::string(s);
    return q7n::enc::toUTF8(s, fallback);
}

// The frame of the text (see the header): text space to the context's flipped space.
Affine textFrame(CGrafPtr port, std::string_view utf8, Point baseline, short size, float angle, float scale) {
    const double H = flippedHeightOf(port);
    // A scale of 0 means no stretch, not a height of nothing. With both values 0 the box is not
    // needed, so the measuring below is skipped.
    if (angle == 0 && scale == 0) return Affine::translation(baseline.h, H - baseline.v);
    // The text box is measured with the port's own font and size.
    Rect box{};
    {
        // The text is measured in the current port, so the port is made current for this block
        // only, and the caller's port comes back at the closing brace.
        const q7n::qd::SavedPort saved;
        SetPort(port);
        Str255 p;
        q7n::toPascal(utf8, p);
        getTextBoxRect(&box, p);
    }
    const double w = box.right - box.left, h = box.bottom - box.top;
    // The box's left edge is the baseline h and its bottom the baseline v. For a baseline at h
    // 100, v 200 and a box 60 wide and 20 high, the centre is h 130, v 190; with H = 400 the
    // frame's origin is (130, 210).
    const double cx = baseline.h + w / 2, cy = baseline.v - h / 2;
    Affine m = Affine::translation(cx, H - cy);
    double shift = 0;
    if (scale != 0) {
        m = m.then(Affine::scaling(1, scale));
        // The stretch also moves the baseline, by an amount in unstretched text units. Size 20 at
        // scale 1.5 gives 20 − 30 = −10, so with a box 24 high the last translation is −(12 − 10)
        // = −2 instead of −12. A scale of 1 gives 0.
        shift = size - double(scale) * size;
    }
    // The steps compose like calls on a context's transform: the one added last acts on the text
    // first. The text is thus moved onto its centre, turned, stretched along the port's vertical
    // and placed; another order would turn it about another point.
    m = m.then(Affine::rotation(angle));
    return m.then(Affine::translation(-w / 2, -(h / 2 + shift)));
}

// Takes the numbers encodingOfLanguage returns. Those without a case, such as 2 or 7, read as Mac
// Roman just as 0 does, which matters only for bytes that textOf could not take as UTF-8.
StringEncoding textEncodingOf(int macEncoding) {
    switch (macEncoding) {
    case 1:
        return kShiftJISStringEncoding;
    case 3:
        return kMacKoreanStringEncoding;
    case 21:
        return kMacThaiStringEncoding;
    case 25:
        return kMacChineseSimpStringEncoding;
    default:
        return kMacRomanStringEncoding;
    }
}

// The first kATSUIMaxUnits UTF-16 units of UTF-8 text, cut between characters.
std::string firstUnits(const std::string& utf8) {
    std::size_t units = 0, i = 0;
    while (i < utf8.size()) {
        // The lead byte alone gives the character's length, so the text must already be valid
        // UTF-8, as the result of textOf is.
        const auto c = static_cast<unsigned char>(utf8[i]);
        const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // A four-byte character lies beyond the 16-bit range and takes a surrogate pair. When 255
        // units are used and such a character follows, 255 + 2 exceeds 256 and the cut comes
        // before it, leaving 255 units.
        const std::size_t need = len == 4 ? 2 : 1;
        if (units + need > kATSUIMaxUnits) break;
        units += need;
        i += len;
    }
    return utf8.substr(0, std::min(i, utf8.size()));
}

// The three CGDrawPicture functions end here. The image is made for this one drawing and released
// after it; a picture that gives no image leaves the context untouched. The rect is in the
// context's current space, after any translation or turn the caller has set.
void drawPictureImage(CGContextRef c, PicHandle picture, CGRect rect) {
    CGImageRef image = PicHandle2CGImage(picture);
    if (!image) return;
    q7n::cg::drawImageThroughTransform(c, rect, image);
    CGImageRelease(image);
}

} // namespace

namespace q7n::quartz {

int encodingOfLanguage(std::string_view tag) {
    std::string t(tag);
    std::replace(t.begin(), t.end(), '_', '-');
    // Without a hyphen find gives npos and substr keeps the whole tag, so "ja", "ja_JP" and
    // "ja-JP" all yield "ja".
    const std::string lang = t.substr(0, t.find('-'));
    auto lower = [](std::string s) {
        // The cast keeps bytes above 0x7F from reaching tolower as negative values, for which its
        // behaviour is undefined.
        for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    };
    const std::string l = lower(lang), whole = lower(t);
    if (l == "ja" || l == "japanese") return 1;
    // Chinese is the one language that needs the rest of the tag: "zh-Hant" and "zh_TW" give 2,
    // while a plain "zh" or "zh-CN" gives 25.
    if (l == "zh") {
        if (whole.find("hant") != std::string::npos || whole.ends_with("-tw") || whole.ends_with("-hk"))
            return 2;
        return 25;
    }
    if (l == "ko" || l == "korean") return 3;
    if (l == "ar" || l == "fa" || l == "ur") return 4;
    if (l == "he" || l == "yi") return 5;
    if (l == "el") return 6;
    if (l == "ru" || l == "uk" || l == "bg" || l == "be" || l == "sr" || l == "mk") return 7;
    if (l == "th" || l == "thai") return 21;
    if (l == "pl" || l == "cs" || l == "sk" || l == "hu" || l == "sl" || l == "et" || l == "lv" || l == "lt")
        return 29;
    if (l == "tr") return 35;
    if (l == "hr") return 36;
    if (l == "is") return 37;
    if (l == "ro") return 38;
    if (l == "vi") return 30;
    // English, French and other languages not listed end here, so CGDrawATSUIString treats them
    // like an empty preference list and replaces the font name.
    return 0;
}

} // namespace q7n::quartz

void CGDrawString(CGrafPtr port, const char* text, Point baseline, short size, const char* fontName, float r,
                  float g, float b, float a, float angle, float verticalScale, float shadowWidth) {
    // The font and the text are checked before the context is made, so these early returns have
    // nothing to release.
    if (!fontName || !*fontName) return;
    const auto utf8 = textOf(text, kMacRomanStringEncoding);
    if (!utf8 || utf8->empty()) return;
    CGContextRef c = contextFor(port);
    if (!c) return;
    CGContextSaveGState(c);
    const Affine frame = textFrame(port, *utf8, baseline, size, angle, verticalScale);
    q7n::cg::FontTextStyle style;
    style.fontName = fontName;
    style.size = size;
    style.drawing = q7n::cg::TextDrawing::FillStroke;
    if (shadowWidth != 0) {
        const CGFloat fill[4] = {0.05f, 0.05f, 0.05f, 0.9f}, stroke[4] = {0.05f, 0.05f, 0.05f, 0.3f};
        std::copy(fill, fill + 4, style.fill);
        std::copy(stroke, stroke + 4, style.stroke);
        style.lineWidth = shadowWidth;
        // The vertical move is negative because y points up in the text frame. The move is part of
        // that frame, so the shadow turns with the text. It is drawn first so that the text covers
        // it.
        q7n::cg::drawFontText(c, *utf8, frame.then(Affine::translation(shadowWidth, -shadowWidth)), style);
    }
    const CGFloat colour[4] = {r, g, b, a};
    // The style is shared with the shadow pass, so both colours and the line width must be set
    // again here; otherwise the text would take the shadow's grey and its wide outline.
    std::copy(colour, colour + 4, style.fill);
    std::copy(colour, colour + 4, style.stroke);
    style.lineWidth = 1;
    q7n::cg::drawFontText(c, *utf8, frame, style);
    CGContextRestoreGState(c);
    CGContextFlush(c);
    CGContextRelease(c);
}

void CGDrawATSUIString(CGrafPtr port, const char* text, Point baseline, short size, char* fontName, float r,
                       float g, float b, float a, float angle, float verticalScale) {
    const auto langs = q7n::enc::preferredLanguages();
    const int encoding = langs.empty() ? 0 : q7n::quartz::encodingOfLanguage(langs.front());
    const char* languageFont = nullptr;
    if (encoding == 0) {
        // The name is written into the caller's own buffer, so the change outlives the call. A
        // null fontName is left alone and falls through to the system font below.
        if (fontName) std::strcpy(fontName, kTimesBold);
    } else if (encoding == 21) {
        if (fontName) std::strcpy(fontName, kThaiFont);
    } else if (encoding == 3 || encoding == 25) {
        languageFont = kSystemFont;
    }
    const auto utf8 = textOf(text, textEncodingOf(encoding));
    if (!utf8) return;
    // The cut comes before the frame is computed, so the box is measured on the same text that is
    // drawn.
    const std::string units = firstUnits(*utf8);
    if (units.empty()) return;
    // Every name resolves to a face through fontconfig; an empty one takes the language font,
    // else the system font.
    const char* font = fontName && *fontName ? fontName : languageFont ? languageFont : kSystemFont;
    CGContextRef c = contextFor(port);
    if (!c) return;
    CGContextSaveGState(c);
    q7n::cg::FontTextStyle style;
    style.fontName = font;
    style.size = size;
    style.drawing = q7n::cg::TextDrawing::FillStroke;
    const CGFloat colour[4] = {r, g, b, a};
    std::copy(colour, colour + 4, style.fill);
    std::copy(colour, colour + 4, style.stroke);
    style.lineWidth = 1;
    q7n::cg::drawFontText(c, units, textFrame(port, units, baseline, size, angle, verticalScale), style);
    CGContextRestoreGState(c);
    CGContextFlush(c);
    CGContextRelease(c);
}

void drawString(ConstStr255Param text, float angle, float verticalScale, float shadowWidth) {
    GrafPtr port = nullptr;
    GetPort(&port);
    if (!port) return;
    QD2QuartzParam param{};
    GetQD2QuartzParam(port, &param);
    const QuartzColor colour = QD2QuartzColor(param);
    const std::string s = q7n::fromPascal(text);
    CGDrawString(port, s.c_str(), param.penLoc, param.textSize, kTimesRoman, colour.r, colour.g, colour.b,
                 colour.a, angle, verticalScale, shadowWidth);
}

void drawString(ConstStr255Param text) {
    // Zero angle and scale select the plain baseline frame, so this form draws without measuring
    // the text.
    drawString(text, 0, 0, 0);
}

void drawStringUni(ConstStr255Param text, float angle, float verticalScale, float shadowOffset) {
    GrafPtr port = nullptr;
    GetPort(&port);
    if (!port) return;
    QD2QuartzParam param{};
    GetQD2QuartzParam(port, &param);
    const QuartzColor colour = QD2QuartzColor(param);
    Str255 name;
    GetFontName(param.textFont, name);
    // The buffer must be writable and roomy, since CGDrawATSUIString may overwrite the name in it.
    // A longer name is cut to 255 bytes and still terminated.
    char fontName[256];
    const std::string nameText = q7n::fromPascal(name);
    std::snprintf(fontName, sizeof fontName, "%s", nameText.c_str());
    const std::string s = q7n::fromPascal(text);
    if (shadowOffset != 0) {
        // A Point lists v before h. The sums are cut to whole pixels: v 100 with an offset of 1.5
        // gives 101. The move is made in port coordinates, so this shadow falls right and down at
        // any angle, unlike the one CGDrawString draws.
        const Point moved{short(param.penLoc.v + shadowOffset), short(param.penLoc.h + shadowOffset)};
        CGDrawATSUIString(port, s.c_str(), moved, param.textSize, fontName, 0, 0, 0, 0.75f, angle,
                          verticalScale);
    }
    CGDrawATSUIString(port, s.c_str(), param.penLoc, param.textSize, fontName, colour.r, colour.g, colour.b,
                      colour.a, angle, verticalScale);
}

void CGDrawPicture(CGrafPtr port, PicHandle picture, const Rect* rect) {
    if (!picture || !rect) return;
    CGContextRef c = contextFor(port);
    if (!c) return;
    const double H = flippedHeightOf(port);
    // The flip uses the Rect's bottom because the context's rectangle starts at its lower edge:
    // top 10, left 20, bottom 60, right 120 with H = 200 becomes (20, 140), 100 wide and 50 high.
    drawPictureImage(c, picture,
                     CGRectMake(rect->left, CGFloat(H - rect->bottom), rect->right - rect->left,
                                rect->bottom - rect->top));
    CGContextFlush(c);
    CGContextRelease(c);
}

void CGDrawPicture(CGrafPtr port, PicHandle picture, const Rect* rect, CGContextRef c, float alpha,
                   float angle) {
    if (!picture || !rect || !c) return;
    const double H = flippedHeightOf(port);
    const CGFloat w = rect->right - rect->left, h = rect->bottom - rect->top;
    // Saving the state keeps the alpha and the turn from leaking into the caller's later drawing.
    // The context is neither flushed nor released here.
    CGContextSaveGState(c);
    CGContextSetAlpha(c, alpha);
    if (angle != 0) {
        // The origin moves to the rect's centre before the turn, and the picture is then laid
        // around (0, 0). Turning first would swing it about the context's origin instead.
        CGContextTranslateCTM(c, CGFloat(rect->left + w / 2.0), CGFloat(H - (rect->top + h / 2.0)));
        CGContextRotateCTM(c, angle);
        drawPictureImage(c, picture, CGRectMake(-w / 2, -h / 2, w, h));
    } else {
        drawPictureImage(c, picture, CGRectMake(rect->left, CGFloat(H - rect->bottom), w, h));
    }
    CGContextRestoreGState(c);
}

void CGDrawPicture(CGrafPtr port, PicHandle picture, Point centre, CGContextRef c, float alpha, float angle) {
    if (!picture || !c) return;
    Rect bounds{};
    QDGetPictureBounds(picture, &bounds);
    const CGFloat w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    // A picture with an empty frame returns before the state is saved, so the save and restore
    // stay paired.
    if (w <= 0 || h <= 0) return;
    const double H = flippedHeightOf(port);
    CGContextSaveGState(c);
    CGContextSetAlpha(c, alpha);
    if (angle != 0) {
        CGContextTranslateCTM(c, centre.h, CGFloat(H - centre.v));
        CGContextRotateCTM(c, angle);
        drawPictureImage(c, picture, CGRectMake(-w / 2, -h / 2, w, h));
    } else {
        // The bounds moved so that their centre is the point (half sizes by integer division).
        const short left = short(centre.h - (bounds.right - bounds.left) / 2);
        // Integer halves keep the unturned picture on whole pixels: 25 wide centred on h 100
        // starts at 100 − 12 = 88, where the turned branch uses the exact half and reaches 87.5.
        const short top = short(centre.v - (bounds.bottom - bounds.top) / 2);
        drawPictureImage(c, picture, CGRectMake(left, CGFloat(H - (top + h)), w, h));
    }
    CGContextRestoreGState(c);
}
