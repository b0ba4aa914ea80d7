#pragma once

// A descriptor that becomes readable when the session asks the program to end (the termination
// signals write a byte into it); -1 while there is none. An extraction hands it to the library,
// whose wait for its worker it ends, and shows no message for an extraction that it ended.
void SetExtractionInterruptFd(int fd);
int ExtractionInterruptFd();

// Whether the descriptor is readable now; its byte is left for the event loop.
bool ExtractionInterrupted();
