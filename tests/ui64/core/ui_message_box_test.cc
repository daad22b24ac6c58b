// The module's message boxes: texts built from the resource library's
// strings with prefix, inserts and suffix, the wrappers' styles, the
// system's error texts, and the progress (wait) window.
#include "ui64/core/ui_message_box.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/error_text.h"
#include "platform/base/memory.h"
#include "platform/base/wstr.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "tests/ui64/ui_box_answers.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/entry/ui_dll_entry.h"

namespace {

using ui_testing::BoxLine;

// Resource script for UseStrings, with ids that must match the constants below. Each string covers
// one insert shape: none, one text, two numbers, one number. Id 31999 has to stay undefined here,
// because the missing-string case asks for it.
constexpr char kStrings[] = R"(
STRING 31001 "Paper is out."
STRING 31002 "Tray %s is empty."
STRING 31003 "%d of %d sheets"
STRING 31004 "Copies: %d"
STRING 31005 "Settings"
)";
constexpr uint16_t kPlain = 31001;
constexpr uint16_t kTextFormat = 31002;
constexpr uint16_t kNumbersFormat = 31003;
constexpr uint16_t kOneNumber = 31004;
constexpr uint16_t kCaption = 31005;

// Fixture that gives each test a settings context over the base class's printer. The context's
// resource library is left unset until a test calls UseStrings or UseDemoLibrary, and the
// progress-window test checks the behaviour without one before loading it.
class UiMessageBox : public ui_testing::UiPrinterTest {
 protected:
  // The base SetUp has to run first because the context is created from its printer_. A failed
  // assertion here skips the test body but not TearDown, which is why TearDown checks ctx_ for
  // null.
  void SetUp() override {
    UiPrinterTest::SetUp();
    ctx_ = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
  }
  // Undoes things in reverse order of dependence: windows, queued messages, the context, then the
  // base class's printer.
  void TearDown() override {
    // A test that stops at a failed assertion can leave its window open. Windows and queued
    // messages are cleared here so that neither reaches the next test.
    platform::user::DestroyThreadWindows();
    platform::user::ResetThreadQueue();
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    UiPrinterTest::TearDown();
  }
  void UseStrings() {
    ctx_->resource_library = ui_testing::LoadResourceSource(root_, "MSG", kStrings);
    ASSERT_NE(ctx_->resource_library, nullptr);
  }
  // Puts the built resource library under the test root, where LoadLibraryW finds it as
  // C:\drivers\TAVORUS.DLL. Call it once per test, since copy_file without options fails when the
  // target already exists.
  void UseDemoLibrary() {
    std::filesystem::create_directories(root_.Host("c/drivers"));
    std::filesystem::copy_file(TAVO_RES_US, root_.Host("c/drivers/TAVORUS.DLL"));
    ctx_->resource_library = LoadLibraryW(u"C:\\drivers\\TAVORUS.DLL");
    ASSERT_NE(ctx_->resource_library, nullptr);
  }

  StgContext* ctx_ = nullptr;
};

TEST_F(UiMessageBox, BuildsTheTextFromPrefixMessageInsertsAndSuffix) {
  UseStrings();
  // Nine entries, so that even the request with a count of 9 points at enough numbers. The third
  // value, 11, differs from the first two and would stand out if an extra number reached the text.
  const uint16_t numbers[9] = {3, 7, 11, 1, 1, 1, 1, 1, 1};
  struct Case {
    const char* what = "";
    UiMessageRequest request{};
    std::string text{};
  };
  // Expected texts use the box log's escaped spelling, where \x0D\n is one line break. Prefix,
  // message and suffix are each followed by two breaks when both prefix and suffix are given. With
  // a missing string the message part is empty, so A is followed by 2 + 2 = 4 breaks before B, and
  // B by 2 more. With nine numbers the second %d comes out empty, leaving two spaces in "3 of
  // sheets".
  const Case cases[] = {
      {.what = "message alone", .request = {.message_id = kPlain}, .text = "Paper is out."},
      {.what = "prefix and suffix",
       .request = {.message_id = kPlain, .prefix = u"Tray 2:", .suffix = u"Add paper."},
       .text = "Tray 2:\\x0D\\n\\x0D\\nPaper is out.\\x0D\\n\\x0D\\nAdd paper.\\x0D\\n\\x0D\\n"},
      {.what = "one text insert",
       .request = {.message_id = kTextFormat, .insert_kind = kUiInsertText, .insert = u"2"},
       .text = "Tray 2 is empty."},
      {.what = "two numbers",
       .request = {.message_id = kNumbersFormat,
                   .insert_kind = kUiInsertNumbers,
                   .insert_count = 2,
                   .insert = numbers},
       .text = "3 of 7 sheets"},
      {.what = "extra numbers are ignored",
       .request = {.message_id = kNumbersFormat,
                   .insert_kind = kUiInsertNumbers,
                   .insert_count = 8,
                   .insert = numbers},
       .text = "3 of 7 sheets"},
      {.what = "more than eight numbers: only the first",
       .request = {.message_id = kNumbersFormat,
                   .insert_kind = kUiInsertNumbers,
                   .insert_count = 9,
                   .insert = numbers},
       .text = "3 of  sheets"},
      {.what = "a number item given a text inserts nothing",
       .request = {.message_id = kOneNumber, .insert_kind = kUiInsertText, .insert = u"two"},
       .text = "Copies: "},
      {.what = "a missing string leaves prefix and suffix",
       .request = {.message_id = 31999, .prefix = u"A", .suffix = u"B"},
       .text = "A\\x0D\\n\\x0D\\n\\x0D\\n\\x0D\\nB\\x0D\\n\\x0D\\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new recorder for each case, so lines() holds that case's box alone. The queued answer is
    // the button the box reports as pressed.
    ui_testing::ScopedBoxAnswers boxes;
    boxes.answers = {IDOK};
    EXPECT_EQ(UiShowResourceMessage(ctx_, &c.request, nullptr), IDOK);
    // The requests set no style, which the log shows as no icon and a single OK button.
    EXPECT_EQ(boxes.lines(), std::vector<std::string>{BoxLine("none,ok", c.text, "ok")});
  }
}

// A request that cannot be served returns 0, which no button id uses, and opens no box. The cases
// cover inserts that do not fit their kind or count, failed allocations, and a null request.
TEST_F(UiMessageBox, ShowsNothingForARequestItCannotServe) {
  UseStrings();
  const uint16_t numbers[1] = {3};
  struct Case {
    const char* what = "";
    UiMessageRequest request{};
    // Which allocation fails, counted from 1; 0 lets them all succeed.
    int fail_allocation = 0;
  };
  const Case cases[] = {
      {.what = "text with insert kind 0", .request = {.message_id = kTextFormat, .insert = u"2"}},
      {.what = "numbers with count 0",
       .request = {.message_id = kNumbersFormat,
                   .insert_kind = kUiInsertNumbers,
                   .insert = numbers}},
      {.what = "the first buffer", .request = {.message_id = kPlain}, .fail_allocation = 1},
      {.what = "the third buffer", .request = {.message_id = kPlain}, .fail_allocation = 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui_testing::ScopedBoxAnswers boxes;
    boxes.answers = {IDOK};
    // Armed just before the call under test, so that the count is not used up by the setup above.
    if (c.fail_allocation != 0) platform::test::FailNthAllocation(c.fail_allocation);
    EXPECT_EQ(UiShowResourceMessage(ctx_, &c.request, nullptr), 0);
    // Disarmed before the checks, so that a failure still pending cannot hit the test's own
    // allocations or the next case.
    platform::test::FailNthAllocation(0);
    EXPECT_TRUE(boxes.lines().empty());
  }
  ui_testing::ScopedBoxAnswers boxes;
  EXPECT_EQ(UiShowResourceMessage(ctx_, nullptr, nullptr), 0);
  EXPECT_TRUE(boxes.lines().empty());
}

TEST_F(UiMessageBox, WrappersGiveTheirStylesAndTheCaption) {
  UseStrings();
  struct Case {
    const char* what = "";
    // The lambdas capture nothing and so convert to this plain function pointer, which lets
    // wrappers with different parameters share one table. Extra arguments such as MB_YESNO are
    // fixed inside each lambda.
    int (*show)(StgContext*, uint16_t) = nullptr;
    int answer = 0;
    std::string line{};
  };
  const Case cases[] = {
      {.what = "warning",
       .show = [](StgContext* c, uint16_t id) { return UiShowWarningMessage(c, nullptr, id); },
       .answer = IDOK,
       .line = BoxLine("warning,ok", "Paper is out.", "ok")},
      {.what = "warning with Cancel, cancelled",
       .show = [](StgContext* c, uint16_t id) { return UiShowWarningMessageEx(c, nullptr, id); },
       .answer = IDCANCEL,
       .line = BoxLine("warning,okcancel", "Paper is out.", "cancel")},
      {.what = "warning with Yes and No",
       .show = [](StgContext* c,
                  uint16_t id) { return UiShowWarningMessageBase(c, nullptr, id, MB_YESNO); },
       .answer = IDNO,
       .line = BoxLine("warning,yesno", "Paper is out.", "no")},
      {.what = "the caller's style",
       .show =
           [](StgContext* c, uint16_t id) {
             return UiShowMessageStyled(c, nullptr, id, MB_ICONINFORMATION, MB_OKCANCEL);
           },
       .answer = IDOK,
       .line = BoxLine("information,okcancel", "Paper is out.", "ok")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui_testing::ScopedBoxAnswers boxes;
    boxes.answers = {c.answer};
    // The same value is queued as the answer and expected back, so this checks that each wrapper
    // returns the pressed button unchanged.
    EXPECT_EQ(c.show(ctx_, kPlain), c.answer);
    EXPECT_EQ(boxes.lines(), std::vector<std::string>{c.line});
  }
  // One recorder spans the next two boxes, so the final check compares both lines in order. The
  // answer is set again before the second box.
  ui_testing::ScopedBoxAnswers boxes;
  boxes.answers = {IDOK};
  EXPECT_EQ(UiShowMessageWithInsert(ctx_, nullptr, kTextFormat, u"4"), IDOK);
  // A caption id names the caption string instead of the printer.
  UiMessageRequest request{.message_id = kPlain, .caption_id = kCaption, .style = MB_OK};
  boxes.answers = {IDOK};
  EXPECT_EQ(UiShowResourceMessage(ctx_, &request, nullptr), IDOK);
  // The last BoxLine argument is the expected caption; the first line leaves it at its default.
  EXPECT_EQ(boxes.lines(),
            (std::vector<std::string>{BoxLine("warning,ok", "Tray 4 is empty.", "ok"),
                                      BoxLine("none,ok", "Paper is out.", "ok", "Settings")}));
}

TEST_F(UiMessageBox, SystemErrorTextsKnownAndUnknown) {
  struct Case {
    DWORD code = 0;
    std::vector<std::string> lines{};
  };
  const Case cases[] = {
      {.code = ERROR_ACCESS_DENIED,
       .lines = {BoxLine("warning,ok", "Access denied.\\x0D\\n", "ok")}},
      {.code = ERROR_FILE_NOT_FOUND,
       .lines = {BoxLine("warning,ok", "File not found.\\x0D\\n", "ok")}},
      // No system text: no box, and still 1.
      {.code = 987654, .lines = {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ui_testing::ScopedBoxAnswers boxes;
    boxes.answers = {IDOK};
    // The result is 1 whether or not a box appeared, and IDOK is 1 as well, so only the recorded
    // lines tell the cases apart.
    EXPECT_EQ(UiShowSystemErrorMessage(ctx_, c.code, nullptr), 1);
    EXPECT_EQ(boxes.lines(), c.lines);
  }
}

TEST_F(UiMessageBox, ProgressWindowShowsTheMessageUnderThePrinterName) {
  // Without a resource library there is no window.
  EXPECT_EQ(UiShowProgressWindow(ctx_, nullptr, kUiWaitMessage), nullptr);

  // The strings-only script would not do here, because the window is built from a dialog template
  // and that script defines none.
  UseDemoLibrary();
  HWND window = UiShowProgressWindow(ctx_, nullptr, kUiWaitMessage);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(platform::user::DialogTemplateId(window), kUiProgressTemplate);
  // The window is returned still hidden, yet its title and text are already filled in.
  EXPECT_FALSE(IsWindowVisible(window));
  WCHAR text[256] = {};
  GetWindowTextW(window, text, 256);
  EXPECT_EQ(Utf16ToUtf8(text), "Office");
  GetDlgItemTextW(window, kUiProgressText, text, 256);
  EXPECT_EQ(Utf16ToUtf8(text), "Reading the printer's configuration. Please wait...");
  UiCloseProgressWindow(nullptr, window);
  EXPECT_FALSE(IsWindow(window));

  // The module's wait-window slots show and close the same window.
  const StgModuleOps& ops = UiModuleOps();
  // The first window is already destroyed at this point, so the checks below concern a new one
  // made through the operations table.
  HWND wait = ops.show_wait_window(ctx_, nullptr);
  ASSERT_NE(wait, nullptr);
  GetDlgItemTextW(wait, kUiProgressText, text, 256);
  EXPECT_EQ(Utf16ToUtf8(text), "Reading the printer's configuration. Please wait...");
  ops.close_wait_window(nullptr, wait);
  EXPECT_FALSE(IsWindow(wait));
}

TEST(FormatMessage, SystemTextsIntoABufferOrAnAllocatedBlock) {
  WCHAR text[64] = {};
  constexpr DWORD kSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  // The result counts characters without the terminator: 17 for the sentence plus 2 for the line
  // break gives 19.
  EXPECT_EQ(FormatMessageW(kSystem, nullptr, ERROR_DISK_FULL, 0, text, 64, nullptr), 19u);
  EXPECT_EQ(Utf16ToUtf8(text), "The disk is full.\r\n");
  // Too small a buffer, an unknown code, and an unsupported source.
  EXPECT_EQ(FormatMessageW(kSystem, nullptr, ERROR_DISK_FULL, 0, text, 10, nullptr), 0u);
  // The last error is read straight after each failing call, before another call can replace it.
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(FormatMessageW(kSystem, nullptr, 987654, 0, text, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"x", 0, 0, text, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  LPWSTR block = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer,
  // hence the cast, and the size is only a minimum, so 0 is allowed. The caller owns the block and
  // releases it with LocalFree, which returns null on success.
  EXPECT_EQ(FormatMessageW(kSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_ACCESS_DENIED,
                           LANG_USER_DEFAULT, reinterpret_cast<LPWSTR>(&block), 0, nullptr),
            16u);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Utf16ToUtf8(block), "Access denied.\r\n");
  EXPECT_EQ(LocalFree(block), nullptr);
}

}  // namespace
