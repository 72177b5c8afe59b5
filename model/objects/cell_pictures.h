// The cell picture list: one JPEG picture of the camera frame per camera cell, kept during an
// inspection run for the review server, and the picture parameters that describe an object's
// place for it.
//
// Picture parameters: eleven 32-bit words in host order (big-endian only in the export block):
//   0      0x00020001
//   1, 2   the object's point in the global view (x, y)
//   3, 4   left and top of the object's rectangle in pixels of the full-resolution scale
//   5, 6   width and height in pixels
//   7, 8   width and height in millimetres (float)
//   9, 10  0.0 (float)
//
// The list is discarded whenever OK pictures are cleared, unless gDontClearCellPicture is set.
// Destroying it frees its export block and every entry's JPEG data.
#pragma once

#include <array>
#include <deque>
#include <memory>

#include "model/objects/obj_record.h"

constexpr int kCellPicParamWords = 11;
constexpr long kCellPicParamBytes = 4 * kCellPicParamWords;
constexpr UInt32 kCellPicParamVersion = 0x00020001;
// Quality of the kept camera frames.
constexpr short kCellPictureQuality = 25;
// The review server takes cell pictures from this version on (strictly above).
constexpr long kCellPictureServerVersion = 110;

struct CellPicNode {
    std::array<UInt32, kCellPicParamWords> params{};
    Handle jpeg = nullptr; // owned; none when the encoder gave no bytes
};

class CellPicList {
public:
    CellPicList() = default;
    ~CellPicList();
    CellPicList(const CellPicList&) = delete;
    CellPicList& operator=(const CellPicList&) = delete;

    // A new entry at index 0.
    CellPicNode& AddNode();
    // Entry n from index 0, null past the end.
    CellPicNode* GetNode(long n);
    long count() const { return long(nodes_.size()); }
    // Whether an entry has this global-view point.
    bool hasPoint(UInt32 x, UInt32 y) const;
    // Frees the earlier export block and keeps a new one of `size` zero bytes; null when memory
    // is short.
    Handle newExportBlock(long size);

private:
    std::deque<CellPicNode> nodes_;
    Handle exportBlock_ = nullptr;
};

// The list, or null when there is none.
extern std::unique_ptr<CellPicList> gCellPicList;
// While set, the clearing operations keep the list.
extern Boolean gDontClearCellPicture;

// Fills the eleven parameter words (44 bytes) for the object.
void WriteOKPictureParam(OBJ** obj, char* out);
// Keeps the camera frame for the object's cell; 1 when a picture was taken.
short WriteCellPicture(OBJ** obj);
// The export block for the review server: `header` bytes left for the caller, then per entry a
// big-endian length (44 + JPEG size), the parameter words big-endian and the JPEG bytes. size
// receives the bytes used, count the entries. Null (and both 0) without a list or memory.
char* getDataWQ7N_datas(long* size, long* count, long header);
Handle ReadCellPicture(int n);
long GetNumOfCellPicture();
void ClearCellPicture();
