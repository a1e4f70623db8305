#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "QuarvelLocalization/AppLanguage.h"

class QTranslator;

namespace quarvel {

// Qt's own texts (the file dialogs, standard buttons, context menus) in the
// app's language rather than the system's: Qt's catalog "qtbase_<code>" is
// installed for Spanish and taken out again for English, whose texts are
// Qt's own. Installing or removing it makes Qt retranslate the open widgets.
class QtTranslationCatalog : public QObject {
  Q_OBJECT

 public:
  // `folder`: where Qt's catalogs are; empty means Qt's own translations
  // folder.
  explicit QtTranslationCatalog(QString folder = {}, QObject* parent = nullptr);
  ~QtTranslationCatalog() override;

  // Follows a resolved language (spanish or english). A catalog that is not
  // installed on this computer leaves Qt's English texts.
  void apply(AppLanguage language);

  // The language whose catalog is installed now, if any.
  std::optional<AppLanguage> installed() const { return installed_; }

 private:
  void remove();

  QString folder_;
  std::unique_ptr<QTranslator> translator_;
  std::optional<AppLanguage> installed_;
  std::optional<AppLanguage> applied_;
};

}  // namespace quarvel
