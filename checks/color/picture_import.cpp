// Picture import through the platform's image readers (platform/cocoa), drawn into a world made
// at the screen depth; a clipping file, which no reader takes, gives the picture it keeps.
#include "checks/color/picture_import.h"

#include "files/version_resource.h"
#include "imaging/formats/bitmap_worlds.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/services/machine_info.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr OSType kClippingFileType = FOUR_CHAR_CODE("clpp");
constexpr OSType kPictureResourceType = FOUR_CHAR_CODE("PICT");

// A clipping file keeps its picture as the first 'PICT' resource of its resource fork: drawn into
// a world of its frame, erased first. 0 also when the clipping holds no picture (no world made).
OSErr importClipping(const FSSpec& spec, GWorldPtr* world) {
    const auto fork = q7n::fm::readResourceFork(spec);
    if (!fork) return 1;
    const auto resources = q7n::files::parseResourceFork(*fork);
    if (!resources) return 1;
    for (const q7n::files::ForkResource& r : *resources) {
        if (r.type != kPictureResourceType) continue;
        Rect bounds = q7n::qd::pictureBounds(r.data);
        OffsetRect(&bounds, short(-bounds.left), short(-bounds.top));
        if (bounds.right <= 0 || bounds.bottom <= 0) return noErr;
        GWorldPtr made = nullptr;
        const QDErr err = NewGWorld(&made, getColorDepth(), &bounds, nullptr, nullptr, 0);
        if (err != noErr || made == nullptr) return err != noErr ? err : OSErr(memFullErr);
        Handle picture = q7n::qd::newHandleWith(r.data);
        {
            const q7n::qd::SavedGWorld saved(made);
            EraseRect(&bounds);
            if (picture) DrawPicture(reinterpret_cast<PicHandle>(picture), &bounds);
        }
        if (picture) DisposeHandle(picture);
        *world = made;
        return noErr;
    }
    return noErr;
}

} // namespace

OSErr ImportGWorldToFile(const FSSpec* spec, GWorldPtr* world) {
    if (spec == nullptr || world == nullptr) return paramErr;
    const auto path = q7n::fm::pathOf(*spec);
    if (!path) return 1;
    const NSImagePtr image = NSImage::imageWithContentsOfFile(*path);
    if (!image) {
        OSType type = 0, creator = 0;
        q7n::fm::readFinderCodes(*path, &type, &creator);
        return type == kClippingFileType ? importClipping(*spec, world) : OSErr(1);
    }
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
