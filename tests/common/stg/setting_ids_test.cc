// The generated setting IDs against the item table they are generated with,
// and the constants beside them that name table rows or offsets.
#include "common/stg/setting_ids.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "common/devmode/devmode_state.h"
#include "common/dsc/evaluator.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"

namespace {

const StgTableSet* Tables() { return StgGetStaticContext(); }

// Turns a missing name into an empty string, so a row without a name can be compared with u"".
// Empty says only that no name came back, so the tests that expect it also look the row up with
// StgFindEntry.
std::u16string Member(uint32_t id) {
  const WCHAR* m = StgGetMemberName(Tables(), id);
  return m != nullptr ? std::u16string(m) : std::u16string();
}

// Goes from the constant to the name stored for that ID, so a constant that slipped to another row
// fails by showing that row's name.
TEST(SettingIds, NameTheRowOfTheirMember) {
  struct Case {
    const char* name;
    uint32_t id;
    const char16_t* member;
  };
  // A constant normally drops the dm, tdm or wdm family and starts with a capital: tdmMachineID
  // gives kStgIdMachineID, and tdmiCDCVerStr gives kStgIdICDCVerStr.
  const Case kCases[] = {
      {"public field", kStgIdPaperSize, u"dmPaperSize"},
      {"private member", kStgIdMachineID, u"tdmMachineID"},
      {"work setting", kStgIdFreeSizeName, u"wdmFreeSizeName"},
      {"second ID range", kStgIdLockDstResolutionBoth, u"tdmLockDstResolutionBoth"},
      {"end of a numbered run", kStgIdCustomFunc31, u"wdmCustomFunc31"},
      {"numbered run with its number inside", kStgIdCustomMedia16Name, u"wdmCustomMedia16Name"},
      {"lower case behind the family", kStgIdICDCVerStr, u"tdmiCDCVerStr"},
      {"digit behind the family", kStgId1StepOptionNum, u"tdm1StepOptionNum"},
      // Names two members would share keep their families, on both sides.
      {"public field of a shared name", kStgIdDmMediaType, u"dmMediaType"},
      {"private member of a shared name", kStgIdTdmMediaType, u"tdmMediaType"},
      {"public field shared with a work setting", kStgIdDmDriverVersion, u"dmDriverVersion"},
      {"work setting shared with a public field", kStgIdWdmDriverVersion, u"wdmDriverVersion"},
      {"work setting shared with a private member", kStgIdWdmNUPType, u"wdmNUPType"},
      {"second-range member of a shared name", kStgIdTdmDllLogCode, u"tdmDllLogCode"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Member(c.id), c.member);
  }
}

// The state settings have no member name; their constants come from their
// "TVX_tdm..." identifiers.
TEST(SettingIds, StateSettingsTakeTheirIdentifierNames) {
  struct Case {
    const char* identifier;
    uint32_t id;
  };
  const Case kCases[] = {
      {"TVX_tdmFolvane", kStgIdFolvane},
      {"TVX_tdmVistrelInstalled", kStgIdVistrelInstalled},
      {"TVX_tdmUserCodeFIX", kStgIdUserCodeFIX},
      {"TVX_tdmTSE", kStgIdTSE},
      {"TVX_tdmBidiFunc", kStgIdBidiFunc},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.identifier);
    const StgIdentName* ident = StgFindIdentByName(c.identifier);
    // Must stop the test here, because the next line reads through the pointer.
    ASSERT_NE(ident, nullptr);
    EXPECT_EQ(ident->setting_id, c.id);
    // Proves the row exists; the empty name checked next could not show that by itself.
    ASSERT_NE(StgFindEntry(Tables(), c.id), nullptr);
    EXPECT_EQ(Member(c.id), u"");
  }
}

// The devmode offsets kept as constants are where the table puts the members.
TEST(SettingIds, HeaderOffsetsAreTheRowsOffsets) {
  struct Case {
    const char* name;
    uint32_t id;
    size_t offset;
  };
  // The two state byte cases pin the ends of a run that holds one byte per ID, so the last offset
  // is the first plus the distance between the two IDs.
  const Case kCases[] = {
      {"tdmFolvane", kStgIdFolvane, kStgDmFolvaneOffset},
      {"tdmIniFileName", kStgIdIniFileName, kStgDmIniFileNameOffset},
      {"tdmiCDCVerStr", kStgIdICDCVerStr, kStgDmCdcVersionOffset},
      {"tdmiKPJLVerStr", kStgIdIKPJLVerStr, kStgDmPjlVersionOffset},
      {"tdmKcomMark", kStgIdKcomMark, kStgDmKcomMarkOffset},
      {"tdmKcomVersion", kStgIdKcomVersion, kStgDmKcomVersionOffset},
      {"tdmKcomMember", kStgIdKcomMember, kStgDmKcomMemberOffset},
      {"tdmKcomCaps", kStgIdKcomCaps, kStgDmKcomCapsOffset},
      {"tdmMachineID", kStgIdMachineID, kStgDmMachineIdOffset},
      {"tdmDriverType", kStgIdDriverType, kStgDmDriverTypeOffset},
      {"tdmFrontFunc", kStgIdFrontFunc, kStgDmFrontFuncOffset},
      {"tdmLockPrnMethod", kStgIdLockPrnMethod, kStgDmLockPrnMethodOffset},
      {"first state byte", kStgFirstStateId, kStgFirstStateOffset},
      {"last state byte", kStgLastStateId,
       kStgFirstStateOffset + (kStgLastStateId - kStgFirstStateId)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const StgItemRow* row = StgFindEntry(Tables(), c.id);
    ASSERT_NE(row, nullptr);
    // An offset counts from the start of its row's area, so equal offsets mean the same byte only
    // if the area matches too.
    EXPECT_EQ(StgTypeArea(row->type), 1u);
    EXPECT_EQ(row->offset, c.offset);
  }
  // The header texts are as wide as their fields.
  EXPECT_EQ(StgTypeSize(StgFindEntry(Tables(), kStgIdIniFileName)->type), kStgDmHeaderTextSize);
  // These lookups are read without a null check because the loop above has already asserted that
  // the same IDs have rows.
  EXPECT_EQ(StgTypeSize(StgFindEntry(Tables(), kStgIdKcomMark)->type), kStgDmKcomMarkSize);
  EXPECT_EQ(StgTypeSize(StgFindEntry(Tables(), kStgIdKcomCaps)->type), kStgDmKcomBlockSize);
}

// The virtual settings are the unnamed rows between the state settings and
// wdmFreeSizeName: one bit each, 32 to a word of area 3 from its start.
TEST(SettingIds, VirtualSettingsAreTheUnnamedBitRows) {
  // With the bounds reversed the loop below would run zero times and check nothing.
  ASSERT_LT(kDscFirstVirtualId, kDscLastVirtualId);
  for (uint32_t id = kDscFirstVirtualId; id <= kDscLastVirtualId; ++id) {
    SCOPED_TRACE(id);
    const StgItemRow* row = StgFindEntry(Tables(), id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Member(id), u"");
    EXPECT_EQ(StgTypeArea(row->type), 3u);
    // The type code carries the bit number, 16 for bit 0 up to 47 for bit 31. The ID 33 places
    // after the first has 33 % 32 = 1 and so code 17.
    EXPECT_EQ(StgTypeCode(row->type), 16 + (id - kDscFirstVirtualId) % 32);
    // The division drops the remainder before the multiplication, giving the byte offset of a
    // 4-byte word: 33 places after the first is 33 / 32 * 4 = 4, the second word.
    EXPECT_EQ(row->offset, (id - kDscFirstVirtualId) / 32 * 4);
  }
  // Code 47 is bit 31, so the range ends on a full word and its length is a multiple of 32.
  EXPECT_EQ(StgTypeCode(StgFindEntry(Tables(), kDscLastVirtualId)->type), 47u);
  // The next ID already has a name, which pins the upper bound: a range ending too early would
  // find another unnamed row here.
  EXPECT_EQ(Member(kDscLastVirtualId + 1), u"wdmFreeSizeName");
}

}  // namespace
