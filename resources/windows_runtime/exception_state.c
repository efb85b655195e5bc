// The per-thread exception record of the C++ runtime (the C++ ABI's __cxa_get_globals), kept
// here in place of the runtime's own. The runtime's keeps the record in emulated thread-local
// storage, whose TLS index, lock (a semaphore) and per-thread blocks it takes on the first throw
// and never gives back: each load in which a code was thrown left all three behind at unload.
// Here the index is taken at load and given back at unload, no lock is needed, and each record
// is freed when its thread ends or the library is unloaded.
#include "resources/windows_runtime/exception_state.h"

// The C++ ABI's record: the exceptions this thread has caught, innermost first, and the number
// it has thrown that no handler has caught yet.
typedef struct ExceptionState {
  void* caught_exceptions;
  unsigned int uncaught_exceptions;
} ExceptionState;

// The library's one piece of process-wide state: written while the loader holds its lock, when
// the library is loaded and unloaded, and only read in between.
static DWORD exception_state_index = TLS_OUT_OF_INDEXES;

BOOL velm_exception_state_attach(void) {
  exception_state_index = TlsAlloc();
  return exception_state_index != TLS_OUT_OF_INDEXES;
}

void velm_exception_state_thread_detach(void) {
  if (exception_state_index == TLS_OUT_OF_INDEXES) return;
  void* state = TlsGetValue(exception_state_index);
  if (state == NULL) return;
  TlsSetValue(exception_state_index, NULL);
  HeapFree(GetProcessHeap(), 0, state);
}

void velm_exception_state_detach(void) {
  if (exception_state_index == TLS_OUT_OF_INDEXES) return;
  // Only the unloading thread's record can be reached here; a thread that threw and is still
  // running keeps its eight or sixteen bytes, as a thread that ended would have freed them.
  velm_exception_state_thread_detach();
  TlsFree(exception_state_index);
  exception_state_index = TLS_OUT_OF_INDEXES;
}

void abort(void);

// Every throw and catch asks for it; the first on a thread makes the thread's record.
void* __cxa_get_globals(void) {
  // TlsGetValue clears the thread's last error; a throw leaves what the host set as it was.
  const DWORD last_error = GetLastError();
  void* state = TlsGetValue(exception_state_index);
  SetLastError(last_error);
  if (state != NULL) return state;
  state = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ExceptionState));
  // A thrown code cannot be recorded without it, and a throw cannot fail: the runtime's own
  // record ends the process the same way when it cannot be allocated.
  if (state == NULL || !TlsSetValue(exception_state_index, state)) abort();
  return state;
}

// The runtime calls this where it knows the record exists; making it when it does not costs one
// test and cannot hand the runtime a null record.
void* __cxa_get_globals_fast(void) { return __cxa_get_globals(); }
