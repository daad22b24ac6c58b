// The demo printer's description compiled in memory, attached to a hand-made
// context whose list settings hold the description's defaults and whose
// model information is the driver's built-in one. For tests of the queries
// that read paper, font and capability data.
#ifndef TESTS_SUPPORT_REFERENCE_CONTEXT_H_
#define TESTS_SUPPORT_REFERENCE_CONTEXT_H_

#include <string>

#include "common/dsc/desc_parser.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/stg/context.h"
#include "common/stg/typed_access.h"
#include "tests/support/demo_printer.h"
#include "tests/support/hand_context.h"

namespace stg_testing {

class ReferenceContext {
 public:
  ReferenceContext() : model_(StgGetBuiltinModelInfo()) { hand_.ctx()->model = &model_; }
  ~ReferenceContext() {
    DscFreeEvalStack(hand_.ctx());
    if (image_ != nullptr) DscFreeImage(image_);
  }
  ReferenceContext(const ReferenceContext&) = delete;
  ReferenceContext& operator=(const ReferenceContext&) = delete;

  // Compiles the description and applies its defaults; false on any failure.
  bool Load() { return LoadText(DemoDescriptionText()); }
  // The same for another description text (a variant of the reference).
  bool LoadText(const std::string& text) {
    if (text.empty()) return false;
    DscParseTree* tree = DscParseText(reinterpret_cast<const BYTE*>(text.data()), text.size());
    if (tree == nullptr) return false;
    size_t size = 0;
    BYTE* bytes = DscBuildImage(*tree, &size);
    DscFreeParseTree(tree);
    if (bytes == nullptr) return false;
    image_ = DscFixupImage(bytes, size);
    if (image_ == nullptr) {
      DscFreeImage(reinterpret_cast<DscImage*>(bytes));
      return false;
    }
    if (DscAllocEvalStack(ctx()) != 0) return false;
    ctx()->image = image_;
    ApplyDefaults();
    return true;
  }
  // Sets every list setting to the description's default again.
  void ApplyDefaults() {
    for (size_t i = 0; i < ctx()->tables.items.count; ++i) {
      const auto id = static_cast<uint32_t>(ctx()->tables.items.rows[i].id);
      if ((DscGetNodeKind(id, ctx()) & 0xff) == kDscKindPickOne)
        StgSetOptionCode(ctx(), id, static_cast<uint64_t>(DscGetNodeCurrentValue(id, ctx())));
    }
  }

  StgContext* ctx() { return hand_.ctx(); }
  HandContext& hand() { return hand_; }
  StgModelInfo& model() { return model_; }

 private:
  HandContext hand_;
  StgModelInfo model_;
  DscImage* image_ = nullptr;
};

}  // namespace stg_testing

#endif  // TESTS_SUPPORT_REFERENCE_CONTEXT_H_
