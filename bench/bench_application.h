#pragma once

// One application for every widget of the benchmark run, on the offscreen platform. It is never
// destroyed: the widgets live to the end of the process, and at exit Qt's own statics may
// already be gone.
void EnsureApplication();
