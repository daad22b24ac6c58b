// The clipboard: ownership by opening, text in both forms through the code
// page, blocks read only within their size.
#include "platform/user/clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/base/last_error.h"
#include "platform/base/memory.h"

namespace {

class ClipboardTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::user::ResetClipboard(); }
  // Copies exactly n bytes, so the caller decides whether a terminator goes in. A GMEM_FIXED
  // handle is itself the pointer to the memory, which is why memcpy can write through it.
  static HGLOBAL Block(const void* bytes, size_t n) {
    HGLOBAL h = GlobalAlloc(GMEM_FIXED, n);
    std::memcpy(h, bytes, n);
    return h;
  }
};

TEST_F(ClipboardTest, TextGoesInAsEitherFormAndComesOutAsBoth) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  const char ansi[] = "caf\xe9";  // Latin-1 e acute in the machine's ANSI page
  // sizeof counts the terminator, so the block holds 5 bytes: four characters and the zero.
  HGLOBAL h = Block(ansi, sizeof ansi);
  EXPECT_EQ(SetClipboardData(CF_TEXT, h), h);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  // Only CF_TEXT was set, so this text has to be converted: byte 0xE9 becomes U+00E9.
  const auto* wide = static_cast<const char16_t*>(GetClipboardData(CF_UNICODETEXT));
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::u16string(wide), u"caf\u00e9");
  EXPECT_EQ(GetClipboardData(CF_TEXT), h) << "the block handed in is the one handed out";
  EXPECT_EQ(GetClipboardData(2), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
  HGLOBAL bitmap = GlobalAlloc(GMEM_FIXED, 4);
  EXPECT_EQ(SetClipboardData(2, bitmap), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  // The refused call did not take the block, so the test still owns it and frees it. The accepted
  // one above is left to the clipboard.
  GlobalFree(bitmap);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(platform::user::ClipboardText(), u"caf\u00e9");
}

TEST_F(ClipboardTest, AnUnterminatedBlockEndsAtItsSize) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  const char16_t text[] = {u'a', u'b', u'c'};  // no terminator
  // The block is 6 bytes, three char16_t units with no zero after them, so only its size can tell
  // the reader to stop after "abc".
  SetClipboardData(CF_UNICODETEXT, Block(text, sizeof text));
  CloseClipboard();
  EXPECT_EQ(platform::user::ClipboardText(), u"abc");
}

TEST_F(ClipboardTest, OneOpenerAtATimeAndNothingWhileClosed) {
  // The null result equals the handle passed in, so it is the last error on the next line that
  // shows the call was refused.
  EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_FALSE(CloseClipboard());
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_FALSE(OpenClipboard(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(platform::user::PutClipboardText(u"x")) << "held open";
  // Starts out true so that the check below passes only if the thread ran and its close was
  // refused. The join comes before the read, so the two threads never touch the flag together.
  bool other_closed = true;
  std::thread([&] { other_closed = CloseClipboard(); }).join();
  EXPECT_FALSE(other_closed) << "only the thread that opened it closes it";
  EXPECT_TRUE(CloseClipboard());
  EXPECT_TRUE(platform::user::PutClipboardText(u"x"));
  EXPECT_EQ(platform::user::ClipboardText(), u"x");
}

}  // namespace
