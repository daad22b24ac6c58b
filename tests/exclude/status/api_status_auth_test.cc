// The authentication status codes through the dispatcher, each record in a
// guarded buffer of its documented size.
#include "exclude/status/api_status_auth.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "common/env/printer_data.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/status/api_status.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "tests/exclude/status/api_status_fixture.h"
#include "tests/support/demo_printer.h"

namespace api_testing {
namespace {

constexpr uint32_t kState = 54;
constexpr uint32_t kUser = 59;
constexpr uint32_t kKey = 60;

class AuthStatusTest : public StatusTest {
 protected:
  void TearDown() override {
    platform::test::ResetSpoolerFaults();
    platform::SetMachineFact("IsAdmin", u"1");
    StatusTest::TearDown();
  }
  int32_t SetUser(const std::string& name, const std::string& password) {
    Record r(kUser, 1);
    r.Text(8, name);
    r.Text(265, password);
    const int32_t result = ApiSetStatus(handle_, kUser, r.data(), nullptr, 1);
    EXPECT_TRUE(r.GuardsIntact());
    return result;
  }
  int32_t SetKey(uint32_t state, const std::string& key) {
    Record r(kKey, 1);
    r.U32(4, state);
    r.Text(8, key);
    const int32_t result = ApiSetStatus(handle_, kKey, r.data(), nullptr, 1);
    EXPECT_TRUE(r.GuardsIntact());
    return result;
  }
  uint32_t GetState(uint32_t code, int32_t size) {
    Record r(code, 1);
    EXPECT_EQ(ApiGetStatus(handle_, static_cast<int32_t>(code), r.data(), 1), size);
    EXPECT_TRUE(r.GuardsIntact());
    return r.U32(4);
  }
  // A printer-data word of the printer, or -1 when it is missing.
  int64_t PrinterWord(const char16_t* name) {
    uint32_t v = 0;
    if (!EnvGetPrinterDataExact(printer_, &v, sizeof v, name)) return -1;
    return v;
  }
  void SetModes(uint64_t mode, uint64_t secure) {
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdPrnFuncAuthenticationMode, mode));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdPrnFuncAuthenticationSecureMode, secure));
  }
};

// The state codes read the two mode settings.
TEST_F(AuthStatusTest, StateFromTheTwoModes) {
  for (const auto& [mode, secure, state] : {std::tuple{0u, 0u, 0u}, {1u, 0u, 1u}, {1u, 1u, 2u}}) {
    SCOPED_TRACE(state);
    SetModes(mode, secure);
    EXPECT_EQ(GetState(kState, 32), state);
    EXPECT_EQ(GetState(kUser, 524), state);
    EXPECT_EQ(GetState(kKey, 44), state);
  }
}

// User names take name characters (no '"' or ':'), passwords printable
// ASCII; both within the description's lengths.
TEST_F(AuthStatusTest, UserNameAndPasswordCharacters) {
  SetModes(1, 0);
  struct Case {
    const char* name;
    std::string user, password;
    int32_t result, last_error;
  };
  const Case kCases[] = {
      {"plain", "alice", "pa:ss\"1", 0, 0},
      {"empty name", "", "x", -1, 7},
      {"colon in the name", "al:ice", "x", -1, 11},
      {"quote in the name", "al\"ice", "x", -1, 11},
      {"name past 32", std::string(33, 'a'), "x", -1, 7},
      {"byte above 127 in the name", "al\xe9", "x", -1, 11},
      {"password past 8", "bob", std::string(9, 'p'), -1, 7},
      {"control byte in the password", "bob", "p\tw", -1, 11},
      {"empty password", "bob", "", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SetUser(c.user, c.password), c.result);
    if (c.result == -1) {
      EXPECT_EQ(LastError(), c.last_error);
    }
  }
  EXPECT_EQ(ApiTextSettingAnsi(ctx_, kStgIdAuthenticationUserName), "bob");
  // The get returns the state only: the name and password never leave.
  Record r(kUser, 1);
  EXPECT_EQ(ApiGetStatus(handle_, kUser, r.data(), 1), 524);
  EXPECT_EQ(r.TextAt(8), "");
  EXPECT_EQ(r.TextAt(265), "");
  // With authentication off capability 89 does not answer.
  SetModes(0, 0);
  EXPECT_EQ(SetUser("carol", "x"), -1);
}

// At level 12 the secure state needs a password; at other levels it does
// not.
TEST_F(AuthStatusTest, SecureStateNeedsAPasswordAtLevel12) {
  SetModes(1, 1);
  InitLevel(12);
  EXPECT_EQ(SetUser("alice", ""), -1);
  EXPECT_EQ(SetUser("alice", "pw"), 0) << LastError();
  InitLevel(16);
  EXPECT_EQ(SetUser("alice", ""), 0) << LastError();
}

TEST_F(AuthStatusTest, StateAndNetworkKey) {
  ASSERT_EQ(SetKey(2, "network-key 1"), 0) << LastError();
  EXPECT_EQ(Value(kStgIdPrnFuncAuthenticationMode), 1u);
  EXPECT_EQ(Value(kStgIdPrnFuncAuthenticationSecureMode), 1u);
  EXPECT_EQ(ApiTextSettingAnsi(ctx_, kStgIdAuthenticationNetworkKey), "network-key 1");
  ASSERT_EQ(SetKey(1, "ignored"), 0) << LastError();
  EXPECT_EQ(Value(kStgIdPrnFuncAuthenticationSecureMode), 0u);
  EXPECT_EQ(ApiTextSettingAnsi(ctx_, kStgIdAuthenticationNetworkKey), "network-key 1");

  struct Case {
    const char* name;
    uint32_t state;
    std::string key;
    int32_t last_error;
  };
  const Case kRefused[] = {
      {"state 3", 3, "", 7},
      {"key past 32", 2, std::string(33, 'k'), 7},
      {"key byte above 126", 2, "key\x7f", 11},
      {"key lead byte", 2, "key\x82\xa0", 11},
  };
  for (const Case& c : kRefused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SetKey(c.state, c.key), -1);
    EXPECT_EQ(LastError(), c.last_error);
    EXPECT_EQ(Value(kStgIdPrnFuncAuthenticationMode), 1u);
    EXPECT_EQ(Value(kStgIdPrnFuncAuthenticationSecureMode), 0u);
  }
  ASSERT_TRUE(platform::SetMachineFact("IsAdmin", u"0"));
  EXPECT_EQ(SetKey(0, ""), -1);
  EXPECT_EQ(LastError(), 14);
}

// Without the secure mode capability 82 answers 1: state 2 is refused.
TEST_F(AuthStatusTest, SecureStateNeedsTheSecureMode) {
  std::string text = stg_testing::DemoDescriptionText();
  const std::string end = "*CloseUI: *TVX_IDC_ADVANCED_CONTROL9\n";
  const size_t from = text.find("*OpenUI *TVX_IDC_ADVANCED_CONTROL9");
  const size_t to = text.find(end);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  text.erase(from, to + end.size() - from);
  UseDescription(text);
  EXPECT_EQ(SetKey(2, "k"), -1);
  EXPECT_EQ(Value(kStgIdPrnFuncAuthenticationSecureMode), 0u);
  EXPECT_EQ(SetKey(1, ""), 0) << LastError();
}

// The second printer-data write fails: both settings and both printer-data
// values are as they were before the set.
// From state 0, so the first write (the mode, 0 to 1) has something to undo.
TEST_F(AuthStatusTest, AFailedPrinterDataWritePutsBothModesBack) {
  ASSERT_EQ(SetKey(0, ""), 0) << LastError();
  const int64_t mode_data = PrinterWord(u"AuthenticationMode");
  const int64_t secure_data = PrinterWord(u"AuthenticationSecureMode");
  platform::test::FailPrinterDataWriteAt(2);
  EXPECT_EQ(SetKey(2, "key"), -1);
  EXPECT_EQ(Value(kStgIdPrnFuncAuthenticationMode), 0u);
  EXPECT_EQ(Value(kStgIdPrnFuncAuthenticationSecureMode), 0u);
  EXPECT_EQ(PrinterWord(u"AuthenticationMode"), mode_data);
  EXPECT_EQ(PrinterWord(u"AuthenticationSecureMode"), secure_data);
  EXPECT_EQ(ApiTextSettingAnsi(ctx_, kStgIdAuthenticationNetworkKey), "");
}

}  // namespace
}  // namespace api_testing
