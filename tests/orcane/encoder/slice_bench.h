// Drives the macroblock encoder over one slice that covers a small synthetic picture.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "orcane/encoder/decision/mb_encoder.h"

namespace orcane {

// Luma as a function of the position, which need not be whole.
using Scene = std::function<double(double x, double y)>;

// Smooth enough to interpolate, and without a period that a search could mistake for the motion.
double Landscape(double x, double y);

double OtherLandscape(double x, double y);
double Scatter(double x, double y);

// The scene that `mv` predicts from `scene`.
Scene Moved(const Scene& scene, OrcMv mv);

struct DecidedMb {
  int x;
  int y;
  OrcMbSyntax coded;
  OrcPartMotion motion;
};

template <class Check>
void ForEachVector(const std::vector<DecidedMb>& mbs, Check check) {
  for (const DecidedMb& mb : mbs)
    for (const auto& list : mb.motion.mv)
      for (const OrcMv mv : list) check(mb, mv);
}

class SliceBench {
 public:
  static constexpr int kMbWidth = 6;
  static constexpr int kMbHeight = 6;
  static constexpr int kMbCount = kMbWidth * kMbHeight;

  SliceBench();

  // A picture of intra macroblocks, textured and in motion as far as the pre-analysis can tell.
  OrcEncoderPicture& AddPicture(const Scene& scene, int poc);
  // Appends to a list; the lists in use make the slice I, P or B.
  OrcEncoderPicture& AddReference(int list, const Scene& scene, int poc);

  std::vector<DecidedMb> Encode(OrcEncoderPicture& picture, int qp = 24);
  std::vector<DecidedMb> Encode(const Scene& scene, int qp = 24) { return Encode(AddPicture(scene, kPoc), qp); }

  // Those whose prediction does not reach beyond the picture for a vector of up to 16 samples.
  static std::vector<DecidedMb> Interior(std::vector<DecidedMb> mbs);

  static constexpr int kPoc = 8;

  OrcEncoderSettings settings;
  OrcSps sps;
  OrcPps pps;
  OrcSliceHeader header;
  OrcEncRefLists refs;
  OrcMdSlice slice;
  bool lookAhead = true;                                // The normal path gets its look-ahead motion.
  std::function<void(const OrcMbEncContext&)> afterMb;  // While the context still stands at the macroblock.

 private:
  std::vector<std::unique_ptr<OrcEncoderPicture>> pictures_;
};

inline void PrintTo(OrcMv mv, std::ostream* out) { *out << '(' << mv.x << ", " << mv.y << ')'; }

}  // namespace orcane
