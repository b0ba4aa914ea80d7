#pragma once

// What libunrar.so exports beyond the published UnRAR API. A program that resolves it by name
// and finds it missing (another libunrar.so) simply does without.

#ifdef __cplusplus
extern "C" {
#endif

// While a call of this library made on the calling thread waits for the worker that decodes the
// archive, the descriptor `fd` becoming readable ends the wait: the worker is ended, the call gives
// ERAR_UNKNOWN (an opening gives it as its OpenResult), and the handle gives errors from then on.
// Nothing is read from the descriptor. -1 takes it away again. Each thread sets its own, so that
// one thread's cancel ends only its own archive's waits. The seven published entry points behave
// as before, and handles used on different threads at once are independent.
void PagorinUnrarSetInterruptFd(int fd);

// The library starts the next archive's worker ahead of time, from its first call on: confined
// and idle, it waits for its archive, and is ended at the process's exit. This gives its process
// id, once the one being started is there, or -1; the first call starts one.
int PagorinUnrarSpareWorker(void);

// Starts the spare now, without waiting for it, so that even the first archive finds it ready.
void PagorinUnrarPrestartWorker(void);

// `count` archives are about to be opened at once, on as many threads: as many spares (up to
// eight) are started now, without waiting for them, and kept waiting while such bursts come.
void PagorinUnrarExpectArchives(int count);

// Non-zero: archives opened from now on on the calling thread for extraction read ahead, for a caller that next reads
// the first header and tests its file with the data callback: the worker does both as soon as the
// archive opens, and a small file's data comes with the opening's answer. The calls give what
// they always give; one that asks for anything else first waits for that test to end (a skip of a
// file whose test met damaged data then fails as the test did). 0 stops it again.
void PagorinUnrarSetReadAhead(int readAhead);

#ifdef __cplusplus
}
#endif
