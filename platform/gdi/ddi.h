// Everything of the graphics-engine stand-in that a driver calls.
#ifndef PLATFORM_GDI_DDI_H_
#define PLATFORM_GDI_DDI_H_

#include "platform/gdi/blit.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/device_info.h"
#include "platform/gdi/driver_entry.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/font_types.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/path.h"
#include "platform/gdi/path_clip.h"
#include "platform/gdi/path_draw.h"
#include "platform/gdi/path_types.h"
#include "platform/gdi/services.h"
#include "platform/gdi/stretch.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/surface_types.h"
#include "platform/gdi/xform.h"
#include "platform/gdi/xlate.h"

#endif  // PLATFORM_GDI_DDI_H_
