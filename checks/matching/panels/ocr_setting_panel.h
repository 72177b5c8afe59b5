// The OCR setting editor: the modal window in which an operator sets up one OCR object's reading
// (its parameter dictionary), previews the picture filters on the live image, runs a test read and
// keeps the filter sets of lot auto-preservation.
#pragma once

struct OBJ;

// Opens the editor on the object; 1 after OK, else 2.
short openOCRSetting(OBJ** obj, int option);
