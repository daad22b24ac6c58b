// The templates of the pages in the demo printer's resource libraries
// against the page table: every control of the table is in its page's
// template with a class that fits its type, and a template holds no id the
// table does not give its page.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/stg/item_table.h"
#include "platform/base/wstr.h"
#include "platform/system/resource_file.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog_template.h"
#include "platform/user/user_types.h"
#include "tests/support/whole_file.h"

namespace {

using platform::user::ControlTemplate;
using platform::user::DialogTemplate;

constexpr uint32_t kTypeDialog = 5;
constexpr uint16_t kNoId = 0xffff;
constexpr uint16_t kProgressPage = 4006;
constexpr uint16_t kProgressText = 5005;
// The custom-size dialogs' labels naming the unit of their width and
// length fields, set by the custom-size module.
constexpr uint16_t kFreeSizePage = 1017, kFreeSizeInputPage = 1041;
constexpr uint16_t kWidthUnit = 3260, kLengthUnit = 3261;
// Its three records are its switch boxes; OK and Cancel go by their ids.
constexpr uint16_t kHiddenFunctionPage = 1065;
constexpr uint16_t kOptionPage = 1011;
constexpr uint16_t kTrayList = 2166;

std::optional<platform::res::ResourceFile> Library(const char* path) {
  std::string why;
  auto file = platform::res::ResourceFile::Parse(tavo_test::ReadWholeFileBytes(path), &why);
  EXPECT_TRUE(file.has_value()) << path << ": " << why;
  return file;
}

// What a control of a type looks like in a template: its class, and a test
// of its style.
struct Fit {
  const char* cls;
  bool (*style)(DWORD style);
};

std::optional<Fit> FitOf(uint16_t type) {
  auto any = [](DWORD) { return true; };
  switch (type) {
    case 0x01:
    case 0x02:
    case 0x03:
      return Fit{"STATIC", any};
    case 0x04:
      return Fit{"BUTTON", [](DWORD s) { return (s & BS_TYPEMASK) == BS_GROUPBOX; }};
    case 0x15:
    case 0x18:
      return Fit{"BUTTON", [](DWORD s) {
                   const DWORD k = s & BS_TYPEMASK;
                   return k == 0x0 || k == 0x1 || k == 0xB;  // push, default push, owner-drawn
                 }};
    case 0x16:
      return Fit{"BUTTON", [](DWORD s) {
                   const DWORD k = s & BS_TYPEMASK;
                   return k == 0x2 || k == 0x3 || k == 0x5 || k == 0x6;
                 }};
    case 0x29:
      return Fit{"BUTTON", [](DWORD s) {
                   const DWORD k = s & BS_TYPEMASK;
                   return k == 0x4 || k == 0x9;
                 }};
    case 0x2A:
    case 0x2F:
    case 0x31:
    case 0x32:
      return Fit{"LISTBOX", any};
    case 0x2B:
    case 0x30:
      return Fit{"COMBOBOX", any};
    case 0x3D:
    case 0x3E:
    case 0x3F:
      return Fit{"EDIT", any};
    case 0x17:
    case 0x51:
      return Fit{"SCROLLBAR", [](DWORD s) { return (s & SBS_VERT) != 0; }};
    case 0x52:
    case 0x54:
      return Fit{"SCROLLBAR", [](DWORD s) { return (s & SBS_VERT) == 0; }};
    case 0x55:
      return Fit{"msctls_trackbar32", any};
    case 0x68:
      return Fit{"SysTabControl32", any};
    case 0x69:
      return Fit{"SysTreeView32", any};
  }
  return std::nullopt;
}

void CheckLibrary(const char* path) {
  SCOPED_TRACE(path);
  auto file = Library(path);
  ASSERT_TRUE(file.has_value());
  for (const StgDialogDef& page : kStgDialogs) {
    SCOPED_TRACE(page.name);
    const platform::res::ResourceEntry* entry = file->FindExact(kTypeDialog, page.id, 0);
    if (entry == nullptr) entry = file->FindBest(kTypeDialog, page.id, 0);
    ASSERT_NE(entry, nullptr) << "no template " << page.id;
    std::string why;
    std::optional<DialogTemplate> t =
        platform::user::ReadDialogTemplate(file->Payload(*entry), &why);
    ASSERT_TRUE(t.has_value()) << why;
    std::map<uint16_t, const ControlTemplate*> by_id;
    std::map<uint16_t, size_t> order;
    for (size_t i = 0; i < t->controls.size(); ++i) {
      const ControlTemplate& c = t->controls[i];
      if (c.id == kNoId) {
        EXPECT_EQ(Utf16ToUtf8(c.class_name), "STATIC") << "only labels go without an id";
        continue;
      }
      by_id[c.id] = &c;
      order[c.id] = i;
    }
    std::set<uint16_t> table_ids;
    std::set<uint16_t> keys_seen;
    for (size_t i = 0; i < page.control_count; ++i) {
      const StgControlDef& c = page.controls[i];
      SCOPED_TRACE(c.control_id);
      table_ids.insert(c.control_id);
      auto it = by_id.find(c.control_id);
      ASSERT_NE(it, by_id.end()) << "missing from the template";
      // The options page's tray list is an owner-drawn list in a report view.
      const std::optional<Fit> fit = page.id == kOptionPage && c.control_id == kTrayList
                                         ? Fit{"SysListView32",
                                               [](DWORD s) {
                                                 return (s & (LVS_REPORT | LVS_OWNERDRAWFIXED)) ==
                                                        (LVS_REPORT | LVS_OWNERDRAWFIXED);
                                               }}
                                         : FitOf(c.type);
      ASSERT_TRUE(fit.has_value()) << "type " << c.type;
      EXPECT_EQ(Utf16ToUtf8(it->second->class_name), fit->cls);
      EXPECT_TRUE(fit->style(it->second->style)) << std::hex << it->second->style;
      // A radio group starts a tab group with its first member.
      if (c.type == 0x29) {
        const bool first = keys_seen.insert(c.key).second;
        EXPECT_EQ((it->second->style & WS_GROUP) != 0, first);
      }
    }
    for (const auto& [id, control] : by_id) {
      // The progress window's text is set by the module, bound to nothing.
      if (page.id == kProgressPage && id == kProgressText) continue;
      if ((page.id == kFreeSizePage || page.id == kFreeSizeInputPage) &&
          (id == kWidthUnit || id == kLengthUnit))
        continue;
      if (page.id == kHiddenFunctionPage && (id == IDOK || id == IDCANCEL)) continue;
      EXPECT_TRUE(table_ids.count(id)) << "template control " << id << " is not the page's";
    }
  }
}

TEST(PageTemplates, EveryTableControlIsInItsTemplate) {
  CheckLibrary(TAVO_RES_US);
  CheckLibrary(TAVO_RES_JP);
}

std::optional<DialogTemplate> Template(const platform::res::ResourceFile& file, uint16_t id) {
  const platform::res::ResourceEntry* entry = file.FindBest(kTypeDialog, id, 0);
  if (entry == nullptr) return std::nullopt;
  std::string why;
  return platform::user::ReadDialogTemplate(file.Payload(*entry), &why);
}

bool HasJapanese(const std::u16string& text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x3000; });
}

bool Shown(const ControlTemplate& c) { return (c.style & WS_VISIBLE) != 0 && c.cx > 0 && c.cy > 0; }

// The Japanese library carries every template with the English one's
// layout (controls, places, styles) and every shown text in Japanese: the
// covers and chapters dialogs from their own source, the others through
// the table of translated texts.
TEST(PageTemplates, TheJapaneseLibraryShowsEveryTextInJapanese) {
  auto us = Library(TAVO_RES_US);
  auto jp = Library(TAVO_RES_JP);
  ASSERT_TRUE(us.has_value() && jp.has_value());
  for (const StgDialogDef& page : kStgDialogs) {
    SCOPED_TRACE(page.id);
    const std::optional<DialogTemplate> e = Template(*us, page.id);
    const std::optional<DialogTemplate> j = Template(*jp, page.id);
    ASSERT_TRUE(e.has_value() && j.has_value());
    ASSERT_EQ(e->controls.size(), j->controls.size());
    EXPECT_EQ(e->style, j->style);
    EXPECT_EQ(std::pair(e->cx, e->cy), std::pair(j->cx, j->cy));
    if (!e->caption.empty()) {
      EXPECT_TRUE(HasJapanese(j->caption)) << Utf16ToUtf8(j->caption);
    }
    for (size_t i = 0; i < e->controls.size(); ++i) {
      const ControlTemplate& a = e->controls[i];
      const ControlTemplate& b = j->controls[i];
      SCOPED_TRACE(a.id);
      EXPECT_EQ(a.id, b.id);
      EXPECT_EQ(a.class_name, b.class_name);
      EXPECT_EQ(a.style, b.style);
      EXPECT_EQ(std::tuple(a.x, a.y, a.cx, a.cy), std::tuple(b.x, b.y, b.cx, b.cy));
      // Empty texts and "OK" read the same in both languages.
      if (a.text.empty() || a.text == u"OK") {
        EXPECT_EQ(a.text, b.text);
      } else if (Shown(a)) {
        EXPECT_TRUE(HasJapanese(b.text)) << Utf16ToUtf8(a.text) << " / " << Utf16ToUtf8(b.text);
      }
    }
  }
}

// A few texts of each library, read back: the Japanese ones use the option
// names' terms and keep accelerators and "..."; the English ones are as
// written.
TEST(PageTemplates, EachLibraryReadsItsOwnTexts) {
  auto us = Library(TAVO_RES_US);
  auto jp = Library(TAVO_RES_JP);
  ASSERT_TRUE(us.has_value() && jp.has_value());
  constexpr uint16_t kCaption = 0;
  struct Case {
    uint16_t dialog;
    uint16_t control;  // kCaption for the dialog's caption
    const char* us;
    const char* jp;
  };
  const Case cases[] = {
      {1001, kCaption, "Preset", "プリセット"},
      {1001, 2018, "Orientation:", "印刷の向き:"},
      {1001, 2002, "Maintenance...", "管理..."},
      {1001, 5703, "Two-sided, left binding", "両面 (左とじ)"},
      {1001, 9, "Help", "ヘルプ"},
      {1002, kCaption, "Basic", "基本"},
      {1002, 2071, "Cover", "表紙"},
      {1007, kCaption, "Maintenance", "管理"},
      {4001, kCaption, "Open", "開く"},
      {4001, 1090, "File &name:", "ファイル名(&N):"},
      {1042, kCaption, "Covers and chapters", "表紙と章"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dialog) + "/" + std::to_string(c.control));
    for (const auto& [file, want] : {std::pair{&*us, c.us}, std::pair{&*jp, c.jp}}) {
      const std::optional<DialogTemplate> t = Template(*file, c.dialog);
      ASSERT_TRUE(t.has_value());
      if (c.control == kCaption) {
        EXPECT_EQ(Utf16ToUtf8(t->caption), want);
        continue;
      }
      auto it = std::find_if(t->controls.begin(), t->controls.end(),
                             [&c](const ControlTemplate& x) { return x.id == c.control; });
      ASSERT_NE(it, t->controls.end());
      EXPECT_EQ(Utf16ToUtf8(it->text), want);
    }
  }
}

}  // namespace
