/*
 * Keeps one borrowed record pointer per thread, which the note and answer functions consult; the
 * installer must keep the record alive until it installs another or null.
 */
#include "ui64/core/ui_call_record.h"

#include <cstdarg>
#include <cstdio>

namespace {
thread_local UiCallRecord* t_record = nullptr;
}  // namespace

void UiInstallCallRecord(UiCallRecord* record) { t_record = record; }

UiCallRecord* UiGetCallRecord() { return t_record; }

std::optional<BOOL> UiRecordedAnswer(BOOL UiCallRecord::*field) {
  if (t_record == nullptr) return std::nullopt;
  return t_record->*field;
}

void UiNoteCall(const char* format, ...) {
  if (t_record == nullptr) return;
  // A longer line is cut to 255 characters plus the terminator.
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  t_record->calls.emplace_back(line);
}
