#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quarvel {

class AssistantOpenAIPilot;
class DisclosureGroup;

// The settings block where the user connects the assistant once: saves a
// personal API key (masked, never shown again), switches sending on or off,
// replaces or removes the key, and reads what is sent. The key being typed
// lives only in the masked field, which is emptied after every save, on
// Cancel change and whenever the block is hidden; it is handed to the pilot
// and nowhere else.
class AssistantConnectionSettingsView : public QWidget {
  Q_OBJECT

 public:
  using LinkOpener = std::function<void(const QUrl&)>;

  // `openLink` opens the data-use page; the desktop's browser by default.
  AssistantConnectionSettingsView(bool english, AssistantOpenAIPilot& pilot,
                                  QWidget* parent = nullptr, LinkOpener openLink = {});

  bool changingKey() const { return changingKey_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void build();
  void refresh();
  void saveAndConnect();
  void forgetTypedKey();

  bool english_;
  QPointer<AssistantOpenAIPilot> pilot_;
  LinkOpener openLink_;
  bool changingKey_ = false;

  QWidget* entryForm_ = nullptr;
  QLineEdit* keyField_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QPushButton* cancelChangeButton_ = nullptr;
  QWidget* savedForm_ = nullptr;
  QCheckBox* sendSwitch_ = nullptr;
  QLabel* accessNotice_ = nullptr;
  DisclosureGroup* details_ = nullptr;
};

}  // namespace quarvel
