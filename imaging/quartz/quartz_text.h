// Text and pictures drawn into QuickDraw ports through bitmap contexts, on the coordinates,
// colours and angles of the drawing layer (quartz_drawing.h): strings with a named font, colour,
// rotation, vertical stretch and a drop shadow, and pictures scaled into a Rect or centred on a
// point, rotated and with an alpha.
//
// Text is C strings: UTF-8 where the bytes are valid UTF-8 (the program's own text), else read
// in the encoding the call names (Mac Roman for CGDrawString, the first preferred language's for
// CGDrawATSUIString). Fonts are named as the system names them and resolve through fontconfig
// (platform/qd/cg_font_text.h). Every call makes its own context for the port unless it is given
// one; without a context, a string or a font nothing is drawn and nothing is reported.
//
// Text frame: with an angle or a vertical scale that is not 0, the text is laid in a frame
// centred on its text box (the port's string width by ascent plus descent, its left edge at the
// baseline h, its bottom at the baseline v), stretched vertically by the scale and turned by the
// angle (radians, counter-clockwise); otherwise it starts at the baseline point itself. Main
// thread only.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/qd/cg_context.h"
#include "platform/toolbox/quickdraw_types.h"

// The longest text CGDrawATSUIString lays out, in UTF-16 units; a longer text is cut there,
// never inside a surrogate pair.
inline constexpr std::size_t kATSUIMaxUnits = 256;

// Single-byte text with every glyph filled and outlined in (r, g, b, a) with a 1-pixel line. A
// shadow width other than 0 first draws the text moved that far right and down, filled grey 0.05
// at alpha 0.9 and outlined grey 0.05 at alpha 0.3 with a line of the shadow width.
void CGDrawString(CGrafPtr port, const char* text, Point baseline, short size, const char* fontName, float r,
                  float g, float b, float a, float angle, float verticalScale, float shadowWidth);

// Text laid out as Unicode in a font chosen by the user's first preferred language: no language
// or a Roman one overwrites fontName with "Times Bold", Thai with "Ayuthaya"; Korean and
// Simplified Chinese take the system font for a name that is empty; any other language changes
// nothing. fontName must hold at least 11 bytes. Filled and outlined in (r, g, b, a).
void CGDrawATSUIString(CGrafPtr port, const char* text, Point baseline, short size, char* fontName, float r,
                       float g, float b, float a, float angle, float verticalScale);

// CGDrawString at the current port's pen location with its text size, its colour and always the
// font "Times-Roman".
void drawString(ConstStr255Param text, float angle, float verticalScale, float shadowWidth);
void drawString(ConstStr255Param text);

// CGDrawATSUIString at the current port's pen location with its text size, font and colour. A
// shadow offset other than 0 first draws the text that far right and down in black at alpha 0.75.
void drawStringUni(ConstStr255Param text, float angle, float verticalScale, float shadowOffset);

// A picture scaled into rect through a context made for the port.
void CGDrawPicture(CGrafPtr port, PicHandle picture, const Rect* rect);
// A picture scaled into rect in the given context at the alpha, turned by angle (radians) about
// rect's centre when the angle is not 0. The context stays the caller's.
void CGDrawPicture(CGrafPtr port, PicHandle picture, const Rect* rect, CGContextRef c, float alpha,
                   float angle);
// A picture at its own size centred on the point, at the alpha, turned by angle (radians) about
// the point when the angle is not 0.
void CGDrawPicture(CGrafPtr port, PicHandle picture, Point centre, CGContextRef c, float alpha, float angle);

namespace q7n::quartz {

// The Mac text encoding of a language tag as the older system numbered them (0 Roman, 1
// Japanese, 3 Korean, 21 Thai, 25 Simplified Chinese ...); 0 for an empty or unknown tag.
int encodingOfLanguage(std::string_view tag);

} // namespace q7n::quartz
