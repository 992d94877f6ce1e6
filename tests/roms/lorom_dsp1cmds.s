; DSP-1 board fixture (LoROM, cartridge type $03): every DSP-1 command of
; the table below, run by the program of dsp1_talk.inc.
.include "header.inc"
.include "dsp1_talk.inc"

.segment "RODATA"
table:
    .byte $00, 2, 1
    .word $4000, $4000
    .byte $00, 2, 1
    .word $8000, $7FFF
    .byte $20, 2, 1
    .word $4000, $4000
    .byte $20, 2, 1
    .word $1234, $C321
    .byte $10, 2, 2
    .word $0000, $0000
    .byte $10, 2, 2
    .word $4000, $0000
    .byte $10, 2, 2
    .word $1234, $0003
    .byte $10, 2, 2
    .word $8000, $FFFE
    .byte $04, 2, 2
    .word $2000, $7000
    .byte $04, 2, 2
    .word $9123, $4567
    .byte $0C, 3, 2
    .word $1800, $1000, $2000
    .byte $0C, 3, 2
    .word $C000, $F000, $0800
    .byte $08, 3, 2
    .word $4000, $4000, $4000
    .byte $08, 3, 2
    .word $8000, $8000, $8000
    .byte $18, 4, 1
    .word $1000, $2000, $3000, $1800
    .byte $28, 3, 1
    .word $0300, $0400, $0000
    .byte $28, 3, 1
    .word $1000, $F000, $0800
    .byte $02, 7, 4
    .word $0000, $0000, $0300, $0100, $0200, $0000, $1800
    .byte $06, 3, 3
    .word $0040, $FFC0, $0100
    .byte $06, 3, 3
    .word $0800, $0020, $0500
    .byte $0A, 1, 8                 ; two raster lines: the second streams
    .word $0050
    .byte $FE                       ; ends the streaming
    .byte $80, 0, 0
    .byte $02, 7, 4
    .word $0100, $FF00, $0400, $0080, $0180, $4000, $E000
    .byte $06, 3, 3
    .word $0200, $0100, $0300
    .byte $0A, 1, 4
    .word $FFF0
    .byte $FE
    .byte $00, 2, 1
    .word $7FFF, $7FFF
    .byte $FF

SNES_HEADER "ORVANE DSP1 COMMANDS", $20, $07, $00, nmi, irq, reset, $03
