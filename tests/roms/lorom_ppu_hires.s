; Picture fixture, mode 5 (512 pixels across): BG2 shows text whose glyphs
; are drawn at twice the width, BG1 bands of colour and a band of stripes
; whose even columns are red and odd columns blue. The picture shows the
; main screen's odd columns: the stripes come out blue, the line of text
; drawn only in odd columns ("ODD") shows, the one drawn only in even
; columns ("EVEN") does not.
.include "header.inc"
.include "ppu_scene.inc"

; glyph numbers
G_SP = 0
G_H = 1
G_I = 2
G_R = 3
G_E = 4
G_S = 5
G_M = 6
G_O = 7
G_D = 8
G_5 = 9
G_DASH = 10
G_V = 11
G_N = 12
SET_FULL = 0                    ; tile number of each glyph set
SET_ODD = 32
SET_EVEN = 64

; A font row's four pixels doubled into eight.
.define DBL(n) (((((n) >> 3) & 1) * $C0) | ((((n) >> 2) & 1) * $30) | ((((n) >> 1) & 1) * $0C) | (((n) & 1) * $03))

; Two 2bpp tiles (left and right half) of one 8x8 glyph at double width.
.macro GLYPH mask, r0, r1, r2, r3, r4, r5, r6, r7
    .byte DBL {r0 >> 4} & mask, 0, DBL {r1 >> 4} & mask, 0, DBL {r2 >> 4} & mask, 0, DBL {r3 >> 4} & mask, 0
    .byte DBL {r4 >> 4} & mask, 0, DBL {r5 >> 4} & mask, 0, DBL {r6 >> 4} & mask, 0, DBL {r7 >> 4} & mask, 0
    .byte DBL {r0 & 15} & mask, 0, DBL {r1 & 15} & mask, 0, DBL {r2 & 15} & mask, 0, DBL {r3 & 15} & mask, 0
    .byte DBL {r4 & 15} & mask, 0, DBL {r5 & 15} & mask, 0, DBL {r6 & 15} & mask, 0, DBL {r7 & 15} & mask, 0
.endmacro

.macro FONT mask
    GLYPH mask, 0, 0, 0, 0, 0, 0, 0, 0
    GLYPH mask, $C6, $C6, $C6, $FE, $C6, $C6, $C6, 0
    GLYPH mask, $7E, $18, $18, $18, $18, $18, $7E, 0
    GLYPH mask, $FC, $C6, $C6, $FC, $D8, $CC, $C6, 0
    GLYPH mask, $FE, $C0, $C0, $FC, $C0, $C0, $FE, 0
    GLYPH mask, $7C, $C6, $C0, $7C, $06, $C6, $7C, 0
    GLYPH mask, $C6, $EE, $FE, $D6, $C6, $C6, $C6, 0
    GLYPH mask, $7C, $C6, $C6, $C6, $C6, $C6, $7C, 0
    GLYPH mask, $F8, $CC, $C6, $C6, $C6, $CC, $F8, 0
    GLYPH mask, $FE, $C0, $FC, $06, $06, $C6, $7C, 0
    GLYPH mask, 0, 0, 0, $7C, 0, 0, 0, 0
    GLYPH mask, $C6, $C6, $C6, $C6, $6C, $38, $10, 0
    GLYPH mask, $C6, $E6, $F6, $DE, $CE, $C6, $C6, 0
    .res 3 * 32, 0              ; 16 glyphs, 32 tiles a set
.endmacro

; A map entry: glyph g of a set, palette 1, high priority.
.define TXT(set, g) ($2000 | $0400 | ((set) + 2 * (g)))

.segment "BANK1"
font_tiles:
    FONT $FF
    FONT $55
    FONT $AA

bg1_tiles:
    .repeat 2                   ; tiles 0 and 1: colour 1
    .repeat 8
    .byte $FF, $00
    .endrep
    .res 16, 0
    .endrep
    .repeat 2                   ; tiles 2 and 3: colour 2 on even, 3 on odd columns
    .repeat 8
    .byte $55, $FF
    .endrep
    .res 16, 0
    .endrep

bg1_map:
    .repeat 32, row
    .repeat 32, col
    .if row >= 14 && row < 18
    .word $0002
    .else
    .word (((row / 4) .mod 7) + 1) << 10
    .endif
    .endrep
    .endrep

zero_word:
    .word 0

text1:
    .word TXT SET_FULL, G_H
    .word TXT SET_FULL, G_I
    .word TXT SET_FULL, G_DASH
    .word TXT SET_FULL, G_R
    .word TXT SET_FULL, G_E
    .word TXT SET_FULL, G_S
    .word TXT SET_FULL, G_SP
    .word TXT SET_FULL, G_M
    .word TXT SET_FULL, G_O
    .word TXT SET_FULL, G_D
    .word TXT SET_FULL, G_E
    .word TXT SET_FULL, G_SP
    .word TXT SET_FULL, G_5
text2:
    .word TXT SET_ODD, G_O
    .word TXT SET_ODD, G_D
    .word TXT SET_ODD, G_D
text3:
    .word TXT SET_EVEN, G_E
    .word TXT SET_EVEN, G_V
    .word TXT SET_EVEN, G_E
    .word TXT SET_EVEN, G_N

scene_palette:
    .repeat 256, i
    .if i = 0
    .word $2800
    .elseif i = 2
    .word $001F
    .elseif i = 3
    .word $7C00
    .elseif i = 5
    .word $7FFF
    .elseif i >= 16 && i < 128 && (i .mod 16) = 1
    .word ((i / 16) * 3) | (((i / 16) * 4) << 5) | ((16 - (i / 16)) << 10)
    .else
    .word 0
    .endif
    .endrep

scene_oam:
    OAM_ALL_HIDDEN

scene_vram:
    .byte $80
    .word $0000
    .faraddr bg1_map
    .word 2048
    .byte $18, $01
    .byte $80                   ; clear BG2's map
    .word $0400
    .faraddr zero_word
    .word 2048
    .byte $18, $09
    .byte $80
    .word $1000
    .faraddr bg1_tiles
    .word 128
    .byte $18, $01
    .byte $80
    .word $2000
    .faraddr font_tiles
    .word 3 * 512
    .byte $18, $01
    .byte $80
    .word $0400 + 4 * 32 + 2
    .faraddr text1
    .word text2 - text1
    .byte $18, $01
    .byte $80
    .word $0400 + 8 * 32 + 2
    .faraddr text2
    .word text3 - text2
    .byte $18, $01
    .byte $80
    .word $0400 + 10 * 32 + 2
    .faraddr text3
    .word scene_palette - text3
    .byte $18, $01
    .byte $FF

scene_regs:
    .byte $05, $05              ; mode 5
    .byte $07, $00              ; BG1 map $0000
    .byte $08, $04              ; BG2 map $0400
    .byte $0B, $21              ; BG1 characters $1000, BG2 $2000
    .byte $2C, $03              ; main screen BG1 and BG2
    .byte $00, $0F
    .byte $FF

SNES_HEADER "ORVANE PPU HIRES", $20, $07, $00, nmi, irq, reset
