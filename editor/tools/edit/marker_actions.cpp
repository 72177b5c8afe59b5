// The marker setting's actions on the camera picture: centering, the level adjustment and the
// marker tests. Each search runs with the marker search's settle wait and retries switched off
// (the operator repeats by hand) and puts both back on every way out.
//
// Centering's state lives between calls: the time of the last call and of the last miss, read
// from the time library's clock so that its 1 s chain and 2 s quiet can be tested on a fake one.
#include <cmath>
#include <cstdio>
#include <utility>

#include "camera/live_view_step.h"
#include "checks/matching/marker_shape.h"
#include "editor/tools/edit/marker_setting.h"
#include "imaging/fill/shape_measures.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/marker_kernels.h"
#include "inspection/markers/centre_finders.h"
#include "inspection/markers/marker_map.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/markers/marker_picture.h"
#include "inspection/markers/marker_search.h"
#include "inspection/markers/position_aid.h"
#include "inspection/view_zoom.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_info.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/base/pascal_strings.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::edit {
namespace {

using markers::field;
using markers::setField;

constexpr double kCenteringChain = 1.0, kCenteringQuiet = 2.0;
// The picture number stops here while the count of averaged results goes on.
constexpr int kCenteringBarsUpTo = 11;
// Bound for the dot count's ratio. It is fixed, whereas the bound for the sizes follows the
// marker's own tolerance.
constexpr double kAreaBound = 0.8;
constexpr SInt16 kBrightMarkColour = 0x7fff;

// An errorTime of 0 means that no miss has happened yet; n is 1 until a virtual centre has been
// taken, then counts on with each result averaged in.
struct CenteringState {
    double time = 0;
    double errorTime = 0;
    int n = 1;
};
CenteringState gCentering;
std::function<double()> gCenteringClock;

double nowSeconds() {
    return gCenteringClock ? gCenteringClock() : double(time::microseconds()) / 1e6;
}

// The search's settle wait and retries, zero while the panel searches.
class QuietSearch {
public:
    // The members take the preferences before the body zeroes them. The object must live in a
    // scope around the whole search, because its destructor is what puts the values back, early
    // returns included.
    QuietSearch()
        : settle_(prefs::read<SInt32>(kPrefMarkerSettleTime)),
          retries_(prefs::read<SInt16>(kPrefMarkerRetryCount)) {
        prefs::write<SInt32>(kPrefMarkerSettleTime, 0);
        prefs::write<SInt16>(kPrefMarkerRetryCount, 0);
    }
    ~QuietSearch() {
        prefs::write<SInt32>(kPrefMarkerSettleTime, settle_);
        prefs::write<SInt16>(kPrefMarkerRetryCount, retries_);
    }
    // A copy would write the saved values back a second time when it ends, over whatever was set
    // in between.
    QuietSearch(const QuietSearch&) = delete;
    QuietSearch& operator=(const QuietSearch&) = delete;

private:
    SInt32 settle_;
    SInt16 retries_;
};

// The smaller of two lengths over the larger: 1 when equal, 0 when one of them is not positive.
double ratio(double a, double b) {
    // Tested before the sign, so two zero lengths count as equal and give 1. Otherwise the order
    // does not matter: 80 to 100 and 100 to 80 both give 0.8.
    if (a == b) return 1;
    if (a <= 0 || b <= 0) return 0;
    const double r = a / b;
    return r > 1 ? 1 / r : r;
}

// A key without a translation is shown as it stands.
std::string localized(const char* key) {
    return res::localizedString(key).value_or(key);
}

// A 16-bit world over the frame holding the board world's pixels there; null without memory.
GWorldPtr copyOfBoard(const Rect& frame) {
    GWorldPtr w = nullptr;
    // The world belongs to the caller, who must dispose of it.
    if (NewGWorld(&w, 16, &frame, nullptr, nullptr, 0) != noErr || !w) return nullptr;
    if (gWorld) {
        const BitMap* src = reinterpret_cast<const BitMap*>(*GetGWorldPixMap(gWorld));
        const BitMap* dst = reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w));
        CopyBits(src, dst, &frame, &frame, srcCopy, nullptr);
    }
    return w;
}

} // namespace

void resetMarkerCentering() {
    gCentering = CenteringState{};
}

// An empty function brings the time library's clock back.
void setMarkerCenteringClock(std::function<double()> clock) {
    gCenteringClock = std::move(clock);
}

std::vector<std::string> levelDeviations(const MarkerRec& memorized, Point newSize, long newCount,
                                         SInt16 tolerancePercent) {
    // A dot count of 0 means that nothing has been memorized, so there is nothing to deviate from.
    const SInt32 count = field<SInt32>(memorized, kMarkerDotCount);
    if (count == 0) return {};
    const Point size = field<Point>(memorized, kMarkerNominalSize);
    // A tolerance of 20 gives q = 0.8: a width of 50 against a memorized 60 has ratio 0.83 and
    // passes, 45 has 0.75 and is reported. The ratio works both ways, so a marker grown too large
    // is reported as well. At 100 q is 0 and no size is reported.
    const double q = 1.0 - tolerancePercent / 100.0;
    std::vector<std::string> out;
    if (ratio(double(newCount), double(count)) < kAreaBound) out.emplace_back("area");
    if (q > ratio(newSize.h, size.h)) out.emplace_back("sizeH");
    if (q > ratio(newSize.v, size.v)) out.emplace_back("sizeV");
    return out;
}

std::string levelCautionText(const std::vector<std::string>& deviations) {
    std::string text = localized("was memorized first.");
    for (const std::string& d : deviations) text += "\r" + localized(d.c_str());
    text += "\r\r" + localized("GA") + localized("different");
    return text;
}

// Compares the new result with the object's stored record, while the tolerance comes from the
// working record. Once the operator has chosen to ignore a deviation, firstSliderClick_ keeps the
// question away until setUp clears it. The answer is false whenever the question was asked,
// whichever button was pressed.
bool MarkerSettingModel::checkLevelResult(Point newSize, long newCount) {
    const MarkerRec* stored = mp();
    if (!stored || firstSliderClick_) return true;
    const std::vector<std::string> deviations =
        levelDeviations(*stored, newSize, newCount, field<SInt16>(mk_, kMarkerMaxWidth));
    if (deviations.empty()) return true;
    const PascalString message(levelCautionText(deviations)), cancel("cancel"), ignore("Ignore");
    if (CautionX(message.bytes, cancel.bytes, ignore.bytes) == 1)
        mk_ = *stored; // the level edit undone
    else
        firstSliderClick_ = 1;
    return false;
}

bool MarkerSettingModel::MarkerCentering(TagForm& form) {
    clearPosAid();
    if (checkKey(kKeyMaskOption) && checkKey(kKeyMaskCommand)) {
        const PascalString question("*reposition of objects with a marker. sure?"), empty("");
        if (doCaution2(question.bytes, empty.bytes) == 1 && autoRePositionObj(nullptr)) {
            // The repositioning may have changed the object's record, so the working record is
            // loaded again; otherwise the next write-back would overwrite the result. The object's
            // id is then entered anew, as in setUp.
            if (const MarkerRec* stored = mp()) mk_ = *stored;
            setField<UInt32>(mk_, kMarkerFilterObj, UInt32(HandleToId(reinterpret_cast<Handle>(selobj_))));
        }
        return true;
    }
    const double now = nowSeconds();
    int n = 1;
    // A call less than 1 s after the last one continues its count; a later one starts again at n =
    // 1 with the picture cleared.
    if (now - gCentering.time < kCenteringChain) {
        n = gCentering.n;
        // Renewed before the quiet check, so repeated calls during the quiet time keep the chain
        // alive although they do not search.
        gCentering.time = now;
    } else {
        centeringImage_ = 0;
    }
    if (gCentering.errorTime != 0 && now - gCentering.errorTime < kCenteringQuiet) return true;

    bool found = false;
    {
        const QuietSearch quiet;
        // The search runs with the virtual centre at zero; the old values are kept for the
        // averaging further down.
        const double savedX = field<double>(mk_, kMarkerVirtualCenterX);
        const double savedY = field<double>(mk_, kMarkerVirtualCenterY);
        setField<double>(mk_, kMarkerVirtualCenterX, 0);
        setField<double>(mk_, kMarkerVirtualCenterY, 0);
        AidParam aid{};
        if (getMasterMarker(&mk_, nullptr, gWorld, cm_, &aid) != 1) {
            gCentering.errorTime = now;
        } else {
            found = true;
            const SInt32 dx = aid.longs2[0], dy = aid.longs2[1];
            clearPosAid();
            Iptp(dx, dy);
            // Read after Iptp has been given the offset, so that record and object receive the
            // position that results from it and not the one before.
            const LongPoint at = getRealPos();
            setField<SInt32>(mk_, kMarkerX, at.h);
            setField<SInt32>(mk_, kMarkerY, at.v);
            if (selobj_ && *selobj_) {
                (**selobj_).moveX = at.h;
                (**selobj_).moveY = at.v;
            }
            char text[64];
            // The offsets are in hundredths: a dx of 125 shows as X1.25.
            std::snprintf(text, sizeof text, "X%0.2f Y%0.2f", dx / 100.0, dy / 100.0);
            form.setText(kMKMessage, text);
            if (field<UInt32>(mk_, kMarkerFlags) & markers::kMarkerFlagVirtualCentre) {
                // A virtual centre is taken only when the search reports no offset at all. Any
                // remaining offset starts the count again, since the position has just been
                // changed.
                if (dx != 0 || dy != 0) {
                    centeringImage_ = 0;
                    n = 1;
                } else if (n == 1) {
                    setField<double>(mk_, kMarkerVirtualCenterX, gAutoCenter.h);
                    setField<double>(mk_, kMarkerVirtualCenterY, gAutoCenter.v);
                    n = 2;
                    centeringImage_ = 2;
                } else {
                    // The newest result weighs as much as all earlier ones together: a centre of 4
                    // followed by a result of 2 gives 3, and a further result of 5 gives 4.
                    setField<double>(mk_, kMarkerVirtualCenterX, (savedX + gAutoCenter.h) / 2);
                    setField<double>(mk_, kMarkerVirtualCenterY, (savedY + gAutoCenter.v) / 2);
                    ++n;
                    if (n <= kCenteringBarsUpTo) centeringImage_ = n;
                }
            }
        }
    }
    // This is the time at which the call began, so the 1 s chain runs from start to start and
    // includes the search itself.
    gCentering.time = now;
    gCentering.n = n;
    clearPosAid();
    return found;
}

bool MarkerSettingModel::AdjustBW(TagForm& form) {
    // This marker type only has its level tested: the method leaves before the write-back and the
    // change count below.
    if (markerType_ == 2) {
        TestMachMarker(form);
        return true;
    }
    if (!selobj_ || !*selobj_) return false;
    SInt16 polarity = field<SInt16>(mk_, kMarkerColor);
    const Rect view = inspection::viewZoomState().tvRect;
    const Point viewCentre{SInt16((view.top + view.bottom) / 2), SInt16((view.left + view.right) / 2)};
    bool answer = true;
    {
        const QuietSearch quiet;
        const Rect frame = (**selobj_).rect;
        // The search gets its own copy of the frame, since the marker's size is read from r
        // afterwards.
        Rect r = frame;
        ::doSGIdleIdle();
        GWorldPtr work = copyOfBoard(frame);
        if (!work) return false;
        setField<SInt32>(mk_, kMarkerBWLevel, SInt32(form.value(kMKLevelSlider)));
        const SInt16 color = field<SInt16>(mk_, kMarkerBWType);
        const SInt32 level = field<SInt32>(mk_, kMarkerBWLevel);
        const short shape = markerShapeOf(mk_);
        Point point{0, 0};
        bool found = false;
        long count = field<SInt32>(mk_, kMarkerDotCount);
        // With Option the level is determined on the board world itself. Otherwise the slider's
        // level is applied to the copy in a fixed order: filter, threshold, then count and search
        // on the thresholded picture.
        if (checkKey(kKeyMaskOption)) {
            found = autoBWLevel(&mk_, gWorld, &r, color, level, polarity, &point) == 0;
        } else {
            ::doMakeFilter(work, &mk_, r);
            const UInt32 flags = field<UInt32>(mk_, kMarkerFlags);
            const short edge = (flags & markers::kMarkerFlagCountTolerance)
                                   ? short(field<SInt32>(mk_, kMarkerCountTolerance))
                                   : short(0);
            toBandWhite(GetGWorldPixMap(work), &r, color, level, edge, 0, static_cast<unsigned char>(shape));
            // With colour type 3 the marker is counted and searched as bright whatever its
            // polarity. Only the local value changes; the record keeps the operator's choice.
            if (color == 3) polarity = kBrightMarkColour;
            count =
                countDot(GetGWorldPixMap(work), &r, polarity == kBrightMarkColour ? kBrightMarkColour : 0);
            found = jumpTomarkerProc(work, &r, &point, polarity, shape) == 0;
        }
        if (!found) {
            messageError_ = true;
        } else {
            aidVirtualCenter(&mk_, &point);
            const Point size{SInt16(r.bottom - r.top), SInt16(r.right - r.left)};
            if (shape == 0) {
                r = Rect{SInt16(point.v - size.v / 2), SInt16(point.h - size.h / 2),
                         SInt16(point.v - size.v / 2 + size.v), SInt16(point.h - size.h / 2 + size.h)};
            }
            setField(mk_, kMarkerNominalSize, size);
            setField<SInt32>(mk_, kMarkerDotCount, SInt32(count));
            char text[64];
            // The distance from the marker to the middle of the live view: a view centre at h 320
            // and a marker at 300 show X20.
            std::snprintf(text, sizeof text, "X%d  Y%d", viewCentre.h - point.h, viewCentre.v - point.v);
            form.setText(kMKMessage, text);
            messageError_ = false;
        }
        DisposeGWorld(work);
        // Must come before writeBack: the stored record still holds the memorized size and count
        // for the comparison, and cancelling takes the working record back from it.
        answer = checkLevelResult(field<Point>(mk_, kMarkerNominalSize), field<SInt32>(mk_, kMarkerDotCount));
    }
    writeBack();
    ++upedconfig;
    return answer;
}

void MarkerSettingModel::TestMachMarker(TagForm& form) {
    const SInt32 level = SInt32(form.value(kMKLevelSlider));
    setField<SInt32>(mk_, kMarkerBWLevel, level);
    char text[32];
    std::snprintf(text, sizeof text, "%ld", long(level));
    // testMachMarker is handed the object and not the working record, so the level is also put
    // into the object as its symbol text beforehand.
    setObjSymbol(selobj_, text, 0);
    testMachMarker(nullptr, gWorld, selobj_);
}

} // namespace q7n::edit
