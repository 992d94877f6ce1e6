; Picture fixture for the widescreen game build: mode 1 with a 64-column BG1
; map whose groups of eight columns use palettes 0-7 (a ring tile), a band of
; BG3 in front of it (high priority, BG3 priority on), and two 16x16 sprites
; at X = 280 and X = 300, beyond the console's 256 pixels.
.include "header.inc"
.include "ppu_scene.inc"

.segment "BANK1"
bg1_tiles:
    .res 32, 0
    .byte $FF, $00              ; tile 1: border colour 1, inside colour 2
    .repeat 6
    .byte $81, $7E
    .endrep
    .byte $FF, $00
    .res 16, 0

bg3_tiles:
    .res 16, 0
    .repeat 8                   ; tile 1: colour 1
    .byte $FF, $00
    .endrep

obj_tiles:
    .repeat 2
    .repeat 8
    .byte $FF, $00
    .endrep
    .res 16, 0
    .endrep

bg1_map:                        ; left screen then right screen
    .repeat 2, half
    .repeat 32
    .repeat 32, col
    .word $0001 | (((half * 32 + col) / 8) << 10)
    .endrep
    .endrep
    .endrep

bg3_map:
    .repeat 32, row
    .repeat 32
    .if row >= 10 && row < 13
    .word $2401
    .else
    .word $0000
    .endif
    .endrep
    .endrep

scene_palette:
    .repeat 256, i
    .if i = 0
    .word $1084
    .elseif i = 5
    .word $7FFF
    .elseif i < 128 && (i .mod 16) = 1
    .word $0C63
    .elseif i < 128 && (i .mod 16) = 2
    .word ((i / 16) * 4) | ((31 - (i / 16) * 4) << 5) | (((i / 16) * 3 + 8) << 10)
    .elseif i = 129
    .word $029F
    .else
    .word 0
    .endif
    .endrep

scene_oam:
    .byte 24, 150, 0, $30       ; X = 280
    .byte 44, 170, 0, $30       ; X = 300
    .repeat 126
    .byte 0, $E0, 0, 0
    .endrep
    .byte $5F                   ; sprites 0-1: X bit 8 and large; 2-3 off
    .repeat 31
    .byte $55
    .endrep

scene_vram:
    .byte $80
    .word $0000
    .faraddr bg1_map
    .word 4096
    .byte $18, $01
    .byte $80
    .word $0800
    .faraddr bg3_map
    .word 2048
    .byte $18, $01
    .byte $80
    .word $1000
    .faraddr bg1_tiles
    .word 64
    .byte $18, $01
    .byte $80
    .word $2000
    .faraddr bg3_tiles
    .word 32
    .byte $18, $01
    .byte $80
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
    .byte $05, $09              ; mode 1, BG3 priority
    .byte $07, $01              ; BG1 map $0000, 64 columns
    .byte $09, $08              ; BG3 map $0800
    .byte $0B, $01              ; BG1 characters $1000
    .byte $0C, $02              ; BG3 characters $2000
    .byte $01, $02              ; sprites 8x8 / 16x16 at $4000
    .byte $2C, $15              ; BG1, BG3 and sprites
    .byte $00, $0F
    .byte $FF

SNES_HEADER "ORVANE PPU WIDE", $20, $07, $00, nmi, irq, reset
