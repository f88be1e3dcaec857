#include "codecs/built_in_codecs.h"

#include <kestrix/codecs.h>

#include <initializer_list>

namespace kestrix {
namespace {

constexpr std::initializer_list<BuiltInCodec> kDecoders = {};

constexpr std::initializer_list<BuiltInCodec> kEncoders = {};

}  // namespace

std::span<const BuiltInCodec> BuiltInDecoders() { return kDecoders; }

std::span<const BuiltInCodec> BuiltInEncoders() { return kEncoders; }

}  // namespace kestrix
