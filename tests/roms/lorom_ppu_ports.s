; Picture-processor ports whose state lasts from one frame to the next: the
; VRAM address, increment and read prefetch, the CGRAM address and its
; low/high toggle, the latched H counter and its toggle. The reset fills VRAM
; words $1000-$2FFF and CGRAM colours 1-255 with their own numbers (colour 0
; is white) and then sets the ports once (VMAIN +32 after the high byte,
; VMADD $1000, CGADD $10, counters latched, H counter read once). Every NMI
; reads $2139, $213A, $213B and $213C into four bytes at
; $7E:0100 + 4 x (frame AND 63) and writes the frame count to VRAM through
; $2118/$2119, without setting any port again; the picture is the white
; backdrop at brightness frame AND 15, so that every frame differs from the
; one before.
.include "header.inc"
.p816
.smart

.segment "CODE"
reset:
    sei
    clc
    xce
    rep #$30
    ldx #$1FFF
    txs
    stz $20
    sep #$20
    lda #$80
    sta $2100           ; forced blank
    sta $2115           ; VMAIN: +1 word after the high byte
    ldx #$1000
    stx $2116
    rep #$20
fill_vram:
    stx $2118           ; word $1000 + n holds $1000 + n
    inx
    cpx #$3000
    bne fill_vram
    sep #$20
    stz $2121
    lda #$FF
    sta $2122
    lda #$7F
    sta $2122           ; colour 0 white
    ldx #$0001
fill_cgram:
    txa
    sta $2122           ; colour n holds n
    stz $2122
    inx
    cpx #$0100
    bne fill_cgram
    lda #$81
    sta $2115           ; VMAIN: +32 words after the high byte
    ldx #$1000
    stx $2116
    lda #$10
    sta $2121           ; CGADD
    lda $2137           ; latch the H and V counters
    lda $213C           ; low byte of H: the next read gives bit 8
    lda #$80
    sta $4200           ; NMI on
idle:
    wai
    bra idle

nmi:
    rep #$30
    pha
    phx
    sep #$20
    lda $4210
    rep #$20
    lda $20
    and #$003F
    asl
    asl
    tax
    sep #$20
    lda $2139
    sta $0100,x
    lda $213A
    sta $0101,x
    lda $213B
    sta $0102,x
    lda $213C
    sta $0103,x
    lda $20
    sta $2118
    sta $2119
    and #$0F
    sta $2100           ; screen on, brightness frame AND 15
    rep #$20
    inc $20
    plx
    pla
    rti

irq:
    rti

SNES_HEADER "ORVANE PPU PORTS", $20, $07, $00, nmi, irq, reset
