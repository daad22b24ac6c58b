/*
 * Holds the drawing layer's table in one process-wide atomic pointer, null until a table is
 * installed.
 */
#include "platform/user/paint_provider.h"

#include <atomic>

namespace platform::user {
namespace {
std::atomic<const PaintProvider*> g_provider{nullptr};
}  // namespace

void SetPaintProvider(const PaintProvider* provider) { g_provider.store(provider); }

const PaintProvider* CurrentPaintProvider() { return g_provider.load(); }

}  // namespace platform::user
