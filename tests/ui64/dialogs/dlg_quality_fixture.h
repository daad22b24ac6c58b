// The demo printer with a module context whose resource library is the
// demo's, for the colour-matching row's tests: the list in the private
// INI, the pages made from their templates through the page engine.
#ifndef TESTS_UI64_DIALOGS_DLG_QUALITY_FIXTURE_H_
#define TESTS_UI64_DIALOGS_DLG_QUALITY_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/devmode/color_matching_list.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/gdi/window_paint.h"
#include "platform/store/ini.h"
#include "platform/system/module.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "tests/support/color_matching_ini.h"
#include "tests/ui64/dialogs/dlg_fixture.h"
#include "tests/ui64/dialogs/dlg_text.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/ui_page_engine.h"

namespace dlg_testing {

using Profile = tavo_test::ColorMatchingEntry;

class QualityRowTest : public DlgRowTest, protected tavo_test::ColorMatchingIni {
 protected:
  void SetUp() override {
    DlgRowTest::SetUp();
    // A fatal assertion returns only from the base SetUp, so without this check the lines below
    // would run on a half-built context.
    if (HasFatalFailure()) return;
    WCHAR data[kEnvPathChars] = {};
    ASSERT_NE(EnvGetDataDirectory(data, kEnvPathChars, ctx_), 0u);
    data_ = data;
    // Only parent folders are created, so the dummy leaf "x" makes data_ itself one of them.
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(data_ + u"\\x")));
    ini_ = EnvGetPrivateIniPath(ctx_);
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(ini_)));
    language_ = EnvGetLanguageCode(ctx_);
    ASSERT_EQ(language_.size(), 2u);
    BindColorMatchingIni(ctx_, ini_, language_);
    platform::gdi::InstallPaintProvider();
    // The pages are child windows: a stand-in sheet holds them.
    MakeSheet(kSheetClass, DefWindowProcW, 700, 500);
  }

  std::u16string Text(uint32_t id) {
    WCHAR buffer[600] = {};
    StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), buffer, 600);
    return buffer;
  }
  void SetText(uint32_t id, const std::u16string& text) {
    // A failure here ends this helper, not the calling test.
    ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), text.c_str()), nullptr);
  }
  std::u16string String(uint32_t id) {
    WCHAR text[512] = {};
    EnvLoadString(ctx_, id, text, 512, TRUE);
    return text;
  }

  // --- Files ---
  static void Put(const std::u16string& path, const std::string& bytes) {
    const std::string host = *platform::MapPath(path);
    ASSERT_TRUE(platform::EnsureParentDirs(host));
    // Binary mode keeps line endings as given, and the temporary stream closes at the end of the
    // statement, so the bytes are written out before Put returns.
    std::ofstream(host, std::ios::binary | std::ios::trunc) << bytes;
  }

  // The template alone, on a procedure that does nothing.
  HWND OpenTemplate(uint16_t id) {
    // The caller destroys the window. Returning FALSE leaves messages to the default dialog
    // handling.
    return CreateDialogParamW(
        ctx_->resource_library, MAKEINTRESOURCEW(id), sheet_,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  }

  static constexpr WCHAR kSheetClass[] = u"TavoQualitySheet";
  std::u16string data_;
  std::u16string ini_;
  std::u16string language_;
};

}  // namespace dlg_testing

#endif  // TESTS_UI64_DIALOGS_DLG_QUALITY_FIXTURE_H_
