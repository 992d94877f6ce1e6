; Picture fixture, mode 4 with offset-per-tile: BG1 (8bpp) shows diagonal
; bands of eight colours. BG3's map row 0 holds one entry per screen tile
; column: columns 1-15 move BG1 down by a wave of vertical offsets (bit 15
; set), columns 16-31 move it sideways by whole tiles (bit 15 clear).
.include "header.inc"
.include "ppu_scene.inc"

; An 8bpp tile of one colour v.
.macro SOLID8 v
    .repeat 4, pp
    .repeat 8
    .byte (((v) >> (2 * pp)) & 1) * $FF, (((v) >> (2 * pp + 1)) & 1) * $FF
    .endrep
    .endrep
.endmacro

.segment "BANK1"
tiles:
    .res 64, 0
    .repeat 8, t
    SOLID8 t + 1
    .endrep

bg1_map:
    .repeat 32, row
    .repeat 32, col
    .word 1 + ((row + col / 4) .mod 8)
    .endrep
    .endrep

opt_row:
    .word 0                     ; BG3 column 0: screen column 1
    .repeat 15, k
    .word $A000 | (((k .mod 8) < 4) * (k .mod 4) + ((k .mod 8) >= 4) * (4 - (k .mod 4))) * 4
    .endrep
    .repeat 16, k
    .word $2000 | ((k .mod 4) * 8)
    .endrep

zero_word:
    .word 0

scene_palette:
    .word $0000
    .word $001F, $01FF, $03E0, $7FE0, $7C00, $7C1F, $7FFF, $2108
    .repeat 247
    .word 0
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
    .word 9 * 64
    .byte $18, $01
    .byte $80                   ; clear BG3's map, then its first row
    .word $0C00
    .faraddr zero_word
    .word 2048
    .byte $18, $09
    .byte $80
    .word $0C00
    .faraddr opt_row
    .word 64
    .byte $18, $01
    .byte $FF

scene_regs:
    .byte $05, $04              ; mode 4
    .byte $07, $00
    .byte $09, $0C              ; BG3 map (the offsets) $0C00
    .byte $0B, $01              ; BG1 characters $1000
    .byte $2C, $01
    .byte $00, $0F
    .byte $FF

SNES_HEADER "ORVANE PPU OPT", $20, $07, $00, nmi, irq, reset
