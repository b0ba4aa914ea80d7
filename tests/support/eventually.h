#pragma once

// How long a test waits for what another thread, a child process or the X server brings about.
// The wait ends as soon as it is there; only a fault reaches this bound, however busy the machine
// (a suite under the sanitizers, beside other builds, takes seconds for what alone takes ms).
inline constexpr int kEventuallyMs = 30000;
