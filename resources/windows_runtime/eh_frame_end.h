// The zero word that ends the library's DWARF unwind tables (i686 only).
#pragma once

extern const unsigned int velm_eh_frame_terminator[1];
