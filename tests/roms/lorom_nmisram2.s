; A second cartridge with the same 8 KB of battery RAM, for saves that must
; stay apart per ROM: each NMI adds $0203 to the word at $70:0000 (the
; program is nmisram.inc).
NMI_STEP = $0203
.include "nmisram.inc"

SNES_HEADER "ORVANE NMI SRAM TWO", $20, $07, $03, nmi, irq, reset
