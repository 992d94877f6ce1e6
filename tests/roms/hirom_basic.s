; Smallest HiROM fixture: the same work-RAM pattern as lorom_basic, written by
; code running from bank $00's mirror of HiROM bank $C0, reading its pattern
; length from bank $C1 to show the second bank is mapped.
.include "header.inc"
.p816
.smart

.segment "BANK1"
count:
    .word $0100

.segment "CODE"
reset:
    sei
    clc
    xce
    rep #$10
    sep #$20
    .i16
    .a8
    ldx #$1FFF
    txs
    lda #$00
    pha
    plb
    rep #$20
    .a16
    lda f:count
    sta $10             ; loop bound from bank $C1
    sep #$20
    .a8
    ldx #$0000
fill:
    txa
    sta $0200,x
    inx
    cpx $10
    bne fill
    lda #$5A
    sta $0300
forever:
    wai
    bra forever

nmi:
irq:
    rti

SNES_HEADER "ORVANE HIROM BASIC", $21, $07, $00, nmi, irq, reset
