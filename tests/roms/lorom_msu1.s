; MSU-1 fixture: copies the identity at $2002-$2007 to $7E:0100, seeks the
; data file to offset 16 and copies 16 bytes of it to $7E:0110, selects
; track 1 at full volume with repeat and starts it, then stores the status
; byte at $7E:0120 and idles polling a sound port, which keeps the sound
; module in step.
.include "header.inc"
.p816
.smart

.segment "CODE"
reset:
    sei
    clc
    xce
    rep #$10
    sep #$20
    .a8
    .i16
    ldx #$1FFF
    txs
    ldx #$0000
identity:
    lda $2002,x
    sta $0100,x
    inx
    cpx #6
    bne identity
    lda #$10            ; seek to 16
    sta $2000
    stz $2001
    stz $2002
    stz $2003
    ldx #$0000
data:
    lda $2001
    sta $0110,x
    inx
    cpx #16
    bne data
    lda #$01            ; track 1
    sta $2004
    stz $2005
    lda #$FF
    sta $2006           ; full volume
    lda #$03
    sta $2007           ; play with repeat
    lda $2000
    sta $0120
    lda #$80
    sta $4200           ; NMI on
idle:
    lda $2140           ; keeps the sound module in step
    bra idle

nmi:
    pha
    lda $4210
    pla
    rti

irq:
    rti

SNES_HEADER "ORVANE MSU1", $20, $07, $00, nmi, irq, reset
