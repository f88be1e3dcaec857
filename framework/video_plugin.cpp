// The abstract classes of decoders and encoders.

#include "framework/video_plugin.h"

#include "platform/zendra/base_object.h"

using namespace kestrix;

ZDClassID KXVideoDecoderGetClassID() {
  static const ZDClass decoderClass = MakeBaseClass({1, "KXVideoDecoder"}, ZDBaseGetClassID());
  return &decoderClass;
}

ZDClassID KXVideoEncoderGetClassID() {
  static const ZDClass encoderClass = MakeBaseClass({1, "KXVideoEncoder"}, ZDBaseGetClassID());
  return &encoderClass;
}

BQTypeID KXVideoDecoderGetTypeID() { return ZDBaseClassGetBQTypeID(KXVideoDecoderGetClassID()); }

BQTypeID KXVideoEncoderGetTypeID() { return ZDBaseClassGetBQTypeID(KXVideoEncoderGetClassID()); }

ZDBaseObjectRef KXVideoDecoderGetZDBaseObject(KXVideoDecoderRef decoder) { return decoder; }

ZDBaseObjectRef KXVideoEncoderGetZDBaseObject(KXVideoEncoderRef encoder) { return encoder; }
