// The fillet red percentage and the colour-rejection menu.
#include "checks/color/fillet_red_measure.h"

#include <iterator>

#include "checks/color/fillet_red.h"
#include "model/settings/prefers.h"
#include "platform/base/pascal_strings.h"
#include "platform/ui/keyboard_mouse.h"

long FilletRedPercent(GWorldPtr world, OBJ** obj) {
    if (!world || !obj || !*obj || !((**obj).flags & kObjFlagFilletFilter)) return 0;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !*pm) return 0;
    const int depth = GetPixDepth(pm);
    if (depth != 16 && depth != 32) return 0;
    const Rect r = (**obj).rect;
    // A rectangle with no pixels has no share of red (and would divide by zero).
    if (r.right <= r.left || r.bottom <= r.top) return 0;
    const double area = double(r.right - r.left) * double(r.bottom - r.top);
    const long count = FilletRedCount(world, r, (**obj).filterParam72);
    const double top = depth == 32 ? 255.0 : 31.0;
    return long(double(count) / (top * area) * 100.0);
}

namespace {

// Menu items by the switch each one sets, in menu order.
constexpr SInt32 kSwitchOfItem[] = {0, 1, 2, 4};

short itemOfSwitches(SInt32 s) {
    if (s & 4) return 4;
    if (s & 2) return 3;
    if (s & 1) return 2;
    return 1;
}

} // namespace

void popUpMenuForRejectColorSelect(Point point) {
    const q7n::PascalString items(
        "Color removal is invalid.;Red is excluded.;Green is excluded.;Blue is excluded.");
    const SInt32 switches = q7n::prefs::read<SInt32>(kPrefRejectColorSwitches);
    const short item = doPopUpMenuCheck(point, items.p(), itemOfSwitches(switches));
    if (item < 1 || item > short(std::size(kSwitchOfItem))) return;
    q7n::prefs::write<SInt32>(kPrefRejectColorSwitches, kSwitchOfItem[item - 1]);
}
