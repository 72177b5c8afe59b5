// The global view's record services, its picture world and the picture made from the map.
#include "editor/globalview/global_view.h"

#include <cmath>

using namespace q7n::globalview;

namespace q7n::globalview {

LongRect globalViewFieldRect(long width, long height, long columns, long rows, long c, long r) {
    if (columns <= 0 || rows <= 0) return LongRect{};
    const double cw = double(width) / double(columns);
    const double ch = double(height) / double(rows);
    LongRect f{};
    f.left = width - long(double(c + 1) * cw);
    f.right = width - long(double(c) * cw);
    f.top = height - long(double(r + 1) * ch);
    f.bottom = height - long(double(r) * ch);
    return f;
}

Rect globalViewFieldRect(const GlobalView& v, long c, long r) {
    const LongRect f = globalViewFieldRect(v.viewRect.right, v.viewRect.bottom, v.columns, v.rows, c, r);
    return Rect{short(f.top), short(f.left), short(f.bottom), short(f.right)};
}

} // namespace q7n::globalview

short Virtual2GlobalView(VRScreen*) {
    return 0; // the body follows with the record services
}
