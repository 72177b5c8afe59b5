// Picture import through the platform's image readers (platform/cocoa), drawn into a world made
// at the screen depth.
#include "checks/color/picture_import.h"

#include "imaging/formats/bitmap_worlds.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/services/machine_info.h"
#include "platform/toolbox/quickdraw.h"

OSErr ImportGWorldToFile(const FSSpec* spec, GWorldPtr* world) {
    if (spec == nullptr || world == nullptr) return paramErr;
    const auto path = q7n::fm::pathOf(*spec);
    if (!path) return 1;
    const NSImagePtr image = NSImage::imageWithContentsOfFile(*path);
    if (!image) return 1;
    NSBitmapImageRep* rep = getBitmapRep(image.get());
    if (rep == nullptr || rep->pixelsWide() <= 0 || rep->pixelsHigh() <= 0 || rep->pixelsWide() > 32767 ||
        rep->pixelsHigh() > 32767)
        return 1;
    const Rect bounds{0, 0, short(rep->pixelsHigh()), short(rep->pixelsWide())};
    GWorldPtr made = nullptr;
    const QDErr err = NewGWorld(&made, getColorDepth(), &bounds, nullptr, nullptr, 0);
    if (err != noErr || made == nullptr) return err != noErr ? err : OSErr(memFullErr);
    if (DrawImage2GWorld(image.get(), made, bounds) == 0) {
        DisposeGWorld(made);
        return 1;
    }
    *world = made;
    return noErr;
}
