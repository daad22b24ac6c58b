/*
 * Keeps one module-wide seam table by value; null resets it.
 */
#include "common/stg/seams.h"

namespace {

StgSeams g_seams{};

}  // namespace

void StgSetSeams(const StgSeams* seams) { g_seams = seams != nullptr ? *seams : StgSeams{}; }

const StgSeams& StgGetSeams() { return g_seams; }
