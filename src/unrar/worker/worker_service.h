#pragma once

// Answers libunrar.so's requests for the archive on the worker's descriptors, the data going
// through the ring mapped at `ring`, until the library closes its socket; gives the process's
// exit status.
int ServeArchiveRequests(unsigned char* ring);
