/*
 * Checks the handle table that owns kernel objects: RegisterHandle takes an object and gives a
 * handle, the lookups find it by handle and type, and CloseHandle destroys it. Small KernelObject
 * subclasses make destruction visible, by a counter that outlives the object or by closing a
 * second handle from a destructor. Most checks compare the state before and after a close, because
 * a closed handle has to stay dead.
 */
#include "platform/base/handle.h"

#include <vector>

#include "gtest/gtest.h"
#include "platform/base/last_error.h"

namespace {

using platform::KernelObject;
using platform::LiveHandleCount;
using platform::LookupHandle;
using platform::LookupHandleAs;
using platform::RegisterHandle;

// Counts its destructions.
class Counted : public KernelObject {
 public:
  explicit Counted(int* destroyed) : destroyed_(destroyed) {}
  ~Counted() override { ++*destroyed_; }

 private:
  // Points at the test's own counter, which must outlive the object.
  int* destroyed_;
};

// A second type, so that a typed lookup can meet the wrong kind of object.
class Other : public KernelObject {};

// Closes another handle while being destroyed, as a mapping closing its
// file would.
class Closer : public KernelObject {
 public:
  explicit Closer(HANDLE other) : other_(other) {}
  ~Closer() override { closed_other = CloseHandle(other_) != FALSE; }
  // Static because the object is gone by the time the test reads the result.
  static inline bool closed_other = false;

 private:
  HANDLE other_;
};

TEST(Handle, UnknownHandlesAreRefused) {
  int on_stack = 0;
  // Two special values, a real address that was never registered, and a small odd number: none may
  // be followed as a pointer.
  const HANDLE unknown[] = {nullptr, INVALID_HANDLE_VALUE, &on_stack,
                            reinterpret_cast<HANDLE>(0x103)};
  for (HANDLE h : unknown) {
    SCOPED_TRACE(h);
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(LookupHandle(h), nullptr);
  }
}

TEST(Handle, CloseDestroysOnceAndRefusesTheSecondClose) {
  // Other objects may be registered already, so the count is compared with this starting value and
  // not with zero.
  size_t live = LiveHandleCount();
  int destroyed = 0;
  HANDLE h = RegisterHandle(new Counted(&destroyed));
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(LiveHandleCount(), live + 1);
  EXPECT_NE(LookupHandleAs<Counted>(h), nullptr);
  EXPECT_EQ(LookupHandleAs<Other>(h), nullptr);  // wrong kind

  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(LiveHandleCount(), live);
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(destroyed, 1);
}

TEST(Handle, StaleHandlesNeverReachNewObjects) {
  // New objects often take the address of one just freed; their handles
  // must still differ from the stale one.
  int destroyed = 0;
  // Kept after closing, so that all 50 can be tried against one live object. A table keyed by
  // address alone could let an old handle find or close the new object.
  std::vector<HANDLE> stale;
  for (int i = 0; i < 50; ++i) {
    HANDLE h = RegisterHandle(new Counted(&destroyed));
    stale.push_back(h);
    ASSERT_TRUE(CloseHandle(h));
  }
  HANDLE fresh = RegisterHandle(new Other());
  for (HANDLE h : stale) {
    EXPECT_NE(h, fresh);
    EXPECT_EQ(LookupHandle(h), nullptr);
    EXPECT_FALSE(CloseHandle(h));
  }
  EXPECT_NE(LookupHandleAs<Other>(fresh), nullptr);
  EXPECT_TRUE(CloseHandle(fresh));
  EXPECT_EQ(destroyed, 50);
}

TEST(Handle, RegistrationRefusesNullAndSecondOwners) {
  EXPECT_EQ(RegisterHandle(nullptr), nullptr);
  int destroyed = 0;
  auto* obj = new Counted(&destroyed);
  HANDLE h = RegisterHandle(obj);
  ASSERT_NE(h, nullptr);
  // A second handle would mean a second owner and a double destruction. The refusal leaves the
  // object alone, so the first handle still closes it and the counter ends at 1.
  EXPECT_EQ(RegisterHandle(obj), nullptr);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(destroyed, 1);
}

TEST(Handle, DestructorMayCloseAnotherHandle) {
  int destroyed = 0;
  HANDLE inner = RegisterHandle(new Counted(&destroyed));
  HANDLE outer = RegisterHandle(new Closer(inner));
  Closer::closed_other = false;
  // The inner close runs inside the outer one, so CloseHandle must not hold a non-recursive lock
  // while it runs a destructor.
  EXPECT_TRUE(CloseHandle(outer));
  EXPECT_TRUE(Closer::closed_other);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(LookupHandle(inner), nullptr);
}

}  // namespace
