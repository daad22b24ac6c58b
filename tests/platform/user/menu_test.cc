// Menus: the template layout and its refusals, the MENU statements of the
// resource language, loading and greying items, and pop-up menus answered
// by the script's `menu` steps.
#include "platform/user/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/user/menu_template.h"
#include "platform/user/message_queue.h"
#include "platform/user/resource_source.h"
#include "platform/user/window.h"
#include "tests/platform/user/user_fixture.h"

namespace {

using platform::user::MenuTemplate;

// Holds each kind of item once or more: a plain command, a separator, a greyed command, and a
// command inside a pop-up within a pop-up. The tests below rely on its ids and positions.
constexpr char kSource[] = R"(MENU 300
POPUP "Item"
MENUITEM 301 "&Change..."
MENUITEM SEPARATOR
MENUITEM 302 "&Maintenance..." GRAYED
POPUP "More"
MENUITEM 303 "Save && close"
END
END
POPUP "Second"
MENUITEM 304 "Other"
END
END
)";

// Takes the source through the whole chain: compile, build the resource file, parse it back, and
// pick the first entry of type 4. The result is empty if the source does not compile or holds no
// such entry.
std::vector<uint8_t> Compiled(const std::string& source, std::string* error) {
  platform::res::ResourceWriter writer;
  if (!platform::user::CompileResourceSource(source, "m.txt", &writer, error)) return {};
  auto bytes = writer.Build();
  auto file = platform::res::ResourceFile::Parse(*bytes, error);
  for (const auto& e : file->entries())
    if (e.type == 4) {
      auto payload = file->Payload(e);
      // Copies the bytes out, since the parsed file they are read from ends with this function.
      return {payload.begin(), payload.end()};
    }
  return {};
}

// Goes from source text to template bytes to items and back to bytes, so the compiler, the reader
// and the writer must agree on one layout.
TEST(MenuTemplate, CompiledMenusReadBackAsWritten) {
  std::string error;
  const std::vector<uint8_t> payload = Compiled(kSource, &error);
  ASSERT_FALSE(payload.empty()) << error;
  std::string why;
  auto menu = platform::user::ReadMenuTemplate(payload, &why);
  ASSERT_TRUE(menu.has_value()) << why;
  ASSERT_EQ(menu->size(), 2u);
  const auto& first = (*menu)[0];
  EXPECT_EQ(first.text, u"Item");
  // Compared as a whole and not by bit, so a stray flag on a pop-up would fail here too.
  EXPECT_EQ(first.flags, platform::user::kMenuPopup);
  ASSERT_EQ(first.items.size(), 4u);
  EXPECT_EQ(first.items[0].id, 301);
  EXPECT_EQ(first.items[1].flags, platform::user::kMenuSeparator);
  EXPECT_EQ(first.items[2].flags, platform::user::kMenuGrayed);
  ASSERT_EQ(first.items[3].items.size(), 1u);
  EXPECT_EQ(first.items[3].items[0].text, u"Save && close");
  EXPECT_EQ((*menu)[1].items[0].id, 304);
  // One spelling: what is read writes back byte for byte.
  auto again = platform::user::WriteMenuTemplate(*menu, &why);
  ASSERT_TRUE(again.has_value()) << why;
  // Holds only if the writer has no freedom in padding or flags, which is why the reader has to
  // refuse spare bytes that are not zero.
  EXPECT_EQ(*again, payload);
}

// Starts from one valid template and spoils a single place in each case, so the reason given can
// come only from that field.
TEST(MenuTemplate, ReaderRefusesEveryFieldOutOfPlace) {
  std::string why;
  const MenuTemplate one = {
      {.flags = platform::user::kMenuPopup, .text = u"P", .items = {{.id = 7, .text = u"Abc"}}}};
  const std::vector<uint8_t> good = *platform::user::WriteMenuTemplate(one, &why);
  ASSERT_TRUE(platform::user::ReadMenuTemplate(good, &why).has_value()) << why;
  // Header 8 bytes; the pop-up's item at 8 (text "P" padded), the command at 20.
  struct Case {
    const char* what = "";
    // Where the bytes below overwrite the template. Within an item the flags stand at +0, the id
    // at +2, the depth at +4, the text length at +6 and the text from +8.
    size_t at = 0;
    std::vector<uint8_t> bytes{};
    size_t cut = 0;  // bytes dropped from the end
    bool append = false;
    std::string reason{};
  };
  // Values are little-endian: the bytes 0x01, 0x02 make a text length of 513, over the limit and
  // reported as such before the missing text is noticed. The depth at 24 is 2, while an item right
  // under the top-level pop-up may be at most 1.
  const Case cases[] = {
      {"magic", 0, {'X'}, 0, false, "not a menu template"},
      {"version", 4, {2, 0}, 0, false, "unknown menu template version"},
      {"no items", 6, {0, 0}, 0, false, "menu item count out of range"},
      {"more items than there are", 6, {3, 0}, 0, false, "menu item outside the payload"},
      {"unknown flag", 8, {0x10, 0x40}, 0, false, "unknown item flags"},
      {"pop-up with an id", 10, {1, 0}, 0, false, "a pop-up or separator with a command id"},
      {"first item deeper", 12, {1, 0}, 0, false, "an item deeper than a pop-up before it"},
      {"padding not zero", 18, {1, 0}, 0, false, "non-zero padding after an item text"},
      {"command id 0", 22, {0, 0}, 0, false, "a command with id 0"},
      {"command two levels down", 24, {2, 0}, 0, false, "an item deeper than a pop-up before it"},
      {"text longer than the payload", 26, {9, 0}, 0, false, "item text outside the payload"},
      {"text over the limit", 26, {0x01, 0x02}, 0, false, "item text too long"},
      {"cut short", 0, {}, 2, false, "item text outside the payload"},
      {"bytes after the last item", 0, {}, 0, true, "bytes after the last menu item"},
      {"header cut", 0, {}, good.size() - 6, false, "menu header cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so that no damage carries over into the next one.
    std::vector<uint8_t> bad = good;
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<long>(c.at));
    // Cuts after patching. For "header cut" the size less 6 is dropped, which leaves 6 bytes of an
    // 8-byte header.
    bad.resize(bad.size() - c.cut);
    if (c.append) bad.push_back(0);
    // Cleared so that a reason left from the case before cannot pass for this one.
    why.clear();
    EXPECT_FALSE(platform::user::ReadMenuTemplate(bad, &why).has_value());
    EXPECT_EQ(why, c.reason);
  }
  // A separator with text and a command holding items are not written.
  EXPECT_FALSE(platform::user::WriteMenuTemplate(
      {{.flags = platform::user::kMenuSeparator, .text = u"x"}}, &why));
  EXPECT_FALSE(platform::user::WriteMenuTemplate({{.id = 1, .items = {{.id = 2}}}}, &why));
  // A menu without items is refused on writing just as the reader refuses a count of 0.
  EXPECT_FALSE(platform::user::WriteMenuTemplate({}, &why));
}

TEST(MenuSource, ErrorsNameTheirLine) {
  struct Case {
    const char* source = "";
    const char* error = "";
  };
  // A menu left open is reported at the line that opened it, other mistakes at the line where they
  // occur. Items directly in the menu are level one, so three nested pop-ups pass and the fourth,
  // whose items would be on level five, is refused.
  const Case cases[] = {
      {"MENU 1\nMENUITEM 2 \"a\"\n", "m.txt:1: MENU: no END before the end of the file"},
      {"MENU 1\nEND\nMENU 1\nMENUITEM 2 \"a\"\nEND\n", "m.txt:1: MENU: a menu without items"},
      {"MENU 1\nMENUITEM 2 \"a\"\nEND\nMENU 1\n", "m.txt:4: MENU: duplicate menu ID 1"},
      {"MENUITEM 2 \"a\"\n", "m.txt:1: MENUITEM outside a MENU"},
      {"MENU 1\nMENUITEM 0 \"a\"\n", "m.txt:2: command ID below 1"},
      {"MENU 1\nMENUITEM 2 \"a\" BOLD\n", "m.txt:2: MENUITEM: unexpected 'BOLD'"},
      {"MENU 1\nMENUITEM SEPARATOR x\n", "m.txt:2: MENUITEM: unexpected 'x'"},
      {"MENU 1\nSTRING 5 \"a\"\n", "m.txt:2: STRING inside a MENU (END it first)"},
      {"MENU 1\nDIALOG 5 10 10 \"a\"\n", "m.txt:2: DIALOG inside a MENU (END it first)"},
      {"DIALOG 5 10 10 \"a\"\nMENU 1\n", "m.txt:2: MENU inside a DIALOG (END it first)"},
      {"MENU 1\nCONTROL 1 BUTTON \"a\" 0 0 1 1\n", "m.txt:2: CONTROL outside a DIALOG"},
      {"MENU 1\nPOPUP \"a\"\nPOPUP \"b\"\nPOPUP \"c\"\nPOPUP \"d\"\n",
       "m.txt:5: POPUP: nested deeper than 4 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::string error;
    // Made anew for each case, as most of the sources use the same menu id.
    platform::res::ResourceWriter writer;
    EXPECT_FALSE(platform::user::CompileResourceSource(c.source, "m.txt", &writer, &error));
    EXPECT_EQ(error, c.error);
  }
}

// The id of the last command received, not a count. 0 can stand for "none" because command ids
// start at 1.
int g_commands = 0;
LRESULT CALLBACK Owner(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND) g_commands = static_cast<int>(LOWORD(wparam));
  return DefWindowProcW(window, message, wparam, lparam);
}

// Gives each test the module compiled from kSource and a small top-level window to own the
// pop-ups.
class MenuTest : public tavo_test::UserTest {
 protected:
  void SetUp() override {
    module_ = LoadSource(kSource);
    WNDCLASSW wc{};
    wc.lpfnWndProc = Owner;
    wc.lpszClassName = u"MenuOwner";
    RegisterClassW(&wc);
    owner_ = CreateWindowExW(0, u"MenuOwner", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
    // Reset for each test, since the window procedure can reach only a global and its value would
    // otherwise outlive the test.
    g_commands = 0;
  }
  void TearDown() override {
    UnregisterClassW(u"MenuOwner", nullptr);
    UserTest::TearDown();
  }
  HMODULE module_ = nullptr;
  HWND owner_ = nullptr;
};

TEST_F(MenuTest, LoadedMenusGiveTheirItemsAndGreyThem) {
  HMENU menu = LoadMenuW(module_, MAKEINTRESOURCEW(300));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetMenuItemCount(menu), 2);
  HMENU popup = GetSubMenu(menu, 0);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(GetMenuItemCount(popup), 4);
  EXPECT_EQ(GetMenuItemID(popup, 0), 301u);
  // Neither a separator nor a pop-up has a command id of its own, and both answer -1.
  EXPECT_EQ(GetMenuItemID(popup, 1), static_cast<UINT>(-1));  // separator
  EXPECT_EQ(GetMenuItemID(popup, 3), static_cast<UINT>(-1));  // pop-up
  // Position 0 exists but is a command. A sub-menu is null for that just as for a position past
  // the end.
  EXPECT_EQ(GetSubMenu(popup, 0), nullptr);
  EXPECT_EQ(GetSubMenu(menu, 2), nullptr);
  // Greying by position and by command (also inside a cascade), with the
  // earlier state as the answer.
  EXPECT_EQ(EnableMenuItem(popup, 0, MF_BYPOSITION | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
  // Item 302 is greyed in the source, so the earlier state reported here is the one that came from
  // the template.
  EXPECT_EQ(EnableMenuItem(popup, 302, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  // The search by command starts at the menu bar and goes down two pop-ups to reach 303.
  EXPECT_EQ(EnableMenuItem(menu, 303, MF_BYCOMMAND | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
  EXPECT_EQ(GetMenuState(menu, 303, MF_BYCOMMAND), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(popup, 999, MF_BYCOMMAND), -1);
  EXPECT_EQ(GetMenuState(popup, 9, MF_BYPOSITION), static_cast<UINT>(-1));
  // A pop-up goes with its menu; handles are checked after.
  EXPECT_FALSE(DestroyMenu(popup));
  EXPECT_TRUE(DestroyMenu(menu));
  // The pop-up's handle died with its menu, so even a plain question about it fails and sets the
  // error code.
  EXPECT_EQ(GetMenuItemCount(popup), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
  EXPECT_FALSE(DestroyMenu(menu));
  // 301 is a command inside the menu, not the id of a menu resource.
  EXPECT_EQ(LoadMenuW(module_, MAKEINTRESOURCEW(301)), nullptr);
}

// Each case gives the script one step or none, opens the pop-up and compares three things: the
// returned value, the posted command, and the line logged or the error raised.
TEST_F(MenuTest, PopupsTakeTheScriptsChoice) {
  struct Case {
    const char* what = "";
    const char* script = "";
    UINT flags = TPM_RETURNCMD;
    BOOL result = 0;
    int posted = 0;
    std::string event{};
    std::string error{};
  };
  // How the log lists the choices: "&" marks are dropped and "&&" becomes "&", separators and
  // pop-up titles are left out, and the cascade's command stands in line with the others.
  const std::string items =
      "menu 301 \"Change...\", 302 \"Maintenance...\" grayed, 303 \"Save & close\"";
  // With TPM_RETURNCMD the chosen id is the result and nothing is posted. Without it the result is
  // merely TRUE, and the id travels in WM_COMMAND.
  const Case cases[] = {
      {"by id", "menu 301\n", TPM_RETURNCMD, 301, 0, items + " -> 301"},
      {"by text inside a cascade", "menu \"Save & close\"\n", TPM_RETURNCMD, 303, 0,
       items + " -> 303"},
      {"posted to the owner", "menu 301\n", 0, TRUE, 301, items + " -> 301"},
      {"dismissed", "menu cancel\n", TPM_RETURNCMD, 0, 0, items + " -> cancel"},
      {"a greyed item fails the run", "menu 302\n", TPM_RETURNCMD, 0, 0, "",
       "s.txt:1: menu item \"Maintenance...\" is greyed"},
      {"an item the menu lacks", "menu \"Print\"\n", TPM_RETURNCMD, 0, 0, "",
       "s.txt:1: the menu has no item \"Print\""},
      {"no answer", "", TPM_RETURNCMD, 0, 0, "", "s.txt:1: pop-up menu has no answer"},
  };
  HMENU menu = LoadMenuW(module_, MAKEINTRESOURCEW(300));
  ASSERT_NE(menu, nullptr);
  // The first pop-up offers its cascade's command too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both records are emptied for each case, so a result left from the one before cannot satisfy
    // the checks.
    lines_.clear();
    g_commands = 0;
    HMENU popup = GetSubMenu(menu, 0);
    // Must exist before the pop-up opens, because the answer to the menu is taken from its script
    // during that call.
    platform::user::StepEngine engine(Script(c.script), Options());
    const BOOL result = TrackPopupMenu(popup, c.flags, 0, 0, 0, owner_, nullptr);
    // The command is posted, not sent, so the owner sees it only once the queue has been emptied
    // here.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    const bool ok = engine.Finish();
    EXPECT_EQ(ok, c.error.empty());
    EXPECT_EQ(engine.error(), c.error);
    EXPECT_EQ(g_commands, c.posted);
    if (c.error.empty()) {
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(lines_, std::vector<std::string>{c.event});
    } else {
      // A failed run gives 0, the same result as a dismissed menu. Only the engine's error tells
      // the two apart.
      EXPECT_EQ(result, 0);
    }
  }
  // A menu step with no menu to answer fails the run at its line.
  {
    // No pop-up opens here, so the step is still waiting when the run finishes. The block ends
    // this engine before the calls below.
    platform::user::StepEngine engine(Script("menu 301\n"), Options());
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    EXPECT_FALSE(engine.Finish());
  }
  // An owner window is required even when the choice comes back as the result.
  EXPECT_FALSE(TrackPopupMenu(GetSubMenu(menu, 0), TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr));
  DestroyMenu(menu);
  EXPECT_FALSE(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr));
}

}  // namespace
