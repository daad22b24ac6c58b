// The show conditions of the settings summary's rows, keyed by the row's
// label string: six kinds, asked in the order of DlgShowConditions. The
// tables are generated from ui64/data/summary_conditions.txt; each array
// ends with a row of label 0 that the spans leave out.
//
// Settings are named by ID; values are compared with the setting's stored
// value as 16-bit words. Read-only; safe to share between threads.
#ifndef UI64_DIALOGS_DLG_SUMMARY_CONDITIONS_H_
#define UI64_DIALOGS_DLG_SUMMARY_CONDITIONS_H_

#include <cstddef>
#include <cstdint>
#include <span>

// Shown when the setting holds the value.
struct DlgShowEqual {
  uint16_t label = 0;
  uint16_t setting = 0;
  int32_t value = 0;
};
// Shown when both settings hold their values.
struct DlgShowBoth {
  uint16_t label = 0;
  uint16_t setting_a = 0;
  int32_t value_a = 0;
  uint16_t setting_b = 0;
  int32_t value_b = 0;
};
// The row of the label's n-th appearance (from 0) that found a row of the
// same table; setting_b 0: one condition only.
struct DlgShowOccurrence {
  uint16_t label = 0;
  uint16_t occurrence = 0;
  uint16_t setting_a = 0;
  int32_t value_a = 0;
  uint16_t setting_b = 0;
  int32_t value_b = 0;
};
// Shown when A holds and B or C does.
struct DlgShowEither {
  uint16_t label = 0;
  uint16_t setting_a = 0;
  int32_t value_a = 0;
  uint16_t setting_b = 0;
  int32_t value_b = 0;
  uint16_t setting_c = 0;
  int32_t value_c = 0;
};
// Shown when the setting holds one of the values (-1: no value).
inline constexpr int32_t kDlgNoValue = -1;
struct DlgShowOneOf {
  uint16_t label = 0;
  uint16_t setting = 0;
  int32_t values[4] = {kDlgNoValue, kDlgNoValue, kDlgNoValue, kDlgNoValue};
};
// Shown when the text setting is not empty; else an empty line stands in
// its place.
struct DlgShowText {
  uint16_t label = 0;
  uint16_t setting = 0;
};

// One set of tables; the occurrence tables keep one counter each.
struct DlgShowConditions {
  std::span<const DlgShowEqual> equal = {};
  std::span<const DlgShowBoth> both = {};
  std::span<const DlgShowOccurrence> occurrence[2] = {};
  std::span<const DlgShowEither> either = {};
  std::span<const DlgShowOneOf> one_of = {};
  std::span<const DlgShowText> text = {};
};

inline constexpr size_t kDlgShowEqualCount = 19;
inline constexpr size_t kDlgShowBothCount = 11;
inline constexpr size_t kDlgShowOccurrenceOneCount = 2;
inline constexpr size_t kDlgShowOccurrenceTwoCount = 17;
inline constexpr size_t kDlgShowEitherCount = 4;
inline constexpr size_t kDlgShowOneOfCount = 0;
inline constexpr size_t kDlgShowTextCount = 3;
extern const DlgShowEqual kDlgShowEqual[kDlgShowEqualCount + 1];
extern const DlgShowBoth kDlgShowBoth[kDlgShowBothCount + 1];
extern const DlgShowOccurrence kDlgShowOccurrenceOne[kDlgShowOccurrenceOneCount + 1];
extern const DlgShowOccurrence kDlgShowOccurrenceTwo[kDlgShowOccurrenceTwoCount + 1];
extern const DlgShowEither kDlgShowEither[kDlgShowEitherCount + 1];
extern const DlgShowOneOf kDlgShowOneOf[kDlgShowOneOfCount + 1];
extern const DlgShowText kDlgShowText[kDlgShowTextCount + 1];

// The summary's tables.
const DlgShowConditions& DlgGetShowConditions();

#endif  // UI64_DIALOGS_DLG_SUMMARY_CONDITIONS_H_
