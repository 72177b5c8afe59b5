// Stand-in for the copy emulation until the drawing layer provides it: a weak definition that the
// real one replaces.
#include "imaging/pixels/copy_bits_seam_impl.h"

#include "platform/system/not_yet.h"

__attribute__((weak)) void QDCopyBits(const BitMap*, const BitMap*, const Rect*, const Rect*, short,
                                      RgnHandle) {
    Q7N_NOT_YET("QDCopyBits");
}
