; H-IRQ counter: HTIME = 100, H-IRQ on, NMI off; each IRQ adds one to the
; word at $0012 while the main program spins adding to $0014.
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
    stz $12
    stz $14
    sep #$20
    lda #100
    sta $4207
    stz $4208
    lda #$10
    sta $4200           ; H-IRQ only
    cli
    rep #$20
loop:
    inc $14
    bra loop

irq:
    rep #$20
    pha
    inc $12
    sep #$20
    lda $4211           ; acknowledge
    rep #$20
    pla
    rti

nmi:
    rti

SNES_HEADER "ORVANE HIRQ COUNT", $20, $07, $00, nmi, irq, reset
