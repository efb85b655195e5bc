// Each thread's record of the exceptions it is throwing and handling, which the C++ runtime asks
// for on every throw and catch. It lives in one TLS index the library takes when it is loaded and
// gives back when it is unloaded, so that nothing of it stays in the host after an unload.
#pragma once

#include <windows.h>

// At load: takes the TLS index. FALSE when the process has none left (the load then fails: a
// thrown code could not be recorded, and the runtime would end the host's process).
BOOL velm_exception_state_attach(void);
// A thread ends: its record goes back to the heap.
void velm_exception_state_thread_detach(void);
// At unload: the unloading thread's record goes back to the heap and the index to the process.
void velm_exception_state_detach(void);
