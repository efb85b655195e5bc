// The library's load notification entry. It does no work of the effect's own: it takes, and at
// unload gives back, the TLS index of the C++ runtime's per-thread exception record, and frees a
// thread's record when the thread ends. (On i686 the unwinder reads the library's unwind tables
// in place, see unwind_tables.c: nothing to register or deregister.)
#include <windows.h>

#include "resources/windows_runtime/exception_state.h"

BOOL WINAPI DllMainCRTStartup(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  switch (reason) {
    case DLL_PROCESS_ATTACH: return velm_exception_state_attach();
    case DLL_THREAD_DETACH: velm_exception_state_thread_detach(); break;
    case DLL_PROCESS_DETACH:
      // A non-null reserved means the process is ending: its other threads are already stopped,
      // perhaps inside the heap holding its lock, and everything goes with the process.
      if (reserved == NULL) velm_exception_state_detach();
      break;
    default: break;
  }
  return TRUE;
}
