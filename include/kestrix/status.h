/* Statuses. Besides these, a call may pass on a status of the platform or of a codec. */

#ifndef KESTRIX_STATUS_H
#define KESTRIX_STATUS_H

#include <kestrix/platform/brasq.h>

typedef BQStatus KXStatus;

KX_CONSTANT(KXStatus, KXSuccess, 0);
KX_CONSTANT(KXStatus, KXErrorPropertyNotSupported, -12900);
KX_CONSTANT(KXStatus, KXErrorPropertyReadOnly, -12901);
KX_CONSTANT(KXStatus, KXErrorParameter, -12902);      /* A null, wrongly typed or otherwise invalid argument. */
KX_CONSTANT(KXStatus, KXErrorInvalidSession, -12903); /* The session was invalidated. */
KX_CONSTANT(KXStatus, KXErrorAllocationFailed, -12904);
KX_CONSTANT(KXStatus, KXErrorPixelTransferNotSupported, -12905);
KX_CONSTANT(KXStatus, KXErrorCouldNotFindVideoDecoder, -12906);
KX_CONSTANT(KXStatus, KXErrorCouldNotCreateInstance, -12907);
KX_CONSTANT(KXStatus, KXErrorCouldNotFindVideoEncoder, -12908);
KX_CONSTANT(KXStatus, KXErrorVideoDecoderBadData, -12909);
KX_CONSTANT(KXStatus, KXErrorVideoDecoderUnsupportedDataFormat, -12910);
KX_CONSTANT(KXStatus, KXErrorVideoDecoderMalfunction, -12911);
KX_CONSTANT(KXStatus, KXErrorVideoEncoderUnsupportedFormat, -12912);
KX_CONSTANT(KXStatus, KXErrorHardwareDecoderUnavailable, -12913);
KX_CONSTANT(KXStatus, KXErrorImageRotationNotSupported, -12914);
KX_CONSTANT(KXStatus, KXErrorFormatDescriptionChangeNotSupported, -12916);
KX_CONSTANT(KXStatus, KXErrorMethodNotImplemented, -12782); /* The codec leaves that slot empty. */
KX_CONSTANT(KXStatus, KXErrorInvalidValue, -12780);         /* A null or wrongly typed property value. */

#endif
