#pragma once

#include <QFileIconProvider>
#include <QString>

class QFileDialog;
class QFileInfo;

namespace quarvel {

// The type names Qt's own file dialog shows in its "Type" column, in the
// app's language: Qt's catalogs lack some of them ("Folder" stays English in
// Debian's Spanish one). Files are named by their suffix, since the desktop's
// descriptions follow the system's language, not the app's. Called from Qt's
// file-information thread too: it reads nothing but the entry it is given.
class AppFileIconProvider : public QFileIconProvider {
 public:
  explicit AppFileIconProvider(bool english) : english_(english) {}

  QString type(const QFileInfo& info) const override;

  // One provider per language for the life of the process: a dialog does not
  // own its provider, and its worker may still ask after the dialog closed.
  static const AppFileIconProvider& shared(bool english);

 private:
  bool english_;
};

// Readies one of the app's file dialogs: the type names of the app's
// language, and the starting folder: `start` when given, else the home folder
// (never the process's working folder).
void prepareFileDialog(QFileDialog& dialog, bool english, const QString& start = {});

}  // namespace quarvel
