#pragma once

#include <QString>

#include <memory>

#include "QuarvelAssistant/AssistantQuestionReading.h"

namespace quarvel {

// The connection that prepares, shows and (when the user allows it) sends a
// question. Results of a question are dropped once another one starts or
// the pilot is invalidated.
class AssistantPilot {
 public:
  virtual ~AssistantPilot() = default;
  // Returns at once.
  virtual void ask(const QString& question, std::shared_ptr<AssistantQuestionReading> reader) = 0;
  // Stops the question in flight and clears the preview, answer and failure.
  virtual void invalidate() = 0;
};

// The saved metadata-index context shown to the user.
class AssistantContext {
 public:
  virtual ~AssistantContext() = default;
  // Drops pending results and clears the loading flag, snapshot and failure.
  virtual void clear() = 0;
  // Whether relative paths are included in the context.
  virtual bool includePaths() const = 0;
  virtual void setIncludePaths(bool include) = 0;
};

// A stand-in for tests: keeps nothing and sends nothing. The application's
// pilot is AssistantOpenAIPilot.
class UnavailableAssistantPilot final : public AssistantPilot {
 public:
  void ask(const QString&, std::shared_ptr<AssistantQuestionReading>) override {}
  void invalidate() override {}
};

// A stand-in for tests: an empty context. The application's is
// AssistantContextModel.
class EmptyAssistantContext final : public AssistantContext {
 public:
  void clear() override {}
  bool includePaths() const override { return includePaths_; }
  void setIncludePaths(bool include) override { includePaths_ = include; }

 private:
  bool includePaths_ = false;
};

}  // namespace quarvel
