/*
 * Keeps one text per option code in a process-wide table, filled by code from the resource library
 * or in bulk, by row index, from a caller's table. Only the texts change; the codes and string IDs
 * stay as initialised, so finding a row needs no lock while touching its text does. Readers get
 * copies.
 */
#include "gr64/stream/gr_option_resources.h"

#include <cstddef>
#include <cstring>
#include <mutex>

#include "common/env/resource_strings.h"
#include "platform/base/win_types.h"

namespace {

// The rows and their end row.
OptionTextRow g_rows[] = {
    {731, 15000, {}},
    {733, 15001, {}},
    {735, 15002, {}},
    {0, 0, {}},
};
std::mutex g_lock;

OptionTextRow* RowOf(uint16_t code) {
  for (OptionTextRow* row = g_rows; row->option_code != 0; ++row)
    if (row->option_code == code) return row;
  return nullptr;
}

}  // namespace

bool GrHasOptionResource(uint16_t code) { return code != 0 && RowOf(code) != nullptr; }

bool GrReloadOptionResource(StgContext* ctx, uint16_t code, std::u16string* text) {
  if (code == 0) return false;
  std::lock_guard<std::mutex> hold(g_lock);
  OptionTextRow* row = RowOf(code);
  if (row == nullptr) return false;
  // Emptied before the load, so a load that stores nothing cannot hand out the previous text.
  row->text[0] = 0;
  EnvLoadString(ctx, row->string_id, row->text, kOptionTextChars + 1, FALSE);
  row->text[kOptionTextChars] = 0;
  if (text != nullptr) *text = row->text;
  return true;
}

std::u16string GrOptionResourceText(uint16_t code) {
  if (code == 0) return {};
  std::lock_guard<std::mutex> hold(g_lock);
  const OptionTextRow* row = RowOf(code);
  return row != nullptr ? std::u16string(row->text) : std::u16string();
}

bool GrSetOptionTexts(const void* table, size_t bytes) {
  // The end row is left out: four entries give 3, and caller rows past the third are ignored.
  constexpr size_t kRows = sizeof(g_rows) / sizeof(g_rows[0]) - 1;
  if (table == nullptr || bytes / sizeof(OptionTextRow) < kRows) return false;
  const auto* caller = static_cast<const BYTE*>(table);
  std::lock_guard<std::mutex> hold(g_lock);
  for (size_t i = 0; i < kRows; ++i) {
    // Copied bytewise from a computed offset, because the caller's table may be unaligned.
    std::memcpy(g_rows[i].text, caller + i * sizeof(OptionTextRow) + offsetof(OptionTextRow, text),
                sizeof(g_rows[i].text));
    g_rows[i].text[kOptionTextChars] = 0;
  }
  return true;
}

namespace gr_testing {
void ResetOptionResourceTable() {
  std::lock_guard<std::mutex> hold(g_lock);
  for (OptionTextRow* row = g_rows; row->option_code != 0; ++row) row->text[0] = 0;
}
}  // namespace gr_testing
