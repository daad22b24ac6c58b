// tavo ui tables: the user-interface module's own static tables.
// tavo ui fonts: a printer's fonts and TrueType substitutes as the module's
// font page reads them.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/devmode/private_devmode.h"
#include "common/env/font_tables.h"
#include "common/stg/context.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/user/ui_events.h"
#include "tools/commands/ui_module_scope.h"
#include "tools/core/commands.h"
#include "tools/core/devmode_file.h"
#include "tools/core/printer_session.h"
#include "ui64/setup/ui_bracket.h"
#include "ui64/setup/ui_fonts.h"
#include "ui64/core/ui_module_tables.h"

namespace tavo_cli {
namespace {

// Setting id 0 means no condition and prints as "-", whatever the value; setting 12 with value 3
// prints "12=3".
std::string Condition(uint32_t setting, int32_t value) {
  return setting == 0 ? "-" : std::to_string(setting) + "=" + std::to_string(value);
}

// The list carries no length and ends at the first entry whose setting_id is 0. Entries {5,1},
// {7,0}, {0,0} give "5:1,7:0". A null list gives "-", but a list holding just its end entry gives
// an empty string, so the two stay distinct in the output.
std::string ValueList(const UiSettingValue* list) {
  if (list == nullptr) return "-";
  std::string out;
  for (; list->setting_id != 0; ++list)
    out += (out.empty() ? "" : ",") + std::to_string(list->setting_id) + ":" +
           std::to_string(list->value);
  return out;
}

// The rows end at option_id 0. They are walked twice because the header line states the count
// before the first row is printed.
void PrintRegions(const char* name, const UiTrayHitRegion* rows) {
  size_t n = 0;
  while (rows[n].option_id != 0) ++n;
  std::printf("table %s %zu\n", name, n);
  for (size_t i = 0; i < n; ++i) {
    const UiTrayHitRegion& r = rows[i];
    // The temporary strings behind c_str() live until the printf call ends, so they can be passed
    // inline but not kept.
    std::printf("%d\t%d\t%d\t%d\t%s\t%u\t%s\n", r.rect.left, r.rect.top, r.rect.right,
                r.rect.bottom, r.must_be_one == 0 ? "-" : std::to_string(r.must_be_one).c_str(),
                r.option_id, Condition(r.second_setting, r.second_value).c_str());
  }
}

// Reads up to the terminating null, so the text must be terminated.
std::string Name(const WCHAR* text) { return platform::user::Quoted(std::u16string_view(text)); }

}  // namespace

int CmdUiTables(const Args&) {
  std::printf("table common %zu\n", kUiCommonRowCount);
  // This loop stops at setting_id -1, not at the count printed above, so the constant and the
  // table must change together.
  for (const UiCommonRow* r = kUiCommonTable; r->setting_id != -1; ++r)
    std::printf("%d\t%d\t%d\n", r->setting_id, r->code_a, r->code_b);
  size_t count = 0;
  // Unlike the tables around it, this one is bounded by the count the call fills in.
  const UiNupRow* nup = DlgGetNupTable(&count);
  std::printf("table nup %zu\n", count);
  for (size_t i = 0; i < count; ++i) std::printf("%d\t%d\n", nup[i].code, nup[i].pages);
  const UiNoteRow* notes = UiGetStaticTable(0);
  size_t n = 0;
  while (notes[n].note_id != 0) ++n;
  std::printf("table notes %zu\n", n);
  for (size_t i = 0; i < n; ++i) {
    const UiNoteRow& r = notes[i];
    std::printf("%u\t%s\t%s\t%s\t%s\t%u\t%u\n", r.note_id,
                Condition(r.first_setting, r.first_value).c_str(),
                Condition(r.second_setting, r.second_value).c_str(),
                ValueList(r.first_values).c_str(), ValueList(r.second_values).c_str(), r.first_flag,
                r.second_flag);
  }
  PrintRegions("input-trays", DlgGetInputTrayHitRegions(0));
  PrintRegions("output-trays", DlgGetOutputTrayHitRegions(0));
  return kExitOk;
}

int CmdUiFonts(const Args& args) {
  std::vector<std::u16string> faces;
  for (const std::string& face : args.All("subst")) faces.push_back(Utf8ToUtf16(face));
  // The callback holds faces by reference, so it has to run before this function returns.
  return RunUiEntry(args, *UiFindEntryRowByName("docsheet"), [&faces](StgContext* ctx) {
    const int count = UiGetPrinterFontCount(ctx);
    std::printf("count %d\n", count);
    // One buffer serves both loops; each name is printed before the next call overwrites it.
    WCHAR name[kEnvFontNameChars];
    for (int i = 0; i < count; ++i) {
      UiGetPrinterFontName(ctx, i, name, kEnvFontNameChars);
      std::printf("font %d %s\n", i, Name(name).c_str());
    }
    for (const std::u16string& face : faces) {
      UiGetFontSubstitute(ctx, face.c_str(), name, kEnvFontNameChars);
      std::printf("subst %s %s\n", platform::user::Quoted(face).c_str(), Name(name).c_str());
    }
  });
}

}  // namespace tavo_cli
