// The recording fake of the user-interface module's setup calls: installs
// a call record (ui64/core/ui_call_record.h) on the test's thread for its
// lifetime, so a test sees the calls the module made, in order, and sets
// what the calls not built yet answer.
#ifndef TESTS_SUPPORT_UI_CALL_RECORDER_H_
#define TESTS_SUPPORT_UI_CALL_RECORDER_H_

#include <string>
#include <string_view>
#include <vector>

#include "ui64/core/ui_call_record.h"

namespace ui_testing {

class ScopedCallRecorder {
 public:
  ScopedCallRecorder() { UiInstallCallRecord(&record_); }
  ~ScopedCallRecorder() { UiInstallCallRecord(nullptr); }
  ScopedCallRecorder(const ScopedCallRecorder&) = delete;
  ScopedCallRecorder& operator=(const ScopedCallRecorder&) = delete;

  UiCallRecord& record() { return record_; }
  const std::vector<std::string>& calls() const { return record_.calls; }
  void Clear() { record_.calls.clear(); }
  // The calls whose line starts with one of `names`, in order: a test
  // follows the steps it is about.
  std::vector<std::string> Only(std::initializer_list<std::string_view> names) const {
    std::vector<std::string> out;
    for (const std::string& call : record_.calls)
      for (std::string_view name : names)
        if (call.compare(0, name.size(), name) == 0) {
          out.push_back(call);
          break;
        }
    return out;
  }

 private:
  UiCallRecord record_;
};

}  // namespace ui_testing

#endif  // TESTS_SUPPORT_UI_CALL_RECORDER_H_
