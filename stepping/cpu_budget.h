// How many processors this process may really use: the ones its affinity mask allows (taskset,
// a container's cpuset), lowered by a cgroup v2 CPU quota (cpu.max) where one is set.
#pragma once

#include <string>
#include <string_view>

// Whether this build can start threads: all but WebAssembly built without them.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kBuildHasThreads = false;
#else
inline constexpr bool kBuildHasThreads = true;
#endif

// The most stepping threads that may be asked for: in WebAssembly with threads, the workers
// made at start-up (a page cannot wait for one made later).
#if defined(FIGURES_WEB_MOST_THREADS)
inline constexpr int kMostThreads = FIGURES_WEB_MOST_THREADS;
#else
inline constexpr int kMostThreads = 1024;
#endif

// At least 1, and 1 in a build without threads. Where the platform tells neither, the
// processor count the standard library sees.
int allowedCpus();

// The whole processors that the quota of one cpu.max file grants ("QUOTA PERIOD", rounded
// up), or 0 for "max", an unreadable text or a malformed one.
int cpuMaxLimit(std::string_view text);

// The smallest quota on the way from this process's cgroup up to the root, as cpuMaxLimit
// reads them; 0 where none is set. procCgroup is the process's cgroup file (normally
// /proc/self/cgroup), root the mount point of the cgroup v2 hierarchy (/sys/fs/cgroup).
int cgroupCpuLimit(const std::string& procCgroup, const std::string& root);
