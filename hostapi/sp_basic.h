// The basic suite: the host's broker of every other suite, by name and version.
#pragma once

#include "hostapi/pf_basic.h"

typedef A_long SPErr;
enum : SPErr { kSPNoError = 0 };

struct SPBasicSuite {
  SPErr (*AcquireSuite)(const char* name, A_long version, const void** suite);
  SPErr (*ReleaseSuite)(const char* name, A_long version);
};
