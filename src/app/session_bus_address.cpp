/*
 * Sets the session bus address to the runtime folder's socket path, but only when the variable is
 * unset or empty, nothing exists at that path and no dbus-launch is executable.
 */
#include "app/session_bus_address.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// What libdbus would run to start a bus: its own path first, then one found on the PATH.
bool CanLaunchBus() {
  if (::access("/usr/bin/dbus-launch", X_OK) == 0) {
    return true;
  }
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    // Without a colon, find gives npos and substr takes the whole rest: "/a:/b" yields "/a", then
    // "/b".
    const std::string_view folder = rest.substr(0, colon);
    if (!folder.empty() && ::access((std::string(folder) + "/dbus-launch").c_str(), X_OK) == 0) {
      return true;
    }
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return false;
}

}  // namespace

void NameUnreachableSessionBus() {
  if (IsSet("DBUS_SESSION_BUS_ADDRESS")) {
    return;
  }
  // For user 1000 without XDG_RUNTIME_DIR, the socket path is /run/user/1000/bus.
  const std::string runtime = IsSet("XDG_RUNTIME_DIR")
                                  ? std::string(std::getenv("XDG_RUNTIME_DIR"))
                                  : "/run/user/" + std::to_string(::getuid());
  const std::string socket = runtime + "/bus";
  struct stat status{};
  // Whatever exists at the path counts as a bus; no connection is tried.
  if (::stat(socket.c_str(), &status) == 0 || CanLaunchBus()) {
    return;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
}
