// A hand-made context for the finishing rules: one call sets the model, the
// main source, the output paper, what each tray holds and the installed
// options.
#ifndef TESTS_COMMON_DSC_FINISH_RIG_H_
#define TESTS_COMMON_DSC_FINISH_RIG_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "tests/support/hand_context.h"

namespace finish_testing {

// The option each finisher family installs, named by the family's first ID.
namespace family_options {
// No constant covers the family starting at 811: its tests name an option in each row, because the
// accepted options depend on the model.
inline constexpr uint32_t k730 = kStgIdOutputOption2TypeFin1Dom;
inline constexpr uint32_t k759 = kStgIdOutputOption2TypeFin50;
inline constexpr uint32_t k771 = kStgIdOutputOptionType15;
inline constexpr uint32_t k775 = kStgIdOutputOption2TypeFin2Dom;
inline constexpr uint32_t k787 = kStgIdOutputOptionTypeFinBF;
inline constexpr uint32_t k795 = kStgIdOutputOption2TypeFin100;
inline constexpr uint32_t k803 = kStgIdOutputOption2TypeFinMF;
inline constexpr uint32_t k872 = kStgIdOutputOption2TypeFin3Dom;
inline constexpr uint32_t k876 = kStgIdOutputOption2TypeFin4Dom;
}  // namespace family_options

// A new enumerator also needs a case in IdsOf, or its fill is written to setting ID 0.
enum class Tray { k1, k2, k3, k4, k5, k6, k7, kLct, kManual, kMulti, kInserter };

// If a tray appears twice in a rig, the later fill overwrites the earlier one. The lock flag has
// no effect on kInserter, which has no lock setting.
struct TrayFill {
  Tray tray;
  uint16_t paper;
  int orientation;  // 0 or 1
  bool locked = false;
};

struct Rig {
  uint32_t model = 0;
  uint16_t source = 1;  // dmDefaultSource
  uint16_t paper = 9;   // tdmOutPaperSize
  std::vector<TrayFill> trays = {};
  std::vector<uint32_t> options = {};                        // option settings switched on
  std::vector<std::pair<uint32_t, uint64_t>> settings = {};  // anything else
};

// Keeps its own StgModelInfo and points the context at it, so Apply can change the machine ID for
// one test without touching the built-in model info.
class FinishRig : public ::testing::Test {
 protected:
  FinishRig() : model_(StgGetBuiltinModelInfo()) { hand_.ctx()->model = &model_; }

  StgContext* ctx() { return hand_.ctx(); }

  // Starts from zeroed settings and applies the rig.
  void Apply(const Rig& rig) {
    // Zeroes the live settings but not the defaults; a test that reads defaults has to fill them
    // itself. The entry cache is emptied too, so that nothing kept for an earlier rig is carried
    // into this one.
    hand_.live() = {};
    std::fill(std::begin(ctx()->ws->entry_cache), std::end(ctx()->ws->entry_cache), 0);
    // The model number is held twice, in the model info and as a setting, and both have to agree.
    model_.machine_id = rig.model;
    Set(kStgIdMachineID, rig.model);
    Set(kStgIdDefaultSource, rig.source);
    Set(kStgIdOutPaperSize, rig.paper);
    Set(kStgIdOrientation, 1);
    for (const TrayFill& t : rig.trays) {
      const Ids ids = IdsOf(t.tray);
      Set(ids.paper, t.paper);
      Set(ids.orientation, static_cast<uint64_t>(t.orientation));
      if (ids.lock != 0) Set(ids.lock, t.locked ? 1 : 0);
    }
    for (uint32_t id : rig.options) Set(id, 1);
    // Applied last, so an entry here can override anything set above, such as the orientation of
    // 1.
    for (const auto& [id, value] : rig.settings) Set(id, value);
  }

  // Reads the value back, so a setting that stores something other than what was given is caught
  // here and not in a rule's result. A failed ASSERT leaves just this function; Apply carries on
  // with its next setting.
  void Set(uint32_t id, uint64_t value) {
    ASSERT_TRUE(StgSetValue(ctx(), id, value)) << "setting " << id;
    ASSERT_EQ(StgGetValue(ctx(), id), value) << "setting " << id;
  }

  stg_testing::HandContext hand_;
  StgModelInfo model_;

 private:
  struct Ids {
    uint32_t paper, orientation, lock;
  };
  // Orientation and lock settings count from 0 while trays count from 1: tray 3 uses
  // kStgIdTrayOrient2 and kStgIdTrayLock2. A lock of 0 tells Apply to skip the lock.
  static Ids IdsOf(Tray tray) {
    switch (tray) {
      case Tray::k1:
        return {kStgIdTray1Paper, kStgIdTrayOrient0, kStgIdTrayLock0};
      case Tray::k2:
        return {kStgIdTray2Paper, kStgIdTrayOrient1, kStgIdTrayLock1};
      case Tray::k3:
        return {kStgIdTray3Paper, kStgIdTrayOrient2, kStgIdTrayLock2};
      case Tray::k4:
        return {kStgIdTray4Paper, kStgIdTrayOrient3, kStgIdTrayLock3};
      case Tray::k5:
        return {kStgIdTray5Paper, kStgIdTrayOrient4, kStgIdTrayLock4};
      case Tray::k6:
        return {kStgIdTray6Paper, kStgIdTrayOrient5, kStgIdTrayLock5};
      case Tray::k7:
        return {kStgIdTray7Paper, kStgIdTrayOrient6, kStgIdTrayLock6};
      case Tray::kLct:
        return {kStgIdTray26PaperLCT1, kStgIdTrayOrient25, kStgIdTrayLock25};
      case Tray::kManual:
        return {kStgIdTray28PaperManual, kStgIdTrayOrient27, kStgIdTrayLock27};
      case Tray::kMulti:
        return {kStgIdTray29PaperMulti, kStgIdTrayOrient28, kStgIdTrayLock28};
      case Tray::kInserter:
        return {kStgIdTray30PaperExt1, kStgIdTrayOrient29, 0};
    }
    return {};
  }
};

}  // namespace finish_testing

#endif  // TESTS_COMMON_DSC_FINISH_RIG_H_
