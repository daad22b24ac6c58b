// What the graphics-engine library exports.
//
// The project builds with hidden visibility, so each engine function that a
// driver, the `tavo` command or a test calls carries TAVO_GDI_API; the rest
// of the library stays private to it.
#ifndef PLATFORM_GDI_GDI_EXPORT_H_
#define PLATFORM_GDI_GDI_EXPORT_H_

#define TAVO_GDI_API __attribute__((visibility("default")))

#endif  // PLATFORM_GDI_GDI_EXPORT_H_
