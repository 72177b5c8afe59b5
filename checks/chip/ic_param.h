// The IC check's parameter record: what an IC object (kind 26) knows of its lead rows, their
// colour and gap tolerances and the lead balance it must keep, plus the few values the check
// writes back (body rectangle, balances) and the caller fills in before each run (object, angle,
// find rectangle). The record is the payload of the object's type-100 attachment, or of the
// stamp's when the object was placed from a stamp with parameters.
//
// Layout: 260 bytes with natural alignment (16-bit words on 2-byte, the object word on a 4-byte
// boundary): two padding bytes before the object word at 72 and two after the reserve at 258.
// The payload lies in memory and in program files as the host's little-endian words and is never
// swapped. The object word holds the object's 32-bit handle id (0 = none); a stored copy names an
// object that is gone, so a reader always sets it again before a run.
#pragma once

#include <cstddef>

#include "model/objects/obj_record.h"
#include "model/objects/universal_handle.h"
#include "platform/base/mac_types.h"

struct IC_Check_Param {
    SInt16 IC_DetectType;          // 1 all sides, 2 left and right, 3 top and bottom
    SInt16 LeadNGLevel;            // %
    SInt16 LeadRejectOutLevel;     // %
    SInt16 LeadRejectPatternLevel; // %
    SInt16 LeadBodySideShrink;     // %
    SInt16 leadWidthPercentMin;    // written with its default only
    SInt16 leadWidthPercentMax;
    Rect bodyRect;          // result: the body of the last run, shrunk by 5 on every side
    SInt16 numofLead[4];    // expected leads by side item (0 left, 1 right, 2 top, 3 bottom)
    SInt16 partLeadSize[6]; // part ends in % of the lead length from the body side
    SInt16 partLeadSens[6]; // per-part sensitivity %
    SInt16 GapAllowLevel;   // %
    SInt16 GapBypassLevel;  // pixels a gap probe reaches into the leads
    SInt16 gapReserve;      // not read
    SInt16 gapBothEnds;     // non-zero: the probes beyond the end leads are judged too
    SInt16 gapLeftP;        // % of the probe cut at the body end
    SInt16 gapRightP;       // % of the probe cut at the tip end
    SInt16 leadKindOfWorld; // lighting image of the colour judgement; 5 dominant colours
    SInt16 objAngle;        // placement angle, filled in before each run
    UInt32 oh_;             // handle id of the object being checked
    Rect findRect;          // the object's bounds whenever read from an attachment
    SInt16 partLeadChek[6]; // 1 = the part is judged
    SInt16 leadBalance;     // % least allowed balance, 0 off
    SInt16 leadBalanceLR;   // result %
    SInt16 leadBalanceTB;   // result %
    SInt16 LeadPartDisp;    // parts outlined in the result drawing
    UInt8 reserve[154];
};

static_assert(sizeof(IC_Check_Param) == 260);
static_assert(offsetof(IC_Check_Param, LeadNGLevel) == 2);
static_assert(offsetof(IC_Check_Param, bodyRect) == 14);
static_assert(offsetof(IC_Check_Param, numofLead) == 22);
static_assert(offsetof(IC_Check_Param, partLeadSize) == 30);
static_assert(offsetof(IC_Check_Param, partLeadSens) == 42);
static_assert(offsetof(IC_Check_Param, GapAllowLevel) == 54);
static_assert(offsetof(IC_Check_Param, leadKindOfWorld) == 66);
static_assert(offsetof(IC_Check_Param, objAngle) == 68);
static_assert(offsetof(IC_Check_Param, oh_) == 72);
static_assert(offsetof(IC_Check_Param, findRect) == 76);
static_assert(offsetof(IC_Check_Param, partLeadChek) == 84);
static_assert(offsetof(IC_Check_Param, leadBalance) == 96);
static_assert(offsetof(IC_Check_Param, leadBalanceLR) == 98);
static_assert(offsetof(IC_Check_Param, leadBalanceTB) == 100);
static_assert(offsetof(IC_Check_Param, LeadPartDisp) == 102);
static_assert(offsetof(IC_Check_Param, reserve) == 104);

// One image row of the lead finder.
struct WaveResult {
    SInt32 row;      // row number in the searched image
    SInt32 hz;       // strongest non-zero frequency bin of the row (0 none)
    SInt32 block;    // run number, 0 none
    SInt32 cluster;  // cluster slot 0..6, -1 none; also a second block number
    float norm;      // power of that bin relative to the row's brightness
    float lightness; // mean channel value of the row / 256
};
static_assert(sizeof(WaveResult) == 24);
static_assert(offsetof(WaveResult, norm) == 16);

// Sizes of the type-100 attachment.
inline constexpr long kICParamPayloadSize = 260;
inline constexpr long kICParamAttachmentSize = 292;

// Zeroes the record and sets the defaults (findRect stays empty).
void Default_IC_Check_Param(IC_Check_Param* param);
// The type-100 attachment that governs the object: its own for a free IC object; the stamp's for
// an object placed from a stamp, in which case the object's own types 100 and 101 are deleted so
// that the stamp governs all its objects. Null for other kinds, and for a placed object whose
// stamp or stamp attachment is missing. The integer is not read.
UniObj** getUniversalHandle_stampDeMo(OBJ** obj, int unused = 0);
// 0: the governing payload (at most 260 bytes; a shorter one overwrites only the record's front)
// is copied in and findRect set to the object's bounds. 1: nothing governs; the record holds the
// defaults.
int OH2LeadParams(OBJ** obj, IC_Check_Param* param);
// Writes the record into the object's own type-100 attachment (never the stamp's): over an
// existing payload's length (at most 260 bytes), or a new zeroed 292-byte attachment.
void LeadParams2OH(OBJ** obj, IC_Check_Param* param);

// The object word: the object the record is being checked for (null when none or gone).
OBJ** icParamObject(const IC_Check_Param& param);
void setICParamObject(IC_Check_Param* param, OBJ** obj);
