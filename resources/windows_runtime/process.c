// Process-level pieces the C++ runtime and its unwinder expect from a C library.
#include <windows.h>

// The runtime's threading layer asks this whether the process runs several threads; a host does.
const int _CRT_MT = 2;

// Exit code of an abnormal end, as the C library's abort gives it.
enum { kAbortExitCode = 3 };

void abort(void) {
  TerminateProcess(GetCurrentProcess(), kAbortExitCode);
  for (;;) {
  }
}

// No exit handlers run in this library: the only registration (the exception allocator's pool
// clean-up) belongs to a start-up constructor that is never called, and any other is refused.
int atexit(void (*handler)(void)) {
  (void)handler;
  return -1;
}

// The C library would call this destructor for each thread that ends. Nothing here does, so the
// runtime's per-thread exception record (a few dozen bytes, allocated on the first exception a
// thread handles) stays on the process heap when that thread ends.
int __mingwthr_key_dtor(DWORD key, void (*dtor)(void*)) {
  (void)key;
  (void)dtor;
  return 0;
}

// The frame plan takes a square root; the processor's instruction answers it (the build turns off
// errno handling, so the compiler emits the instruction instead of calling back here).
double sqrt(double x) { return __builtin_sqrt(x); }
