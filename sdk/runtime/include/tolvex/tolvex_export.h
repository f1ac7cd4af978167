#ifndef TOLVEX_EXPORT_H
#define TOLVEX_EXPORT_H

/** @file
 * Marks what the shared library exports; everything else is hidden. */
#if defined(__GNUC__)
/** Exported from the shared library. */
#define TOLVEX_EXPORT __attribute__((visibility("default")))
#else
#define TOLVEX_EXPORT
#endif

#endif
