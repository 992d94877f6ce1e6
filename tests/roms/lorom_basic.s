; Smallest LoROM fixture: after reset, writes the pattern $00,$01,...,$FF to
; $7E:0200-$7E:02FF, sets $7E:0300 = $A5 as a done marker, then spins.
.include "header.inc"
.include "basic_program.inc"

SNES_HEADER "ORVANE LOROM BASIC", $20, $07, $00, nmi, irq, reset
