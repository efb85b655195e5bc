// The basic suite: the host's broker of every other suite, by name and version.
#pragma once

#include "hostapi/pf_basic.h"

typedef A_long SPErr;
enum : SPErr { kSPNoError = 0 };

#include "hostapi/pack_begin.h"

struct SPBasicSuite {
  SPErr (*AcquireSuite)(const char* name, A_long version, const void** suite);
  SPErr (*ReleaseSuite)(const char* name, A_long version);
  PF_UnusedSlot IsEqual;
  PF_UnusedSlot AllocateBlock;
  PF_UnusedSlot FreeBlock;
  PF_UnusedSlot ReallocateBlock;
  PF_UnusedSlot Undefined;
};

#include "hostapi/pack_end.h"
