#pragma once

#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>

#include "QuarvelAssistant/AssistantContextReading.h"
#include "QuarvelCore/DiagnosticCancellation.h"
#include "UI/Assistant/AssistantServices.h"

namespace quarvel {

// The saved index context that the assistant panel owns and resets with
// every new question. Nothing loads a page into it yet: it holds its reader
// for when something does, and clearing it drops whatever would arrive.
// Main thread only.
class AssistantContextModel final : public QObject, public AssistantContext {
  Q_OBJECT

 public:
  enum class Failure { key, busy, unverifiable, unavailable, pageChanged };

  explicit AssistantContextModel(std::shared_ptr<const AssistantContextReading> reader,
                                 QObject* parent = nullptr);
  ~AssistantContextModel() override;

  const std::optional<IndexContextPage>& snapshot() const { return snapshot_; }
  bool loading() const { return loading_; }
  bool includePaths() const override { return includePaths_; }
  void setIncludePaths(bool include) override;
  std::optional<Failure> failure() const { return failure_; }
  const std::shared_ptr<const AssistantContextReading>& reader() const { return reader_; }
  const QUuid& generation() const { return generation_; }

  // A new generation, the pending read cancelled, and no loading flag,
  // snapshot or failure. The path choice is left as it is.
  void clear() override;

 signals:
  void changed();

 private:
  std::optional<IndexContextPage> snapshot_;
  bool loading_ = false;
  bool includePaths_ = false;
  std::optional<Failure> failure_;
  std::shared_ptr<const AssistantContextReading> reader_;
  std::shared_ptr<DiagnosticCancellation> request_;
  QUuid generation_ = QUuid::createUuid();
};

}  // namespace quarvel
