/*
 * Serves the frame pen, colours and blend level out of the preference record and applies them to
 * the current port. Getters take a fresh copy of the record on each call and fall back to built-in
 * defaults, so a changed preference shows at the next drawing, while setters do nothing without a
 * record. The zoom colour lives apart from the table as a packed word and has its own reader.
 * Invalidations and strip painting run inside keepingPort(), so the caller's port survives them.
 */
#include "editor/boardview/frame_colors.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>

#include "editor/boardview/board_coords.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/draw_support.h"
#include "editor/boardview/preview_strip.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/base/not_yet.h"
#include "platform/qd/view_ports.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::boardview {

namespace {

constexpr SInt32 kDefaultZoomColour = 0x00FFFF00;

MyFrameColor defaultFrameColours() {
    MyFrameColor f{};
    f.pensize = 2;
    f.moveMode = 0;
    f.color[0] = RGBColor{0, 0, 0xFFFF};
    f.color[1] = RGBColor{0xFFFF, 0, 0};
    f.color[2] = RGBColor{0, 0xFFFF, 0};
    f.color[3] = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    f.blendLevel = 4;
    f.reserv = 0;
    f.refCon = 0;
    return f;
}

// Returns a copy: changing the result does not change the preferences, which is why
// setFramePensize() goes to the record itself.
MyFrameColor frameRecord() {
    if (const Prefers* p = prefs::record()) return p->framecolor;
    return defaultFrameColours();
}

SInt32 zoomWord() {
    return prefs::record() ? prefs::read<SInt32>(kPrefZoomColour) : kDefaultZoomColour;
}

// Runs f with the main window's port saved and restored.
// The main window's port bounds (empty without a main window).
Rect mainPortBounds() {
    Rect r{0, 0, 0, 0};
    if (CGrafPtr port = gMainWin ? GetWindowPort(gMainWin) : nullptr) GetPortBounds(port, &r);
    return r;
}

template <class F> void keepingPort(F f) {
    const q7n::qd::SavedPort saved;
    f();
}

} // namespace

void frameColor(short index) {
    if (index >= 0 && index <= 3) {
        const RGBColor c = frameRecord().color[index];
        RGBForeColor(&c);
    } else if (index == 4) {
        const RGBColor c = getZoomColor();
        RGBForeColor(&c);
    } else if (index == -1) {
        RGBForeColor(&draw::kBlack);
    }
}

// Index 4 gives black here, unlike in frameColor(); the zoom colour has to come from
// getZoomColor().
RGBColor getFrameColor(short index) {
    if (index >= 0 && index <= 3) return frameRecord().color[index];
    return draw::kBlack;
}

RGBColor getZoomColor() {
    const UInt32 w = UInt32(zoomWord());
    // Each 8-bit component becomes the high byte of a 16-bit one, with a low byte of 0: 0x00FFFF00
    // unpacks to red 0xFF00, green 0xFF00, blue 0.
    return RGBColor{UInt16((w >> 8) & 0xFF00), UInt16(w & 0xFF00), UInt16((w << 8) & 0xFFFF)};
}

void framePensize() {
    const short n = getFramePensize();
    PenSize(n, n);
}

void moreBigPen() {
    const short n = short(getFramePensize() + 1);
    PenSize(n, n);
}

short getFramePensize() {
    return frameRecord().pensize;
}

void setFramePensize(short n) {
    if (Prefers* p = prefs::record()) p->framecolor.pensize = n;
}

Boolean getFrameMoveMode() {
    return frameRecord().moveMode != 0;
}

short getBlendLevel(RGBColor* grey) {
    // The stored byte is read as signed, so 0xFF means -1 and not 255.
    const short level = short(SInt8(frameRecord().blendLevel));
    // At level 0 grey keeps whatever the caller had in it, so the returned level must be checked
    // first. Level 4 gives 4 * 8192 - 1 = 32767.
    if (level != 0 && grey) {
        const UInt16 v = UInt16(long(level) * 8192 - 1);
        *grey = RGBColor{v, v, v};
    }
    return level;
}

std::vector<std::string> getBlendMenu() {
    std::vector<std::string> items;
    const auto bytes = draw::resourceBytes("MENU/160.json");
    if (!bytes) return items;
    // Parsing with exceptions off turns bad JSON into a discarded value, which fails the array
    // test below and is reported there. A missing resource just gives an empty list.
    const auto json = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!json.is_array()) {
        reportFault("resources", "damaged menu 160");
        return items;
    }
    for (const auto& item : json)
        if (item.is_string()) items.push_back(item.get<std::string>());
    return items;
}

void getBlendStr(short index, unsigned char* text) {
    if (!text) return;
    // Emptied first, so that an index out of range leaves a valid empty string. The buffer needs
    // room for 256 bytes: the length and up to 255 characters.
    text[0] = 0;
    const auto items = getBlendMenu();
    if (index < 0 || std::size_t(index) >= items.size()) return;
    const std::string& s = items[std::size_t(index)];
    const std::size_t n = std::min<std::size_t>(s.size(), 255);
    text[0] = static_cast<unsigned char>(n);
    std::memcpy(text + 1, s.data(), n);
}

// getBlendMenu() keeps nothing between calls, so there is nothing to clear.
void clearBlendPopUpMenu() {}

void setFrameColor() {
    passHooks().setMyFrameColor();
}

void iniFrameColor() {
    if (Prefers* p = prefs::record()) p->framecolor = defaultFrameColours();
    iniFrameColor2();
}

void iniFrameColor2() {
    if (!prefs::record()) return;
    prefs::write<SInt32>(kPrefZoomColour, kDefaultZoomColour);
    // Zeroes the words between the zoom colour and the camera sub-picture word; that word is then
    // set to 1 and the rest of the 32 bytes from the zoom colour on are zeroed too.
    for (std::size_t off = kPrefZoomColour + 4; off < kPrefCameraSubPicture; off += 4)
        prefs::write<SInt32>(off, 0);
    prefs::write<SInt32>(kPrefCameraSubPicture, 1);
    for (std::size_t off = kPrefCameraSubPicture + 4; off < kPrefZoomColour + 32; off += 4)
        prefs::write<SInt32>(off, 0);
}

void drawMinCloss(OBJ**, Rect* r, unsigned char mode) {
    if (mode != 1 || !r) return;
    const RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    PenSize(1, 1);
    PenPat(&kQDBlack);
    MoveTo(short(r->left - 40), r->top);
    LineTo(short(r->left + 40), r->top);
    MoveTo(r->left, short(r->top - 40));
    LineTo(r->left, short(r->top + 40));
    // Only the pen size is set back; the foreground colour stays red for whatever is drawn next.
    framePensize();
}

void invalTvRect() {
    keepingPort([] { passHooks().invalMainRect(currentTvRect()); });
}

void invalPreviewRect() {
    keepingPort([] { passHooks().invalMainRect(gPreviewRect); });
}

void invalgMainRect() {
    keepingPort([] { passHooks().invalMainRect(mainPortBounds()); });
}

void brankPreViewPic(WindowRef window) {
    CGrafPtr port = GetWindowPort(window);
    if (!port) return;
    keepingPort([&] {
        // Must come after keepingPort() has saved the old port, otherwise this one would be
        // restored instead.
        SetPort(port);
        const Rect r = gPreviewRect;
        PaintRect(&r);
    });
}

} // namespace q7n::boardview
