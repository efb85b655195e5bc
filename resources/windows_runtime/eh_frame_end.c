// The terminator of the library's DWARF unwind tables: a zero length word that the unwinder reads
// as the end of the table. It must be the last unwind entry in the library, so this object is
// linked after every library (see windows_plugin.cmake), and it is built without unwind tables of
// its own.
#include "resources/windows_runtime/eh_frame_end.h"

__attribute__((used, section(".eh_frame"), aligned(4)))
const unsigned int velm_eh_frame_terminator[1] = {0};
