; NMI counter: enables the vertical-blank NMI and waits; each NMI adds one to
; the word at $0010. Interrupts stay disabled for IRQs.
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
loop:
    wai
    bra loop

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

SNES_HEADER "ORVANE NMI COUNT", $20, $07, $00, nmi, irq, reset
