/* Wexa: image buffers that are Direct3D 9 textures, as the hardware decoder delivers them.
 *
 * A texture carries attachments and answers WXPixelBufferGetWidth, -Height and -PixelFormatType. Its pixels stay on the
 * graphics card: it has no planes, cannot be locked, and pixel transfer refuses it. */

#ifndef KESTRIX_PLATFORM_WEXA_DIRECT3D_H
#define KESTRIX_PLATFORM_WEXA_DIRECT3D_H

#include <kestrix/platform/wexa.h>

struct IDirect3DSurface9;

typedef WXImageBufferRef WXDirect3DTextureRef;

KX_EXPORT BQTypeID WXDirect3DTextureGetTypeID(void);
/* Level 0 of the texture, or null for any other image buffer. It is lent: once the image buffer is released, the
 * surface receives a later picture. */
KX_EXPORT struct IDirect3DSurface9* WXDirect3DTextureGetSurface(WXDirect3DTextureRef texture);
KX_EXPORT void WXDirect3DTextureRelease(WXDirect3DTextureRef texture);

#endif
