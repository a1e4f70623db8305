#include <chrono>

#include "QuarvelCodex/CodexProcessReferences.h"
#include "QuarvelSystem/OpenFileReader.h"

namespace quarvel {
namespace {

// The check stands in for one bounded tool run: the same deadline, and about
// as many references as that run's 16 MiB of output would hold.
OpenFileReaderLimits checkLimits() {
  OpenFileReaderLimits limits;
  limits.references = 262'144;
  limits.time = std::chrono::seconds(8);
  return limits;
}

}  // namespace

CodexProcessReferences CodexProcessFiles::read(const std::string& proc, uid_t user, pid_t self) {
  OpenFileReader::Setup setup;
  setup.procRoot = proc;
  setup.user = user;
  setup.self = self;
  setup.limits = checkLimits();
  CodexProcessReferences references;
  const OpenFileReadSummary summary =
      OpenFileReader(std::move(setup)).read([&](const ProcessFileReferences& process) {
        // What a hidden process did show still counts.
        const ProcessHolder holder = ProcessHolder::of(process);
        for (const FileReference& reference : process.references) {
          references.paths.push_back(reference.path);
          references.holders.push_back(holder);
        }
        return true;
      });
  references.hiddenProcesses = summary.hidden;
  // Any stop (deadline, a limit, a read error) leaves processes unseen.
  references.unknown = summary.stop.has_value();
  return references;
}

CodexProcessReferenceReader CodexProcessFiles::reader(uid_t user, pid_t self) {
  return [user, self] { return read("/proc", user, self); };
}

}  // namespace quarvel
