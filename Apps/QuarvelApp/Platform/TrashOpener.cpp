/*
 * Tries two ways of showing the Trash and reports which one worked. openUserTrash() asks the trash
 * handler first and turns to the folder handler only when that fails; the folder's path is in the
 * result either way. The outside actions come in as functions, and the GIO ones check for a
 * session bus before they look up a handler.
 */
#include "Platform/TrashOpener.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

#include <memory>

#include "Platform/UserLocations.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelSystem/SessionBus.h"

namespace quarvel {
namespace {

// The GIO lookups below hand over a reference, which this gives back once.
struct GObjectRelease {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Application = std::unique_ptr<GAppInfo, GObjectRelease>;

// Starts `application` on one URI; the child is GIO's to reap.
bool launch(Application application, const std::string& uri) {
  if (!application) return false;
  // The list borrows the text of `uri`: g_list_free() releases the list nodes only, and the string
  // stays with the caller.
  GList* uris = g_list_append(nullptr, const_cast<char*>(uri.c_str()));
  GError* error = nullptr;
  const bool launched = g_app_info_launch_uris(application.get(), uris, nullptr, &error) != FALSE;
  g_list_free(uris);
  if (error != nullptr) g_error_free(error);
  return launched;
}

bool sessionBus() {
  return sessionBusAvailable(processEnvironment());
}

}  // namespace

TrashOpenCalls gioTrashOpenCalls() {
  TrashOpenCalls calls;
  calls.openTrashScheme = [] {
    if (!sessionBus()) return false;
    return launch(Application(g_app_info_get_default_for_uri_scheme("trash")), "trash:///");
  };
  calls.openFolder = [](const std::string& folder) {
    if (!sessionBus()) return false;
    std::unique_ptr<gchar, decltype(&g_free)> uri(
        g_filename_to_uri(folder.c_str(), nullptr, nullptr), &g_free);
    if (!uri) return false;
    return launch(Application(g_app_info_get_default_for_type("inode/directory", FALSE)),
                  uri.get());
  };
  return calls;
}

TrashOpenResult openUserTrash(const std::string& filesFolder, const TrashOpenCalls& calls) {
  TrashOpenResult result{TrashOpening::none, filesFolder};
  // An empty function counts as a failed attempt, since calling it would throw.
  if (calls.openTrashScheme && calls.openTrashScheme()) {
    result.opening = TrashOpening::trashHandler;
    return result;
  }
  // Only the real folder, never one a link leads to.
  const bool folder =
      !filesFolder.empty() && openNoLinks(filesFolder, O_RDONLY | O_DIRECTORY).has_value();
  if (folder && calls.openFolder && calls.openFolder(filesFolder)) {
    result.opening = TrashOpening::folderHandler;
  }
  return result;
}

TrashOpenResult openUserTrash() {
  return openUserTrash(UserLocations::current().locations.trash, gioTrashOpenCalls());
}

}  // namespace quarvel
