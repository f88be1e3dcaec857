/* Kestrix: decompression, compression and conversion of video. This header includes all the others.
 * platform/brasq.h states the rules of ownership that hold throughout. */

#ifndef KESTRIX_KESTRIX_H
#define KESTRIX_KESTRIX_H

#include <kestrix/codecs.h>
#include <kestrix/compression_session.h>
#include <kestrix/decompression_session.h>
#include <kestrix/image_rotation_session.h>
#include <kestrix/ipb.h>
#include <kestrix/pixel_buffers.h>
#include <kestrix/pixel_transfer_session.h>
#include <kestrix/platform/wexa_direct3d.h>
#include <kestrix/platform/zendra_notification.h>
#include <kestrix/plugin.h>
#include <kestrix/registry.h>
#include <kestrix/session.h>

#endif
