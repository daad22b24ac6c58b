// libFuzzer target: the INI readers of the feature dialogs - the preset
// list as the choice pages and the save dialog read it (names, counts,
// clashes), the stamps' lock sections, the lock keys of a settings
// package's preset and quality files, and the job-merge folder and
// extension the print-type page checks a merge name against. The files are
// of any content; every reader ends in bounded work, and the settings the
// readers change inside a change bracket are rolled back whole.
//
// The first byte chooses what the rest becomes: 0 the private INI (preset
// list and lock sections), 1 a package's preset file, 2 its quality file,
// 3 the private INI read by the print-type page's OK.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/lock_propagation.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/ui_demo.h"
#include "platform/files/file_stamp.h"
#include "platform/user/control_types.h"
#include "platform/user/window.h"
#include "ui64/dialogs/dlg_lock_module.h"
#include "ui64/dialogs/dlg_preset_module.h"
#include "ui64/dialogs/dlg_print_type_module.h"
#include "ui64/shell/dlg_preset_list.h"

namespace {

struct Files {
  std::u16string private_ini;
  std::string private_bytes;
  std::u16string package;  // the package folder, with its final "\"
};

const fuzz_ui::Demo& TheDemo() { return fuzz_ui::TheSettledDemo("tavo-fuzz-dlg-ini"); }

const Files& TheFiles() {
  static const Files files = [] {
    Files f;
    StgContext* ctx = TheDemo().ctx;
    f.private_ini = EnvGetPrivateIniPath(ctx);
    f.private_bytes = fuzz_ui::Get(f.private_ini);
    WCHAR data[kEnvPathChars] = {};
    if (EnvGetDataDirectory(data, kEnvPathChars, ctx) == 0) fuzz_ui::Abort("no data folder");
    f.package = std::u16string(data) + u"\\tavo\\20261212184000office\\";
    return f;
  }();
  return files;
}

StgDialogDef* Page(StgContext* ctx, uint16_t id) {
  return const_cast<StgDialogDef*>(StgFindDialog(&ctx->tables, id));
}

std::vector<BYTE> Settings(const StgContext* ctx) {
  const auto* bytes = reinterpret_cast<const BYTE*>(ctx->block);
  return std::vector<BYTE>(bytes, bytes + sizeof(StgSettingsBlock));
}

void SetText(StgContext* ctx, uint32_t id, const char16_t* text) {
  if (const StgItemRow* row = StgFindEntry(&ctx->tables, id)) StgSetStringValue(ctx, row, text);
}

// The preset list as the pages read it.
void PresetList(StgContext* ctx) {
  size_t count = 0;
  const DlgPresetChoicePage* pages = DlgGetPresetChoicePages(&count);
  if (count > 0) {
    StgDialogDef* page = Page(ctx, pages[0].page);
    auto* choice =
        page != nullptr
            ? const_cast<StgControlDef*>(StgFindControlById(&ctx->tables, page, pages[0].choice))
            : nullptr;
    if (choice != nullptr) {
      HWND combo = CreateWindowExW(0, u"COMBOBOX", u"", WS_POPUP | CBS_DROPDOWNLIST, 0, 0, 100, 100,
                                   nullptr, nullptr, nullptr, nullptr);
      choice->window = combo;
      DlgPresetModuleControl(ctx, page, choice, WM_INITDIALOG, 0, 0, nullptr);
      choice->window = nullptr;
      DestroyWindow(combo);
    }
  }
  DlgFindPresetNameClash(ctx, nullptr, -1);
  SetText(ctx, kStgIdPresetName, u"Standard");
  DlgInitSavePresetName(ctx, Page(ctx, kDlgSavePresetPage));
  for (uint32_t n = 0; n < 3; ++n) DlgLoadLockedStamp(ctx, n);
}

// Every lock on, so each group's keys are looked for.
void LockEverything(StgContext* ctx) {
  size_t count = 0;
  const EnvLockGroup* groups = EnvGetPresetLockGroups(&count);
  for (size_t g = 0; g < count; ++g) StgSetValue(ctx, groups[g].lock_id, 1);
  StgSetValue(ctx, kStgIdLock000InfoBitResolution, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StgContext* ctx = TheDemo().ctx;
  if (ctx == nullptr) fuzz_ui::Abort("no demo context");
  if (size < 1) return 0;
  const Files& f = TheFiles();
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const int which = data[0] % 4;
  fuzz_ui::Put(f.private_ini, which == 0 || which == 3 ? rest : std::string_view(f.private_bytes));
  const std::vector<BYTE> before = Settings(ctx);
  StgBeginChange(ctx);
  switch (which) {
    case 0:
      PresetList(ctx);
      break;
    case 1:
    case 2: {
      const std::u16string file = f.package + (which == 1 ? u"KU9R2IO0.ksd" : u"KU9R2IO0.ksq");
      fuzz_ui::Put(file, rest);
      LockEverything(ctx);
      const std::u16string preset = f.package + u"KU9R2IO0.ksd";
      if (which == 1) {
        DlgStripPresetFileLocks(ctx, preset.c_str());
      } else {
        DlgStripQualityFileLocks(ctx, preset.c_str());
      }
      break;
    }
    default:
      StgSetValue(ctx, kStgIdPrnMethod, 5);
      SetText(ctx, kStgIdMergeFileName, u"fuzz");
      DlgPrintTypeControl(ctx, Page(ctx, kDlgPrintTypePage), nullptr, WM_COMMAND, IDOK, 0);
      break;
  }
  StgEndChange(ctx, TRUE);
  if (Settings(ctx) != before) fuzz_ui::Abort("a rolled-back change left settings behind");
  return 0;
}
