/*
 * Turns the words of a Docker subcommand into the locations and private folders its reader needs,
 * and turns what the reader returns into JSON. dockerSetting starts from the process's own
 * environment and user, then lets the options override the tool and the socket. A command checks
 * that result and its positional words, calls a reader, and passes the outcome through one of the
 * document builders to printDocument.
 */
#pragma once

// What the Docker subcommands share: their options, where they find Docker
// and their private folders, and how they print.

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProbeOutput.h"
#include "QuarvelCacheCleanup/DockerDiskRow.h"
#include "QuarvelCacheCleanup/DockerInventory.h"
#include "QuarvelCacheCleanup/DockerLocations.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelSystem/PrivateFolder.h"

namespace quarvel::probe {

struct DockerProbeSetting {
  DockerLocations locations;
  PrivateFolderPlaces places;
  std::vector<std::string> positional;
  // Stays false unless the caller of dockerSetting allows --wait and the word is given.
  bool wait = false;
};

inline int printDocument(const nlohmann::ordered_json& document) {
  return printLine(document);
}

inline int dockerUsage(const std::string& usage) {
  return printUsageLine("usage: quarvel-probe " + usage);
}

// Reads [--tool PATH] [--socket PATH] (and --wait where allowed); anything
// else is positional. The paths must be absolute. No value on a usage error.
inline std::optional<DockerProbeSetting> dockerSetting(const std::vector<std::string>& arguments,
                                                       bool allowWait) {
  const auto environment = processEnvironment();
  const uid_t user = ::geteuid();
  // An unknown home folder does not stop the command; the locations are then built from an empty
  // string.
  const std::string home = processHomeFolder(environment).value_or("");
  auto places = PrivateFolderPlaces::of(PlatformLocations::current(home, environment, user),
                                        environment, user);
  DockerProbeSetting setting{DockerLocations::current(home, places.runtime), places, {}, false};
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Where --wait is not allowed it fails this test, reaches the branch for words starting with
    // "--" and is refused like an unknown option.
    if (argument == "--wait" && allowWait) {
      setting.wait = true;
    } else if (argument == "--tool" || argument == "--socket") {
      // The bounds test comes first, so a trailing --tool or --socket is refused before the word
      // after it is read.
      if (i + 1 >= arguments.size() || !arguments[i + 1].starts_with('/')) return std::nullopt;
      const std::string& path = arguments[++i];
      if (argument == "--tool") {
        // Taken as given: the table's own check was of another file.
        setting.locations.tool = path;
        setting.locations.toolCheck.reset();
        setting.locations.toolsLooked = {path};
      } else {
        // Replaces the whole list, so a repeated --socket leaves just the last path.
        setting.locations.sockets = {path};
      }
    } else if (argument.starts_with("--")) {
      return std::nullopt;
    } else {
      setting.positional.push_back(argument);
    }
  }
  return setting;
}

inline nlohmann::ordered_json rowsDocument(const std::vector<DockerDiskRow>& rows) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& row : rows) {
    list.push_back({{"type", row.type},
                    {"total", row.total},
                    {"active", row.active},
                    {"size", row.size},
                    {"reclaimable", row.reclaimable}});
  }
  return list;
}

// The inventory's fields, without the reading's state.
inline nlohmann::ordered_json inventoryFields(const DockerInventory& inventory) {
  nlohmann::ordered_json images = nlohmann::ordered_json::array();
  for (const auto& image : inventory.images) {
    auto entry = image.toJSON();
    // Whether an image is referenced depends on the whole inventory, so this field is added here
    // and not by the image's own toJSON.
    entry["referenced"] = inventory.references(image);
    images.push_back(std::move(entry));
  }
  return {{"images", std::move(images)},
          {"containerImageIDs", inventory.containerImageIDs},
          {"containerCount", inventory.containerCount}};
}

inline nlohmann::ordered_json inventoryDocument(const DockerInventory& inventory) {
  // ordered_json keeps insertion order, so the state is printed ahead of the fields merged in
  // next.
  nlohmann::ordered_json document = {{"state", "read"}};
  document.update(inventoryFields(inventory));
  return document;
}

inline nlohmann::ordered_json absentDocument(std::string_view error) {
  return {{"state", "absent"}, {"error", error}};
}

}  // namespace quarvel::probe
