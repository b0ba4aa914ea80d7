#pragma once

// When no session bus is named, libdbus forks to run dbus-launch for one. A child forked while
// another thread holds a lock it needs (the allocator's) can hang before its exec, and the thread
// that connects waits for it for ever; the window's thread then waits too. Where no bus can be
// found or started that way, the address is set to one that fails at once, before any thread is
// started. A bus that is named, or the runtime folder's, is left alone.
void NameUnreachableSessionBus();
