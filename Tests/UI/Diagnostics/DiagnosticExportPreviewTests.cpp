#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "QuarvelDiagnostics/ResultFixtures.h"
#include "Support/HangDeadline.h"
#include "Support/TemporaryFolder.h"
#include "Support/TestLocalizers.h"
#include "UI/Diagnostics/DiagnosticExportPreview.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

using test_localizers::english;
using test_localizers::spanish;

// The result of make is dereferenced unchecked, so the fixture data has to be exportable. The
// localizer fixes the language of the report, and the last test shows that the preview takes its
// own texts from there too.
DiagnosticExport report(const Localizer& localizer = english) {
  return *DiagnosticExport::make(DashboardResult::system(testing::storageReport()),
                                 DiagnosticSection::storage, testing::completion(), localizer);
}

// A save dialog that answers as the test says and records what it was asked.
struct Dialog {
  // Left empty, the dialog counts as cancelled.
  std::optional<QString> answer;
  std::vector<QString> proposed;
  // Runs inside the dialog call, before the answer is returned, which lets a test act on the
  // preview while it is still waiting for its dialog.
  std::function<void(QWidget*)> whileOpen;

  // The callback holds a pointer to this Dialog, so the Dialog has to outlive the preview. The
  // tests declare it first, which makes it the later one to be destroyed, and may change answer
  // between two saves.
  DiagnosticExportPreview::SaveDialog function() {
    return [this](QWidget* parent, const QString& name) {
      proposed.push_back(name);
      if (whileOpen) whileOpen(parent);
      return answer;
    };
  }
};

// Uses isHidden rather than isVisible because most tests never show the preview: a child of an
// unshown window is not visible, but it is hidden only when told so. A hidden label gives an empty
// string even if it still holds old text.
QString feedback(const DiagnosticExportPreview& preview) {
  auto* label = preview.findChild<QLabel*>(QStringLiteral("saveFeedback"));
  return label->isHidden() ? QString() : label->text();
}

QPushButton* button(const DiagnosticExportPreview& preview, const char* name) {
  return preview.findChild<QPushButton*>(QString::fromUtf8(name));
}

// Saves, and waits for the write, which runs in a task.
bool saveAndWait(DiagnosticExportPreview& preview) {
  // click runs the button's handlers before it returns, so saving is already meaningful when the
  // wait begins. The wait keeps the event loop turning, which lets the task's end reach the
  // preview; false means the deadline passed.
  button(preview, "saveReport")->click();
  return QTest::qWaitFor([&] { return !preview.saving(); }, testing::hangMilliseconds);
}

// The widget's text is compared with the export's text character for character, so a final line
// break or a change of wording on the way to the screen would fail.
TEST(DiagnosticExportPreviewTest, ShowsTheExactReportText) {
  const DiagnosticExport shown = report();
  DiagnosticExportPreview preview(shown, [](QWidget*, const QString&) { return std::nullopt; });
  EXPECT_EQ(
      preview.findChild<QPlainTextEdit*>(QStringLiteral("reportText"))->toPlainText().toStdString(),
      shown.text);
  EXPECT_TRUE(preview.findChild<QPlainTextEdit*>(QStringLiteral("reportText"))->isReadOnly());
  EXPECT_EQ(preview.size(), QSize(640, 560));
}

// Runs the whole successful path: the proposed name reaches the dialog, the path it returns is
// written, and the message and its key both report success.
TEST(DiagnosticExportPreviewTest, SavingWritesTheExactBytesAndSaysSo) {
  TemporaryFolder folder;
  const std::filesystem::path destination = folder.path() / "chosen.txt";
  Dialog dialog;
  dialog.answer = QString::fromStdString(destination.string());
  const DiagnosticExport shown = report();
  DiagnosticExportPreview preview(shown, dialog.function());
  ASSERT_TRUE(saveAndWait(preview));
  // Comparing the whole list also proves that one click asked once.
  EXPECT_EQ(dialog.proposed, std::vector<QString>{QStringLiteral("Quarvel-report.txt")});
  EXPECT_EQ(testing::readWhole(destination.string()), shown.text);
  // Guards the comparison above: the text does end in a line break, so a save that trimmed it
  // could not pass unnoticed.
  EXPECT_TRUE(shown.text.ends_with('\n'));
  EXPECT_EQ(feedback(preview), QStringLiteral("File saved to the chosen destination."));
  EXPECT_EQ(preview.feedbackKey(), "export.saved");
}

TEST(DiagnosticExportPreviewTest, AFailedSaveSaysSoAndALaterCancelClearsTheMessage) {
  TemporaryFolder folder;
  Dialog dialog;
  // The chosen folder vanished before the write: even root cannot write there.
  dialog.answer = QString::fromStdString((folder.path() / "gone/report.txt").string());
  DiagnosticExportPreview preview(report(), dialog.function());
  ASSERT_TRUE(saveAndWait(preview));
  EXPECT_EQ(feedback(preview),
            QStringLiteral("Could not save the file. Check the destination or permissions and "
                           "try again."));
  // A failed write must leave nothing behind, neither a partial file nor a newly made "gone"
  // folder.
  EXPECT_EQ(testing::namesIn(folder.path()), std::vector<std::string>{});

  // The second save is a cancel. It must remove the earlier error, since the message would
  // otherwise seem to describe the new attempt, and it must leave both buttons usable.
  dialog.answer.reset();
  ASSERT_TRUE(saveAndWait(preview));
  EXPECT_EQ(feedback(preview), QString());
  EXPECT_EQ(preview.feedbackKey(), std::nullopt);
  EXPECT_TRUE(button(preview, "saveReport")->isEnabled());
  EXPECT_TRUE(button(preview, "closePreview")->isEnabled());
}

// The preview has to be shown and active, because key presses are sent to it as a user would. No
// answer is set, so the dialog ends as cancelled and no write takes part.
TEST(DiagnosticExportPreviewTest, KeysSaveAndCloseButDoNothingWhileTheDialogIsOpen) {
  Dialog dialog;
  DiagnosticExportPreview preview(report(), dialog.function());
  preview.show();
  preview.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&preview));
  bool disabledWhileOpen = false;
  // Assigned after the preview exists because it looks up the preview's buttons. The two keys are
  // sent to the parent the dialog was given, the place where a stray key could close the preview
  // or open a second dialog.
  dialog.whileOpen = [&](QWidget* parent) {
    disabledWhileOpen = !button(preview, "saveReport")->isEnabled() &&
                        !button(preview, "closePreview")->isEnabled();
    QTest::keyClick(parent, Qt::Key_Escape);
    QTest::keyClick(parent, Qt::Key_S, Qt::ControlModifier);
  };
  // A button's key presses it with a short animation, so the click comes later.
  QTest::keyClick(&preview, Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.proposed.empty(); },
                              quarvel::testing::hangMilliseconds));
  // A key press that was wrongly accepted would also click late, after its animation; without this
  // pause the count below could be read before the second dialog appeared.
  QTest::qWait(300);
  // Still one, so the save key pressed during the dialog was dropped, not queued for later.
  EXPECT_EQ(dialog.proposed.size(), 1u);
  EXPECT_TRUE(disabledWhileOpen);
  EXPECT_TRUE(preview.isVisible());

  // With the dialog gone the same key closes the preview, which shows that the earlier silence
  // came from the open dialog and not from a key that does nothing.
  QTest::keyClick(&preview, Qt::Key_Escape);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return !preview.isVisible(); }, quarvel::testing::hangMilliseconds));
}

// No localizer is handed to the preview, so the Spanish button texts and window title can come
// only from the report.
TEST(DiagnosticExportPreviewTest, KeepsTheReportsLanguage) {
  DiagnosticExportPreview preview(report(spanish),
                                  [](QWidget*, const QString&) { return std::nullopt; });
  EXPECT_EQ(button(preview, "saveReport")->text(), QStringLiteral("Guardar archivo…"));
  EXPECT_EQ(button(preview, "closePreview")->text(), QStringLiteral("Cerrar vista previa"));
  EXPECT_EQ(preview.windowTitle(), QStringLiteral("Vista previa del informe"));
}

}  // namespace
}  // namespace quarvel
