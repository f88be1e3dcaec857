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

/* Declares an integer constant that is a constant expression in C and has its proper type in C++. */
#ifdef __cplusplus
#define KX_CONSTANT(type, name, value) static constexpr type name = (value)
#else
#define KX_CONSTANT(type, name, value) enum { name = (value) }
#endif

/* A four-character code; the first character is the most significant byte. */
#define KX_FOURCC(a, b, c, d) (((a) << 24) | ((b) << 16) | ((c) << 8) | (d))

#endif
