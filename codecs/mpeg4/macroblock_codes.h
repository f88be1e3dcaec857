// The variable-length codes of a macroblock's header and vectors (ISO/IEC 14496-2 Annex B).

#pragma once

#include "codecs/mpeg4/macroblock.h"
#include "codecs/mpeg4/vlc_table.h"

namespace kestrix::mpeg4 {

// What one mcbpc code stands for; both tables of macroblock types hold it. The codes are written
// as strings of binary digits, first bit on the left, and none is the beginning of another, so a
// reader knows where a code ends without a length. macroblock_syntax.cpp turns each array into a
// VlcTable whose second argument equals the length of the longest code: 9 for these two, 6 for
// cbpy and 12 for vector magnitudes. An entry with a longer code has to change that number too.
struct Mcbpc {
  // Decides which elements the header carries next: kInterQ and kIntraQ bring a dquant, kInter4V
  // four vectors instead of one, and the two intra types an ac_pred_flag and no vector. kStuffing
  // is no macroblock at all. MPEG4Core_DecodeMcbpc reads on past it, so the callers never get it
  // along with kOk.
  MbType mbType;
  // The coded bits of the two chroma blocks, block 4 in bit 1 and block 5 in bit 0, which are
  // already their places in codedBlocks. The luma pattern is later put in above them. For example,
  // the intra code "001" gives 0b01, and with a cbpy pattern of 0b1000 codedBlocks becomes
  // 0b100001, so blocks 0 and 5 are coded. The entry of kStuffing has 0 here, but the value is
  // discarded with the rest of that pass.
  uint8_t cbpc;
};

// Table B-6.
inline constexpr Code<Mcbpc> kIntraMcbpcCodes[] = {
    {"1", {MbType::kIntra, 0b00}},       {"001", {MbType::kIntra, 0b01}},     {"010", {MbType::kIntra, 0b10}},
    {"011", {MbType::kIntra, 0b11}},     {"0001", {MbType::kIntraQ, 0b00}},   {"000001", {MbType::kIntraQ, 0b01}},
    {"000010", {MbType::kIntraQ, 0b10}}, {"000011", {MbType::kIntraQ, 0b11}}, {"000000001", {MbType::kStuffing, 0}}};

// Table B-7.
inline constexpr Code<Mcbpc> kInterMcbpcCodes[] = {
    {"1", {MbType::kInter, 0b00}},          {"0011", {MbType::kInter, 0b01}},
    {"0010", {MbType::kInter, 0b10}},       {"000101", {MbType::kInter, 0b11}},
    {"011", {MbType::kInterQ, 0b00}},       {"0000111", {MbType::kInterQ, 0b01}},
    {"0000110", {MbType::kInterQ, 0b10}},   {"000000101", {MbType::kInterQ, 0b11}},
    {"010", {MbType::kInter4V, 0b00}},      {"0000101", {MbType::kInter4V, 0b01}},
    {"0000100", {MbType::kInter4V, 0b10}},  {"00000101", {MbType::kInter4V, 0b11}},
    {"00011", {MbType::kIntra, 0b00}},      {"00000100", {MbType::kIntra, 0b01}},
    {"00000011", {MbType::kIntra, 0b10}},   {"0000011", {MbType::kIntra, 0b11}},
    {"000100", {MbType::kIntraQ, 0b00}},    {"000000100", {MbType::kIntraQ, 0b01}},
    {"000000011", {MbType::kIntraQ, 0b10}}, {"000000010", {MbType::kIntraQ, 0b11}},
    {"000000001", {MbType::kStuffing, 0}}};

// Table B-8, with the patterns of an intra macroblock.
inline constexpr Code<uint8_t> kCbpyCodes[] = {
    {"0011", 0b0000},   {"00101", 0b0001}, {"00100", 0b0010}, {"1001", 0b0011},   {"00011", 0b0100}, {"0111", 0b0101},
    {"000010", 0b0110}, {"1011", 0b0111},  {"00010", 0b1000}, {"000011", 0b1001}, {"0101", 0b1010},  {"1010", 0b1011},
    {"0100", 0b1100},   {"1000", 0b1101},  {"0110", 0b1110},  {"11", 0b1111}};

// Table B-12 by magnitude. A sign bit follows every code but that of 0.
inline constexpr Code<uint8_t> kMvdCodes[] = {{"1", 0},
                                              {"01", 1},
                                              {"001", 2},
                                              {"0001", 3},
                                              {"000011", 4},
                                              {"0000101", 5},
                                              {"0000100", 6},
                                              {"0000011", 7},
                                              {"000001011", 8},
                                              {"000001010", 9},
                                              {"000001001", 10},
                                              {"0000010001", 11},
                                              {"0000010000", 12},
                                              {"0000001111", 13},
                                              {"0000001110", 14},
                                              {"0000001101", 15},
                                              {"0000001100", 16},
                                              {"0000001011", 17},
                                              {"0000001010", 18},
                                              {"0000001001", 19},
                                              {"0000001000", 20},
                                              {"0000000111", 21},
                                              {"0000000110", 22},
                                              {"0000000101", 23},
                                              {"0000000100", 24},
                                              {"00000000111", 25},
                                              {"00000000110", 26},
                                              {"00000000101", 27},
                                              {"00000000100", 28},
                                              {"00000000011", 29},
                                              {"00000000010", 30},
                                              {"000000000011", 31},
                                              {"000000000010", 32}};

}  // namespace kestrix::mpeg4
