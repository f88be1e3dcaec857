// For systems without Direct3D: the names that Kestrix uses of it, so that the same code builds everywhere and can be
// tested against a software device. Records and interfaces have only the members in use, and no binary compatibility.

#pragma once

#include <cstdint>

#define STDMETHODCALLTYPE

using HRESULT = int32_t;
using BOOL = int32_t;
using LONG = int32_t;
using UINT = uint32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using HANDLE = void*;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);

struct GUID {
  uint32_t Data1;
  uint16_t Data2, Data3;
  uint8_t Data4[8];

  bool operator==(const GUID&) const = default;
};

struct RECT {
  LONG left, top, right, bottom;
};

enum D3DFORMAT : uint32_t { D3DFMT_X8R8G8B8 = 22 };
enum D3DPOOL { D3DPOOL_DEFAULT };
enum D3DMULTISAMPLE_TYPE { D3DMULTISAMPLE_NONE };
enum D3DTEXTUREFILTERTYPE { D3DTEXF_NONE };
inline constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
inline constexpr DWORD D3DLOCK_READONLY = 0x10;

struct D3DDEVICE_CREATION_PARAMETERS {
  UINT AdapterOrdinal;
};

struct D3DADAPTER_IDENTIFIER9 {
  DWORD VendorId;
};

struct D3DSURFACE_DESC {
  UINT Width, Height;
};

struct D3DLOCKED_RECT {
  void* pBits;
};

struct IUnknown {
  virtual HRESULT QueryInterface(const GUID& id, void** objectOut) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct IDirect3D9 : IUnknown {
  virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifierOut) = 0;
};

struct IDirect3DSurface9 : IUnknown {
  virtual HRESULT GetDesc(D3DSURFACE_DESC* descriptionOut) = 0;
  virtual HRESULT LockRect(D3DLOCKED_RECT* lockedOut, const RECT* area, DWORD flags) = 0;
  virtual HRESULT UnlockRect() = 0;
};

struct IDirect3DTexture9 : IUnknown {
  virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surfaceOut) = 0;
};

struct IDirect3DDevice9 : IUnknown {
  virtual HRESULT GetDirect3D(IDirect3D9** direct3DOut) = 0;
  virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parametersOut) = 0;
  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** textureOut, HANDLE* shared) = 0;
  virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE sampling,
                                     DWORD quality, BOOL lockable, IDirect3DSurface9** surfaceOut, HANDLE* shared) = 0;
  virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* from, IDirect3DSurface9* destination,
                              const RECT* to, D3DTEXTUREFILTERTYPE filter) = 0;
};
