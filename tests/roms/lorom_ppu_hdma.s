; Picture fixture: DMAs background and sprite tiles, palettes and OAM, fills
; the BG1 tilemap, shows BG1 and three sprites in mode 1 and bends BG1 with an
; HDMA table on BG1HOFS (a new scroll value every 8 lines). The NMI handler
; re-arms HDMA each frame. The data tables sit at fixed places in bank $81:
;   $81:8000 BG tiles 0-1 (4bpp), $81:8100 palettes (BG 0-15, then OBJ 128-143),
;   $81:8200 OAM (544 bytes), $81:8500 HDMA table, $81:8600 sprite tile 0.
.include "header.inc"
.p816
.smart

.segment "BANK1"
tiles:
    .res 32, $00                ; tile 0: empty
    ; tile 1: border colour 1, diagonals colours 2 and 4, filled with 3
    .byte $FF, $00, $BD, $7D, $DB, $7B, $E7, $77, $E7, $6F, $DB, $5F, $BD, $3F, $FE, $7F
    .byte $00, $00, $02, $00, $04, $00, $08, $00, $10, $00, $20, $00, $40, $00, $00, $00
    .res 256 - (* - tiles), $00
palette:
    .word $2862                 ; 0 backdrop
    .word $7FFF                 ; 1 white
    .word $001F                 ; 2 red
    .word $18C6 | $0180         ; 3 green
    .word $03FF                 ; 4 yellow
    .res 22, $00
    .res 10, $00                ; OBJ colours 128-132
    .word $029F                 ; 133 orange
    .word $7E80                 ; 134 blue
    .word $7C1F                 ; 135 magenta
    .res 16, $00
    .res 256 - (* - palette), $00
oam:
    .byte 40, 60, 0, $30        ; sprite 0: priority 3, palette 0
    .byte 120, 100, 0, $30
    .byte 200, 150, 0, $70      ; flipped horizontally
    .repeat 125
    .byte 0, $E0, 0, $00        ; X bit 8 set below: off the left edge
    .endrep
    .byte $40                   ; sprites 0-2 on screen, sprite 3 off
    .repeat 31
    .byte $55
    .endrep
    .res 768 - (* - oam), $00
hdma_table:
    .repeat 3
    .byte 8
    .word 0
    .byte 8
    .word 3
    .byte 8
    .word 6
    .byte 8
    .word 9
    .byte 8
    .word 12
    .byte 8
    .word 9
    .byte 8
    .word 6
    .byte 8
    .word 3
    .endrep
    .byte 8
    .word 0
    .byte 8
    .word 3
    .byte 8
    .word 6
    .byte 8
    .word 9
    .byte 0
    .res 256 - (* - hdma_table), $00
sprite_tile:
    .byte $FF, $00, $D5, $7E, $AB, $7E, $D5, $7E, $AB, $7E, $D5, $7E, $AB, $7E, $FF, $00
    .byte $FF, $00, $FF, $00, $FF, $00, $FF, $00, $FF, $00, $FF, $00, $FF, $00, $FF, $00

.segment "CODE"
reset:
    NATIVE_START
    lda #$80
    sta $2100                   ; forced blank
    stz $4200
    lda #$00
    pha
    plb

    ; BG tiles to VRAM $1000
    lda #$80
    sta $2115
    ldx #$1000
    stx $2116
    lda #$01                    ; two registers, $2118/$2119
    sta $4300
    lda #$18
    sta $4301
    ldx #.loword(tiles)
    stx $4302
    lda #^tiles
    sta $4304
    ldx #64
    stx $4305
    lda #$01
    sta $420B

    ; sprite tile 0 to VRAM $2000
    ldx #$2000
    stx $2116
    ldx #.loword(sprite_tile)
    stx $4302
    lda #^sprite_tile
    sta $4304
    ldx #32
    stx $4305
    lda #$01
    sta $420B

    ; BG1 tilemap at $0000: tile 1, palette 0 everywhere
    ldx #$0000
    stx $2116
    ldx #1024
fill_map:
    lda #$01
    sta $2118
    stz $2119
    dex
    bne fill_map

    ; palettes: BG colours 0-15, OBJ colours 128-143
    stz $2121
    stz $4300                   ; one register
    lda #$22
    sta $4301
    ldx #.loword(palette)
    stx $4302
    lda #^palette
    sta $4304
    ldx #32
    stx $4305
    lda #$01
    sta $420B
    lda #$80
    sta $2121
    ldx #.loword(palette + 32)
    stx $4302
    ldx #32
    stx $4305
    lda #$01
    sta $420B

    ; OAM, 544 bytes
    stz $2102
    stz $2103
    lda #$04
    sta $4301
    ldx #.loword(oam)
    stx $4302
    lda #^oam
    sta $4304
    ldx #544
    stx $4305
    lda #$01
    sta $420B

    ; mode 1, BG1 map $0000 and characters $1000, sprites 8/16 at $2000
    lda #$01
    sta $2105
    stz $2107
    sta $210B
    sta $2101
    lda #$11
    sta $212C

    ; HDMA channel 1: BG1HOFS written twice per line
    lda #$02
    sta $4310
    lda #$0D
    sta $4311
    ldx #.loword(hdma_table)
    stx $4312
    lda #^hdma_table
    sta $4314
    HDMA_PICTURE_RUN $02

SNES_HEADER "ORVANE PPU HDMA", $20, $07, $00, nmi, irq, reset
