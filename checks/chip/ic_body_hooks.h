// What the IC body traps ask of the special stamp kinds: a trap is one of their paths, matched and
// placed by their operations. Until they register, a trap counts NG (one log line each), and
// nothing is masked or drawn.
#pragma once

#include <optional>

#include "platform/qd/cg_context.h"
#include "platform/system/hooks.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::chip {

// The answer while no path matcher is registered: the trap is marked NG (so that the OR merge and
// the drawing see what the count says) and one log line tells why.
int pathCheckNotConfigured(plist::Dict& path);

struct ICBodyHooks {
    static constexpr const char* kHookBag = "checks.chip.icBody";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // 1 when the trap is NG (it has reference images and none matches); writes its "NG",
    // "match_result" and "offPt".
    Slot<int(plist::Dict& path, CGSize imageSize, const vImage_Buffer* image, short angle)> PathCheck{
        "PathCheck",
        [](plist::Dict& path, CGSize, const vImage_Buffer*, short) { return pathCheckNotConfigured(path); }};
    // The trap's rectangle in an image of that size turned by the angle (empty when unknown).
    Slot<CGRect(const plist::Dict& path, CGSize size, short angle)> logical2RectAngle{
        "logical2RectAngle", [](const plist::Dict&, CGSize, short) { return CGRect{}; }};
    // The trap's "rect", read as a rectangle of an image of that size, in logical units; the trap
    // is not changed (empty when unknown).
    Slot<CGRect(const plist::Dict& path, CGSize size)> rect2Logical{
        "rect2Logical", [](const plist::Dict&, CGSize) { return CGRect{}; }};
    // The logical rectangle turned by the angle.
    Slot<CGRect(const plist::Dict& path, short angle)> rollLogicalRect{
        "rollLogicalRect", [](const plist::Dict&, short) { return CGRect{}; }};
    // Stores a rectangle of a turned image; false when it cannot.
    Slot<bool(plist::Dict& path, CGSize size, short angle, CGRect r)> setRect2logical{
        "setRect2logical", [](plist::Dict&, CGSize, short, CGRect) { return false; }};
    // A logical point in image coordinates.
    Slot<CGPoint(float x, float y, CGSize size)> logical2Point{
        "logical2Point", [](float, float, CGSize) { return CGPoint{}; }};
    // The 64 x 64 preview of a reference image as a trap's "image" value; none without the path
    // editor.
    Slot<std::optional<plist::Value>(const vImage_Buffer* image)> makePreviewImage{
        "makePreviewImage", [](const vImage_Buffer*) { return std::optional<plist::Value>{}; }};
};

ICBodyHooks& icBodyHooks();

} // namespace q7n::chip

extern template class q7n::hooks::Hooks<q7n::chip::ICBodyHooks>;
