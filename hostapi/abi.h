// Which of the host's two binary layouts these declarations follow.
//
// Every 64-bit host, and the native builds used for testing, lay the structures out naturally
// (the host's current interface, 13.x). A 32-bit Windows host of the 12.x interface that the
// 32-bit library declares lays them out as the headers of its era did: 2-byte packing, rectangles
// and points of shorts, one more member in PF_InData and two more slots in the utils table.
// Each difference is stated once, in the declaration it concerns, under
// VELM_HOSTAPI_LEGACY32, and pinned by the layout checks in tests/layout/.
#pragma once

#if defined(_WIN32) && !defined(_WIN64)
#define VELM_HOSTAPI_LEGACY32 1
#else
#define VELM_HOSTAPI_LEGACY32 0
#endif

// A slot of a host table that this project never calls. The headless host puts a reporting stub
// there; a plug-in that calls through it has taken the wrong slot.
typedef int (*PF_UnusedSlot)();
