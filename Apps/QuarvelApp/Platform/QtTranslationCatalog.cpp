#include "Platform/QtTranslationCatalog.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace quarvel {

QtTranslationCatalog::QtTranslationCatalog(QString folder, QObject* parent)
    : QObject(parent),
      folder_(folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                               : std::move(folder)) {}

QtTranslationCatalog::~QtTranslationCatalog() {
  remove();
}

void QtTranslationCatalog::apply(AppLanguage language) {
  // The system's language is read again at every activation: only a real
  // change is worth retranslating every open widget.
  if (applied_ == language) return;
  applied_ = language;
  remove();
  if (language != AppLanguage::spanish) return;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QStringLiteral("qtbase_es"), folder_)) return;
  if (!QCoreApplication::installTranslator(translator.get())) return;
  translator_ = std::move(translator);
  installed_ = language;
}

void QtTranslationCatalog::remove() {
  if (translator_) QCoreApplication::removeTranslator(translator_.get());
  translator_.reset();
  installed_.reset();
}

}  // namespace quarvel
