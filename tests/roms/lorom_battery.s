; LoROM fixture with 8 KB of battery RAM: the same program as lorom_basic.
; Only the header differs.
.include "header.inc"
.include "basic_program.inc"

SNES_HEADER "ORVANE LOROM BATTERY", $20, $07, $03, nmi, irq, reset
