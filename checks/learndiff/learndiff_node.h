// The learned-difference node and its master list.
//
// A node learns the normal look of one image region from the good boards that pass and then
// reports where a new image of the region differs from it: a learned (mean) image, an upper and a
// lower tolerance envelope, optional per-pixel shrink counters, the labels of the last calculation,
// the matching rectangles that align each new image, and the parameters of learning and detection.
// The master is the named list of all nodes of the program; it also lends its nodes one label
// image.
//
// Guarantees:
// - Setters clamp to the ranges named beside the fields; getters answer the stored value.
// - Image results are 0, -50 (missing source, wrong mode) and -108 (no memory). A copy that fails
//   part-way leaves the worlds already copied; a failed backup leaves the learning count and the
//   parameters as they were.
// - The node is used from the main thread only; its worlds live in named shared memory and every
//   pixel access is bracketed by a lock and an unlock of the world.
#pragma once

#include <cstdint>
#include <memory>

#include "checks/learndiff/learndiff_mask.h"
#include "imaging/iutil/iutil_buffer.h"
#include "model/objects/universal_file.h"
#include "platform/base/mac_types.h"
#include "platform/lists/chain.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::learndiff {

// learnMode bits.
enum : UInt16 {
    kModeSingleEnvelope = 0x0001, // used only when the whole mode equals 1
    kModeLowerEnvelope = 0x0002,  // keep difference2
    kModeCounters = 0x0004,       // envelope shrink counters
    kModeHSV = 0x0008,            // compare in HSV (HSL in float mode)
    kModeFloat = 0x0010,          // 'b48r' float worlds
    kModePlanar = 0x0020,         // planar images computed on threads
    kModePlanarLabel = 0x0040,    // tested by the planar labelling
    kModeHalfSize = 0x0080,       // half-size working images
    kModeSaveClear = 0x0100,      // cleared whenever the node is saved
};

inline constexpr UInt16 kDefaultLearnMode = kModeLowerEnvelope;
inline constexpr unsigned short kMaxMatchingRects = 100;
inline constexpr unsigned short kReplaceFirstRect = 9999;
inline constexpr long kLabelInfoStep = 10000; // label records at construction and per growth

// One label of the label list (16 bytes). Record 0 is a header (label 1); labels follow from
// record 1; the first record whose label is 0 ends the list. Area 0 marks a removed label.
struct LabelingRec {
    SInt16 top, left, bottom, right; // inclusive rows and columns, node image coordinates
    UInt32 area;
    UInt32 label;
};
static_assert(sizeof(LabelingRec) == 16);

// One image set as worlds (default and float modes), and as planar images (planar mode).
struct LearnDiffvImagesRec {
    Iutil_BufferRec learned, target, difference, difference2, counter;
};
struct LearnDiffGImagesRec {
    GWorldPtr learned;     // the mean image
    GWorldPtr target;      // the newest image; after an update the per-channel differences
    GWorldPtr difference;  // upper envelope: how much brighter each channel may be
    GWorldPtr difference2; // lower envelope: how much darker
    GWorldPtr counter;     // 16-bit shrink counters, 5 bits per channel (red 10-14, green 5-9, blue 0-4)
    LearnDiffvImagesRec v;
};

class ULearnDiffMaster;

class ULearnDiff : public TmNode {
public:
    ULearnDiff();
    ~ULearnDiff() override;

    // Disposes all images of the three sets, starts the count and the weight afresh and empties
    // the mask list. Parameters, matching rectangles, addLearnCount, flags and boundsOrigin stay.
    void ResetLearn();
    void DisposeImages();
    void DisposeGImages(LearnDiffGImagesRec* set);
    void DisposevImages(LearnDiffvImagesRec* set);
    static void InitGImages(LearnDiffGImagesRec* set);
    static void InitvImages(LearnDiffvImagesRec* set);

    // Parameters.
    // Refused (false, nothing changes) while the current difference image exists.
    bool SetLearnMode(unsigned short mode);
    unsigned short GetLearnMode() const { return learnMode; }
    void SetLearnWeight(float w) { learnWeight = w; }
    float GetCurrentLearnWeight() const { return learnWeight; }
    void SetLearnStepWeight(int step); // 1..999
    unsigned short GetLearnStepWeight() const { return learnStepWeight; }
    void SetLearnDownWeight(float w) { learnDownWeight = w; }
    float GetLearnDownWeight() const { return learnDownWeight; }
    void SetRGBLimit(float r, float g, float b);
    void GetRGBLimit(float* r, float* g, float* b) const;
    void SetRGBWeight(int r, int g, int b); // each 0..255
    void GetRGBWeight(unsigned char* r, unsigned char* g, unsigned char* b) const;
    void SetRGBWeightTotal(int total); // 1..765
    unsigned short GetRGBWeightTotal() const { return rgbWeightTotal; }
    // The range the setting panels offer for the total.
    static void WeightTotalRange(unsigned short* low, unsigned short* high);
    // Integers each 1..9999, ratios and density each 0.01..100.
    void SetDetectExcept(int minArea, int maxHeight, int maxWidth, int minHeight, int minWidth,
                         float maxHeightPerWidth, float maxWidthPerHeight, float minDensity);
    void GetDetectExcept(unsigned short* minArea, unsigned short* maxHeight, unsigned short* maxWidth,
                         unsigned short* minHeight, unsigned short* minWidth, float* maxHeightPerWidth,
                         float* maxWidthPerHeight, float* minDensity) const;
    void SetLearnStartCount(int count); // 1..999
    unsigned short GetLearnStartCount() const { return learnStartCount; }
    void AddLearnCount(unsigned short count) { addLearnCount = count; } // replaces, does not add
    unsigned short GetAddLearnCount() const { return addLearnCount; }
    void SetLearnCount(unsigned short count) { learnCount = count; }
    unsigned short GetLearnCount() const { return static_cast<unsigned short>(learnCount & 0xFFFF); }
    void SetMatchingWidth(Point width) { matchingWidth = width; }
    Point GetMatchingWidth() const { return matchingWidth; }
    void SetProtectImageFlags(unsigned short flags) { protectImageFlags = flags; }
    unsigned short GetProtectImageFlags() const { return protectImageFlags; }
    bool IsImageProtected() const { return (protectImageFlags & 1) != 0; }
    void SetMovePosition(long first, long second);
    void GetMovePosition(long* first, long* second) const;
    void GetMatchingOffset(Point* p) const { *p = matchingOffset; }
    void GetMatchingBaseOffset(Point* p) const { *p = matchingBaseOffset; }
    short GetMatchingType() const { return matchingType; }
    LabelingRec* GetLabelInfo() const { return labelInfo; }
    UInt32 GetMatchingTime() const { return matchingTime; }
    UInt32 GetLearnTime() const { return learnTime; }
    UInt32 GetLabelingTime() const { return labelingTime; }
    UInt32 GetdoCalcTime() const { return doCalcTime; }
    short GetdoCalcError() const { return calcError; }

    // True while fewer images than the start count were learned (full count) or further
    // unconditional images are due.
    bool NowLearning() const;
    // One learning step is counted only once its backup is taken: the current set goes into the
    // backup set, then learnCount grows and, on each multiple of learnStepWeight, learnWeight is
    // multiplied by learnDownWeight (0.0 below 0.01). A failed backup stores its code in calcError
    // and leaves the count and the weight as they were.
    OSErr CountLearnStep();
    bool IsHalfSize() const { return (learnMode & kModeHalfSize) != 0; }
    bool IsPlanar() const { return (learnMode & kModePlanar) != 0; }
    bool IsFloat() const { return (learnMode & kModeFloat) != 0; }

    // count 9999 replaces only the first rectangle; otherwise at most 100 are stored. toNode 1
    // moves each by minus boundsOrigin first; half-size mode stores them halved.
    void SetMatchingRects(const Rect* rects, unsigned short count, unsigned char toNode);
    // *count is lowered to the stored count; rectangles doubled in half-size mode, moved by plus
    // boundsOrigin with toPort 1.
    void GetMatchingRects(Rect* rects, unsigned short* count, unsigned char toPort) const;

    // Worlds of the current and backup sets, and their locks.
    GWorldPtr GetLearnedGWorld() const { return current.learned; }
    GWorldPtr GetTargetGWorld() const { return current.target; }
    GWorldPtr GetDifferenceGWorld() const { return current.difference; }
    GWorldPtr GetDifferenceGWorld2() const { return current.difference2; }
    GWorldPtr GetBakLearnedGWorld() const { return backup.learned; }
    GWorldPtr GetBakTarGWorld() const { return backup.target; }
    GWorldPtr GetBakDiffGWorld() const { return backup.difference; }
    GWorldPtr GetBakDiff2GWorld() const { return backup.difference2; }
    void LockLearndGWorld();
    void UnlockLearndGWorld();
    void LockTargetGWorld();
    void UnlockTargetGWorld();
    void LockDifferenceGWorld();
    void UnlockDifferenceGWorld();
    void LockDifferenceGWorld2();
    void UnlockDifferenceGWorld2();
    void LockBakLearndGWorld();
    void UnlockBakLearndGWorld();
    void LockBakTargetGWorld();
    void UnlockBakTargetGWorld();
    void LockBakDifferenceGWorld();
    void UnlockBakDifferenceGWorld();
    void LockBakDifferenceGWorld2();
    void UnlockBakDifferenceGWorld2();
    // All five worlds of a set in the order target, learned, difference, difference2, counter;
    // nothing in planar mode.
    void ShareMemLockImages();
    void ShareMemUnlockImages();
    void ShareMemLockBackupImages();
    void ShareMemUnlockBackupImages();

    // Backups.
    OSErr BackupImages();
    OSErr RestoreBackupImages();
    OSErr TempBackupImages();
    OSErr TempRestoreBackupImages();
    void TempReleaseBackupImages();
    void DisposeBackupImages();
    // Copies one set into another, creating missing destinations; -50 in the other mode or for a
    // missing source, -108 when a destination cannot be made.
    OSErr CopyGImages(const LearnDiffGImagesRec* src, LearnDiffGImagesRec* dst);
    OSErr CopyvImages(const LearnDiffvImagesRec* src, LearnDiffvImagesRec* dst);
    // CopyvImages in planar mode, else CopyGImages.
    OSErr copySet(const LearnDiffGImagesRec* src, LearnDiffGImagesRec* dst);

    // Planar mode: 32-bit worlds of the planar images for the setting panels, and their release.
    // Both leave a node of another mode alone: its worlds are its images.
    OSErr vImage_MakeGWorlds();
    void vImage_ReleaseGWorlds();

    // Restores the backup set, repeats the last learning step with the present parameters and
    // labels the result when learning is complete (a preview for the setting panels).
    OSErr Test_doCalc();
    bool IsAvailableLabelImage() const;
    ULearnDiffMaster* GetMaster() const;

    // The stored form (learndiff_store.h). refNum 0 is the attached memory buffer, otherwise the
    // open file at its mark. Save first takes back an unaccepted learning step.
    OSErr Save(short refNum);
    OSErr Load(short refNum);
    // The bytes Save would write now.
    long GetSaveSize();
    // The same stream through the object store: Save writes GetSaveSize() bytes to the sink (-108
    // when it refuses them); Load reads `length` bytes from the source (-39 when it has fewer) and
    // loads them.
    OSErr Save(q7n::model::ByteSink& out);
    OSErr Load(q7n::model::ByteSource& in, std::uint32_t length);
    // A negative capacity or size means unlimited.
    void SetSaveBuffer(void* buffer, long capacity);
    void SetLoadBuffer(const void* buffer, long size);
    // Attach, Save(0) or Load(0), detach.
    OSErr SaveData(void* buffer, long capacity);
    OSErr LoadData(const void* buffer, long size);
    // With refNum 0 the attached memory buffer: beyond its end what fits is copied, *count set to
    // it and -108 (writing) or -39 (reading) returned; -108 without a buffer. Otherwise the file.
    OSErr MemFSWrite(short refNum, long* count, const void* data);
    OSErr MemFSRead(short refNum, long* count, void* data);
    // Bytes left to read in the stream; -1 when unknown.
    long BytesLeft(short refNum) const;
    // Image blocks; with size the bytes are added to *size and nothing is written.
    OSErr SaveGWorld(short refNum, GWorldPtr world, long* size = nullptr);
    // headed: the block is preceded by a "gWld" header and may be compressed.
    OSErr LoadGWorld(short refNum, GWorldPtr world, bool headed);
    OSErr SavevImage(short refNum, const Iutil_BufferRec* rec, long* size = nullptr);
    OSErr LoadvImage(short refNum, Iutil_BufferRec* rec);
    // Shape records oldest first; sizeOnly adds the bytes to *size without writing.
    OSErr SaveMaskData(short refNum, long* size = nullptr);
    OSErr LoadMaskData(short refNum, unsigned short count);

    // Fields, in stored order.
    ULearnDiffMaskData* maskData = nullptr; // owned
    UInt16 learnMode = kDefaultLearnMode;
    LearnDiffGImagesRec current{};
    LearnDiffGImagesRec backup{};
    LearnDiffGImagesRec trial{};
    SInt16 boundsOrigin[2] = {0, 0}; // top, left of the target's port at the last calculation
    float appliedLearnWeight = 0.0F;
    UInt32 learnCount = 0;
    float learnWeight = 1.0F;
    UInt16 learnStepWeight = 100;
    float learnDownWeight = 0.9F;
    float rgbLimit[3] = {1.5F, 1.5F, 1.5F};
    UInt8 rgbWeight[3] = {127, 127, 127};
    UInt16 rgbWeightTotal = 192;
    UInt16 learnStartCount = 10;
    Rect learnedRect{};
    Point matchingOffset{};
    Point matchingBaseOffset{};
    Rect matchingRects[kMaxMatchingRects]{};
    UInt16 matchingRectCount = 0;
    Point matchingWidth{32, 32};
    LabelingRec* labelInfo = nullptr; // owned
    long labelInfoCapacity = 0;       // records the buffer holds
    UInt32 labelCount = 0;
    UInt16 minArea = 80;
    UInt16 maxHeight = 9999;
    UInt16 maxWidth = 9999;
    UInt16 minHeight = 1;
    UInt16 minWidth = 1;
    float maxHeightPerWidth = 5.0F;
    float maxWidthPerHeight = 5.0F;
    float minDensity = 0.0F;
    UInt32 matchingTime = 0;
    UInt32 learnTime = 0;
    UInt32 labelingTime = 0;
    UInt32 doCalcTime = 0;
    SInt32 movePosition[2] = {0, 0};
    UInt16 addLearnCount = 0;
    UInt8 accepted = 0;
    UInt8 restored = 0;
    SInt16 matchingType = 0;
    UInt16 bestMatchingType = 0;
    UInt32 bestLabelCount = 0;
    UInt8 counterResetValue = 10;
    UInt8 counterShrinkPercent = 80;
    UInt16 protectImageFlags = 0;
    std::uint8_t* saveBuffer = nullptr;
    const std::uint8_t* loadBuffer = nullptr;
    SInt32 savePosition = 0;
    SInt32 loadPosition = 0;
    SInt32 saveCapacity = 0;
    SInt32 loadSize = 0;
    SInt16 calcError = 0;
};

class ULearnDiffMaster : public TmChain {
public:
    ULearnDiffMaster();
    ~ULearnDiffMaster() override;

    // Creates and adds n nodes; -108 when adding fails, else 0.
    virtual OSErr CreateLearnDiffNodes(unsigned short n);
    // Every node in list order, stopping at the first error; -1 for an empty list.
    virtual OSErr SaveAll(short refNum);
    virtual OSErr LoadAll(short refNum);
    // The node setters on every node.
    virtual void SetLearnWeight(float w);
    virtual void SetLearnStepWeight(unsigned short step);
    virtual void SetLearnDownWeight(float w);
    virtual void SetRGBLimit(float r, float g, float b);
    virtual void SetRGBWeight(unsigned char r, unsigned char g, unsigned char b);
    virtual void SetRGBWeightTotal(unsigned short total);
    virtual void SetDetectExcept(unsigned short minArea, unsigned short maxHeight, unsigned short maxWidth,
                                 unsigned short minHeight, unsigned short minWidth, float maxHeightPerWidth,
                                 float maxWidthPerHeight, float minDensity);
    virtual void SetLearnStartCount(unsigned short count);
    virtual void SetAddLearnCount(unsigned short count);
    virtual void SetProtectImageFlags(unsigned short flags);

    ULearnDiff* node(long index) const { return static_cast<ULearnDiff*>(GetNode(index)); }

    GWorldPtr labelWorld = nullptr; // the 32-bit label image of the world and float paths
    Iutil_BufferRec labelImage{};   // the label image of the planar path
};

} // namespace q7n::learndiff
