// The colour-matching list as it lies in the private INI: the count under
// the language's section and one "ColorMatching<n><language>" section an
// entry. Test fixtures write a list straight into the file and read back
// what the driver left there.
#ifndef TESTS_SUPPORT_COLOR_MATCHING_INI_H_
#define TESTS_SUPPORT_COLOR_MATCHING_INI_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/devmode/color_matching_list.h"
#include "common/env/ini_paths.h"
#include "common/stg/context.h"

namespace tavo_test {

struct ColorMatchingEntry {
  std::u16string name;
  std::u16string path;
  bool operator==(const ColorMatchingEntry&) const = default;
};

// A fixture mixin; BindColorMatchingIni in SetUp names the context, the
// private INI and the language code.
class ColorMatchingIni {
 protected:
  void BindColorMatchingIni(StgContext* ctx, const std::u16string& ini,
                            const std::u16string& language) {
    cmm_ctx_ = ctx;
    cmm_ini_ = ini;
    cmm_language_ = language;
  }
  void PutList(const std::u16string& key, const std::u16string& value) {
    ASSERT_TRUE(EnvIniWriteString(cmm_language_.c_str(), key.c_str(),
                                  value.empty() ? nullptr : value.c_str(), cmm_ini_.c_str()));
  }
  std::u16string Section(int n) const {
    std::u16string s = u"ColorMatching";
    for (char c : std::to_string(n)) s.push_back(static_cast<char16_t>(c));
    return s + cmm_language_;
  }
  void PutEntries(const std::vector<ColorMatchingEntry>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
      const std::u16string s = Section(static_cast<int>(i));
      ASSERT_TRUE(EnvIniWriteString(s.c_str(), u"tdmColorMatchingMode", list[i].name.c_str(),
                                    cmm_ini_.c_str()));
      ASSERT_TRUE(EnvIniWriteString(s.c_str(), u"wdmColorProfilePath", list[i].path.c_str(),
                                    cmm_ini_.c_str()));
    }
    std::u16string count;
    for (char c : std::to_string(list.size())) count.push_back(static_cast<char16_t>(c));
    PutList(u"CmmCount", count);
  }
  // The entries the driver counts, read from the file.
  std::vector<ColorMatchingEntry> Entries() {
    std::vector<ColorMatchingEntry> out;
    const int32_t count = StgGetColorMatchingCount(cmm_ctx_);
    for (int32_t i = 0; i < count; ++i) out.push_back({EntryText(i, false), EntryText(i, true)});
    return out;
  }
  // An entry's name or path; "<none>" when the file has no such key.
  std::u16string EntryText(int n, bool path) {
    WCHAR buffer[600] = {};
    EnvIniReadString(Section(n).c_str(), path ? u"wdmColorProfilePath" : u"tdmColorMatchingMode",
                     u"<none>", buffer, 600, cmm_ini_.c_str());
    return buffer;
  }

 private:
  StgContext* cmm_ctx_ = nullptr;
  std::u16string cmm_ini_;
  std::u16string cmm_language_;
};

}  // namespace tavo_test

#endif  // TESTS_SUPPORT_COLOR_MATCHING_INI_H_
