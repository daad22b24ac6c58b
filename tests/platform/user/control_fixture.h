// A parent window that records what its controls tell it: WM_COMMAND
// notifications as "ID NAME", WM_NOTIFY codes, WM_HSCROLL/WM_VSCROLL codes
// with their positions, and the owner-drawing messages with their records.
// Answers can be set for WM_MEASUREITEM, WM_NOTIFY and WM_COMPAREITEM.
#ifndef TESTS_PLATFORM_USER_CONTROL_FIXTURE_H_
#define TESTS_PLATFORM_USER_CONTROL_FIXTURE_H_

#include <string>
#include <vector>

#include "platform/user/control_types.h"
#include "tests/platform/user/user_fixture.h"

namespace tavo_test {

class ControlTest : public UserTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A visible child of the recording parent (which is 400 x 300).
  HWND Make(const char16_t* cls, DWORD style, int x, int y, int w, int h,
            const char16_t* text = u"", int id = 100);
  // The notes recorded since the last call, then cleared.
  std::vector<std::string> Take();
  // Runs the thread's queue until it is empty (posted input and paints).
  void Pump();
  // Posts a click at a client point of a control and pumps.
  void ClickAt(HWND control, int x, int y, bool twice = false);
  void Key(HWND control, int vk);

  HWND parent_ = nullptr;
};

// What the parent saw, readable by tests (owner drawing).
struct Drawn {
  UINT type, id, item, action, state;
  RECT rect;
  ULONG_PTR data;
  bool null_dc;
};
extern std::vector<Drawn> g_drawn;
// The WM_CTLCOLOR* messages the parent got, by name.
extern std::vector<std::string> g_colors;
extern std::vector<MEASUREITEMSTRUCT> g_measured;
// WM_MEASUREITEM answers this height when non-zero; WM_NOTIFY answers this.
extern UINT g_measure_height;
extern LRESULT g_notify_answer;

}  // namespace tavo_test

#endif  // TESTS_PLATFORM_USER_CONTROL_FIXTURE_H_
