// The Extra Part check: every EP object owns one learned-difference node, kept in the program's
// single node list under a name that the object's attachment holds. This is the glue between the
// object store and the nodes: how an object finds (or makes) its node, the per-object check of the
// run, the acceptance of learning with its limit on the number of differences, the entry to the
// setting panels and the node's block in program files.
//
// Guarantees:
// - Every access that needs the node list makes it when it is absent; a null object, an object of
//   another kind or a name clash gives no node, and then the check judges good, accepting gives
//   true and the drawing draws nothing.
// - A node found for an object is first brought up to date with it: its first matching rectangle
//   is the object's rectangle (unzoomed) and its move position the object's capture position.
// - A copied attachment carries no name: a duplicated object starts learning from nothing.
// - The check resets a node whose learned image differs in width or height from the new image.
// - A calculation error never judges good: the check reports differences (the object is NG).
// - The stored block is a length word and the node's stored form; an object without a node writes
//   length 0, and length 0 loads as an object without learning.
#pragma once

#include <cstddef>
#include <cstdint>

#include "checks/learndiff/learndiff_node.h"
#include "model/objects/obj_record.h"
#include "model/objects/universal_convert.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::model {
class ByteSink;
class ByteSource;
} // namespace q7n::model

namespace q7n::learndiff {

// The node list of the program (null before first use).
extern ULearnDiffMaster* gLearnMaster;
// 1 only while the operator's learn command re-runs the check: the calculation learns with full
// weight.
extern UInt8 learnFormCR;
// How often the first access to an EP attachment initialised the setting panels.
extern SInt32 gInitializeCocoa;

// The largest number of difference blobs whose image is learned without asking: 1 .. 16, 8 when
// unset.
constexpr SInt32 kEPLimitDefault = 8;
constexpr SInt32 kEPLimitMin = 1;
constexpr SInt32 kEPLimitMax = 16;
// The object's result codes of the check.
constexpr UInt16 kEPCodeLearning = 50;
constexpr UInt16 kEPCodeDifferences = 51;
// The text lists of the too-many message and of the limit's input prompt.
constexpr short kEPTooManyList = 133;
constexpr short kEPTooManyItem = 16;
constexpr short kEPLimitPromptList = 131;
constexpr short kEPLimitPromptItem = 11;

// Node access. A null handle or an object of another kind gives null.
// The object's EP attachment, made empty when missing; makes sure the node list exists.
EPTypeUni** getExtraPartHandle(OBJ** obj);
// The node the attachment names; null for a null attachment, no name or an unknown name.
ULearnDiff* getExtraPartNode(EPTypeUni** attachment);
// The object's node brought up to date with the object, or null.
ULearnDiff* getExtraPartNode(OBJ** obj);
// The object's node, made (with a fresh unique name when the attachment has none) when missing.
ULearnDiff* newExtraPartNode(OBJ** obj);
ULearnDiffMaster* getLearnMaster();

// List upkeep.
// Deletes every node that no EP object of side A or B uses.
void garbageCollectionExtraPartNode();
// Deletes the attachment's (the object's) node, frees the name block and clears the reference.
void disposeExtraPartNode(EPTypeUni** attachment);
void disposeExtraPartNode(OBJ** obj);
// Deletes the whole list with all its nodes (all objects are being cleared).
void disposeExtraPartList();

// The check: -1 still learning (not judged), 0 good, 1 differences found. defer 1 leaves the
// acceptance of a good result's learning to the end of the inspection; 0 accepts it at once.
short EPNoise(OBJ** obj, GWorldPtr image, UInt8 defer);
// Accepts the learning of the node's last calculation; with ask 1 the difference limit applies
// first (the caution alert when exceeded). True when accepted or without a node.
bool validLearn(OBJ** obj, UInt8 ask);
// Takes the node's last learning step back at once; nothing without a node.
void invalidLearn(OBJ** obj);
// *count: the difference blobs of the last calculation (0 without a node). True when that learning
// may be accepted without asking. The limit in the preferences is corrected and written back.
bool canValidLearn(OBJ** obj, UInt32* count);
// The limit as corrected (0 → 8, below 1 → 1, above 16 → 16), written back to the preferences.
SInt32 normalisedEPLimit();
// The too-many-differences message into text (size bytes, zero-terminated).
void GetTooManyEP_Error_Str(char* text, std::size_t size, UInt32 count);

// Editing.
// Opens the object's setting panel; its code, 0 without a node or without the panels.
Boolean OpenEPEdit(OBJ** obj);
void CloseEPEdit();
void EPShowData(OBJ** obj, char* text);
Boolean isOpenEPEdit();

// The node's block of the attachment in a program file: a big-endian 32-bit length and the node's
// stored form. Errors are the node's codes (-1 when nothing could be written).
OSErr SaveExtraPart(OBJ** obj, model::ByteSink& out);
// The stored size of the attachment's node, 0 without a node.
std::int64_t extraPartSaveSize(UniObj** attachment);
// Reads length bytes of a node's stored form into a new node of the object; name receives the
// node's name (at least 256 bytes; empty when length is 0: no learning).
OSErr LoadExtraPart(OBJ** obj, model::ByteSource& in, std::uint32_t length, char* name);

} // namespace q7n::learndiff
