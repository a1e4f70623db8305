#pragma once

// Qt's temporary folder as a test's own fixture: made and removed in an
// unguarded scope, since it is the test's set-up, not the window's work.

#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "Support/UnguardedScope.h"

namespace quarvel::testing {

class TestTemporaryDir {
 public:
  TestTemporaryDir()
      : dir_(unguarded("test fixture", [] { return std::make_unique<QTemporaryDir>(); })) {}
  TestTemporaryDir(const TestTemporaryDir&) = delete;
  TestTemporaryDir& operator=(const TestTemporaryDir&) = delete;
  ~TestTemporaryDir() {
    const UnguardedScope scope("test fixture");
    dir_.reset();
  }

  bool isValid() const { return dir_->isValid(); }
  QString path() const { return dir_->path(); }
  QString filePath(const QString& name) const { return dir_->filePath(name); }

 private:
  std::unique_ptr<QTemporaryDir> dir_;
};

}  // namespace quarvel::testing
