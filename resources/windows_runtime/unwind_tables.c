// Finds, for the i686 unwinder, the DWARF unwind entry that covers a code address, by reading
// this library's own tables where the linker put them. The unwinder's own lookup needs every
// table registered first, and its registry takes a lock (a semaphore) that nothing ever closes:
// each load and unload left one behind. Read in place, the tables need no registry, no lock and
// no memory, and a lookup is a walk through some three hundred entries.
#if defined(__i386__)

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#include "resources/windows_runtime/eh_frame_end.h"

// The unwinder's view of where an entry's relative pointers start; only the function's start is
// used in this library's tables (they hold no text- or data-relative pointers).
struct dwarf_eh_bases {
  void* tbase;
  void* dbase;
  void* func;
};

// The linker's symbol for the first byte of this library's image (its DOS header).
extern const BYTE __ImageBase[];

typedef struct Span {
  const BYTE* begin;
  const BYTE* end;
} Span;

// The section that holds the tables: the linker gathers every object's unwind entries into one,
// and the terminator that ends them is the last thing in it.
static Span UnwindTables(void) {
  const BYTE* base = __ImageBase;
  const IMAGE_DOS_HEADER* dos = (const IMAGE_DOS_HEADER*)base;
  const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)(base + dos->e_lfanew);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  const DWORD rva = (DWORD)((const BYTE*)velm_eh_frame_terminator - base);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    if (rva >= section->VirtualAddress &&
        rva < section->VirtualAddress + section->Misc.VirtualSize) {
      const BYTE* begin = base + section->VirtualAddress;
      return (Span){begin, begin + section->Misc.VirtualSize};
    }
  }
  return (Span){NULL, NULL};
}

static uint32_t Word(const BYTE* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// An unsigned LEB128 number; *p moves past it.
static uintptr_t Uleb(const BYTE** p, const BYTE* end) {
  uintptr_t value = 0;
  unsigned shift = 0;
  while (*p < end) {
    const BYTE byte = *(*p)++;
    if (shift < 32) value |= (uintptr_t)(byte & 0x7f) << shift;
    shift += 7;
    if ((byte & 0x80) == 0) break;
  }
  return value;
}

// DWARF pointer encodings: the low four bits give the format, bit 0x10 says the value is relative
// to its own address, 0x80 that it points at the pointer. Formats of other sizes than four bytes
// and the text-, data- and function-relative forms do not occur in 32-bit Windows tables.
enum {
  kEncodingFormat = 0x0f,
  kEncodingAbsolute = 0x00,
  kEncodingUnsigned4 = 0x03,
  kEncodingSigned4 = 0x0b,
  kEncodingPcRelative = 0x10,
  kEncodingIndirect = 0x80,
};

// Reads one pointer of the given encoding (the indirect bit aside); *p moves past it. FALSE for
// an encoding this reader does not know.
static BOOL ReadPointer(int encoding, const BYTE** p, const BYTE* end, uintptr_t* value) {
  const int format = encoding & kEncodingFormat;
  if (format != kEncodingAbsolute && format != kEncodingUnsigned4 && format != kEncodingSigned4) {
    return FALSE;
  }
  if (end - *p < 4) return FALSE;
  const BYTE* at = *p;
  *value = Word(at);
  *p += 4;
  const int applied = encoding & 0x70;
  if (applied == kEncodingPcRelative) {
    *value += (uintptr_t)at;
  } else if (applied != 0) {
    return FALSE;
  }
  return TRUE;
}

// The encoding of the code addresses in the entries of the common information entry at cie; -1
// if it cannot be read.
static int CodeAddressEncoding(const BYTE* cie, const BYTE* end) {
  const BYTE* p = cie + 8;  // past its length and its zero id
  if (p >= end) return -1;
  const BYTE version = *p++;
  const char* augmentation = (const char*)p;
  while (p < end && *p != 0) ++p;
  if (p >= end) return -1;
  ++p;
  if (augmentation[0] != 'z') return augmentation[0] == 0 ? kEncodingAbsolute : -1;
  Uleb(&p, end);  // code alignment
  Uleb(&p, end);  // data alignment (signed; only skipped)
  if (version == 1) {
    ++p;  // return address register
  } else {
    Uleb(&p, end);
  }
  Uleb(&p, end);  // length of the augmentation data
  for (const char* a = augmentation + 1; *a != 0 && p < end; ++a) {
    if (*a == 'R') return *p;
    if (*a == 'L') {
      ++p;
    } else if (*a == 'P') {
      const int encoding = *p++;
      uintptr_t ignored;
      if (!ReadPointer(encoding & ~kEncodingIndirect, &p, end, &ignored)) return -1;
    } else if (*a != 'S' && *a != 'B') {
      return -1;
    }
  }
  return kEncodingAbsolute;
}

// Called by the unwinder for each frame it steps through: the entry whose code range holds pc,
// with the function's start in bases, or NULL for code outside this library.
const void* _Unwind_Find_FDE(void* pc, struct dwarf_eh_bases* bases) {
  const Span tables = UnwindTables();
  const BYTE* cie_read = NULL;
  int encoding = -1;
  for (const BYTE* entry = tables.begin; entry != NULL && tables.end - entry >= 8;) {
    const uint32_t length = Word(entry);
    // The terminator; the 64-bit length form never occurs in 32-bit tables.
    if (length == 0 || length == 0xffffffffu || length > (uint32_t)(tables.end - entry - 4)) break;
    const BYTE* next = entry + 4 + length;
    const uint32_t cie_offset = Word(entry + 4);
    if (cie_offset != 0 && cie_offset <= (uint32_t)(entry + 4 - tables.begin)) {
      const BYTE* cie = entry + 4 - cie_offset;
      if (cie != cie_read) {
        encoding = CodeAddressEncoding(cie, tables.end);
        cie_read = cie;
      }
      const BYTE* p = entry + 8;
      uintptr_t start = 0;
      uintptr_t size = 0;
      // Code addresses are never stored behind a pointer (0xff, "omitted", has that bit too).
      if (encoding != -1 && (encoding & kEncodingIndirect) == 0 &&
          ReadPointer(encoding, &p, next, &start) &&
          ReadPointer(encoding & kEncodingFormat, &p, next, &size) && start != 0 &&
          (uintptr_t)pc - start < size) {
        bases->tbase = NULL;
        bases->dbase = NULL;
        bases->func = (void*)start;
        return entry;
      }
    }
    entry = next;
  }
  return NULL;
}

#endif
