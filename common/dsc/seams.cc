/*
 * Keeps one module-wide seam table by copy; null resets it.
 */
#include "common/dsc/seams.h"

namespace {

DscSeams g_seams{};

}  // namespace

void DscSetSeams(const DscSeams* seams) { g_seams = seams != nullptr ? *seams : DscSeams{}; }

const DscSeams& DscGetSeams() { return g_seams; }
