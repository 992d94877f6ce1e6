; LoROM fixture with 8 KB of battery RAM: the same program as lorom_basic.
; Only the header differs.
.include "header.inc"
.p816
.smart

.segment "CODE"
reset:
    sei
    clc
    xce                 ; native mode
    rep #$10
    sep #$20
    .i16
    .a8
    ldx #$1FFF
    txs
    lda #$00
    pha
    plb                 ; DB = $00 (low work RAM mirror)
    ldx #$0000
fill:
    txa
    sta $0200,x
    inx
    cpx #$0100
    bne fill
    lda #$A5
    sta $0300
forever:
    wai
    bra forever

nmi:
irq:
    rti

SNES_HEADER "ORVANE LOROM BATTERY", $20, $07, $03, nmi, irq, reset
