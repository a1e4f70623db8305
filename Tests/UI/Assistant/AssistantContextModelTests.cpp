/*
 * Checks what clearing does to the assistant's context state at two levels. Clearing the context
 * model alone takes a new generation but keeps the choice to include paths, while clearing the
 * panel model that owns it also resets that choice.
 */
#include <gtest/gtest.h>

#include <memory>

#include "UI/Assistant/AssistantContextModel.h"
#include "UI/Assistant/AssistantPanelModel.h"

namespace quarvel {
namespace {

// A reader that must never be asked: nothing loads a page yet.
class UnusedContextReader final : public AssistantContextReading {
 public:
  std::expected<IndexContextPage, AssistantContextError> read(
      std::int64_t, bool, const DiagnosticCancellation&) const override {
    ADD_FAILURE() << "the context model read the index";
    return std::unexpected(MetadataIndexError::busy);
  }
};

TEST(AssistantContextModelTest, ClearingTakesANewGenerationAndKeepsThePathChoice) {
  AssistantContextModel model(std::make_shared<UnusedContextReader>());
  EXPECT_FALSE(model.snapshot());
  EXPECT_FALSE(model.loading());
  EXPECT_FALSE(model.failure());
  EXPECT_FALSE(model.includePaths());

  const QUuid first = model.generation();
  model.setIncludePaths(true);
  model.clear();
  EXPECT_NE(model.generation(), first);
  EXPECT_TRUE(model.includePaths());
  EXPECT_FALSE(model.snapshot());
  EXPECT_FALSE(model.loading());
  EXPECT_FALSE(model.failure());
}

TEST(AssistantContextModelTest, ANewQuestionNeverKeepsIncludedPaths) {
  // The plain pointer is taken before ownership moves into the panel, and stays valid for as long
  // as the panel lives.
  auto owned = std::make_unique<AssistantContextModel>(std::make_shared<UnusedContextReader>());
  AssistantContextModel* context = owned.get();
  // The other two parts are null, so clearing the panel has to work without them.
  AssistantPanelModel panel(std::move(owned), nullptr, nullptr);
  context->setIncludePaths(true);
  const QUuid before = context->generation();
  panel.clear();
  EXPECT_FALSE(context->includePaths());
  EXPECT_NE(context->generation(), before);
}

}  // namespace
}  // namespace quarvel
