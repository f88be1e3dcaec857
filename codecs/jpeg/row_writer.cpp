/*
 * Turns samples into output rows, one MCU row at a time: ARGB or BGRA through the colour kernels,
 * video-range luma and chroma through lookup tables. The constructor sizes the component buffers
 * for one MCU row, and they must hold that row's samples when WriteMcuRow is called. Row() hides
 * subsampling from the writers by repeating samples to full size.
 */
#include "codecs/jpeg/row_writer.h"

#include <cmath>

namespace kestrix::jpeg {
namespace {

// A power law with a straight foot.
uint8_t GammaLevel(int level, float gamma) {
  constexpr float kKnee = 0.2f;
  // The truncation below could turn a level into the one beneath it, so the levels that must stay
  // the same skip it.
  if (gamma == 1 || level == 255) return static_cast<uint8_t>(level);
  const float x = static_cast<float>(level) / 255;
  // The two pieces meet at the knee. With gamma 2 the foot has slope 0.04 / 0.2 = 0.2, so level 26
  // becomes 5.
  return static_cast<uint8_t>(255 * (x <= kKnee ? x * std::pow(kKnee, gamma) / kKnee : std::pow(x, gamma)));
}

// Clamping comes before the cast, which has no defined result for a value outside the range of
// uint8_t.
uint8_t ClampLevel(double level) { return static_cast<uint8_t>(std::clamp(std::floor(level + 0.5), 0.0, 255.0)); }

}  // namespace

OutputTables::OutputTables(float gamma) : hasCurve_(gamma != 1), power_(JPEGCore_BuildPowerTable(gamma)) {}

OutputTables::PowerTables OutputTables::JPEGCore_BuildPowerTable(float gamma) {
  PowerTables tables;
  // The curve must be filled first, because the luma table below is read through it.
  for (int level = 0; level < 256; ++level) tables.gammaCurve[level] = GammaLevel(level, std::clamp(gamma, 0.0f, 4.0f));
  for (int halfSteps = -kReach; halfSteps < kReach; ++halfSteps) {
    // Half steps round up: 3 gives level 130 and -1 gives 128. Without a curve, level 255 then
    // becomes luma 235 and chroma 240.
    const int level = 128 + ((halfSteps + 1) >> 1);
    tables.lumaVideo[Index(halfSteps)] = tables.gammaCurve[ClampLevel(16 + level * 28142 / 32768.0)];
    tables.chromaVideo[Index(halfSteps)] = ClampLevel(16 + level * 224 / 255.0);
  }
  return tables;
}

const Sample* JPEGRowWriterContext::ComponentRows::Row(int y) {
  const Sample* const row = &samples[(y >> halfHeight) * stride];
  if (!halfWidth) return row;
  // Even and odd y have separate halves of `widened`, so a row stays valid while its neighbour is
  // fetched, as WriteChroma needs.
  Sample* const wide = &widened[y % 2 * 2 * stride];
  for (ptrdiff_t x = 0; x < stride; ++x) wide[2 * x] = wide[2 * x + 1] = row[x];
  return wide;
}

JPEGRowWriterContext::JPEGRowWriterContext(const Frame& frame, const Output& output, const OutputTables& tables,
                                           const Kernels& kernels)
    : output_(output),
      tables_(tables),
      kernels_(kernels),
      width_((output.width + 7) & ~7),
      mcuHeight_(8 * frame.maxSampling.vertical),
      terms_(3 * width_) {
  for (int i = 0; i < frame.componentCount; ++i) {
    const Sampling sampling = frame.components[i].sampling;
    ComponentRows& rows = components_[i];
    rows.halfWidth = sampling.horizontal < frame.maxSampling.horizontal;
    rows.halfHeight = sampling.vertical < frame.maxSampling.vertical;
    // The stride covers whole MCUs. For 20 pixels with a largest factor of 2, a component of
    // factor 1 gets 2 * 8 = 16 samples, widened to 32.
    rows.stride = 8 * sampling.horizontal * frame.McuColumns(output.width);
    rows.samples.resize(rows.stride * 8 * sampling.vertical);
    if (rows.halfWidth) rows.widened.resize(2 * 2 * rows.stride);
  }
  // Chroma that the frame lacks, as in a grey image, becomes zeros, which are neutral before the
  // level shift.
  for (int i = frame.componentCount; i <= kCr; ++i) components_[i].samples.resize(width_);

  if (frame.components[kCb].sampling == Sampling() && frame.components[kCr].sampling == Sampling()) {
    is420_ = frame.maxSampling == Sampling{2, 2};
    is422_ = frame.maxSampling == Sampling{2, 1};
  }
}

void JPEGRowWriterContext::WriteMcuRow(int mcuRow) {
  const int top = mcuRow * mcuHeight_;
  // The last MCU row may reach below the picture.
  for (int y = 0; y < std::min(mcuHeight_, output_.height - top); ++y) {
    uint8_t* const row = output_.Row(0, top + y);
    if (output_.format == OutputFormat::kArgb || output_.format == OutputFormat::kBgra) {
      WriteRgb(y, row);
    } else if (output_.format == OutputFormat::k2vuy) {
      Write2vuy(y, row);
    } else {
      WriteLuma(y, row, 1);
      // One chroma row serves two luma rows. mcuHeight_ is 8 or 16, so row y + 1 is in the buffers
      // even when the picture ends at y.
      if (y % 2 != 0) continue;
      // A 4:2:2 image gives up every second chroma row.
      const int lowerY = is422_ ? y : y + 1, chromaRow = (top + y) / 2;
      // For k420v, Cb and Cr alternate in plane 1, so both advance by 2 and Cr starts one byte
      // later. Otherwise they fill planes 1 and 2.
      const bool interleaved = output_.format == OutputFormat::k420v;
      WriteChroma(kCb, y, lowerY, output_.Row(1, chromaRow), 1 + interleaved);
      WriteChroma(kCr, y, lowerY, interleaved ? output_.Row(1, chromaRow) + 1 : output_.Row(2, chromaRow),
                  1 + interleaved);
    }
  }
}

void JPEGRowWriterContext::WriteRgb(int y, uint8_t* pixels) {
  // In 4:2:0 two rows share their chroma, so the terms of an even y stay in terms_ for y + 1, and
  // rows must come in order. The kernels write width_ pixels, so the output row needs room for a
  // width rounded up to 8: 13 pixels take 64 bytes.
  const ChromaTerms terms{&terms_[0], &terms_[width_], &terms_[2 * width_]};
  if (!is420_ || y % 2 == 0)
    (is420_ ? kernels_.steppedTerms : kernels_.exactTerms)(components_[kCb].Row(y), components_[kCr].Row(y), terms,
                                                           width_);
  (output_.format == OutputFormat::kArgb ? kernels_.writeArgb : kernels_.writeBgra)(components_[kY].Row(y), terms,
                                                                                    pixels, width_);
  // The curve leaves 255, and so alpha, as it is.
  if (tables_.HasCurve())
    std::transform(pixels, pixels + 4 * width_, pixels, [this](uint8_t level) { return tables_.Curve(level); });
}

void JPEGRowWriterContext::Write2vuy(int y, uint8_t* pairs) {
  // The bytes of a pixel pair are Cb, Y, Cr, Y.
  WriteLuma(y, pairs + 1, 2);
  WriteChroma(kCb, y, y, pairs, 4);
  WriteChroma(kCr, y, y, pairs + 2, 4);
}

void JPEGRowWriterContext::WriteLuma(int y, uint8_t* out, int step) {
  for (const Sample sample : std::span(components_[kY].Row(y), width_)) {
    *out = tables_.VideoLuma(sample);
    out += step;
  }
}

void JPEGRowWriterContext::WriteChroma(int component, int upperY, int lowerY, uint8_t* out, int step) {
  const Sample* const upper = components_[component].Row(upperY);
  // With equal rows the pointer is shared, which saves widening the same row twice.
  const Sample* const lower = lowerY == upperY ? upper : components_[component].Row(lowerY);
  // The table takes the plain sum of four samples, without a division here. width_ is even, so x +
  // 1 stays inside the row.
  for (int x = 0, end = width_; x < end; x += 2, out += step)
    *out = tables_.VideoChroma(upper[x] + upper[x + 1] + lower[x] + lower[x + 1]);
}

}  // namespace kestrix::jpeg
