#ifndef TOLVEX_EXPORT_H
#define TOLVEX_EXPORT_H

/** @file
 * Marks what the shared library exports; everything else is hidden. On
 * Windows the DLL exports what is marked and a program imports it; a program
 * linking the static library defines TOLVEX_STATIC (its CMake target and
 * pkg-config file do). */
#if defined(_WIN32)
#if defined(TOLVEX_STATIC)
#define TOLVEX_EXPORT
#elif defined(TOLVEX_BUILDING_LIBRARY)
/** Exported from the DLL. */
#define TOLVEX_EXPORT __declspec(dllexport)
#else
/** Imported from the DLL. */
#define TOLVEX_EXPORT __declspec(dllimport)
#endif
#elif defined(__GNUC__)
/** Exported from the shared library. */
#define TOLVEX_EXPORT __attribute__((visibility("default")))
#else
#define TOLVEX_EXPORT
#endif

#endif
