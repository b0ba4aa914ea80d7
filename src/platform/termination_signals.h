#pragma once

// SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C in a terminal) as a descriptor: while
// they are caught, each writes one byte into a socket whose other end then becomes readable.
// The event loop reads the byte, cancels the long operation that runs and closes the main window.
//
// Catches the signals and gives the readable end, or -1 when they cannot be caught (or already
// are).
int CatchTerminationSignals();
// The signals' default actions again; the descriptor is closed.
void ReleaseTerminationSignals();

// The readable end while the signals are caught, -1 otherwise.
int TerminationSignalFd();
