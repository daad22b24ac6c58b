// Job text tests: both passes of a command group (measure, then fill a
// buffer of exactly the measured size with a guard byte behind it), and the
// demo printer reinstalled with a description whose command groups (and
// nodes) a test gives.
#ifndef TESTS_GR64_STREAM_GR_JOB_TEXT_FIXTURE_H_
#define TESTS_GR64_STREAM_GR_JOB_TEXT_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "gr64/stream/gr_job_commands.h"
#include "tests/gr64/base/gr_context_fixture.h"

namespace gr_test {

struct Expansion {
  int measure_result = 0;
  int fill_result = 0;
  std::string text;
};

// Measure and fill must agree to the byte.
inline Expansion Expand(StgContext* ctx, const DscCommandTree* group) {
  Expansion e;
  uint32_t measured = 0;
  e.measure_result = GrExpandCommandGroup(ctx, group, 0, nullptr, &measured);
  if (e.measure_result < 0) return e;
  // A guard byte past the measured size must stay as it is.
  std::vector<BYTE> buffer(measured + 1, 0xEE);
  uint32_t written = 0;
  e.fill_result = GrExpandCommandGroup(ctx, group, measured == 0 ? 0 : static_cast<int>(measured),
                                       measured == 0 ? nullptr : buffer.data(), &written);
  EXPECT_EQ(written, measured);
  EXPECT_EQ(buffer[measured], 0xEE);
  e.text.assign(reinterpret_cast<const char*>(buffer.data()), written);
  return e;
}

// Both passes of one producer on its own writer: the filled text, with the
// same checks.
template <typename Fn>
std::string Produce(Fn produce) {
  GrTextWriter measure;
  produce(measure);
  std::vector<uint8_t> buffer(measure.position() + 1, 0xEE);
  GrTextWriter fill(buffer.data(), measure.position());
  produce(fill);
  EXPECT_TRUE(fill.ok());
  EXPECT_EQ(fill.position(), measure.position());
  EXPECT_EQ(buffer[measure.position()], 0xEE);
  return std::string(reinterpret_cast<const char*>(buffer.data()), fill.position());
}

inline const DscCommandTree* Group(StgContext* ctx, DscCommandTree* DscImageHeader::*field) {
  return static_cast<const DscCommandTree*>(DscRefAddress(ctx->image->header.*field));
}

using TextEdits = std::vector<std::pair<std::string, std::string>>;

// The demo description with its command groups replaced by `groups` (which
// may begin with nodes of its own) and the text edits applied.
inline std::string WithGroups(const std::string& groups, const TextEdits& edits = {}) {
  std::string text = stg_testing::DemoDescriptionText();
  text.erase(text.find("*CommandGroup: JobStart"));
  for (const auto& [from, to] : edits) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text + groups;
}

// A description node built in memory: kind, setting, option command, and
// options or boolean texts. Its texts are copies at even addresses, as in
// an image (a reference with bit 0 set reads as none).
struct HandNode {
  HandNode(uint16_t kind, uint16_t setting_id, const char* prefix, const char* suffix) {
    command.first = Keep(prefix);
    command.second = Keep(suffix);
    node.kind = kind;
    node.setting_id = setting_id;
    node.command = prefix != nullptr || suffix != nullptr ? &command : nullptr;
  }
  void Options(std::vector<std::pair<uint64_t, const char*>> list) {
    options.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      options[i].value = list[i].first;
      options[i].text = Keep(list[i].second);
      options[i].next = i + 1 < list.size() ? &options[i + 1] : nullptr;
    }
    node.options = options.data();
  }
  void Texts(const char* on, const char* off) {
    texts.true_text = Keep(on);
    texts.false_text = Keep(off);
    node.options = &texts;
  }
  char* Keep(const char* text) {
    if (text == nullptr) return nullptr;
    kept.emplace_back(std::strlen(text) / 8 + 1);
    std::memcpy(kept.back().data(), text, std::strlen(text) + 1);
    return reinterpret_cast<char*>(kept.back().data());
  }
  DscNode node{};
  DscOptionCommand command{};
  DscBooleanValue texts{};
  std::vector<DscOption> options;
  std::deque<std::vector<uint64_t>> kept;
};

class JobTextTest : public GrContextTest {
 protected:
  // Reinstalls the printer with `description` and makes a fresh context.
  StgContext* Use(const std::string& description, const char16_t* name = nullptr) {
    Drop();
    if (printer_ != nullptr) ClosePrinter(printer_);
    StgResetContextCache();
    DscPurgeImageCache();
    // A new printer each time: the spooler keeps the names it has seen.
    name_ = name != nullptr
                ? std::u16string(name)
                : u"Fixture " + std::u16string(1, static_cast<char16_t>(u'A' + installs_++));
    printer_ = stg_testing::InstallPrinter({.name = name_.c_str(), .data_text = description});
    if (printer_ == nullptr) return nullptr;
    return Fresh();
  }
  Expansion JobStart() { return Expand(ctx_, Group(ctx_, &DscImageHeader::job_start)); }

  std::u16string name_;
  int installs_ = 0;
};

}  // namespace gr_test

#endif  // TESTS_GR64_STREAM_GR_JOB_TEXT_FIXTURE_H_
