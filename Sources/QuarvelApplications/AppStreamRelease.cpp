/*
 * Streams the document through GLib's markup parser, keeping a stack of open elements so that a
 * release counts only directly inside releases. The first such element settles the answer.
 */
#include "QuarvelApplications/AppStreamRelease.h"

#include <glib.h>

#include <cstring>
#include <memory>
#include <vector>

namespace quarvel {
namespace {

struct Parse {
  std::vector<std::string> open;  // element names from the root down
  std::optional<std::string> version;
  bool done = false;
};

void startElement(GMarkupParseContext*, const gchar* element, const gchar** names,
                  const gchar** values, gpointer data, GError**) {
  auto& parse = *static_cast<Parse*>(data);
  if (!parse.done && std::strcmp(element, "release") == 0 && !parse.open.empty() &&
      parse.open.back() == "releases") {
    // Set even when the element has no version, so a first release without one gives no version
    // instead of that of the second.
    parse.done = true;
    for (int index = 0; names[index] != nullptr; ++index) {
      if (std::strcmp(names[index], "version") == 0) parse.version = values[index];
    }
  }
  // Pushed after the check above, so that back() is still the parent there.
  parse.open.emplace_back(element);
}

void endElement(GMarkupParseContext*, const gchar*, gpointer data, GError**) {
  auto& parse = *static_cast<Parse*>(data);
  if (!parse.open.empty()) parse.open.pop_back();
}

struct ContextFree {
  void operator()(GMarkupParseContext* context) const { g_markup_parse_context_free(context); }
};

}  // namespace

std::optional<std::string> firstReleaseVersion(std::string_view metainfo) {
  static const GMarkupParser parser{startElement, endElement, nullptr, nullptr, nullptr};
  Parse parse;
  std::unique_ptr<GMarkupParseContext, ContextFree> context(
      g_markup_parse_context_new(&parser, G_MARKUP_DEFAULT_FLAGS, &parse, nullptr));
  // Both calls must succeed: a document that breaks off or is malformed after the first release
  // gives none, although parse.version is already filled. end_parse is what notices elements left
  // open.
  if (!g_markup_parse_context_parse(context.get(), metainfo.data(),
                                    static_cast<gssize>(metainfo.size()), nullptr) ||
      !g_markup_parse_context_end_parse(context.get(), nullptr)) {
    return std::nullopt;
  }
  return parse.version;
}

}  // namespace quarvel
