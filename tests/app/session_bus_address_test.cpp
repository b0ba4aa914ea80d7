/*
 * Checks when NameUnreachableSessionBus() puts an address into DBUS_SESSION_BUS_ADDRESS and when
 * it leaves the variable as it was. A BusCase sets the stage: temporary folders take the place of
 * the runtime folder and the PATH, and EnvironmentValue objects set the three variables before the
 * call. The process environment is the shared state, so each of these objects puts the old value
 * back when it leaves scope.
 */
#include "app/session_bus_address.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace {

// An environment variable set for one test and put back after it.
class EnvironmentValue {
 public:
  EnvironmentValue(const char* name, const char* value) : m_name(name) {
    // The optional keeps an unset variable apart from an empty one: with no old value the
    // destructor unsets the variable again, while an empty one is restored as empty.
    if (const char* old = std::getenv(name); old != nullptr) {
      m_old = old;
    }
    value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~EnvironmentValue() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }
  EnvironmentValue(const EnvironmentValue&) = delete;
  EnvironmentValue& operator=(const EnvironmentValue&) = delete;

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

std::string BusAddress() {
  const char* value = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return value != nullptr ? value : "(unset)";
}

struct BusCase {
  const char* name;
  const char* address;    // as the session gives it
  bool runtimeBus;        // a bus in the runtime folder
  bool launcherOnPath;    // a dbus-launch on the PATH
  bool expectUnreachable; // the address named for the runtime folder's missing bus
};

class SessionBusAddress : public ::testing::TestWithParam<BusCase> {};

TEST_P(SessionBusAddress, IsNamedOnlyWhereNoBusCanBeFoundOrStarted) {
  const BusCase& given = GetParam();
  // Pointing PATH at an empty folder does not hide this fixed path, so the cases that need a
  // machine without a launcher cannot be judged here.
  if (::access("/usr/bin/dbus-launch", X_OK) == 0 && given.expectUnreachable) {
    GTEST_SKIP() << "this machine can start a bus with /usr/bin/dbus-launch";
  }
  TempDir runtime;
  TempDir tools;
  if (given.runtimeBus) {
    // An empty regular file is enough for the bus here; nothing listens on it.
    std::ofstream(runtime.file("bus")) << "";
  }
  if (given.launcherOnPath) {
    const std::string launcher = tools.file("dbus-launch");
    std::ofstream(launcher) << "#!/bin/sh\n";
    ::chmod(launcher.c_str(), 0755);
  }
  const EnvironmentValue address("DBUS_SESSION_BUS_ADDRESS", given.address);
  const EnvironmentValue folder("XDG_RUNTIME_DIR", runtime.path().c_str());
  const EnvironmentValue path("PATH", tools.path().c_str());
  NameUnreachableSessionBus();
  if (given.expectUnreachable) {
    EXPECT_EQ(BusAddress(), "unix:path=" + runtime.file("bus"));
  } else {
    EXPECT_EQ(BusAddress(), given.address != nullptr ? given.address : "(unset)");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionBusAddress,
    ::testing::Values(BusCase{"named", "unix:path=/elsewhere/bus", false, false, false},
                      BusCase{"namedEmptyNoBus", "", false, false, true},
                      BusCase{"runtimeBus", nullptr, true, false, false},
                      BusCase{"launcherOnPath", nullptr, false, true, false},
                      BusCase{"nothing", nullptr, false, false, true}),
    [](const ::testing::TestParamInfo<BusCase>& one) { return std::string(one.param.name); });

}  // namespace
