// Picture files read by their content, as the system opens them: the bitmap images of the platform
// take TIFF by its byte-order mark, PNG by its signature and anything else as JPEG (the snapshot
// reader, the image resources and the ARGB images all read through it), and a bundled TIFF is read
// from its file. What is decoded then becomes a 32-bit world and an ARGB image, as its users make
// of it. The bytes are also judged as the toolkit's reader of picture files judges them before its
// own decoders (GIF and BMP among them) see them.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>

#include "fuzz/fuzz_support.h"
#include "imaging/formats/argb_images.h"
#include "imaging/formats/bitmap_worlds.h"
#include "imaging/formats/tiff_images.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/quickdraw.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    q7n::fuzz::setUp();
    const std::size_t before = q7n::fuzz::liveHandles();
    const std::span<const std::uint8_t> bytes(data, size);
    // The judgement a reader asks before it hands the bytes to a decoder of its own; TIFF and PNG
    // data it refuses, the platform's decoders refuse too.
    const bool holds = q7n::cocoa::pictureDataCanHold(bytes);
    if (auto image = NSImage::imageWithData(bytes)) {
        if (!holds &&
            (size >= 2 && (data[0] == 'I' || data[0] == 'M' || q7n::codec::hasPngSignature(bytes)))) {
            std::fprintf(stderr, "q7n fuzz picture_file: decoded a picture its data cannot hold\n");
            std::abort();
        }
        if (GWorldPtr world = NSImage2GWorldByPixels(image.get())) DisposeGWorld(world);
        setImage_ARGB(image.get());
    }
    const FSSpec file = q7n::fuzz::inputFile("picture.tiff", {data, size});
    if (auto path = q7n::fm::pathOf(file)) q7n::formats::readTiff(*path);
    q7n::fuzz::expectHandlesBack(before, "picture_file");
    return 0;
}
