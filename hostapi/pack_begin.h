// Opens a region of host declarations: 2-byte packing in the 32-bit layout, natural otherwise.
// Every header of hostapi/ that declares host structures includes this after its own includes
// and pack_end.h at its end. No include guard: it is included once per header.
#include "hostapi/abi.h"
#if VELM_HOSTAPI_LEGACY32
#pragma pack(push, 2)
#endif
