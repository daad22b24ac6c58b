/*
 * Linear lookups by status code over two constant tables, where the first matching row wins. A
 * code without a row yields null, {0, 0} or 0, so callers can ask about any code without checking
 * it first.
 */
#include "exclude/status/api_status_tables.h"

const ApiStatusRecordSize* ApiFindRecordSizes(uint32_t code) {
  for (const ApiStatusRecordSize& row : kApiStatusRecordSizes)
    if (row.code == code) return &row;
  return nullptr;
}

ApiRecordVersion ApiRecordVersionOf(uint32_t code, uint32_t version) {
  const ApiStatusRecordSize* row = ApiFindRecordSizes(code);
  if (row == nullptr || version >= kApiRecordVersions) return {0, 0};
  return row->versions[version];
}

uint32_t ApiFindStatusSwitch(uint32_t code, const ApiStatusSwitch** row) {
  for (const ApiStatusSwitch& s : kApiStatusSwitches) {
    if (s.code != code) continue;
    if (row != nullptr) *row = &s;
    return s.setting;
  }
  if (row != nullptr) *row = nullptr;
  return 0;
}
