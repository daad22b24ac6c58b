// A printer context of the user-interface module with the demo's English
// resource library, a sheet frame that counts PSM_CHANGED, pages opened
// from their templates through the page engine, scripts run against the
// dialogs a page opens, and faces put into the machine's font list.
#ifndef TESTS_UI64_DIALOGS_DLG_PAGE_FIXTURE_H_
#define TESTS_UI64_DIALOGS_DLG_PAGE_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/gdi/window_paint.h"
#include "platform/store/registry.h"
#include "platform/system/module.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/installed_fonts.h"
#include "platform/user/message_queue.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/step_engine.h"
#include "platform/user/window.h"
#include "tests/ui64/dialogs/dlg_fixture.h"
#include "tests/ui64/dialogs/dlg_text.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/ui_page_engine.h"

namespace dlg_testing {

inline int g_sheet_changed = 0;
inline LRESULT CALLBACK CountingSheet(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == PSM_CHANGED) ++g_sheet_changed;
  return DefWindowProcW(window, message, wparam, lparam);
}

class DlgPageTest : public DlgRowTest {
 protected:
  static constexpr char16_t kSheetClass[] = u"TavoDlgSheet";

  void SetUp() override {
    DlgRowTest::SetUp();
    if (HasFatalFailure()) return;
    WCHAR data[kEnvPathChars] = {};
    ASSERT_NE(EnvGetDataDirectory(data, kEnvPathChars, ctx_), 0u);
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(std::u16string(data) + u"\\x")));
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(u"C:\\Users\\x")));
    ini_ = EnvGetPrivateIniPath(ctx_);
    platform::gdi::InstallPaintProvider();
    g_sheet_changed = 0;
    MakeSheet(kSheetClass, CountingSheet, 800, 600);
  }

  // The command of a control as its window sends it.
  static void Command(HWND page, int id, WORD code) {
    SendMessageW(page, WM_COMMAND, static_cast<WPARAM>(static_cast<uint32_t>(id) | (code << 16)),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
  }
  // Runs `act` with `script` driving the dialogs it opens; `inside` runs
  // once the first of them is up. The script's event lines.
  std::vector<std::string> Run(const std::string& script, const std::function<void()>& act,
                               const std::function<void()>& inside = {}) {
    std::string error;
    auto s = platform::user::ReadScript(script, "s.txt", &error);
    EXPECT_TRUE(s.has_value()) << error;
    std::vector<std::string> lines;
    platform::user::StepEngine::Options o;
    o.out = [&lines](const std::string& line) { lines.push_back(line); };
    o.resolve = [](int, const std::string&) -> std::optional<int> { return std::nullopt; };
    o.name_of = [](int) { return std::string("-"); };
    o.start = inside;
    platform::user::StepEngine engine(std::move(*s), o);
    act();
    EXPECT_TRUE(engine.Finish()) << engine.error();
    return lines;
  }

  std::u16string Text(uint32_t id) {
    WCHAR text[300] = {};
    StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), text, 300);
    return text;
  }
  void SetText(uint32_t id, const std::u16string& text) {
    ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), text.c_str()), nullptr);
  }
  std::vector<BYTE> Settings() const {
    return std::vector<BYTE>(ctx_->block->bytes, ctx_->block->bytes + sizeof(ctx_->block->bytes));
  }
  std::string DebugLog() const { return root_.ReadHostFile("debug.log"); }

  // Puts a face into the machine's font list: TrueType or not.
  static void AddFont(const std::u16string& face, bool truetype = true) {
    if (truetype) {
      ASSERT_TRUE(platform::RegisterTrueTypeFont(face, u"face.ttf"));
      return;
    }
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, platform::kFontsRegistryKey, 0,
                                             nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
    const std::u16string file = u"face.fon";
    ASSERT_EQ(
        ERROR_SUCCESS,
        RegSetValueExW(key, face.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                       static_cast<DWORD>((file.size() + 1) * sizeof(char16_t))));
    RegCloseKey(key);
  }
  // The items of a combo box or list box.
  static std::vector<std::u16string> Items(HWND window, bool list) {
    std::vector<std::u16string> out;
    const auto n = SendMessageW(window, list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR text[300] = {};
      SendMessageW(window, list ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(i),
                   reinterpret_cast<LPARAM>(text));
      out.emplace_back(text);
    }
    return out;
  }

  std::u16string ini_;
};

}  // namespace dlg_testing

#endif  // TESTS_UI64_DIALOGS_DLG_PAGE_FIXTURE_H_
