; Picture fixture, mode 3 with direct colour: BG1 shows four 8bpp tiles whose
; pixels run through all 256 values, repeated across the screen, in bands of
; three tile rows per palette 0-7 (the palette adds the low colour bits).
.include "header.inc"
.include "ppu_scene.inc"

; Plane k of the row of eight pixels v, v + 1, ..., v + 7 (v a multiple of
; 8): the low three planes follow the column, the others are v's bit.
.macro PLANE v, k
    .if k = 0
    .byte $55
    .elseif k = 1
    .byte $33
    .elseif k = 2
    .byte $0F
    .else
    .byte (((v) >> (k)) & 1) * $FF
    .endif
.endmacro

; An 8bpp tile whose pixel (x, y) is base + 8 y + x.
.macro RAMP8 base
    .repeat 4, pp
    .repeat 8, row
    PLANE base + 8 * row, 2 * pp
    PLANE base + 8 * row, 2 * pp + 1
    .endrep
    .endrep
.endmacro

.segment "BANK1"
tiles:
    .res 64, 0
    RAMP8 0
    RAMP8 64
    RAMP8 128
    RAMP8 192

bg1_map:
    .repeat 32, row
    .repeat 32, col
    .word (1 + (col .mod 4)) | ((((row / 3) .mod 8)) << 10)
    .endrep
    .endrep

scene_palette:
    .word $0842
    .repeat 255
    .word $7FFF                 ; never shown while direct colour is on
    .endrep

scene_oam:
    OAM_ALL_HIDDEN

scene_vram:
    .byte $80
    .word $0000
    .faraddr bg1_map
    .word 2048
    .byte $18, $01
    .byte $80
    .word $1000
    .faraddr tiles
    .word 5 * 64
    .byte $18, $01
    .byte $FF

scene_regs:
    .byte $05, $03              ; mode 3
    .byte $07, $00
    .byte $0B, $01              ; BG1 characters $1000
    .byte $30, $01              ; direct colour
    .byte $2C, $01
    .byte $00, $0F
    .byte $FF

SNES_HEADER "ORVANE PPU DIRECT", $20, $07, $00, nmi, irq, reset
