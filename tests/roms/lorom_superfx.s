; SuperFX board fixture: the basic program under a header whose cartridge
; type names a SuperFX with RAM and battery (map mode $20, type $15), 64 KB
; of cartridge RAM.
.include "header.inc"
.include "basic_program.inc"

SNES_HEADER "ORVANE SUPERFX", $20, $07, $06, nmi, irq, reset, $15
