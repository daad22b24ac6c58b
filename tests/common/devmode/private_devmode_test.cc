// The private devmode: the default devmode of the demo printer, signing,
// the validation levels against damaged devmodes, version upgrade, the
// import, the stored defaults and the regional defaults.
#include "common/devmode/private_devmode.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/devmode/library_attach.h"
#include "common/dsc/capabilities.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/image_cache.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_data.h"
#include "common/env/sys_services.h"
#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/memory.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/system/module.h"
#include "tests/support/demo_context.h"
#include "tests/support/demo_printer.h"
#include "tests/support/hand_context.h"
#include "tests/support/hand_image.h"
#include "tests/support/test_root.h"
#include "tests/support/whole_file.h"

namespace {

using Bytes = std::vector<BYTE>;

// Fields such as the version at 357 sit at odd offsets, so memcpy moves the bytes where a cast
// pointer would be misaligned. Nothing checks the range: off + 2 must lie within the buffer, which
// matters once a case has shortened it.
void PutU16(Bytes& b, size_t off, uint16_t v) { std::memcpy(b.data() + off, &v, 2); }
void PutU32(Bytes& b, size_t off, uint32_t v) { std::memcpy(b.data() + off, &v, 4); }
// Takes a raw pointer rather than a Bytes so that the live block can be read with the same helper
// as a test buffer.
uint16_t GetU16(const BYTE* b, size_t off) {
  uint16_t v;
  std::memcpy(&v, b + off, 2);
  return v;
}
uint32_t GetU32(const BYTE* b, size_t off) {
  uint32_t v;
  std::memcpy(&v, b + off, 4);
  return v;
}
// Only a view into the vector: a later resize can move the bytes and leave the pointer dangling.
// The calls therefore build it afresh after the damage is done and pass b.size() beside it, since
// the pointer carries no length.
const DEVMODEW* Dm(const Bytes& b) { return reinterpret_cast<const DEVMODEW*>(b.data()); }

// A devmode of this driver and version: public part, signed header, the
// model's machine ID and driver type.
Bytes GoodDevmode() {
  // The zero fill gives each byte that is not set below a known value, so a case that damages one
  // field differs from the good devmode in that field alone.
  Bytes b(kStgDevmodeSize, 0);
  DEVMODEW dm = {};
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmDriverVersion = 1024;
  dm.dmSize = kStgPublicDevmodeSize;
  dm.dmDriverExtra = kStgPrivateDevmodeSize;
  std::memcpy(b.data(), &dm, sizeof(dm));
  // Signing supplies the header: mark, model ID, private size, version and area offsets. The
  // machine ID and driver type are put in by hand afterwards; a wrong value in either drops the
  // devmode to level 0, as the damage cases below show.
  StgSignPrivateDevmode(reinterpret_cast<DEVMODEW*>(b.data()), nullptr);
  const StgModelInfo& m = StgGetBuiltinModelInfo();
  b[kStgDmMachineIdOffset] = static_cast<BYTE>(m.machine_id);
  b[kStgDmDriverTypeOffset] = static_cast<BYTE>(m.driver_type);
  return b;
}

TEST(PrivateDevmode, SigningWritesTheHeaderFields) {
  // The 0xee fill makes untouched bytes recognisable. A zeroed buffer could not show that signing
  // really writes the zeros at 224 and 361.
  Bytes b(kStgDevmodeSize, 0xee);
  StgSignPrivateDevmode(reinterpret_cast<DEVMODEW*>(b.data()), nullptr);
  const StgModelInfo& m = StgGetBuiltinModelInfo();
  EXPECT_EQ(std::memcmp(b.data() + 220, "TAVO", 4), 0);
  EXPECT_EQ(GetU32(b.data(), 224), 0u);
  EXPECT_EQ(GetU32(b.data(), 349), m.model_id);
  EXPECT_EQ(GetU32(b.data(), 353), 1016u);
  EXPECT_EQ(GetU32(b.data(), 357), 322u);
  EXPECT_EQ(GetU16(b.data(), 361), 0u);
  EXPECT_EQ(GetU16(b.data(), 363), 1236u);
  EXPECT_EQ(GetU16(b.data(), 365), 6500u);
  // Nothing else is touched: the bytes around the fields keep their fill.
  EXPECT_EQ(b[219], 0xee);
  // 228 is the first byte after the four at 224, and 367 the first after the two at 365, so a
  // write running past either field shows here.
  EXPECT_EQ(b[228], 0xee);
  EXPECT_EQ(b[367], 0xee);

  // Re-signing sizes rewrites only the offsets.
  PutU16(b, 363, 7);
  // Both fields are spoiled first. The offset 7 must return to 1236, while the version 1 must
  // survive, which separates re-signing the sizes from a full signing that would write 322.
  PutU32(b, 357, 1);
  StgResignPrivateSizes(reinterpret_cast<DEVMODEW*>(b.data()));
  EXPECT_EQ(GetU16(b.data(), 363), 1236u);
  EXPECT_EQ(GetU32(b.data(), 357), 1u);
}

// Each case spoils a fresh good devmode in one way and expects a level: 0 for another model or an
// unusable size, 1 for the same model, 2 for a matching private size too, 3 for the current
// version as well. A failed check hides the later ones, so the reason names the check that stopped
// the climb.
TEST(PrivateDevmode, LevelsOfDamagedDevmodes) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; they may resize the
    // buffer as well as patch it.
    void (*damage)(Bytes& b);
    int level;
    const char* reason;  // part of the reason, null at level 3
  };
  const Case cases[] = {
      {"intact", [](Bytes&) {}, 3, nullptr},
      {"public part only", [](Bytes& b) { b.resize(219); }, 0, "shorter"},
      {"private part cut", [](Bytes& b) { b.resize(1235); }, 0, "shorter"},
      {"other public size", [](Bytes& b) { PutU16(b, 68, 156); }, 0, "public size"},
      {"other private size in dmDriverExtra", [](Bytes& b) { PutU16(b, 70, 1000); }, 0,
       "private part"},
      // Neither the signature nor the header texts are judged: the levels
      // are the model, size and version checks, and a taken private part
      // has its texts bounded.
      {"wrong signature", [](Bytes& b) { b[223] = 'X'; }, 3, nullptr},
      {"another driver's mark", [](Bytes& b) { std::memcpy(b.data() + 220, "XXXX", 4); }, 3,
       nullptr},
      {"unterminated file name", [](Bytes& b) { std::memset(b.data() + 228, 'A', 16); }, 3,
       nullptr},
      {"other model ID", [](Bytes& b) { PutU32(b, 349, 0x130143); }, 0, "model ID"},
      {"other machine ID", [](Bytes& b) { b[368] = 20; }, 0, "machine ID"},
      {"other driver type", [](Bytes& b) { b[811] = 1; }, 0, "driver type"},
      {"private size field", [](Bytes& b) { PutU32(b, 353, 1000); }, 1, "private size"},
      // The area offsets are rewritten wherever a private part is taken.
      {"area offsets", [](Bytes& b) { PutU16(b, 363, 9000); }, 3, nullptr},
      {"older version", [](Bytes& b) { PutU32(b, 357, 320); }, 2, "version"},
      {"newer major version", [](Bytes& b) { PutU32(b, 357, 400); }, 2, "version"},
      {"longer buffer", [](Bytes& b) { b.resize(4000, 0x55); }, 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = GoodDevmode();
    c.damage(b);
    // The size is taken after the damage, so a buffer cut to 1235 bytes is judged as one byte
    // short of 1236 although dmDriverExtra still claims the full private part.
    const StgDevmodeVerdict v = StgCheckDevmode(b.data(), b.size());
    EXPECT_EQ(v.level, c.level);
    if (c.reason == nullptr) {
      EXPECT_EQ(v.reason, nullptr);
    } else {
      ASSERT_NE(v.reason, nullptr);
      // Only a fragment is compared, which leaves the rest of the message free to change.
      EXPECT_NE(std::string(v.reason).find(c.reason), std::string::npos) << v.reason;
    }
    // The three predicates are thresholds on the same level. The private size field set to 1000
    // gives level 1: same model, but neither same size nor current. Version 320 gives level 2, so
    // only the last predicate fails.
    EXPECT_EQ(StgIsDevmodeSameModel(Dm(b), b.size()), c.level >= 1);
    EXPECT_EQ(StgIsDevmodeSameSize(Dm(b), b.size()), c.level >= 2);
    EXPECT_EQ(StgIsDevmodeCurrent(Dm(b), b.size()), c.level >= 3);
  }
  // A null pointer is answered with level 0 even when the size given beside it would be right.
  EXPECT_EQ(StgCheckDevmode(nullptr, 1236).level, 0);
}

// The hundreds of a version act as its major part. 300 against 399 gives 1, an older minor of the
// same major, while 199 against 201 gives 2 although they are only two apart. A newer minor such
// as 323 against 322 gives 0, the same answer as equality.
TEST(PrivateDevmode, VersionComparison) {
  struct Case {
    uint32_t a, b;
    int expected;
  };
  const Case cases[] = {
      {320, 322, 1}, {322, 322, 0}, {323, 322, 0}, {250, 322, 2},
      {400, 322, 0}, {199, 201, 2}, {201, 199, 2}, {300, 399, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    EXPECT_EQ(StgCompareVersions(c.a, c.b), c.expected);
  }
  Bytes b = GoodDevmode();
  PutU32(b, 357, 320);
  // The devmode's 320 is compared with the driver's own 322, giving 1 as in the table above.
  EXPECT_EQ(StgCompareDevmodeVersion(Dm(b), b.size()), 1);
  // The version is still 320 here, so the -1 comes from the machine ID alone: the model is judged
  // before the version, and the answer stays distinct from 0, 1 and 2.
  b[368] = 1;
  EXPECT_EQ(StgCompareDevmodeVersion(Dm(b), b.size()), -1);
}

// --- Upgrade on a hand-made context -------------------------------------------------

constexpr uint16_t kPush = kDscOpPushSetting;
constexpr uint16_t kConst = kDscOpPushConstant;
// Closes the programs that VersionIs builds; it follows the comparison, whose result is the
// program's answer.
constexpr DscProgramOp kReturn = {kDscOpOperator, kDscOperatorReturn};
constexpr uint16_t kEqual = 1;

// Runs the upgrade on a context without a printer. The tests add their own convert rule to image_,
// lower the version in the live header and then look at which settings the rule's actions wrote.
class Upgrade : public ::testing::Test {
 protected:
  void SetUp() override {
    // Allocated for each test and released in TearDown, so no evaluation state passes from one
    // test to the next.
    ASSERT_EQ(DscAllocEvalStack(ctx()), 0);
    ctx()->image = image_.image();
    // The rule is found by name and the image knows it by number, so the key is looked up rather
    // than written down. Without the assertion a failed lookup would leave the tests adding their
    // rule under number 0.
    const StgIdentName* ident = StgFindIdentByName(kStgConvertRuleName);
    ASSERT_NE(ident, nullptr);
    rule_key_ = ident->key;
    // Gives the live block a header of the current version, 322. Tests that need an older one
    // lower it afterwards with SetLiveVersion.
    StgSignPrivateDevmode(reinterpret_cast<DEVMODEW*>(hand_.live().bytes), nullptr);
  }
  void TearDown() override { DscFreeEvalStack(ctx()); }
  StgContext* ctx() { return hand_.ctx(); }
  // Builds the condition in postfix order: push the convert version setting, push v, compare,
  // return. The constant is an operand of 16 bits, so v must not exceed 65535.
  uint64_t VersionIs(uint32_t v) {
    return image_.Program({{kPush, kStgIdConvertVersion},
                           {kConst, static_cast<uint16_t>(v)},
                           {kDscOpOperator, kEqual},
                           kReturn});
  }
  // Writes the version in the devmode header, which is separate from the kStgIdConvertVersion
  // setting that the rule's conditions read. An upgrade has to bring both to 322.
  void SetLiveVersion(uint32_t v) { std::memcpy(hand_.live().bytes + 357, &v, 4); }
  uint32_t LiveVersion() { return GetU32(hand_.live().bytes, 357); }

  stg_testing::HandContext hand_;
  stg_testing::HandImage image_;
  uint16_t rule_key_ = 0;
};

// From 320 the upgrade takes two steps, and each runs the rule with the convert version set to the
// version being reached. At 321 the first transact sets copies to 21, at 322 the second sets the
// scale to 22. Two different settings are used so that one step cannot hide the absence of the
// other.
TEST_F(Upgrade, EachStepRunsTheConvertRuleWithItsVersion) {
  image_.AddRule(
      {.number = rule_key_,
       .transacts = image_.Transacts({{VersionIs(321), image_.Actions({{kStgIdCopies, 0, 21}})},
                                      {VersionIs(322), image_.Actions({{kStgIdScale, 0, 22}})}})});
  SetLiveVersion(320);
  EXPECT_EQ(StgUpgradeDevmodeVersion(ctx()), 1);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdCopies), 21u);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdScale), 22u);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdConvertVersion), 322u);
  EXPECT_EQ(LiveVersion(), 322u);
}

// An action may write the convert version itself, and the loop goes on from what it finds there.
// Starting at 318, the step for 319 raises it to 322, which ends the loop, so copies is never set
// to 99.
TEST_F(Upgrade, AStepMayJumpAhead) {
  image_.AddRule({.number = rule_key_,
                  .transacts = image_.Transacts(
                      {{VersionIs(319), image_.Actions({{kStgIdConvertVersion, 0, 322}})},
                       {VersionIs(320), image_.Actions({{kStgIdCopies, 0, 99}})}})});
  // The range is handed over directly, so the version in the live header plays no part here.
  EXPECT_EQ(StgRunConvertDevmodeSteps(318, 322, ctx()), 1);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdCopies), 0u) << "the step for 320 never ran";
}

// The condition 0 makes the transact unconditional: a single step for any version would set copies
// to 5. The three versions stand for an older major, the current version and a newer major.
TEST_F(Upgrade, OnlyAnOlderMinorIsUpgraded) {
  image_.AddRule({.number = rule_key_,
                  .transacts = image_.Transacts({{0, image_.Actions({{kStgIdCopies, 0, 5}})}})});
  for (uint32_t version : {250u, 322u, 400u}) {
    SCOPED_TRACE(version);
    SetLiveVersion(version);
    EXPECT_EQ(StgUpgradeDevmodeVersion(ctx()), 0);
    EXPECT_EQ(LiveVersion(), version);
    EXPECT_EQ(StgGetValue(ctx(), kStgIdCopies), 0u);
  }
}

TEST_F(Upgrade, WithoutTheRuleTheVersionIsStillRaised) {
  SetLiveVersion(321);
  // No rule was added to the image. A step that finds none is no failure, and the header still
  // goes from 321 to 322 with the answer 1.
  EXPECT_EQ(StgUpgradeDevmodeVersion(ctx()), 1);
  EXPECT_EQ(LiveVersion(), 322u);
}

// --- The demo printer ----------------------------------------------------------------

class DemoDevmode : public stg_testing::DemoContextTest {
 protected:
  // Copies only the part that travels as a devmode; the settings block goes on behind it. The copy
  // is of this model and current, so the import tests use it as a good incoming devmode.
  Bytes LiveDevmodeCopy() { return Bytes(Live(), Live() + kStgDevmodeSize); }
};

TEST_F(DemoDevmode, DefaultDevmodeFieldByField) {
  // First the public part through the structure, then the private part through raw offsets.
  // Literal numbers pin the layout that stored devmodes depend on.
  const DEVMODEW& dm = LiveDm();
  // The description names no device: the name is left for the driver
  // interface, which stamps the printer's name on what it hands out.
  EXPECT_EQ(dm.dmDeviceName[0], 0);
  EXPECT_EQ(dm.dmSpecVersion, DM_SPECVERSION);
  EXPECT_EQ(dm.dmDriverVersion, 1024);
  EXPECT_EQ(dm.dmSize, 220);
  EXPECT_EQ(dm.dmDriverExtra, 1016);
  // The model's fields. No sort type is offered (the command table has no
  // row for it), so there is no collate.
  EXPECT_EQ(dm.dmFields, 0x7F03u);
  EXPECT_EQ(dm.dmCollate, 0);
  EXPECT_EQ(dm.dmOrientation, 1);
  EXPECT_EQ(dm.dmPaperSize, 9) << "the description's default is A4";
  // DM_SCALE (0x10) is not among the bits 0x7F03, yet the field holds the neutral 100. The form
  // name below is likewise filled without its DM_FORMNAME bit.
  EXPECT_EQ(dm.dmScale, 100);
  EXPECT_EQ(dm.dmCopies, 1);
  EXPECT_EQ(dm.dmPrintQuality, 600);
  EXPECT_EQ(dm.dmYResolution, 600);
  EXPECT_EQ(WStrCmp(dm.dmFormName, u"A4"), 0);

  const BYTE* b = Live();
  EXPECT_EQ(std::memcmp(b + 220, "TAVO", 4), 0);
  EXPECT_EQ(GetU32(b, 224), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 228), "ZO3VE170.ini");
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 244), "01.00");
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 260), "01.00");
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 276), "") << "settings module: no common block";
  EXPECT_EQ(b[284], 0);
  EXPECT_EQ(GetU32(b, 349), StgGetBuiltinModelInfo().model_id);
  EXPECT_EQ(GetU32(b, 353), 1016u);
  EXPECT_EQ(GetU32(b, 357), 322u);
  EXPECT_EQ(GetU16(b, 361), 0u);
  // 1236 is 220 + 1016, the end of the devmode: the next area begins right behind the private
  // part.
  EXPECT_EQ(GetU16(b, 363), 1236u);
  EXPECT_EQ(GetU16(b, 365), 6500u);
  // Written as literals, unlike in GoodDevmode, which copies both values from the model table and
  // so could not notice a change there.
  EXPECT_EQ(b[368], 19);
  EXPECT_EQ(b[811], 0);
  EXPECT_EQ(StgCheckDevmode(b, kStgDevmodeSize).level, kStgDevmodeCurrent);

  // State bytes of a new block.
  EXPECT_EQ(StgGetStateByte(ctx_, 706), 1);
  EXPECT_EQ(StgGetStateByte(ctx_, 707), 2);
  EXPECT_EQ(StgGetStateByte(ctx_, 708), 1);
  EXPECT_EQ(StgGetStateByte(ctx_, 714), 0) << "a local printer";
  EXPECT_EQ(StgGetStateByte(ctx_, 717), 0);

  // The data file's defaults: the duplex unit is installed.
  const StgIdentName* duplex = StgFindIdentByName("TVX_OptionDuplex");
  ASSERT_NE(duplex, nullptr);
  const StgSymbol* on = StgFindSymbolByName("TDMSOURCEOPTIONTYPEDUPLEX_ON");
  ASSERT_NE(on, nullptr);
  // Both sides are looked up by name, so the check holds whatever numbers the setting and the
  // symbol have.
  EXPECT_EQ(StgGetOptionCode(ctx_, duplex->setting_id), on->value);

  // Texts from the model and the system.
  WCHAR text[64] = {};
  ASSERT_NE(StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, 1250), text, 64), nullptr);
  EXPECT_EQ(WStrCmp(text, u"7.70"), 0);
  ASSERT_NE(StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, 525), text, 64), nullptr);
  EXPECT_EQ(WStrCmp(text, u"Arial"), 0);
}

TEST_F(DemoDevmode, ImportWithoutMergeFlagsChangesNothing) {
  const Bytes before = LiveDevmodeCopy();
  Bytes incoming = GoodDevmode();
  // A marker that would show in the live block if the private part were copied.
  PutU32(incoming, 224, 7);
  // Starts at the opposite answer, so the check also proves that the import writes the result.
  StgImportTaken taken = kStgTakenWhole;
  EXPECT_EQ(StgImportDevmode(ctx_, Dm(incoming), incoming.size(), 0, &taken), 1);
  EXPECT_EQ(taken, kStgTakenNothing);
  EXPECT_EQ(LiveDevmodeCopy(), before);
  taken = kStgTakenWhole;
  EXPECT_EQ(StgImportDevmode(ctx_, nullptr, 0, kStgImportMerge, &taken), 1);
  EXPECT_EQ(taken, kStgTakenNothing);
}

// The import is more lenient than the level check: a damaged private size is level 1 and a newer
// major version level 2, yet both private parts are taken whole. An older major or another driver
// type leaves only the public part. With dmDriverExtra 0 the public part is still read, but a
// buffer cut to 900 bytes while 1016 extra bytes are claimed gives nothing.
TEST_F(DemoDevmode, ImportTakesTheTrustedPrivatePartOnly) {
  struct Case {
    const char* name;
    void (*damage)(Bytes& b);
    bool private_taken;
    StgImportTaken taken;
  };
  const Case cases[] = {
      {"current", [](Bytes&) {}, true, kStgTakenWhole},
      {"older minor version", [](Bytes& b) { PutU32(b, 357, 320); }, true, kStgTakenUpgraded},
      {"foreign area offsets", [](Bytes& b) { PutU16(b, 363, 60000); }, true, kStgTakenWhole},
      {"newer major version", [](Bytes& b) { PutU32(b, 357, 400); }, true, kStgTakenWhole},
      {"newer minor version", [](Bytes& b) { PutU32(b, 357, 323); }, true, kStgTakenWhole},
      {"private size field damaged", [](Bytes& b) { PutU32(b, 353, 7); }, true, kStgTakenWhole},
      {"older major version", [](Bytes& b) { PutU32(b, 357, 250); }, false, kStgTakenPublic},
      {"other driver type", [](Bytes& b) { b[811] = 1; }, false, kStgTakenPublic},
      {"wrong signature", [](Bytes& b) { b[220] = 'X'; }, true, kStgTakenWhole},
      {"public part only", [](Bytes& b) { PutU16(b, offsetof(DEVMODEW, dmDriverExtra), 0); }, false,
       kStgTakenPublic},
      // Nothing of these can be read: the import still answers 1 and says
      // that it took nothing.
      {"private part cut", [](Bytes& b) { b.resize(900); }, false, kStgTakenNothing},
      {"shorter than a public part", [](Bytes& b) { b.resize(40); }, false, kStgTakenNothing},
      {"empty", [](Bytes& b) { b.clear(); }, false, kStgTakenNothing},
      {"dmSize below a public part", [](Bytes& b) { PutU16(b, offsetof(DEVMODEW, dmSize), 10); },
       false, kStgTakenNothing},
  };
  const Bytes live_before = LiveDevmodeCopy();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same live block; otherwise the 5 taken by one case would still be
    // there when the next expects 0.
    std::memcpy(ctx_->block->bytes, live_before.data(), kStgDevmodeSize);
    Bytes incoming = live_before;
    PutU32(incoming, 224, 5);  // tdmFolvane travels with the private part
    incoming[1222] = 1;        // tdmJotwell, a state byte the live block keeps
    // Damage comes after the markers, so cases that shorten or empty the buffer do not make the
    // marker writes run past its end.
    c.damage(incoming);
    // No expected result has this value, so an import that forgot to report would be noticed.
    StgImportTaken taken = static_cast<StgImportTaken>(-1);
    ASSERT_EQ(StgImportDevmode(ctx_, Dm(incoming), incoming.size(), kStgImportMerge, &taken), 1);
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdFolvane), c.private_taken ? 5u : 0u);
    // Stays 0 even when the private part is taken whole, although the incoming byte is 1.
    EXPECT_EQ(Live()[1222], 0);
    // Whatever came in, the live header is this driver's.
    EXPECT_EQ(GetU16(Live(), 363), 1236u);
    EXPECT_EQ(GetU16(Live(), 365), 6500u);
    // Holds for cases that arrive with version 400, 323 or a private size of 7 as well: the header
    // is written anew after the copy.
    EXPECT_EQ(StgCheckDevmode(Live(), kStgDevmodeSize).level, kStgDevmodeCurrent);
    EXPECT_EQ(std::memcmp(Live() + 220, "TAVO", 4), 0);
  }
  // The flags of the last import stay in the workspace, where later steps can read them.
  EXPECT_EQ(ctx_->ws->import_flags, kStgImportMerge);
}

TEST_F(DemoDevmode, ImportWithoutMemoryChangesNothing) {
  const Bytes before = LiveDevmodeCopy();
  const uint64_t prompt = StgGetValue(ctx_, 1010);
  Bytes incoming = LiveDevmodeCopy();
  PutU16(incoming, offsetof(DEVMODEW, dmOrientation), 2);
  // Makes the next allocation fail. The incoming orientation was changed to landscape beforehand,
  // so even a partial merge would differ from the saved bytes.
  platform::test::FailNthAllocation(1);
  EXPECT_EQ(
      StgImportDevmode(ctx_, Dm(incoming), incoming.size(), kStgImportMerge | kStgImportPrompt), 0);
  // Lifted before the remaining calls, which would otherwise run with the fault still armed.
  platform::test::ResetMemoryFaults();
  EXPECT_EQ(LiveDevmodeCopy(), before);
  EXPECT_EQ(StgGetValue(ctx_, 1010), prompt) << "nothing is written before the copy exists";
  EXPECT_EQ(StgImportDevmode(nullptr, Dm(incoming), incoming.size(), kStgImportMerge), 0);
}

TEST_F(DemoDevmode, ImportRaisesAnOlderVersionAndBoundsTexts) {
  Bytes incoming = LiveDevmodeCopy();
  PutU32(incoming, 357, 321);
  const StgItemRow* face = StgFindEntry(&ctx_->tables, 525);  // tdmCopyProtectFontName
  ASSERT_NE(face, nullptr);
  // Only for a row of this area is the offset used directly as an index into the devmode bytes, as
  // the fill below does.
  ASSERT_EQ(StgTypeArea(face->type), 1u);
  const size_t size = StgTypeSize(face->type);
  std::memset(incoming.data() + face->offset, 'Z', size);  // no terminator
  ASSERT_EQ(StgImportDevmode(ctx_, Dm(incoming), incoming.size(), kStgImportMerge), 1);
  EXPECT_EQ(GetU32(Live(), 357), 322u);
  const BYTE* field = Live() + face->offset;
  // A field of size bytes keeps size - 1 characters and a terminator. The first byte is checked
  // too, to show that the text was cut and not dropped.
  EXPECT_EQ(field[size - 1], 0);
  EXPECT_EQ(field[0], 'Z');
}

// The header/footer text is a text of 33 bytes of its own: it leaves with
// the devmode and comes back whole up to 32 characters, a longer one cut at
// 32. A devmode from before it was a text holds zeros there and a number
// in its old byte: it reads as the empty default and leaves the face alone.
TEST_F(DemoDevmode, HeaderFooterTextTravelsWithTheDevmode) {
  const StgItemRow* text = StgFindEntry(&ctx_->tables, kStgIdHFString);
  const StgItemRow* face = StgFindEntry(&ctx_->tables, kStgIdHFFontName);
  ASSERT_NE(text, nullptr);
  ASSERT_NE(face, nullptr);
  // The buffer starts zeroed, so a read that yields nothing gives an empty text, and its 80
  // characters exceed the 33-byte field, so any cut seen comes from the setting and not from here.
  auto read = [&](const StgItemRow* row) {
    WCHAR got[80] = {};
    StgGetStringValue(ctx_, row, got, 80);
    return std::u16string(got);
  };
  EXPECT_EQ(read(text), u"") << "no text until one is given";
  const std::u16string k32(32, u'x');
  struct Case {
    const char* name = "";
    std::u16string given;
    std::u16string want;
  };
  const Case cases[] = {
      {.name = "short", .given = u"Quarterly report", .want = u"Quarterly report"},
      {.name = "32 characters", .given = k32, .want = k32},
      {.name = "33 characters", .given = k32 + u"y", .want = k32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(StgSetStringValue(ctx_, text, c.given.c_str()), nullptr);
    ASSERT_NE(StgSetStringValue(ctx_, face, u"Alpha Sans"), nullptr);
    // Saved before both texts are overwritten, so the values read at the end can only have come
    // back through the import. The face is checked along with the text because a write past the
    // text's 33 bytes could spoil another field.
    const Bytes saved = LiveDevmodeCopy();
    ASSERT_NE(StgSetStringValue(ctx_, text, u"other"), nullptr);
    ASSERT_NE(StgSetStringValue(ctx_, face, u"Beta"), nullptr);
    ASSERT_EQ(StgImportDevmode(ctx_, Dm(saved), saved.size(), kStgImportMerge), 1);
    EXPECT_EQ(read(text), c.want);
    EXPECT_EQ(read(face), u"Alpha Sans");
  }

  // The last case left 32 characters in the live text, so reading an empty text afterwards proves
  // that the zeros were taken over and not that the field was skipped.
  Bytes older = LiveDevmodeCopy();
  std::memset(older.data() + text->offset, 0, StgTypeSize(text->type));
  older[467] = 3;  // the text's single byte in the 1-byte layout
  ASSERT_EQ(StgImportDevmode(ctx_, Dm(older), older.size(), kStgImportMerge), 1);
  EXPECT_EQ(read(text), u"");
  EXPECT_EQ(read(face), u"Alpha Sans");
}

TEST_F(DemoDevmode, VisibleImportAppliesTheAdministratorLocks) {
  // Turns the tray lock on; the tray it forces comes from the printer data value stored next, four
  // raw bytes holding the number 4.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdLock000InfoBitTray, 1));
  const uint32_t locked_tray = 4;
  ASSERT_EQ(SetPrinterDataW(printer_, u"LockTrayData", REG_BINARY,
                            reinterpret_cast<const BYTE*>(&locked_tray), 4),
            ERROR_SUCCESS);
  // If the live source were already 4, the check after the prompting import would prove nothing.
  ASSERT_NE(StgGetValue(ctx_, kStgIdDefaultSource), locked_tray);
  const Bytes incoming = LiveDevmodeCopy();
  ASSERT_NE(Dm(incoming)->dmFields & DM_DEFAULTSOURCE, 0u) << "the devmode names its source";

  // A merge that no one sees leaves the locks alone.
  ASSERT_EQ(StgImportDevmode(ctx_, Dm(incoming), incoming.size(), kStgImportMerge), 1);
  EXPECT_NE(StgGetValue(ctx_, kStgIdDefaultSource), locked_tray);

  // The same devmode again with only the prompt flag added, so that flag alone accounts for the
  // source becoming 4.
  ASSERT_EQ(
      StgImportDevmode(ctx_, Dm(incoming), incoming.size(), kStgImportMerge | kStgImportPrompt), 1);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdDefaultSource), locked_tray);
  EXPECT_EQ(StgGetValue(ctx_, 1010), 1u) << "flag 0x4 sets the work prompt";
}

// The demo description names only the portrait codes of the N-up and
// duplex types: repairing them on a landscape sheet must not write a code
// the byte member cannot hold.
TEST_F(DemoDevmode, LandscapeMergeKeepsTheListedTypesReadable) {
  const uint64_t nup = StgGetValue(ctx_, kStgIdTdmNUPType);
  const uint64_t duplex = StgGetValue(ctx_, kStgIdTdmDuplexType);
  Bytes incoming = LiveDevmodeCopy();
  PutU16(incoming, offsetof(DEVMODEW, dmOrientation), 2);
  ASSERT_EQ(StgImportDevmode(ctx_, Dm(incoming), incoming.size(), kStgImportMerge), 1);
  // Shows that the landscape sheet really was merged; had it been refused, the two types would be
  // unchanged for the wrong reason.
  ASSERT_EQ(LiveDm().dmOrientation, 2);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdTdmNUPType), nup);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdTdmDuplexType), duplex);
}

TEST_F(DemoDevmode, SyncStoresTheDefaultsWithoutAddresses) {
  // The private INI's folder, as the printer's setup leaves it: the
  // printer's default section is stored there too.
  const std::u16string ini = EnvGetPrivateIniPath(ctx_);
  ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(ini)));
  void* table = StgAllocZero(kStgFontTableEntrySize);
  ASSERT_NE(table, nullptr);
  // A real address in a pointer slot is what the test needs: it must stay in the live block yet
  // reach neither the stored bytes nor the defaults.
  StgSetBlockPointer(ctx_->block, kStgSlotFontTable, table);  // the context frees it
  ASSERT_TRUE(StgSetValue(ctx_, 12, 3));
  // The whole settings block this time, not just the devmode, since the pointer slots are part of
  // what must not change.
  const Bytes live_before(ctx_->block->bytes, ctx_->block->bytes + kStgSettingsBlockSize);

  ASSERT_EQ(StgSyncDefaultSettings(ctx_), 1);
  // The 0xaa fill tells a slot stored as zeros from one that was never written.
  Bytes stored(kStgSettingsBlockSize, 0xaa);
  DWORD type = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataW(printer_, u"LockDefaultData", &type, stored.data(),
                            static_cast<DWORD>(stored.size()), &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(needed, kStgSettingsBlockSize);
  for (size_t i = kStgPointerSlotOffset; i < kStgPointerSlotsEnd; ++i)
    ASSERT_EQ(stored[i], 0) << "pointer slot byte " << i;
  // Setting 12 lives in the public part as dmCopies, so the 3 set above can be found in the stored
  // bytes directly.
  EXPECT_EQ(GetU16(stored.data(), offsetof(DEVMODEW, dmCopies)), 3u);
  EXPECT_EQ(Bytes(ctx_->block->bytes, ctx_->block->bytes + kStgSettingsBlockSize), live_before);
  EXPECT_EQ(StgGetBlockPointer(ctx_->ws->defaults, kStgSlotFontTable), nullptr);

  // The stored defaults win over a later live change, which itself stays.
  ASSERT_TRUE(StgSetValue(ctx_, 12, 7));
  ASSERT_EQ(StgSyncDefaultSettings(ctx_), 1);
  EXPECT_EQ(StgGetValue(ctx_, 12), 7u);
  EXPECT_EQ(StgGetDefaultsValue(ctx_, 12), 3u);
  EXPECT_EQ(StgGetBlockPointer(ctx_->block, kStgSlotFontTable), table);
}

TEST_F(DemoDevmode, SyncReportsAStoreThatCannotBeWritten) {
  platform::test::SetPrinterDataWriteDenied(true);
  const Bytes live_before(ctx_->block->bytes, ctx_->block->bytes + kStgSettingsBlockSize);
  // The failed write is reported as 0, and the live block comes through unchanged.
  EXPECT_EQ(StgSyncDefaultSettings(ctx_), 0);
  EXPECT_EQ(Bytes(ctx_->block->bytes, ctx_->block->bytes + kStgSettingsBlockSize), live_before);
}

TEST_F(DemoDevmode, PrinterDevmodeOfAnotherModelIsNotTaken) {
  // A stored printer devmode that claims another model gives the
  // description's defaults, not its bytes.
  Bytes foreign = LiveDevmodeCopy();
  PutU32(foreign, 349, 0x99);
  // 42 copies mark the foreign bytes; the description's own default is 1, so the result tells
  // which source was used.
  reinterpret_cast<DEVMODEW*>(foreign.data())->dmCopies = 42;
  PRINTER_INFO_2W info = {};
  ctx_->ws->supplied_printer = &info;
  info.pDevMode = reinterpret_cast<DEVMODEW*>(foreign.data());
  StgSettingsBlock* block = StgCreateDefaultSettings(ctx_, 0);
  // The context only borrows info, a local of this test, so the pointer is cleared right after
  // each call and before anything can use it past its lifetime.
  ctx_->ws->supplied_printer = nullptr;
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(block->bytes)->dmCopies, 1);
  EXPECT_EQ(GetU32(block->bytes, 349), StgGetBuiltinModelInfo().model_id);
  // The new block belongs to the caller and is not the context's live block, so each one is freed
  // here.
  StgFreeMem(block);

  // One of this model is taken, with the constant area offsets.
  Bytes own = LiveDevmodeCopy();
  reinterpret_cast<DEVMODEW*>(own.data())->dmCopies = 42;
  PutU16(own, 365, 6500);
  info.pDevMode = reinterpret_cast<DEVMODEW*>(own.data());
  ctx_->ws->supplied_printer = &info;
  block = StgCreateDefaultSettings(ctx_, 0);
  ctx_->ws->supplied_printer = nullptr;
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(block->bytes)->dmCopies, 42);
  StgFreeMem(block);
}

// --- Regional defaults ------------------------------------------------------------------

TEST(RegionalDefaults, CountryCodeChoosesPaperUnitAndLocale) {
  tavo_test::TestRoot root;
  stg_testing::HandContext hand;
  struct Case {
    const char16_t* country;
    uint32_t locale, unit, paper;
  };
  const Case cases[] = {
      {u"1", 1, 1, 1}, {u"2", 2, 1, 1}, {u"52", 5, 1, 1}, {u"44", 0, 0, 9}, {u"81", 0, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.country));
    platform::test::OverrideFact("Country", c.country);
    // Asked before the locale is applied, so the answer comes from the country fact and not from
    // what StgApplyLocaleCountry stores in the workspace and in setting 172.
    EXPECT_EQ(StgGetUserCountryCode(hand.ctx()), c.locale);
    StgApplyLocaleCountry(hand.ctx());
    EXPECT_EQ(hand.ctx()->ws->locale_id, c.locale);
    EXPECT_EQ(hand.ctx()->ws->default_unit, c.unit);
    EXPECT_EQ(hand.ctx()->ws->default_paper_size, c.paper);
    EXPECT_EQ(StgGetValue(hand.ctx(), 172), c.locale);
  }
}

// --- Display language ----------------------------------------------------------------

// The text defaults of a new block load the context's resource library, which
// the context keeps: it must be the one of the language the printer selects
// (its help file), so that every later name, such as the capability names,
// comes in that language.
TEST(DefaultLanguage, NamesComeFromTheLibraryOfTheSelectedLanguage) {
  struct Case {
    const char* name;
    const char16_t* help_file;  // null: no printer data value
    uint64_t language;          // tdmLanguageID
    const char* library_code;   // the two letters before the library's extension
    const char16_t* first_bin;
  };
  const Case cases[] = {
      {"no help file: English", nullptr, 1, "us", u"Auto select"},
      {"an English help file", u"TAVOUS.CHM", 1, "us", u"Auto select"},
      {"a Japanese help file", u"TAVOJP.CHM", 0, "jp", u"\u81ea\u52d5\u9078\u629e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tavo_test::TestRoot root;
    // Contexts and images are cached across calls. Without emptying both caches a case could be
    // given the context or image of the previous language.
    StgResetContextCache();
    DscPurgeImageCache();
    HANDLE printer = stg_testing::InstallPrinter({.data_text = stg_testing::DemoDescriptionText()});
    ASSERT_NE(printer, nullptr);
    WCHAR dir[kEnvPathChars];
    EnvGetDriverDirectoryByPrinter(printer, dir);
    // Both libraries are installed in every case, so the help file decides which is loaded and not
    // which one happens to exist. The name is appended to the directory as it stands, so that must
    // end in a separator.
    for (const auto& [name, host] :
         {std::pair{u"TAVORUS.DLL", TAVO_RES_US}, std::pair{u"TAVORJP.DLL", TAVO_RES_JP}}) {
      std::optional<std::string> bytes = tavo_test::TryReadWholeFile(host);
      ASSERT_TRUE(bytes.has_value()) << host;
      std::optional<std::string> target = platform::MapPath(std::u16string(dir) + name);
      ASSERT_TRUE(target.has_value());
      ASSERT_TRUE(platform::WriteFileAtomic(*target, *bytes));
    }
    if (c.help_file != nullptr) {
      const std::u16string value(c.help_file);
      // The byte count includes the terminator: TAVOUS.CHM has 10 characters, which makes 22
      // bytes.
      ASSERT_EQ(SetPrinterDataW(printer, u"HelpFileName", REG_SZ,
                                reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))),
                ERROR_SUCCESS);
    }
    ASSERT_TRUE(StgLibraryAttach(nullptr, &kStgSettingsModuleOps));
    // Created only after the help file value is written, because the language is settled and the
    // library loaded while the context is built.
    StgContext* ctx = StgCreateContext(printer, printer, nullptr, 0);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(StgGetValue(ctx, 169), c.language);

    WCHAR names[8 * kDscSourceNameChars] = {};
    // A null buffer only asks for the count. It is checked against the 8 names the buffer holds
    // before the call that fills it.
    ASSERT_GT(DscListSourceNames(ctx, nullptr, kDscSourceNameChars), 0);
    ASSERT_LE(DscListSourceNames(ctx, nullptr, kDscSourceNameChars), 8);
    DscListSourceNames(ctx, names, kDscSourceNameChars);
    // Names lie in slots of fixed width, so reading from the start up to the first terminator
    // gives the first one.
    EXPECT_EQ(std::u16string(names), c.first_bin);
    ASSERT_NE(ctx->resource_library, nullptr);
    WCHAR file[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(ctx->resource_library, file, MAX_PATH), 6u);
    const std::string loaded = Utf16ToUtf8(file);
    // The last six characters of a path ending in TAVORJP.DLL are JP.DLL, and their first two are
    // the code. The length check above keeps the subtraction from wrapping. Lower case is used
    // because the path may come back in either, and the unsigned char cast because tolower is
    // undefined for negative values.
    std::string code = loaded.substr(loaded.size() - 6, 2);
    for (char& ch : code) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(code, c.library_code) << loaded;

    // The context goes first, while the module and the printer handle it was built on are still
    // there; the handle is closed last. The caches are emptied again so that nothing reaches the
    // next case or test.
    StgDestroyContext(ctx, kStgReleaseFreeNow);
    StgLibraryDetach();
    StgInstallModuleOps(nullptr);
    StgResetContextCache();
    DscPurgeImageCache();
    env_test::ResetSystemCaches();
    ClosePrinter(printer);
  }
}

}  // namespace
