/*
 * Keeps the shapes of a mask as a chain of nodes, each with its kind, pen settings and either a
 * point array or one rectangle. The public add methods all pass through addData, which copies the
 * caller's geometry into a new node and links it at the front, so index 0 is the newest shape.
 * Undo and copying from another mask both rely on that order.
 */
#include "checks/learndiff/learndiff_mask.h"

#include <algorithm>
#include <new>

namespace q7n::learndiff {

ULearnDiffMaskDataNode::ULearnDiffMaskDataNode(UInt16 mode, float alpha, float size, UInt16 write)
    : penMode(mode), penAlpha(alpha), penSize(size), writeMode(write) {}

ULearnDiffMaskDataNode::~ULearnDiffMaskDataNode() {
    delete[] points;
}

void ULearnDiffMaskDataNode::GetRectData(Rect* r) const {
    *r = rect;
}

// Copies at most max points and returns the number copied: with 500 stored and max 200, the first
// 200 are written and 200 is returned.
unsigned long ULearnDiffMaskDataNode::GetPenData(CGPoint* buffer, unsigned long max) const {
    if (points == nullptr) return 0;
    const unsigned long n = std::min<unsigned long>(pointCount, max);
    std::copy_n(points, n, buffer);
    return n;
}

// Lends the node's own array without copying; the pointer is dead once the node is deleted, and is
// null for a shape without points.
const CGPoint* ULearnDiffMaskDataNode::referPenData(unsigned long* count) const {
    *count = pointCount;
    return points;
}

// The chain deletes its shapes.
ULearnDiffMaskData::~ULearnDiffMaskData() = default;

ULearnDiffMaskDataNode* ULearnDiffMaskData::AddPenData(const CGPoint* pts, unsigned long count, float alpha,
                                                       float size, UInt16 writeMode) {
    return addData(kMaskPen, alpha, size, writeMode, pts, count);
}
ULearnDiffMaskDataNode* ULearnDiffMaskData::AddLineData(const Rect* r, float alpha, float size,
                                                        UInt16 writeMode) {
    return addData(kMaskLine, alpha, size, writeMode, r, 1);
}
ULearnDiffMaskDataNode* ULearnDiffMaskData::AddRectData(const Rect* r, float alpha, float size,
                                                        UInt16 writeMode) {
    return addData(kMaskRect, alpha, size, writeMode, r, 1);
}
ULearnDiffMaskDataNode* ULearnDiffMaskData::AddRoundData(const Rect* r, float alpha, float size,
                                                         UInt16 writeMode) {
    return addData(kMaskRound, alpha, size, writeMode, r, 1);
}

// The kind decides how data is read: an array of count CGPoints for kMaskPen, otherwise a single
// Rect, with count ignored. Null data still adds a shape, without geometry from the caller.
ULearnDiffMaskDataNode* ULearnDiffMaskData::addData(UInt16 kind, float alpha, float size, UInt16 writeMode,
                                                    const void* data, unsigned long count) {
    auto* node = new (std::nothrow) ULearnDiffMaskDataNode(kind, alpha, size, writeMode);
    if (node == nullptr) return nullptr;
    if (kind == kMaskPen) {
        if (count > 0 && data != nullptr) {
            node->points = new (std::nothrow) CGPoint[count];
            // The node is not linked yet, so a failed allocation can delete it and leave the chain
            // unchanged.
            if (node->points == nullptr) {
                delete node;
                return nullptr;
            }
            std::copy_n(static_cast<const CGPoint*>(data), count, node->points);
            node->pointCount = static_cast<UInt32>(count);
        }
    } else if (data != nullptr) {
        node->rect = *static_cast<const Rect*>(data);
    }
    AddNode(node);
    return node;
}

// Removes the newest shape, at index 0; an empty chain is left alone.
void ULearnDiffMaskData::deleteLast() {
    if (GetNumOfNode() > 0) DelNode(GetNode(0)); // the chain deletes the shape
}

void ULearnDiffMaskData::addOtherMaskData(const ULearnDiffMaskData* other) {
    // Adding a mask to itself would shift the indices under the loop below, as each copy goes in
    // front.
    if (other == nullptr || other == this) return;
    // Oldest first, each added in front, so that other's newest ends up newest here.
    for (long i = other->GetNumOfNode() - 1; i >= 0; --i) {
        const ULearnDiffMaskDataNode* s = other->shape(i);
        const void* data = s->penMode == kMaskPen ? static_cast<const void*>(s->points) : &s->rect;
        addData(s->penMode, s->penAlpha, s->penSize, s->writeMode, data,
                s->penMode == kMaskPen ? s->pointCount : 1);
    }
}

} // namespace q7n::learndiff
