// The library's load notification entry. It answers every notification with success and does no
// work of the effect's own; on i686 it also hands the library's DWARF unwind tables to the
// statically linked unwinder, without which a thrown code could not be caught inside the library.
#include <windows.h>

#if defined(__i386__)

#include "resources/windows_runtime/eh_frame_end.h"

// The unwinder's bookkeeping record for one table. Its layout is the unwinder's own (six or seven
// pointer-sized words in this compiler); this is room enough for it, zeroed as it must start.
enum { kUnwinderRecordBytes = 16 * sizeof(void*) };

void __register_frame_info(const void* table, void* record);
void* __deregister_frame_info(const void* table);

// The linker's symbol for the first byte of this library's image (its DOS header).
extern const BYTE __ImageBase[];

// The start of the section that holds `inside`: the linker gathers every object's unwind entries
// into one section, and the terminator that ends them is the last thing in it.
static const void* SectionStart(const void* inside) {
  const BYTE* base = __ImageBase;
  const IMAGE_DOS_HEADER* dos = (const IMAGE_DOS_HEADER*)base;
  const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)(base + dos->e_lfanew);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  const DWORD rva = (DWORD)((const BYTE*)inside - base);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    if (rva >= section->VirtualAddress &&
        rva < section->VirtualAddress + section->Misc.VirtualSize) {
      return base + section->VirtualAddress;
    }
  }
  return NULL;
}

static void RegisterUnwindTables(void) {
  const void* table = SectionStart(velm_eh_frame_terminator);
  if (table == NULL) return;
  // Should the heap not spare these bytes, the tables stay unknown to the unwinder and a thrown
  // code would end the process; loading itself still succeeds, as every notification does.
  void* record = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kUnwinderRecordBytes);
  if (record != NULL) __register_frame_info(table, record);
}

static void DeregisterUnwindTables(void) {
  const void* table = SectionStart(velm_eh_frame_terminator);
  if (table == NULL) return;
  void* record = __deregister_frame_info(table);
  if (record != NULL) HeapFree(GetProcessHeap(), 0, record);
}

#endif

BOOL WINAPI DllMainCRTStartup(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
#if defined(__i386__)
  if (reason == DLL_PROCESS_ATTACH) RegisterUnwindTables();
  // A non-null reserved means the process is ending: its other threads are already stopped,
  // perhaps inside the unwinder holding its lock, and the memory goes with the process.
  if (reason == DLL_PROCESS_DETACH && reserved == NULL) DeregisterUnwindTables();
#else
  (void)reason;
  (void)reserved;
#endif
  return TRUE;
}
