// The mask drawing list of a learned-difference node: the pen strokes, lines, rectangles and ovals
// the operator drew on the node's images. Adding puts a shape first, so index 0 is the newest.
// The node never reads the shapes while it calculates; the list is shown, undone shape by shape,
// merged from the editor's working list and stored with the node.
#pragma once

#include <cstdint>

#include "platform/base/mac_types.h"
#include "platform/cocoa/cocoa_types.h"
#include "platform/lists/chain.h"

namespace q7n::learndiff {

// Shape kinds.
enum : UInt16 {
    kMaskPen = 1,
    kMaskLine = 2,
    kMaskRect = 3,
    kMaskRound = 4,
};

// The stored shape record: 56 bytes, big-endian, a pen stroke followed by its points (x then y,
// big-endian f32 each).
namespace mask_record {
inline constexpr long kSize = 56;
inline constexpr long kMark = 0;     // "md" ("dm" also read)
inline constexpr long kVersion = 2;  // 1
inline constexpr long kKind = 4;     // shape kind
inline constexpr long kAlpha = 6;    // f32
inline constexpr long kPenSize = 10; // f32
inline constexpr long kWriteMode = 14;
inline constexpr long kRect = 16;       // kinds 2 to 4: top, left, bottom, right (i16)
inline constexpr long kPointBytes = 16; // kind 1: byte count of the points (u32)
inline constexpr long kPointCount = 20; // kind 1: point count (u32)
inline constexpr long kPointSize = 8;   // one stored point
inline constexpr UInt16 kCurrentVersion = 1;
} // namespace mask_record

class ULearnDiffMaskDataNode : public CNode {
public:
    ULearnDiffMaskDataNode(UInt16 penMode, float penAlpha, float penSize, UInt16 writeMode);
    ~ULearnDiffMaskDataNode() override;

    virtual UInt16 GetPenMode() const { return penMode; }
    virtual float GetPenAlpha() const { return penAlpha; }
    virtual float GetPenSize() const { return penSize; }
    virtual void GetRectData(Rect* r) const;
    // Copies at most max points; answers their number (0 without points).
    virtual unsigned long GetPenData(CGPoint* buffer, unsigned long max) const;
    // The node's own points and their count, not copied.
    virtual const CGPoint* referPenData(unsigned long* count) const;
    virtual UInt16 GetWriteMode() const { return writeMode; }

    UInt16 penMode = 0;
    float penAlpha = 0.0F;
    float penSize = 0.0F;
    UInt16 writeMode = 0;
    Rect rect{};
    CGPoint* points = nullptr; // pen strokes only
    UInt32 pointCount = 0;
};

class ULearnDiffMaskData : public CChain {
public:
    ULearnDiffMaskData() = default;
    ~ULearnDiffMaskData() override;

    virtual ULearnDiffMaskDataNode* AddPenData(const CGPoint* points, unsigned long count, float alpha,
                                               float size, UInt16 writeMode);
    virtual ULearnDiffMaskDataNode* AddLineData(const Rect* r, float alpha, float size, UInt16 writeMode);
    virtual ULearnDiffMaskDataNode* AddRectData(const Rect* r, float alpha, float size, UInt16 writeMode);
    virtual ULearnDiffMaskDataNode* AddRoundData(const Rect* r, float alpha, float size, UInt16 writeMode);
    // Makes a shape of the kind (kinds 2 to 4 copy one Rect from data, kind 1 count points) and adds
    // it first. Null without memory.
    virtual ULearnDiffMaskDataNode* addData(UInt16 kind, float alpha, float size, UInt16 writeMode,
                                            const void* data, unsigned long count);
    // Removes and deletes the newest shape; nothing on an empty list.
    virtual void deleteLast();
    // Adds copies of other's shapes in front of these, so that other's order stays and its newest
    // shape becomes the newest here. Nothing for null.
    virtual void addOtherMaskData(const ULearnDiffMaskData* other);

    ULearnDiffMaskDataNode* shape(long index) const {
        return static_cast<ULearnDiffMaskDataNode*>(GetNode(index));
    }
};

} // namespace q7n::learndiff
