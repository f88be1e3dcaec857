// From the samples of one row of MCUs to the pixels of the output.

#pragma once

#include <vector>

#include "codecs/jpeg/markers.h"

namespace kestrix::jpeg {

enum class OutputFormat { kArgb, kBgra, k2vuy, k420v, kY420 };

// Its memory reaches to the next multiple of 16 in width and height.
struct Output {
  struct JPEGOutputPlane {
    uint8_t* base = nullptr;
    ptrdiff_t bytesPerRow = 0;
  };

  OutputFormat format;
  int width, height;
  std::array<JPEGOutputPlane, 3> planes;

  uint8_t* Row(int plane, int y) const { return planes[plane].base + y * planes[plane].bytesPerRow; }
};

// The gamma curve, and the mapping of samples to video range.
class OutputTables {
 public:
  // Gamma is limited to 0..4, and 1 changes nothing. The curve applies to R, G and B, or to luma.
  explicit OutputTables(float gamma);

  bool HasCurve() const { return hasCurve_; }
  uint8_t Curve(uint8_t level) const { return power_.gammaCurve[level]; }

  uint8_t VideoLuma(int sample) const { return power_.lumaVideo[Index(sample >> (kSampleFractionBits - 1))]; }
  uint8_t VideoChroma(int sumOfFour) const { return power_.chromaVideo[Index(sumOfFour >> (kSampleFractionBits + 1))]; }

 private:
  // The tables count half steps from middle grey, and are saturated well before their ends.
  static constexpr int kReach = 640;
  static int Index(int halfSteps) { return std::clamp(halfSteps, -kReach, kReach - 1) + kReach; }

  // The curve, and the video-range tables; luma's goes through the curve.
  struct PowerTables {
    std::array<uint8_t, 256> gammaCurve;
    std::array<uint8_t, 2 * kReach> lumaVideo, chromaVideo;
  };

  static PowerTables JPEGCore_BuildPowerTable(float gamma);

  bool hasCurve_;
  PowerTables power_;
};

// Subsampled components are replicated; where the output has less chroma than the image, it gets the mean.
class JPEGRowWriterContext {
 public:
  // The frame is grey or YCbCr. Throws std::bad_alloc.
  JPEGRowWriterContext(const Frame& frame, const Output& output, const OutputTables& tables, const Kernels& kernels);

  // Block (x, y) of a component in the present row of MCUs.
  void Transform(const CoefficientBlock& block, int component, int x, int y) {
    ComponentRows& rows = components_[component];
    kernels_.transform(block, &rows.samples[8 * (y * rows.stride + x)], rows.stride);
  }

  void WriteMcuRow(int mcuRow);

 private:
  enum { kY, kCb, kCr };

  struct ComponentRows {
    bool halfWidth = false, halfHeight = false;
    ptrdiff_t stride = 0;  // 0 for the neutral chroma of a grey image
    std::vector<Sample> samples;
    std::vector<Sample> widened;  // two rows

    // Row y of the MCUs at the picture's resolution. It lasts until the next row of that parity is asked for.
    const Sample* Row(int y);
  };

  void WriteRgb(int y, uint8_t* pixels);
  void Write2vuy(int y, uint8_t* pairs);
  void WriteLuma(int y, uint8_t* out, int step);
  void WriteChroma(int component, int upperY, int lowerY, uint8_t* out, int step);

  const Output output_;
  const OutputTables& tables_;
  const Kernels& kernels_;
  const int width_;  // rounded up for the kernels
  const int mcuHeight_;
  bool is420_ = false, is422_ = false;
  std::array<ComponentRows, 3> components_;
  std::vector<Sample> terms_;
};

}  // namespace kestrix::jpeg
