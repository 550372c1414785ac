// The directives: pass 1 sizes the data (DB, DW, DS), sets EQU and ORG values
// and the default base; pass 2 writes the data bytes, moves the object
// records past reserved space and sets the listing's page and switches.
// Macros, includes and conditionals are in macros.h.
#pragma once

void SizeDirective(int kind);
void EncodeDirective(int kind);
