/*
 * Starts a program with pipes on its standard input and output and reads its answers line by line.
 * The constructor spawns the child, readLine gathers output in m_pending, and finish or the
 * destructor closes the input, which a child reading it sees as end of file, and then reaps the
 * child. m_finished records that finish has done so, and the destructor then does not wait again.
 */
#include "support/child_process.h"

#include "support/built_programs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

extern char** environ;

ChildProcess::ChildProcess(const std::vector<std::string>& arguments) {
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  // O_CLOEXEC keeps the parent's pipe ends out of the child, which would otherwise hold its own
  // input open and never see it end. The copies dup2 makes do not carry the flag.
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
    return;
  }
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  if (::posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    // Makes started() false and keeps finish and the destructor from waiting for a child that does
    // not exist.
    m_pid = -1;
  }
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  m_input = input[1];
  m_output = output[0];
}

ChildProcess::~ChildProcess() {
  if (m_pid > 0 && !m_finished) {
    ::close(m_input);
    m_input = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::waitpid(m_pid, &m_status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &m_status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  if (m_input >= 0) {
    ::close(m_input);
  }
  if (m_output >= 0) {
    ::close(m_output);
  }
}

std::string ChildProcess::readLine() {
  // One deadline for the whole line: output that comes in bits does not restart the 20 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (m_pending.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd ready{m_output, POLLIN, 0};
    if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0) {
      return {};
    }
    char buffer[256];
    const ssize_t got = ::read(m_output, buffer, sizeof buffer);
    if (got <= 0) {
      return {};
    }
    m_pending.append(buffer, static_cast<std::size_t>(got));
  }
  const std::size_t end = m_pending.find('\n');
  std::string line = m_pending.substr(0, end);
  // What follows the newline is kept: if "a\nb\n" arrives in one read, the next call gives "b"
  // without touching the pipe.
  m_pending.erase(0, end + 1);
  return line;
}

bool ChildProcess::hasOpen(const std::string& path) const {
  std::error_code error;
  // The links in /proc hold resolved paths, so the given path is resolved before comparing.
  const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(m_pid) + "/fd", error)) {
    std::error_code linkError;
    if (std::filesystem::read_symlink(entry.path(), linkError) == target) {
      return true;
    }
  }
  return false;
}

int ChildProcess::finish() {
  if (m_finished || m_pid <= 0) {
    return m_status;
  }
  ::close(m_input);
  m_input = -1;
  ::waitpid(m_pid, &m_status, 0);
  m_finished = true;
  // The status as waitpid encodes it: an exit code of 3 comes back as 768.
  return m_status;
}

std::vector<std::string> SettingsLockHolderCommand(const std::string& settingsPath, int waitMilliseconds) {
  return {(BuiltProgramFolder() / "settings_lock_holder").string(), settingsPath, std::to_string(waitMilliseconds)};
}
