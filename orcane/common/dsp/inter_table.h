// Fills an OrcInterKernels from a class template `Kernels<width>` that has one static member for each kernel.

#pragma once

#include <utility>

#include "orcane/common/dsp/inter_prediction.h"

namespace orcane {

template <template <int> class Kernels>
class OrcInterTable {
 public:
  // Being constexpr, this lets the kernel tables be constinit and thus ready before any dynamic
  // initialisation runs.
  static constexpr OrcInterKernels Make() {
    OrcInterKernels table = {};
    FillWidth<4>(table, std::make_index_sequence<16>());
    FillWidth<8>(table, std::make_index_sequence<16>());
    FillWidth<16>(table, std::make_index_sequence<16>());
    return table;
  }

 private:
  // Expands once for each of the 16 luma positions: index 6 takes OrcMcDecLumaPos<2, 1>, that is
  // xFrac 2 and yFrac 1.
  template <int kWidth, size_t... kPositions>
  static constexpr void FillWidth(OrcInterKernels& table, std::index_sequence<kPositions...>) {
    using Family = Kernels<kWidth>;
    // Widths 4, 8 and 16 become 0, 1 and 2.
    constexpr int kIndex = OrcWidthIndex(kWidth);
    ((table.OrcMcDecLuma[kIndex][kPositions] = Family::template OrcMcDecLumaPos<kPositions % 4, kPositions / 4>), ...);
    // Members are found by name, so a family that lacks one, or has another signature, does not
    // compile.
    table.OrcMcDecChromaBilin[kIndex] = Family::OrcMcDecChromaBilin;
    table.OrcMcDecReconBi[kIndex] = Family::OrcMcDecReconBi;
    table.OrcMcDecWeightUniChroma[kIndex] = Family::OrcMcDecWeightUniChroma;
    table.OrcMcDecWeightBiChroma[kIndex] = Family::OrcMcDecWeightBiChroma;
  }
};

}  // namespace orcane
