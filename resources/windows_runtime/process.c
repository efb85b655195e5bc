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

// The runtime's threading layer hands the C library a destructor for each thread key it makes,
// to call for every thread that ends. The layer is linked here only for a lock, and no key is
// made through it: the per-thread exception record has a TLS index of its own, freed at each
// thread's end by exception_state.c.
int __mingwthr_key_dtor(DWORD key, void (*dtor)(void*)) {
  (void)key;
  (void)dtor;
  return 0;
}

// The frame plan takes a square root; the processor's instruction answers it (the build turns off
// errno handling, so the compiler emits the instruction instead of calling back here).
double sqrt(double x) { return __builtin_sqrt(x); }
