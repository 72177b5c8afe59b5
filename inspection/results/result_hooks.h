// What the result texts, the result box and the review pictures ask of the layers above the
// inspection run: the message line and the inspection name of the main window, the preview strip
// of the board view, the inspection comments and the review link, and the own result text of
// the length measure. Each slot answers as a machine without that feature
// until its owner registers at start-up.
#pragma once

#include <string>
#include <string_view>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection {

struct ResultHooks {
    static constexpr const char* kHookBag = "inspection.results";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The inspection comment of a number (empty: no comment list).
    Slot<std::string(short number)> GetInspectCommnet{"GetInspectCommnet",
                                                      [](short) { return std::string(); }};
    // The length measure's own result text into dst (at most size bytes); false when the object
    // holds no length measurement.
    Slot<Boolean(OBJ** obj, char* dst, long size, unsigned char full, unsigned char detail)>
        LengthMeasure_GetInspectionResultString{
            "LengthMeasure_GetInspectionResultString",
            [](OBJ**, char*, long, unsigned char, unsigned char) -> Boolean { return false; }};
    // The message line: a text in a style (drawMsg with a style; the plain one is the board
    // display's), cleared, and the name buffer of the present message.
    Slot<void(std::string_view text, short style)> drawMsgWithStyle{"drawMsgWithStyle",
                                                                    [](std::string_view, short) {}};
    Slot<void()> clearMsg{"clearMsg", [] {}};
    Slot<std::string()> getDrawMsgName{"getDrawMsgName", [] { return std::string(); }};
    Slot<void(std::string_view name)> setMegBuffer{"setMegBuffer", [](std::string_view) {}};
    // Draws the object's taught pictures into the strip rectangle of the current port; `hilite`
    // -1 highlights none. Without the board view nothing is drawn.
    Slot<void(OBJ** obj, Rect* strip, short hilite)> preViewPicDrawAll{"preViewPicDrawAll",
                                                                       [](OBJ**, Rect*, short) {}};
    // Sends a JPEG picture with its name to the review side. Not configured: nothing is sent.
    Slot<void(const void* data, unsigned long length, const char* name)> SendJPEG_5{
        "SendJPEG_5", [](const void*, unsigned long, const char*) {}};
    // The region result of a solder (SOLD) object at a point (nothing without the measure layer).
    Slot<void(Point at, OBJ** obj, Rect bounds)> DispRgnResult{"DispRgnResult", [](Point, OBJ**, Rect) {}};
};

ResultHooks& resultHooks();

} // namespace q7n::inspection

extern template class q7n::hooks::Hooks<q7n::inspection::ResultHooks>;
