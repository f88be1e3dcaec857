// The drift test: a decoder must arrive at exactly the pictures that the encoder predicted from.
//
//   EXPECT_TRUE(HasNoDrift(Encode({"176 144 -160 -37 1", Content::kCut, 12})));

#pragma once

#include <gtest/gtest.h>

#include "orcane/api/decoder.h"
#include "tests/support/h264_encoding.h"

namespace kestrix::test {

// A decoder for the stream's parameter sets; null when it refuses them.
orcane::OrcDecoderPtr DecoderFor(const EncodedStream& stream);

// The encoder succeeded and gave out every accepted picture once.
testing::AssertionResult IsComplete(const EncodedStream& stream);

// Our decoder gives the encoder's reconstruction, at least of the reference pictures, and conceals nothing.
testing::AssertionResult DecoderAgrees(const EncodedStream& stream);

// ffmpeg decodes the stream to the encoder's reconstruction, and has no complaint. True where it is not installed,
// and under the sanitizers, which have nothing to find in it.
testing::AssertionResult FfmpegAgrees(const EncodedStream& stream);

// All of the above.
testing::AssertionResult HasNoDrift(const EncodedStream& stream);

}  // namespace kestrix::test
