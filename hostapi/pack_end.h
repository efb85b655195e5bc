// Closes a region opened by pack_begin.h. No include guard: it is included once per header.
#if VELM_HOSTAPI_LEGACY32
#pragma pack(pop)
#endif
