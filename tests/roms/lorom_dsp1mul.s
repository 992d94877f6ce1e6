; DSP-1 board fixture (LoROM, cartridge type $03): $00 multiplies only, run
; by the program of dsp1_talk.inc; the high-level model and the interpreter
; with the project's own test program both answer them.
.include "header.inc"
.include "dsp1_talk.inc"

.segment "RODATA"
table:
    .byte $00, 2, 1
    .word $4000, $4000
    .byte $00, 2, 1
    .word $8000, $7FFF
    .byte $00, 2, 1
    .word $1234, $C321
    .byte $00, 2, 1
    .word $FFFF, $FFFF
    .byte $00, 2, 1
    .word $7FFF, $7FFF
    .byte $00, 2, 1
    .word $0100, $0300
    .byte $FF

SNES_HEADER "ORVANE DSP1 MULTIPLY", $20, $07, $00, nmi, irq, reset, $03
