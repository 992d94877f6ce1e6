; SA-1 board fixture: the basic program under a header of map mode $23 and
; cartridge type $35 (SA-1 with RAM and battery), 8 KB of BW-RAM.
.include "header.inc"
.include "basic_program.inc"

SNES_HEADER "ORVANE SA1", $23, $07, $03, nmi, irq, reset, $35
