// Parts of the vision-library wrappers open to tests.
#pragma once

namespace q7n::matching {

// Block size of cvAdaptiveThreshold for a buffer of width × height.
int adaptiveBlockSize(int width, int height, int largestBlock);

// The slot rule of the hit lists: the slot the next hit goes into, and the count after it.
inline int hitSlot(int count) {
    return count;
}
inline int countAfterHit(int count, int capacity) {
    return count + 1 < capacity ? count + 1 : count;
}

} // namespace q7n::matching
