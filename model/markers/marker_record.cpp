// Stored byte order of the marker records.
#include "model/markers/marker_record.h"

#include "platform/system/record_fields.h"

MarkerRec marker[kMarkerTableSize] = {};

void resetMarkerTable() {
    // This only overwrites the records: whatever a procPtr word referred to is not released here.
    for (MarkerRec& m : marker) m = MarkerRec{};
}

namespace {

using q7n::FieldKind;
using q7n::FieldRule;

// A repeated rule gives offset, width, count and step: the last one covers the longs at 70, 74,
// 78, 82 and 86. Bytes 2 and 3 have no rule, since single bytes have no order to swap.
constexpr FieldRule kMarkerRules[] = {
    {0, FieldKind::k16},
    {4, FieldKind::k32},
    {8, FieldKind::k32},
    q7n::words16(12, 18),
    {20, FieldKind::k32},
    q7n::words16(24, 28),
    {kMarkerProcPtr, FieldKind::kZero},
    {34, FieldKind::k64},
    q7n::words16(42, 52),
    {54, FieldKind::k64},
    {62, FieldKind::k64},
    {70, FieldKind::k32, 5, 4},
};

constexpr FieldRule kAidRules[] = {
    {0, FieldKind::k16},
    {2, FieldKind::k32, 4, 4},
    {18, FieldKind::k64, 3, 8},
};

constexpr FieldRule kBlockTailRules[] = {
    {kBlockMarkerLongs, FieldKind::k32, 5, 4},
};

} // namespace

namespace q7n::marker {

void convertMarkerBytes(void* record, std::size_t size) {
    if (record) convertRecordFields(record, size, kMarkerRules);
}
void convertAidParamBytes(void* record, std::size_t size) {
    if (record) convertRecordFields(record, size, kAidRules);
}
void convertBlockMarkerBytes(void* record, std::size_t size) {
    if (!record) return;
    // The three passes must not overlap, because a field swapped twice would be back in its old
    // order. They cover bytes 0 to 89, 90 to 131 and 132 to 151.
    convertRecordFields(record, size, kMarkerRules);
    // The aid's rules count from its own start, so its long at +2 is found at 92 in the block.
    convertRecordFields(record, size, kAidRules, kBlockMarkerAid);
    convertRecordFields(record, size, kBlockTailRules);
}

} // namespace q7n::marker

void MarkerConvertToHost(MarkerRec* record) {
    q7n::marker::convertMarkerBytes(record, sizeof(MarkerRec));
}
void AidParamConvertToHost(AidParam* record) {
    q7n::marker::convertAidParamBytes(record, sizeof(AidParam));
}
void BlockMarkerConvertToHost(BlockMarker* record) {
    q7n::marker::convertBlockMarkerBytes(record, sizeof(BlockMarker));
}
