; Idles on a branch to itself until the vertical-blank NMI, which counts
; frames in the word at $0010.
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
    stz $10
    sep #$20
    lda #$80
    sta $4200           ; NMI on
idle:
    bra idle

nmi:
    rep #$20
    pha
    inc $10
    sep #$20
    lda $4210           ; acknowledge
    rep #$20
    pla
    rti

irq:
    rti

SNES_HEADER "ORVANE LOROM IDLE", $20, $07, $00, nmi, irq, reset
