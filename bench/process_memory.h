#pragma once

// The process's anonymous memory now, in megabytes (/proc/self/smaps_rollup): what it holds of
// its own, without the file pages it has mapped.
double AnonymousMegabytes();
