// The floors above the settings core, played for tests of the core alone: no
// description, a signed block with the model's public defaults, the printer
// record's names taken as given, and group rows that answer nothing. A test
// changes a member of CoreFloor() and installs it with StgInstallUpperFloor.
#ifndef TESTS_SUPPORT_CORE_FLOOR_H_
#define TESTS_SUPPORT_CORE_FLOOR_H_

#include "common/stg/upper_floor.h"

namespace tavo_test {

StgUpperFloor CoreFloor();
// CoreFloor() with the setting-group rows of the devmode floor, whose
// answers a test of those rows needs.
StgUpperFloor GroupAnswerFloor();

// Installs CoreFloor() (or the floor given) for its lifetime and uninstalls
// it after.
class CoreFloorScope {
 public:
  CoreFloorScope();
  explicit CoreFloorScope(const StgUpperFloor& floor);
  ~CoreFloorScope();
  CoreFloorScope(const CoreFloorScope&) = delete;
  CoreFloorScope& operator=(const CoreFloorScope&) = delete;
};

}  // namespace tavo_test

#endif  // TESTS_SUPPORT_CORE_FLOOR_H_
