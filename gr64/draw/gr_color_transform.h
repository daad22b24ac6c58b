// Colour transforms the engine asks for on a device: the destination
// profile it hands in memory is opened and a transform built from the
// application's colour space to it. The module never applies the
// transform; it keeps at most one transform and its profile in the device
// state (GrPdev::color_transform, color_profile) until the engine deletes
// it, a new one replaces it, or the device is disabled. A device reset
// moves both handles to the new state and clears them in the old one, so
// each handle is released once.
//
// Thread safety: one engine thread uses a device state at a time.
#ifndef GR64_DRAW_GR_COLOR_TRANSFORM_H_
#define GR64_DRAW_GR_COLOR_TRANSFORM_H_

struct GrPdev;

// Deletes the kept transform, then closes the kept profile; both handles
// become empty whatever the calls answer. Nothing without them.
void GrReleaseColorTransform(GrPdev* pdev);

#endif  // GR64_DRAW_GR_COLOR_TRANSFORM_H_
