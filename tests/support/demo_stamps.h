// The demo printer's two stored stamps: stamp 0 a text stamp on every page,
// stamp 1 an image stamp on the first page only. `tavo machine init` stores
// the same two.
#ifndef TESTS_SUPPORT_DEMO_STAMPS_H_
#define TESTS_SUPPORT_DEMO_STAMPS_H_

struct StgContext;

namespace stg_testing {

inline constexpr char kDemoTextStampName[] = "Confidential";
inline constexpr char kDemoTextStampText[] = "CONFIDENTIAL";
inline constexpr char kDemoTextStampFont[] = "Arial";
inline constexpr char kDemoImageStampName[] = "Logo";

// Stores the two stamps as stamps 0 and 1 of the printer's stamp list (the
// private INI) through the context, whose settings are the same afterwards.
// False with a test failure.
bool StoreDemoStamps(StgContext* ctx);

}  // namespace stg_testing

#endif  // TESTS_SUPPORT_DEMO_STAMPS_H_
