// The C heap of the statically linked C++ runtime, on the process heap. Blocks are aligned to 16
// bytes, the alignment the runtime's exception objects are declared with; the byte before each
// block records how far it was shifted from what the heap returned.
#include <stddef.h>
#include <stdint.h>
#include <windows.h>

enum { kBlockAlignment = 16 };

static unsigned char* RawBlock(void* block) {
  unsigned char* p = (unsigned char*)block;
  return p - p[-1];
}

void* malloc(size_t size) {
  if (size > SIZE_MAX - kBlockAlignment) return NULL;
  unsigned char* raw = (unsigned char*)HeapAlloc(GetProcessHeap(), 0, size + kBlockAlignment);
  if (raw == NULL) return NULL;
  // Between 1 and 16, so there is always a byte in front of the block to keep it in.
  const size_t shift = kBlockAlignment - (uintptr_t)raw % kBlockAlignment;
  unsigned char* block = raw + shift;
  block[-1] = (unsigned char)shift;
  return block;
}

void free(void* block) {
  if (block != NULL) HeapFree(GetProcessHeap(), 0, RawBlock(block));
}

void* calloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return NULL;
  const size_t total = count * size;
  unsigned char* block = (unsigned char*)malloc(total);
  if (block == NULL) return NULL;
  for (size_t i = 0; i < total; ++i) block[i] = 0;
  return block;
}

void* realloc(void* block, size_t size) {
  if (block == NULL) return malloc(size);
  if (size == 0) {
    free(block);
    return NULL;
  }
  unsigned char* raw = RawBlock(block);
  const size_t usable = HeapSize(GetProcessHeap(), 0, raw) - (size_t)((unsigned char*)block - raw);
  unsigned char* moved = (unsigned char*)malloc(size);
  if (moved == NULL) return NULL;
  const size_t keep = usable < size ? usable : size;
  for (size_t i = 0; i < keep; ++i) moved[i] = ((const unsigned char*)block)[i];
  free(block);
  return moved;
}
