// The "NerimUI" plug-in's page on the device sheet: the plug-in assigned
// to the printer and registered with an install path is loaded while the
// sheet builds its pages, asked for its interface and a handle of its own,
// and adds one page made from a description of the printer
// (common/env/ui_plugin_api.h). The plug-in lives in the context's state
// block until the sheet goes away.
//
// The description points at the context's printer name, which the plug-in
// must not keep past the create-page call.
//
// A plug-in that is missing, lacks an export, refuses the interface or the
// handle, or fails its page gives no page: the sheet is built without it,
// one debug line says why and the plug-in is released at once.
//
// Thread safety: the sheet's thread.
#ifndef UI64_SETUP_INST_UI_PLUGIN_H_
#define UI64_SETUP_INST_UI_PLUGIN_H_

#include "common/env/ui_plugin_api.h"
#include "platform/base/win_types.h"
#include "ui64/setup/inst_services.h"

struct StgContext;

// The description of the context's printer handed to the plug-in.
EnvUiPluginRecord InstBuildUiPluginRecord(StgContext* ctx);

// InstAddUiPluginPage and InstReleaseUiPlugin: inst_services.h.

#endif  // UI64_SETUP_INST_UI_PLUGIN_H_
