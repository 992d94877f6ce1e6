; Per-frame uploads as games make them: work RAM holds 8 KB of tiles, a
; 512-byte palette and a 544-byte sprite table; in every vertical blank the
; NMI handler copies all three by DMA (channel 0 to VRAM word $0000 in mode 1,
; channel 1 to CGRAM, channel 2 to OAM) and changes one tile byte, one colour
; and one sprite in work RAM, so every frame moves different data. BG1 (mode
; 1) shows the tiles, with sprites on top. $7E:0300 counts frames.
.include "header.inc"
.p816
.smart

TILES   = $2000             ; $7E:2000, 8 KB
COLOURS = $4000             ; $7E:4000, 512 bytes
SPRITES = $4200             ; $7E:4200, 544 bytes

.segment "CODE"
reset:
    NATIVE_START
    lda #$00
    pha
    plb
    lda #$80
    sta $2100
    stz $0300
    stz $0301

    rep #$20
    .a16
    ldx #$0000          ; tiles: a pattern of the offset
fill_tiles:
    txa
    eor #$5A3C
    sta f:$7E0000 + TILES,x
    inx
    inx
    cpx #$2000
    bne fill_tiles
    ldx #$0000          ; colours: offset times 33
fill_colours:
    stx $10
    txa
    asl
    asl
    asl
    asl
    asl
    clc
    adc $10
    and #$7FFF
    sta f:$7E0000 + COLOURS,x
    inx
    inx
    cpx #$0200
    bne fill_colours
    ldx #$0000          ; sprites: a grid, tile = index
fill_sprites:
    txa
    and #$00F0
    sta f:$7E0000 + SPRITES,x
    txa
    lsr
    lsr
    and #$00FF
    sta f:$7E0002 + SPRITES,x
    inx
    inx
    inx
    inx
    cpx #$0200
    bne fill_sprites
    lda #$5555
    ldx #$0000
fill_high:
    sta f:$7E0000 + SPRITES + $200,x
    inx
    inx
    cpx #$0020
    bne fill_high
    sep #$20
    .a8

    ldx #$7C00          ; BG1 map: tile n at row n / 32, column n % 32
    stx $2116
    lda #$80
    sta $2115
    rep #$20
    .a16
    ldx #$0000
fill_map:
    txa
    and #$00FF
    sta $2118
    inx
    cpx #$0400
    bne fill_map
    sep #$20
    .a8
    lda #$01
    sta $2105           ; mode 1
    lda #$7C
    sta $2107
    stz $210B
    lda #$02
    sta $2101           ; sprites at VRAM word $4000
    lda #$11
    sta $212C
    lda #$0F
    sta $2100
    lda #$80
    sta $4200           ; NMI on
forever:
    wai
    bra forever

nmi:
    rep #$30
    .a16
    .i16
    pha
    phx
    sep #$20
    .a8
    lda $4210
    lda #$80
    sta $2115
    ldx #$0000
    stx $2116
    stz $2121
    stx $2102
    lda #$01            ; channel 0: tiles to VRAM
    sta $4300
    lda #$18
    sta $4301
    ldx #TILES
    stx $4302
    lda #$7E
    sta $4304
    ldx #$2000
    stx $4305
    stz $4310           ; channel 1: colours to CGRAM
    lda #$22
    sta $4311
    ldx #COLOURS
    stx $4312
    lda #$7E
    sta $4314
    ldx #$0200
    stx $4315
    stz $4320           ; channel 2: sprites to OAM
    lda #$04
    sta $4321
    ldx #SPRITES
    stx $4322
    lda #$7E
    sta $4324
    ldx #$0220
    stx $4325
    lda #$07
    sta $420B

    rep #$20            ; next frame's data differs
    .a16
    lda $0300
    and #$1FFE
    tax
    lda f:$7E0000 + TILES,x
    inc a
    sta f:$7E0000 + TILES,x
    lda $0300
    and #$01FE
    tax
    lda f:$7E0000 + COLOURS,x
    inc a
    and #$7FFF
    sta f:$7E0000 + COLOURS,x
    lda $0300
    and #$01FC
    tax
    lda f:$7E0000 + SPRITES,x
    inc a
    sta f:$7E0000 + SPRITES,x
    inc $0300
    plx
    pla
    rti

irq:
    rti

SNES_HEADER "ORVANE DMA FRAME", $20, $07, $00, nmi, irq, reset
