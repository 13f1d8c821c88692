#include "stepping/cpu_budget.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return in ? text.str() : std::string();
}

// The cgroup v2 path of this process: the line "0::/some/path" of its cgroup file.
std::string unifiedPath(const std::string& procCgroup) {
  std::istringstream lines(readFile(procCgroup));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("0::", 0) == 0) return line.substr(3);
  }
  return {};
}

}  // namespace

int cpuMaxLimit(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  const size_t space = text.find(' ');
  if (space == std::string_view::npos) return 0;
  const std::string_view quotaText = text.substr(0, space), periodText = text.substr(space + 1);
  long long quota = 0, period = 0;
  const auto q = std::from_chars(quotaText.data(), quotaText.data() + quotaText.size(), quota);
  const auto p = std::from_chars(periodText.data(), periodText.data() + periodText.size(), period);
  if (q.ec != std::errc() || q.ptr != quotaText.data() + quotaText.size() || p.ec != std::errc() ||
      p.ptr != periodText.data() + periodText.size() || quota <= 0 || period <= 0) {
    return 0;  // "max" (no quota) or not a quota at all
  }
  const long long cpus = quota / period + (quota % period != 0);  // rounded up, no overflow
  return static_cast<int>(std::min<long long>(cpus, 1 << 20));
}

int cgroupCpuLimit(const std::string& procCgroup, const std::string& root) {
  std::string path = unifiedPath(procCgroup);
  if (path.empty() || path[0] != '/') return 0;
  int limit = 0;
  // From the process's own group up to the root: a quota anywhere above limits it too.
  for (;;) {
    const int here = cpuMaxLimit(readFile(root + path + (path == "/" ? "" : "/") + "cpu.max"));
    if (here > 0) limit = limit == 0 ? here : std::min(limit, here);
    if (path == "/") break;
    const size_t slash = path.rfind('/');
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
  return limit;
}

int allowedCpus() {
  if (!kBuildHasThreads) return 1;
  int cpus = static_cast<int>(std::thread::hardware_concurrency());
#if defined(__linux__)
  cpu_set_t mask;
  if (sched_getaffinity(0, sizeof mask, &mask) == 0) cpus = CPU_COUNT(&mask);
  const int quota = cgroupCpuLimit("/proc/self/cgroup", "/sys/fs/cgroup");
  if (quota > 0) cpus = std::min(cpus, quota);
#endif
#if defined(FIGURES_WEB_MOST_THREADS)
  // No more than the workers that the page made at start-up.
  cpus = std::min(cpus, FIGURES_WEB_MOST_THREADS);
#endif
  return std::max(cpus, 1);
}
