; NMI counter in battery RAM: each NMI adds $0101 to the word at $70:0000
; (the program is nmisram.inc).
NMI_STEP = $0101
.include "nmisram.inc"

SNES_HEADER "ORVANE NMI SRAM", $20, $07, $03, nmi, irq, reset
