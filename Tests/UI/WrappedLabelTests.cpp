#include <gtest/gtest.h>

#include <QFont>
#include <QMargins>

#include <functional>

#include "UI/Pages/WrappedLabel.h"

namespace quarvel {
namespace {

// The height a label remembers for a width follows every change that moves
// its text: a label that kept the height of its old text would overlap the
// next row or leave a gap.
TEST(WrappedLabelTest, ARememberedHeightFollowsWhatChangesTheText) {
  const QString sentence = QStringLiteral(
      "Metadata only. Automatic pause every 250,000 entries or 2 minutes per segment. Pausing "
      "keeps the session in memory; quitting ends it.");
  struct Change {
    const char* what;
    std::function<void(QLabel&)> change;
  };
  const Change changes[] = {
      {"a longer text", [&](QLabel& label) { label.setText(sentence + sentence); }},
      {"a larger font",
       [](QLabel& label) {
         QFont font = label.font();
         font.setPointSizeF(font.pointSizeF() * 2);
         label.setFont(font);
       }},
      {"margins", [](QLabel& label) { label.setContentsMargins(0, 30, 0, 30); }},
      {"a margin", [](QLabel& label) { label.setMargin(20); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    WrappedLabel label;
    QLabel plain;
    for (QLabel* each : {static_cast<QLabel*>(&label), &plain}) {
      each->setWordWrap(true);
      each->setText(sentence);
    }
    EXPECT_EQ(label.heightForWidth(200), plain.heightForWidth(200));
    EXPECT_EQ(label.heightForWidth(400), plain.heightForWidth(400));
    const int before = label.heightForWidth(200);
    change.change(label);
    change.change(plain);
    EXPECT_EQ(label.heightForWidth(200), plain.heightForWidth(200));
    EXPECT_GT(label.heightForWidth(200), before);
    EXPECT_EQ(label.heightForWidth(400), plain.heightForWidth(400));
  }
}

}  // namespace
}  // namespace quarvel
