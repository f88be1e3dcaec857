// The elements of a macroblock's header and its vectors (ISO/IEC 14496-2 6.2.6), which the two kinds of video packet
// carry in different orders.

#pragma once

#include "codecs/mpeg4/headers.h"
#include "codecs/mpeg4/motion_field.h"

namespace kestrix::mpeg4 {

// not_coded where the VOP has it, then mcbpc; stuffing is skipped. Starts `mb` afresh.
Status MPEG4Core_DecodeMcbpc(MPEG4BitReader& reader, const MPEG4VopHeader& header, MPEG4MacroblockParams& mb);

// ac_pred_flag of an intra macroblock, then cbpy.
Status MPEG4Core_DecodeCbpy(MPEG4BitReader& reader, MPEG4MacroblockParams& mb);

// Applies dquant, if the macroblock has one, and gives the macroblock its quantiser.
void MPEG4Core_DecodeDquant(MPEG4BitReader& reader, int& runningQuant, MPEG4MacroblockParams& mb);

// Whether intra_dc_vlc_thr moves the intra DC among the AC events at this quantiser (Table 6-21).
bool UsesAcVlcForDc(const MPEG4VopHeader& header, int quant);

// Reads one vector or four, and enters them in the field.
Status MPEG4Core_DecodeMotionVectors(MPEG4BitReader& reader, const MPEG4VopHeader& header, const MbPosition& position,
                                     MbType mbType, MotionField& field, BlockVectors& vectors);

}  // namespace kestrix::mpeg4
