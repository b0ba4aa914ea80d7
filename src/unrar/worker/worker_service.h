#pragma once

// Answers libunrar.so's requests for the archive on the worker's descriptors until the library
// closes its socket; gives the process's exit status.
int ServeArchiveRequests();
