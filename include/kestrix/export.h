/* Linkage of the library's exported functions and constants. */

#ifndef KESTRIX_EXPORT_H
#define KESTRIX_EXPORT_H

#if !defined(_WIN32)
#define KX_VISIBLE __attribute__((visibility("default")))
#elif defined(KX_BUILDING_LIBRARY)
#define KX_VISIBLE __declspec(dllexport)
#else
#define KX_VISIBLE __declspec(dllimport)
#endif

/* Begins the declaration of an exported function or constant. */
#ifdef __cplusplus
#define KX_EXPORT extern "C" KX_VISIBLE
#else
#define KX_EXPORT extern KX_VISIBLE
#endif

#endif
