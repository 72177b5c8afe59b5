// The toolkit's drawn slider for the older windows: a rail picture stretched to the slider's
// length, a thumb with a soft shadow and a translucent edge, optional tick marks, and the value
// written on the thumb. Everything is built and drawn in offscreen worlds of the slider's own and
// copied into the window's port in one step, so the window never shows half a slider.
//
// Pictures are resources: the rail 2000 (horizontal) or 2005 (vertical), the thumb 2011 and the
// pressed thumb 2012. A missing picture leaves its element out; the slider still draws the rest.
//
// Geometry: the thumb travels over the frame's length less the side margin at both ends and the
// thumb's own length; a vertical slider has its maximum at the top. Dragging polls the input-state
// service once a tick on the clock in use, so it runs headless and on a fake clock.
//
// Values are never clamped by the setters (the owner decides); dragging keeps them within the
// range and, when a narrower real range is set, on the real range's steps.
#pragma once

#include <string>

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::ui {

class CSlider;
// Called on every pass of a drag with the slider being dragged.
using SliderTrackAction = void (*)(CSlider* slider);

// Picture resources of the slider.
enum : SInt16 {
    kSliderRailPicture = 2000,
    kSliderVerticalRailPicture = 2005,
    kSliderThumbPicture = 2011,
};

class CSlider {
public:
    CSlider();
    virtual ~CSlider();
    CSlider(const CSlider&) = delete;
    CSlider& operator=(const CSlider&) = delete;

    // Binds the slider to the window and builds it (does not draw). A rectangle taller than wide
    // makes a vertical slider, whose rail picture 2000 becomes 2005.
    virtual void NewSlider(WindowRef window, Rect r, long min, long max, long value, unsigned char visible);
    virtual void Draw();
    // Writes the value on the thumb.
    virtual void DrawThumbContent();
    // Follows the mouse while the button is held when the point lies on the thumb of an active
    // slider; 1 when it tracked, else 0.
    virtual short Traking(Point p);
    virtual void SetValue(long value);
    virtual long GetValue();
    virtual void SetMax(long max);
    virtual long GetMax();
    virtual void SetMin(long min);
    virtual long GetMin();
    virtual void SetMinMax(long min, long max);
    virtual void SetMinMaxReal(long realMin, long realMax);
    virtual void SetVisible(unsigned char visible);
    virtual unsigned char GetVisible();
    virtual void SetActive(unsigned char active);
    virtual unsigned char GetActive();

    // Releases every world, region and the background pattern; the slider becomes active again.
    void Dispose();
    void MakeWorld();
    void MakeThumb();
    void MakeRail();
    void MakeRail_vertical();
    void MakeRail_horizontal();
    void KeepRailInFrame();
    void CalcThumbRect();
    void DrawIndicator();
    void SetRefCon(long reference) { refCon = SInt32(reference); }
    long GetRefCon() const { return refCon; }
    WindowRef GetOwnerWin() const { return ownerWin; }
    void SetViewPercent(long percent) { viewPercent = SInt32(percent); }
    void SetTrackAction(SliderTrackAction action) { trackAction = action; }
    // The thumb becomes picture id and the pressed thumb id + 1; the rebuilding setters below
    // rebuild and redraw a slider that was already built.
    void SetNewThumbPic(short id);
    void SetNewRailPic(short id);
    void SetIndicator(short count);
    short GetIndicator() const { return indicator; }
    void SetSideMargin(short pixels);
    short GetSideMargin() const { return sideMargin; }

    // What the owner and the tests read of the drawn state.
    Boolean IsVertical() const { return vertical; }
    short GetRailPictureId() const { return railPictureId; }
    Rect GetFrame() const { return frame; }
    Rect GetThumbRect() const { return thumbRect; }
    Rect GetRailRect() const { return railRect; }
    // The text last written on the thumb.
    const std::string& GetThumbText() const { return thumbText; }

protected:
    // Writes text on the thumb as every slider does: size 9, centred, 3 pixels up, a white copy
    // one pixel to the right under the black one.
    void DrawThumbText(const std::string& text);
    // The value as the base slider shows it (scaled to 0 .. viewPercent when that is set).
    std::string ValueText() const;

    WindowRef ownerWin = nullptr;
    GWorldPtr sliderWorld = nullptr;
    SInt32 min = 0, max = 0, value = 0;
    SInt32 realMin = 0, realMax = 0;
    UInt8 visible = 0;
    UInt8 vertical = 0;
    Rect bounds{};
    Rect frame{};
    RGBColor backColor{0xFFFF, 0xFFFF, 0xFFFF};
    PixPatHandle backPattern = nullptr;
    GWorldPtr backWorld = nullptr;
    SInt16 railPictureId = kSliderRailPicture;
    Rect railRect{};
    GWorldPtr railWorld = nullptr;
    RgnHandle railMask = nullptr;
    SInt16 thumbPictureId = kSliderThumbPicture;
    SInt16 thumbPressedPictureId = kSliderThumbPicture + 1;
    Rect thumbRect{};
    PicHandle thumbPicture = nullptr;
    GWorldPtr thumbWorld = nullptr;
    GWorldPtr shadowWorld = nullptr;
    Rect shadowRect{};
    RgnHandle thumbMask = nullptr;
    RgnHandle innerMask = nullptr;
    RGBColor shadeColor{0xBFFD, 0xBFFD, 0xBFFD};
    SInt16 sideMargin = 3;
    SInt16 indicator = 0;
    SInt32 viewPercent = 0;
    UInt8 active = 1;
    UInt8 pressed = 0;
    SliderTrackAction trackAction = nullptr;
    SInt32 refCon = 0;

private:
    // The thumb's picture frame (its size; top-left at 0, 0), empty without a thumb.
    Rect thumbFrame() const;
    void rebuild();
    Point thumbMaskAt{}; // where thumbMask's picture frame has its top-left
    std::string thumbText;
};

// The contrast slider: "BW." at the maximum.
class CcontrastSlider : public CSlider {
public:
    void DrawThumbContent() override;
};

// The hue slider: display mode 1 shows "AV." at the minimum and "AT." at the maximum, mode 0 "X"
// for the value -16.
class CHusSlider : public CSlider {
public:
    void DrawThumbContent() override;
    SInt16 displayMode = 0;
};

// The saturation slider: display mode 2 shows ten times the value as a percentage, mode 0 "X" at
// the minimum.
class CSatuSlider : public CSlider {
public:
    void DrawThumbContent() override;
    SInt16 displayMode = 0;
};

} // namespace q7n::ui
