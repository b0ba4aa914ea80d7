#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A program run as a child with pipes on its standard input and output; ended (its input
// closed, then killed if it has not ended within seconds) when the object goes.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& arguments);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return m_pid > 0; }
  pid_t pid() const { return m_pid; }
  // The next line the child writes, without its newline; empty when it writes none within 20 s.
  std::string readLine();
  // Whether the child has the file open, as /proc shows its descriptors.
  bool hasOpen(const std::string& path) const;
  // Closes the child's input and waits for it to end; gives its exit status.
  int finish();

 private:
  pid_t m_pid = -1;
  int m_input = -1;
  int m_output = -1;
  std::string m_pending;
  bool m_finished = false;
  int m_status = 0;
};

// Runs the helper that takes the settings file's lock like another copy of the program.
std::vector<std::string> SettingsLockHolderCommand(const std::string& settingsPath, int waitMilliseconds);
