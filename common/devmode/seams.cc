/*
 * Holds the one process-wide seam table, which starts with all members null.
 */
#include "common/devmode/seams.h"

namespace {

StgDevmodeSeams g_seams{};

}  // namespace

void StgSetDevmodeSeams(const StgDevmodeSeams* seams) {
  g_seams = seams != nullptr ? *seams : StgDevmodeSeams{};
}

const StgDevmodeSeams& StgGetDevmodeSeams() { return g_seams; }
