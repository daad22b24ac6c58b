// The stand-in bidi library, read through the driver's own binding.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/env/bidi.h"
#include "platform/base/last_error.h"
#include "tests/common/env/bidi_fixture.h"

namespace {

using bidi_testing::BidiTest;

// Holds one binding and one result for a test. The calls have an order: bind, open, query, then
// the item reads, with a select before category items are read.
class BidiLibrary : public BidiTest {
 protected:
  // Binds, opens and queries; the test reads from result_.
  void Query(const std::string& section) {
    // The device file comes first, since the library answers from it once the printer is opened.
    WriteDevice(section);
    ASSERT_TRUE(EnvBidiBind(ctx_, &binding_));
    uint32_t status = 0;
    ASSERT_TRUE(EnvBidiOpen(ctx_, &binding_, &status));
    // An open can succeed and still report status 0, so the return value alone is not enough.
    ASSERT_NE(status, 0u);
    uint64_t aux = 0;
    ASSERT_TRUE(binding_.api.query(binding_.device, &result_, kEnvBidiQueryFull, &aux));
  }
  // Also runs after a refused bind or an earlier unbind, so unbinding has to cope with a binding
  // that holds no module.
  void TearDown() override {
    EnvBidiUnbind(&binding_);
    BidiTest::TearDown();
  }
  // Reads an item as 32-bit words and drops a trailing part of a word. The optional count tells an
  // item not reported (0) from a failed read (-1).
  std::vector<uint32_t> Numbers(uint32_t item, int32_t* count = nullptr) {
    std::vector<uint8_t> answer;
    const int32_t n = EnvBidiReadItem(&binding_.api, result_, item, 0, &answer);
    if (count != nullptr) *count = n;
    std::vector<uint32_t> out(answer.size() / 4);
    if (!out.empty()) std::memcpy(out.data(), answer.data(), out.size() * 4);
    return out;
  }
  std::string Text(uint32_t item, uint32_t min_bytes = 16) {
    std::vector<uint8_t> answer;
    if (EnvBidiReadItem(&binding_.api, result_, item, min_bytes, &answer) <= 0) return "<none>";
    return reinterpret_cast<const char*>(answer.data());
  }

  EnvBidiBinding binding_;
  // Set by the query and passed by address to select. Unbinding here does not reset it, so a test
  // that binds again must query again before it reads items.
  EnvBidiResult result_ = nullptr;
};

// Sends one full device section through the binding and compares the answers with it. Numbers may
// be decimal or hexadecimal, and the blank in "1, 2,7" does no harm.
TEST_F(BidiLibrary, AnswersWhatTheDeviceFileSays) {
  Query(
      "Model=Demo 5000\nTrays=1, 2,7\nTrayPaper=9,1,5\nTrayMedia=1,2,3\n"
      "TrayAttributes=0x0,0x4,0x201\nOptions=10\nMemory=268435456\nSystemVersion=V1.20\n"
      "EmulationVersion=E2\nMemoryType=2\nDeviceText=Unit 7\nCustomMediaKinds=4,5\n"
      "CustomMediaNames=Heavy|Light\nCustomMediaCharsets=0,128\n");
  int32_t count = 0;
  EXPECT_EQ(Numbers(kEnvBidiItemTrays, &count), (std::vector<uint32_t>{1, 2, 7}));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Numbers(kEnvBidiItemTrayPaper), (std::vector<uint32_t>{9, 1, 5}));
  EXPECT_EQ(Numbers(kEnvBidiItemTrayMedia), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(Numbers(kEnvBidiItemTrayAttributes), (std::vector<uint32_t>{0, 4, 0x201}));
  EXPECT_EQ(Numbers(kEnvBidiItemOptions), (std::vector<uint32_t>{10}));
  EXPECT_EQ(Numbers(kEnvBidiItemMemory), (std::vector<uint32_t>{268435456}));
  EXPECT_EQ(Text(kEnvBidiItemSystemVersion), "V1.20");
  // The number of media is the returned count, so the words themselves are dropped.
  Numbers(kEnvBidiItemCustomMediaCount, &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Numbers(kEnvBidiItemCustomMediaKinds), (std::vector<uint32_t>{4, 5}));
  EXPECT_EQ(Numbers(kEnvBidiItemCustomMediaCharsets), (std::vector<uint32_t>{0, 128}));
  std::vector<uint8_t> names;
  EXPECT_EQ(EnvBidiReadItem(&binding_.api, result_, kEnvBidiItemCustomMediaNames, 0, &names), 2);
  // Each name brings its NUL and one more follows: 5 + 1 + 5 + 1 + 1 = 13. The length is given
  // because the literal has NULs inside.
  EXPECT_EQ(std::string(names.begin(), names.end()), std::string("Heavy\0Light\0\0", 13));
  EXPECT_EQ(Text(99), "<none>") << "an item the device does not know";

  WCHAR model[kEnvBidiModelChars] = {};
  ASSERT_TRUE(binding_.api.model(binding_.device, 0, model, kEnvBidiModelChars));
  EXPECT_EQ(Utf16ToUtf8(model), "Demo 5000");

  // The category reads below use the result that select was handed, so select has to come first.
  ASSERT_TRUE(binding_.api.select(binding_.device, &result_, kEnvBidiCategoryDevice, 1));
  std::vector<uint8_t> answer;
  EXPECT_EQ(EnvBidiReadCategoryItem(&binding_.api, result_, kEnvBidiCategoryDevice,
                                    kEnvBidiSubEmulationVersion, 16, &answer),
            1);
  EXPECT_STREQ(reinterpret_cast<const char*>(answer.data()), "E2");
  // "E2" is shorter than the 16 bytes asked for, so the vector has 16 + 1 = 17.
  EXPECT_EQ(answer.size(), 17u) << "at least the asked size, and a terminator";
  EXPECT_EQ(EnvBidiReadCategoryItem(&binding_.api, result_, kEnvBidiCategoryDevice,
                                    kEnvBidiSubMemoryType, 4, &answer),
            1);
  EXPECT_EQ(answer[0], 2);
  EXPECT_EQ(EnvBidiReadCategoryItem(&binding_.api, result_, kEnvBidiCategoryDevice,
                                    kEnvBidiSubDeviceText, 33, &answer),
            1);
  EXPECT_STREQ(reinterpret_cast<const char*>(answer.data()), "Unit 7");
}

// The buffer is four characters longer than the size passed on. A write past that size would
// replace the '?' at index kEnvBidiModelChars.
TEST_F(BidiLibrary, LongModelIsCutAndTerminated) {
  Query("Model=" + std::string(40, 'M') + "\n");
  WCHAR model[kEnvBidiModelChars + 4];
  for (auto& c : model) c = u'?';
  ASSERT_TRUE(binding_.api.model(binding_.device, 0, model, kEnvBidiModelChars));
  EXPECT_EQ(WStrLen(model), kEnvBidiModelChars - 1);
  EXPECT_EQ(model[kEnvBidiModelChars], u'?');
}

// Each row makes one call fail and walks the usual sequence up to it, so the calls before it must
// still succeed. "item20:8" means that reading item 20 fails with error 8.
TEST_F(BidiLibrary, ProgrammedFailures) {
  const struct {
    const char* name;
    const char* section;
    const char* call;  // which call is checked
    DWORD error;
  } cases[] = {
      {"open", "Fail=open:56\n", "open", 56},
      {"model", "Fail=model:5\n", "model", 5},
      {"query", "Fail=query:102\n", "query", 102},
      {"select", "Fail=select:5\n", "select", 5},
      {"item 20", "Trays=1\nTrayPaper=9\nFail=item20:8\n", "item20", 8},
      {"sub-item 2", "EmulationVersion=E\nFail=sub2:5\n", "sub2", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Lets go of the previous case's binding before the device file changes; in the first pass
    // there is nothing bound yet.
    EnvBidiUnbind(&binding_);
    WriteDevice(std::string("Model=X\n") + c.section);
    ASSERT_TRUE(EnvBidiBind(ctx_, &binding_));
    uint32_t status = 0;
    // Cleared right before the call that is checked, so the error read afterwards is that call's
    // own.
    SetLastError(0);
    const BOOL opened = EnvBidiOpen(ctx_, &binding_, &status);
    if (std::string(c.call) == "open") {
      EXPECT_FALSE(opened);
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    ASSERT_TRUE(opened);
    WCHAR model[kEnvBidiModelChars];
    SetLastError(0);
    const BOOL named = binding_.api.model(binding_.device, 0, model, kEnvBidiModelChars);
    if (std::string(c.call) == "model") {
      EXPECT_FALSE(named);
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    uint64_t aux = 0;
    SetLastError(0);
    const BOOL queried = binding_.api.query(binding_.device, &result_, 0, &aux);
    if (std::string(c.call) == "query") {
      EXPECT_FALSE(queried);
      EXPECT_EQ(GetLastError(), c.error);
      // The earlier rows stop before the query, so result_ was still null and the value must come
      // from this failing call.
      EXPECT_NE(result_, nullptr) << "a result comes with ERROR_SEM_IS_SET";
      continue;
    }
    ASSERT_TRUE(queried);
    std::vector<uint8_t> answer;
    SetLastError(0);
    if (std::string(c.call) == "item20") {
      // Item 1 still answers: the programmed failure belongs to item 20, not to the whole result.
      EXPECT_EQ(Numbers(kEnvBidiItemTrays), (std::vector<uint32_t>{1}));
      EXPECT_EQ(EnvBidiReadItem(&binding_.api, result_, kEnvBidiItemTrayPaper, 0, &answer), -1);
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    const BOOL selected = binding_.api.select(binding_.device, &result_, kEnvBidiCategoryDevice, 1);
    if (std::string(c.call) == "select") {
      EXPECT_FALSE(selected);
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    // Just the sub-item row gets this far; its select works and the read after it fails.
    ASSERT_TRUE(selected);
    EXPECT_EQ(EnvBidiReadCategoryItem(&binding_.api, result_, kEnvBidiCategoryDevice,
                                      kEnvBidiSubEmulationVersion, 16, &answer),
              -1);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

// Three outcomes that are easy to confuse: an item not reported, an open that succeeds with status
// 0, and an open that fails because the printer has no section.
TEST_F(BidiLibrary, NotReportedOpenStatusAndMissingSection) {
  Query("Trays=1,2\nTrayPaper=9,9\nNotReported=20\n");
  // -5 is no answer the reader gives here, so the 0 below must have been written. NotReported=20
  // also wins over the TrayPaper line.
  int32_t count = -5;
  EXPECT_TRUE(Numbers(kEnvBidiItemTrayPaper, &count).empty());
  EXPECT_EQ(count, 0) << "needed size 0: not reported, no failure";
  EXPECT_EQ(Numbers(kEnvBidiItemTrays).size(), 2u);
  EnvBidiUnbind(&binding_);

  WriteDevice("OpenStatus=0\n");
  ASSERT_TRUE(EnvBidiBind(ctx_, &binding_));
  uint32_t status = 9;
  EXPECT_TRUE(EnvBidiOpen(ctx_, &binding_, &status));
  EXPECT_EQ(status, 0u);
  EnvBidiUnbind(&binding_);

  // Replaces the whole file, so "Office" has no section left; the open and the probe both have to
  // fail.
  std::ofstream(folder_ / "bidi-device.ini", std::ios::trunc) << "[Another printer]\nModel=X\n";
  ASSERT_TRUE(EnvBidiBind(ctx_, &binding_));
  EXPECT_FALSE(EnvBidiOpen(ctx_, &binding_, &status));
  EXPECT_FALSE(EnvBidiProbeDevice(ctx_, 0));
}

// A text of kEnvBidiMaxAnswerBytes characters is already too long: the read returns -1 with
// ERROR_INVALID_DATA and the vector stays empty.
TEST_F(BidiLibrary, OversizedAnswerIsRefusedBeforeAllocating) {
  Query("SystemVersion=" + std::string(kEnvBidiMaxAnswerBytes, 'v') + "\n");
  std::vector<uint8_t> answer;
  SetLastError(0);
  EXPECT_EQ(EnvBidiReadItem(&binding_.api, result_, kEnvBidiItemSystemVersion, 16, &answer), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_TRUE(answer.empty());
}

// Two bindings are held at once. Unbinding one empties its own table and must leave the library
// usable through the other.
TEST_F(BidiLibrary, EachBindHasItsOwnTable) {
  EnvBidiBinding other;
  ASSERT_TRUE(EnvBidiBind(ctx_, &binding_));
  ASSERT_TRUE(EnvBidiBind(ctx_, &other));
  EXPECT_NE(&binding_.api, &other.api);
  EnvBidiUnbind(&other);
  // The first bind still works after the second one let go.
  uint32_t status = 0;
  EXPECT_TRUE(EnvBidiOpen(ctx_, &binding_, &status));
  EXPECT_EQ(other.api.open, nullptr) << "an unbound table is emptied";
}

// Swaps in a build without the initialiser. The refused bind must leave no module behind, and the
// probe has to fail in the same way.
TEST_F(BidiLibrary, BuildWithoutInitialiserIsRefused) {
  InstallLibrary(TAVO_HOST_DU4RER64_NOINIT);
  EXPECT_FALSE(EnvBidiBind(ctx_, &binding_));
  EXPECT_EQ(binding_.module, nullptr);
  EXPECT_FALSE(EnvBidiProbeDevice(ctx_, 0));
}

}  // namespace
