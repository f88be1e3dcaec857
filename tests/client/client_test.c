/* A C99 application that knows only the public headers and the shared library. */

#include <kestrix/kestrix.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Unlike assert, this also checks in builds that define NDEBUG, so conditions with side effects
   are always carried out. */
#define CHECK(condition) Check((condition), #condition, __LINE__)

static void Check(bool holds, const char* condition, int line) {
  if (holds) return;
  fprintf(stderr, "line %d: %s does not hold\n", line, condition);
  exit(EXIT_FAILURE);
}

/* ---- The raw encoder, fed BGRA so that the session has to convert ---- */

enum { kWidth = 5, kHeight = 3, kPictures = 4 };

/* The counter behind refCon doubles as the expected picture number, so samples must arrive in
   order, with picture 2 stamped 2/25. */
static void OnSample(void* refCon, void* frameRefCon, KXStatus status, KXEncodeInfoFlags flags,
                     ZDSampleBufferRef sample) {
  int* received = refCon;
  uint8_t* rgb = NULL;
  size_t length = 0;
  CHECK(status == KXSuccess && flags == 0 && frameRefCon == NULL);
  CHECK(ZDTimeCompare(ZDSampleBufferGetOutputPresentationTimeStamp(sample), ZDTimeMake(*received, 25)) == 0);
  CHECK(ZDBlockBufferGetDataPointer(ZDSampleBufferGetDataBuffer(sample), 0, &length, NULL, &rgb) == BQSuccess);
  /* Three bytes per pixel without row padding: 5 * 3 * 3 = 45. */
  CHECK(length == kWidth * kHeight * 3);
  for (int i = 0; i < kWidth * kHeight; ++i, rgb += 3) {
    /* Pixel 7 lies in row 1, column 2, so picture 0 must give 0, 1, 2 there. */
    CHECK(rgb[0] == *received && rgb[1] == i / kWidth && rgb[2] == i % kWidth);
  }
  ++*received;
}

/* Red is the picture's number, green the row and blue the column. */
static WXPixelBufferRef CreatePicture(uint8_t number) {
  WXPixelBufferRef picture = NULL;
  CHECK(WXPixelBufferCreate(NULL, kWidth, kHeight, kWXPixelFormat_BGRA, NULL, &picture) == BQSuccess);
  CHECK(WXPixelBufferLockBaseAddress(picture, 0) == BQSuccess);
  for (uint8_t y = 0; y < kHeight; ++y) {
    /* The row length comes from the buffer, which may pad its rows beyond the 20 bytes of pixels. */
    uint8_t* row = (uint8_t*)WXPixelBufferGetBaseAddress(picture) + y * WXPixelBufferGetBytesPerRow(picture);
    /* Blue comes first in memory, the reverse of the order that OnSample expects, so a missing
       conversion would be noticed. */
    for (uint8_t x = 0; x < kWidth; ++x) memcpy(row + 4 * x, (uint8_t[]){x, y, number, 255}, 4);
  }
  CHECK(WXPixelBufferUnlockBaseAddress(picture, 0) == BQSuccess);
  return picture;
}

static void EncodeRaw(void) {
  int received = 0;
  KXCompressionSessionRef session = NULL;
  CHECK(KXRegisterVideoEncoder(24, RawVideoEncoder_CreateInstance) == KXSuccess);
  CHECK(KXCompressionSessionCreate(NULL, kWidth, kHeight, 24, NULL, NULL, NULL, OnSample, &received, &session) == 0);
  /* The property can only be read, and an attempt to set it must be refused with exactly this
     error. */
  CHECK(KXSessionSetProperty(session, kKXCompressionPropertyKey_NumberOfPendingFrames, NULL) ==
        KXErrorPropertyReadOnly);
  for (uint8_t i = 0; i < kPictures; ++i) {
    const WXPixelBufferRef picture = CreatePicture(i);
    CHECK(KXCompressionSessionEncodeFrame(session, picture, ZDTimeMake(i, 25), ZDTimeMake(1, 25), NULL, NULL, NULL) ==
          0);
    /* Gives up the test's reference before completion, so the session has to hold on to whatever
       it still needs. */
    BQRelease(picture);
  }
  /* Samples may still be pending until this returns, so the count is checked only afterwards. */
  CHECK(KXCompressionSessionCompleteFrames(session, kZDTimeInvalid) == KXSuccess);
  CHECK(received == kPictures);
  KXCompressionSessionInvalidate(session);
  BQRelease(session);
}

/* ---- The IPB test decoder ---- */

typedef struct Frame {
  const char* type;
  const char* number;
  const char* prediction;
  bool isWrong;
  bool delivered;
} Frame;

/* Listed in decoding order, while the numbers give display order: P4 comes before B2 and b3, which
   are predicted from it. The last entry names I10 as its reference although P13 has been decoded
   since, and the decoder must flag it as wrong. */
static Frame frames[] = {
    {"I", "1", ""},       {"P", "4", "I1"},         {"B", "2", "I1->P4"},    {"b", "3", "I1->P4"},
    {"P", "7", "I1->P4"}, {"B", "5", "I1->P4->P7"}, {"I", "10", ""},         {"B", "8", "I1->P4->P7; I10"},
    {"b", "9", "I10"},    {"P", "13", "I10"},       {"P", "14", "I10", true}};

static BQTypeRef Attachment(WXImageBufferRef image, const char* name) {
  const BQStringRef key = BQStringCreateWithCString(NULL, name);
  const BQTypeRef value = WXBufferGetAttachment(image, key, NULL);
  /* Only the key was created here. The value is returned without being retained, so it is used
     while the image is alive. */
  BQRelease(key);
  return value;
}

static void OnPicture(void* refCon, void* frameRefCon, KXStatus status, KXDecodeInfoFlags flags, WXImageBufferRef image,
                      ZDTime time, ZDTime duration) {
  Frame* frame = frameRefCon;
  int32_t number = 0;
  /* The delivered flag catches a picture that is output twice. */
  CHECK(refCon == frames && status == KXSuccess && flags == 0 && !frame->delivered);
  CHECK(BQNumberGetValue(Attachment(image, "DecodeNumber"), kBQNumberInt32, &number));
  CHECK(number == atoi(frame->number) && time.value == number && duration.value == 1);
  /* A missing attachment compares unequal to true and so counts as a correct prediction. */
  CHECK((Attachment(image, "BadPrediction") == kBQBooleanTrue) == frame->isWrong);
  frame->delivered = true;
}

static uint8_t* Assign(IPBString string, const char* text) {
  /* Cleared first because callers pass uninitialised strings. Returning the string lets the call
     stand as an argument. */
  IPB_AppendCStr(IPB_ClearStr(string), text);
  return string;
}

static ZDSampleBufferRef CreateSample(ZDFormatDescriptionRef format, const Frame* frame) {
  IPBString type, number, prediction;
  uint8_t data[4 * kIPBStringSize];
  uint32_t length = 0;
  /* Filled in advance because it is passed twice below, and C does not fix the order in which
     arguments are evaluated. */
  Assign(number, frame->number);
  CHECK(IPB_MakeDataFromFrameStrings(data, &length, Assign(type, frame->type), number, number,
                                     Assign(prediction, frame->prediction)) == KXSuccess);

  ZDBlockBufferRef block = NULL;
  uint8_t* bytes = NULL;
  /* No memory is passed, so the block allocates its own, and the data can be copied out of the
     local array before this function returns. */
  CHECK(ZDBlockBufferCreateWithMemoryBlock(NULL, NULL, length, NULL, &block) == BQSuccess);
  CHECK(ZDBlockBufferGetDataPointer(block, 0, NULL, NULL, &bytes) == BQSuccess);
  memcpy(bytes, data, length);

  /* Duration, presentation time and decode time: frame "4" lasts 1/25 and is shown at 4/25, with
     no decode time given. */
  const ZDSampleTiming timing = {ZDTimeMake(1, 25), ZDTimeMake(atoi(frame->number), 25), kZDTimeInvalid};
  ZDSampleBufferRef sample = NULL;
  /* Without sizes, the single sample covers the whole block. The sample retains the block, so the
     local reference can go. */
  CHECK(ZDSampleBufferCreate(NULL, block, format, 1, &timing, NULL, &sample) == BQSuccess);
  BQRelease(block);
  return sample;
}

static void DecodeIPB(void) {
  const uint32_t codecType = KX_FOURCC('i', 'p', 'b', ' ');
  const KXDecompressionOutputCallbackRecord callback = {OnPicture, frames};
  ZDFormatDescriptionRef format = NULL;
  KXDecompressionSessionRef session = NULL;
  CHECK(KXRegisterVideoDecoder(codecType, TestIPBVideoDecoder_CreateInstance) == KXSuccess);
  CHECK(ZDVideoFormatDescriptionCreate(NULL, codecType, 320, 240, NULL, &format) == BQSuccess);
  CHECK(KXDecompressionSessionCreate(NULL, format, NULL, NULL, &callback, &session) == KXSuccess);
  for (size_t i = 0; i < sizeof frames / sizeof frames[0]; ++i) {
    const ZDSampleBufferRef sample = CreateSample(format, &frames[i]);
    CHECK(KXDecompressionSessionDecodeFrame(session, sample, 0, &frames[i], NULL) == KXSuccess);
    /* Checked straight after the call, so the callback must have run before decoding returned,
       even for pictures decoded out of display order. */
    CHECK(frames[i].delivered);
    BQRelease(sample);
  }
  BQRelease(session);
  BQRelease(format);
}

int main(void) {
  EncodeRaw();
  DecodeIPB();
  return EXIT_SUCCESS;
}
