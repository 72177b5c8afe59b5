// What the add-in does with a picture: reading characters (Tesseract), decoding codes (ZXing-cpp for
// QR, micro QR and linear barcodes, with libdmtx beside it for Data Matrix) and the stretched
// preview.
#pragma once

#include <memory>
#include <string>

#include "platform/cocoa/bitmap_image.h"
#include "platform/system/property_list.h"

namespace q7n::addin {

// The character reader, made once at start: loading the language data takes a while.
class CharacterReader {
public:
    CharacterReader();
    ~CharacterReader();
    CharacterReader(const CharacterReader&) = delete;
    CharacterReader& operator=(const CharacterReader&) = delete;

    bool ready() const;
    // One result dictionary per text line: `ocr_text`, `ocr_confidences` (per character an array
    // of candidates {`class`, `confidence` 0..1}, best first), `ocr_rect` (per character a data
    // block of a QuickDraw rectangle, top, left, bottom, right, 16-bit host order, in the picture's
    // coordinates) and `ocr_angle` (0).
    plist::Array read(const NSBitmapImageRep& picture);
    // The installed languages as fonts: {`fontname`, `has0-9`, `hasA-Z`}.
    plist::Array fonts();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The text of the first code of the type (1 Data Matrix, 2 QR, 3 micro QR, 4 a linear barcode,
// turned a quarter first when the picture is taller than wide); empty when none is found.
std::string decodeCode(const NSBitmapImageRep& picture, int codeType);

// Each colour channel stretched to the full range, as R, G, B, A.
std::shared_ptr<NSBitmapImageRep> stretchedPicture(const NSBitmapImageRep& picture);

} // namespace q7n::addin
