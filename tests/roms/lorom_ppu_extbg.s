; Picture fixture, mode 7 with EXTBG: only the second layer and sprites are
; on. The playfield alternates two tiles in blocks of 4x4 tiles; tile 0 is a
; checker of pixels $85 and $05 (colour 5 both, bit 7 the priority), tile 1
; has $86 on its left half and $06 on its right (colour 6). A priority 2
; sprite lies in front of everything; a priority 1 sprite shows only through
; the low-priority pixels.
.include "header.inc"
.include "ppu_scene.inc"

.segment "BANK2"
m7_map:
    .repeat 128, row
    .repeat 128, col
    .byte ((col >> 2) ^ (row >> 2)) & 1
    .endrep
    .endrep

.segment "BANK1"
m7_tiles:
    .repeat 64, i
    .if (((i .mod 8) >> 1) + ((i / 8) >> 1)) & 1
    .byte $85
    .else
    .byte $05
    .endif
    .endrep
    .repeat 64, i
    .if (i .mod 8) < 4
    .byte $86
    .else
    .byte $06
    .endif
    .endrep

obj_tiles:
    .repeat 2
    .repeat 8
    .byte $FF, $00
    .endrep
    .res 16, 0
    .endrep

scene_palette:
    .repeat 256, i
    .if i = 0
    .word $1000
    .elseif i = 5
    .word $03E0
    .elseif i = 6
    .word $03FF
    .elseif i = $85
    .word $001F
    .elseif i = $86
    .word $7C1F
    .elseif i = 129
    .word $7FFF
    .else
    .word 0
    .endif
    .endrep

scene_oam:
    .byte 60, 60, 0, $20        ; priority 2
    .byte 150, 100, 0, $10      ; priority 1
    .repeat 126
    .byte 0, $E0, 0, 0
    .endrep
    .byte $50                   ; sprites 0-1 on screen, 2-3 off the left
    .repeat 31
    .byte $55
    .endrep

scene_vram:
    .byte $00                   ; map: low bytes
    .word $0000
    .faraddr m7_map
    .word 16384
    .byte $18, $00
    .byte $80                   ; tiles: high bytes
    .word $0000
    .faraddr m7_tiles
    .word 128
    .byte $19, $00
    .byte $80                   ; sprite tiles 0-1 and 16-17
    .word $4000
    .faraddr obj_tiles
    .word 64
    .byte $18, $01
    .byte $80
    .word $4100
    .faraddr obj_tiles
    .word 64
    .byte $18, $01
    .byte $FF

scene_regs:
    .byte $05, $07              ; mode 7
    .byte $33, $40              ; EXTBG
    .byte $1A, $00
    .byte $1B, $00              ; M7A = 1.0
    .byte $1B, $01
    .byte $1C, $00
    .byte $1C, $00
    .byte $1D, $00
    .byte $1D, $00
    .byte $1E, $00              ; M7D = 1.0
    .byte $1E, $01
    .byte $01, $C2              ; sprites 16x16 / 32x32 at $4000
    .byte $2C, $12              ; main screen BG2 and sprites
    .byte $00, $0F
    .byte $FF

SNES_HEADER "ORVANE PPU EXTBG", $20, $07, $00, nmi, irq, reset
