; Picture fixture for MOSAIC ($2106) and SETINI ($2133): two HDMA channels
; (2 and 3; channel 0 carries the start-up DMAs) split the picture into four
; bands of 56 lines, each with its own BGMODE, MOSAIC and SETINI:
;   lines   0-55   mode 1, mosaic size 4 on BG1, SETINI $00
;   lines  56-111  mode 5, no mosaic,            SETINI $01 (BG interlace)
;   lines 112-167  mode 7, mosaic size 4 on BG1, SETINI $40 (EXTBG)
;   lines 168-223  mode 1, no mosaic,            SETINI $0E (OBJ interlace,
;                                                overscan, pseudo-hires)
; BG1 of modes 1 and 5 repeats one tile whose row r has colour r + 1 in
; every column (map at $4000, characters at $5000; BG2's map and characters
; are zero). The mode 7 playfield is tile 0 everywhere: row r shows $80 OR
; (r + 1) in columns 0-3 (the EXTBG layer's high priority, colour r + 1) and
; $10 + r in columns 4-7. One 16x16 sprite at (100, 180) has rows of colour
; index 1-8 (top tiles) and 8-15 (bottom tiles). The NMI handler re-arms HDMA
; every frame. The data tables sit at fixed places in bank $81:
;   $81:8000 palette (512 bytes), $81:8200 BG tile rows (64 bytes),
;   $81:8240 mode 7 tile 0 (64 bytes), $81:8280 sprite tiles (64 bytes),
;   $81:8300 OAM (544 bytes), $81:8600 HDMA tables.
.include "header.inc"
.p816
.smart

; One 4bpp tile whose row r holds value first + r in all eight columns.
.macro ROW_TILE first
    .repeat 8, r
    .byte ((((first) + r) >> 0) & 1) * $FF, ((((first) + r) >> 1) & 1) * $FF
    .endrep
    .repeat 8, r
    .byte ((((first) + r) >> 2) & 1) * $FF, ((((first) + r) >> 3) & 1) * $FF
    .endrep
.endmacro

.segment "BANK1"
palette:
    .repeat 256, i
    .if i = 0
    .word $2800                 ; backdrop
    .elseif i >= 1 && i <= 8    ; BG rows and EXTBG: a ramp from red to blue
    .word (31 - i * 3) | ((i * 2) << 5) | ((i * 3) << 10)
    .elseif i >= $10 && i <= $17 ; mode 7 BG1: greens
    .word ((i - $10) * 2) | (31 << 5) | ((i - $10) * 3 << 10)
    .elseif i >= $81 && i <= $8F ; sprite palette 0: yellows to white
    .word 31 | (31 << 5) | ((i - $80) * 2 << 10)
    .else
    .word $0421 * ((i .mod 31) + 1) & $7FFF
    .endif
    .endrep

bg_tiles:
    ROW_TILE 1                  ; tile 0
    ROW_TILE 1                  ; tile 1: the right half in mode 5

m7_tile:
    .repeat 8, r
    .byte $80 | (r + 1), $80 | (r + 1), $80 | (r + 1), $80 | (r + 1)
    .byte $10 + r, $10 + r, $10 + r, $10 + r
    .endrep

obj_top:
    ROW_TILE 1                  ; sprite rows 0-7: colour 1-8
obj_bottom:
    ROW_TILE 8                  ; sprite rows 8-15: colour 8-15

.res $300 - (* - palette), $00
oam:
    .byte 100, 180, 0, $30      ; sprite 0: 16x16, priority 3, palette 0
    .repeat 127
    .byte 0, $E0, 0, 0
    .endrep
    .byte $56                   ; sprite 0 large; 1-3 off the left edge
    .repeat 31
    .byte $55
    .endrep

.res $600 - (* - palette), $00
hdma_modes:                     ; channel 2: BGMODE, MOSAIC
    .byte 56, $01, $31
    .byte 56, $05, $00
    .byte 56, $07, $31
    .byte 56, $01, $00
    .byte 0
hdma_setini:                    ; channel 3: SETINI
    .byte 56, $00
    .byte 56, $01
    .byte 56, $40
    .byte 56, $0E
    .byte 0

zero_word:
    .word 0

.segment "CODE"
; DMA on channel 0 from bank $81: X = source, Y = length, A = B-bus register;
; $4300 is set by the caller.
.macro DMA0 source, length, breg
    lda #breg
    sta $4301
    ldx #.loword(source)
    stx $4302
    lda #^source
    sta $4304
    ldx #length
    stx $4305
    lda #$01
    sta $420B
.endmacro

reset:
    NATIVE_START
    lda #$80
    sta $2100                   ; forced blank
    stz $4200
    lda #$00
    pha
    plb

    ; all of VRAM to zero: one fixed-source word, 64 KB
    lda #$80
    sta $2115
    ldx #$0000
    stx $2116
    lda #$09                    ; fixed source, $2118/$2119
    sta $4300
    DMA0 zero_word, 0, $18

    ; mode 7 tile 0: the high bytes of words 0-63
    ldx #$0000
    stx $2116
    stz $4300                   ; one register
    DMA0 m7_tile, 64, $19

    ; BG tiles 0 and 1 at $5000, sprite tiles 0-1 and 16-17 at $6000
    ldx #$5000
    stx $2116
    lda #$01                    ; $2118/$2119
    sta $4300
    DMA0 bg_tiles, 64, $18
    ldx #$6000
    stx $2116
    DMA0 obj_top, 32, $18
    ldx #$6010
    stx $2116
    DMA0 obj_top, 32, $18
    ldx #$6100
    stx $2116
    DMA0 obj_bottom, 32, $18
    ldx #$6110
    stx $2116
    DMA0 obj_bottom, 32, $18

    ; palette and OAM
    stz $2121
    stz $4300
    DMA0 palette, 512, $22
    stz $2102
    stz $2103
    DMA0 oam, 544, $04

    ; registers as band 1 shows them
    lda #$01
    sta $2105                   ; mode 1
    lda #$31
    sta $2106                   ; mosaic size 4 on BG1
    lda #$40
    sta $2107                   ; BG1 map $4000
    lda #$48
    sta $2108                   ; BG2 map $4800 (zeros)
    lda #$75
    sta $210B                   ; BG1 characters $5000, BG2 $7000 (zeros)
    lda #$03
    sta $2101                   ; sprites 8/16 at $6000
    stz $211A                   ; M7SEL
    stz $211B                   ; M7A = 1.0
    lda #$01
    sta $211B
    stz $211C                   ; M7B = 0
    stz $211C
    stz $211D                   ; M7C = 0
    stz $211D
    stz $211E                   ; M7D = 1.0
    sta $211E
    stz $211F                   ; centre 0, 0
    stz $211F
    stz $2120
    stz $2120
    stz $2133
    lda #$13
    sta $212C                   ; BG1, BG2, sprites

    ; HDMA channel 2: BGMODE and MOSAIC; channel 3: SETINI
    lda #$01
    sta $4320
    lda #$05
    sta $4321
    ldx #.loword(hdma_modes)
    stx $4322
    lda #^hdma_modes
    sta $4324
    stz $4330
    lda #$33
    sta $4331
    ldx #.loword(hdma_setini)
    stx $4332
    lda #^hdma_setini
    sta $4334
    HDMA_PICTURE_RUN $0C

SNES_HEADER "ORVANE PPU SETINI", $20, $07, $00, nmi, irq, reset
