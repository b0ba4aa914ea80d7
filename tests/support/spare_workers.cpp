/*
 * Looks at this process's children through Linux's /proc, so that tests can tell which workers
 * remain. Children are found by their parent id, and a waiting spare is known by its state, its
 * last argument and its address space limit. The two functions that wait look again every 10 ms,
 * up to 1000 times, so they give up after about ten seconds.
 */
#include "support/spare_workers.h"

#include "unrar/worker_protocol.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// A process that has gone in the meantime gives an empty string, not an error; the callers take
// that as no match.
std::string ProcFile(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The state letter and the parent of /proc/<pid>/stat, after the command's parenthesis.
bool ReadStat(pid_t pid, char& state, pid_t& parent) {
  const std::string stat = ProcFile(pid, "stat");
  // The command name may itself hold blanks and parentheses, so the last one ends it: "12 (a) b) S
  // 1" gives the state S and the parent 1.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) {
    return false;
  }
  std::istringstream fields(stat.substr(close + 1));
  long parentId = 0;
  fields >> state >> parentId;
  parent = static_cast<pid_t>(parentId);
  return static_cast<bool>(fields);
}

}  // namespace

std::vector<pid_t> ChildProcesses() {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    // Only names made of digits are process ids. The test also keeps std::stol from throwing on
    // the other entries of /proc.
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    const auto pid = static_cast<pid_t>(std::stol(name));
    char state = 0;
    pid_t parent = 0;
    if (ReadStat(pid, state, parent) && parent == ::getpid()) {
      children.push_back(pid);
    }
  }
  return children;
}

bool IsWaitingSpareWorker(pid_t pid) {
  char state = 0;
  pid_t parent = 0;
  if (!ReadStat(pid, state, parent) || state == 'Z') {
    return false;
  }
  const std::string commandLine = ProcFile(pid, "cmdline");
  // Each argument in cmdline ends with a null byte. The one in front makes the last argument match
  // as a whole and not just by its tail.
  const std::string suffix = std::string(1, '\0') + kWorkerSpareArgument + '\0';
  if (commandLine.size() < suffix.size() || commandLine.compare(commandLine.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  // The decoders' 256 MB and the most a spare may be given, until an archive cuts it.
  const std::string waiting = std::to_string((std::uint64_t{256} << 20) + kMostSpareArchiveBytes);
  std::istringstream limits(ProcFile(pid, "limits"));
  for (std::string line; std::getline(limits, line);) {
    if (line.rfind("Max address space", 0) == 0) {
      // sizeof counts the literal's terminator, hence the 1 less. The first field after the label
      // is the soft limit; it is compared as text, so "unlimited" simply does not match.
      std::istringstream fields(line.substr(sizeof "Max address space" - 1));
      std::string soft;
      fields >> soft;
      return soft == waiting;
    }
  }
  return false;
}

bool NoWorkerLeftButWaitingSpares() {
  // A worker whose archive was closed is killed at once but reaped on the spares' thread.
  for (int round = 0; round < 1000; ++round) {
    // The list is read anew each round, since a killed worker stays in it as a zombie until it is
    // reaped. No children at all also passes.
    const std::vector<pid_t> children = ChildProcesses();
    if (std::all_of(children.begin(), children.end(), IsWaitingSpareWorker)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool EndsAndIsReaped(pid_t pid) {
  for (int round = 0; round < 1000; ++round) {
    // Signal 0 sends nothing and only asks whether the id exists. A zombie still has its id, so
    // ESRCH comes only after the reaping.
    if (::kill(pid, 0) == -1 && errno == ESRCH) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}
