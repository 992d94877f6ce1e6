; Multitap reader: every vertical blank reads both controller ports serially,
; once with the select lines high and once with them low, and stores the
; sixteen-bit words by port line: $0020 port 1 D0, $0022 port 1 D1, $0024
; port 2 D0, $0026 port 2 D1 with the select lines high, the same at $0028
; to $002E with them low. With a multitap in both ports these are seats 0,
; 1, 4, 5, 2, 3, 6 and 7. The word at $0010 counts the reads.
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
    lda #$0000
    tcd
    stz $10
    sep #$20
    lda #$80
    sta $4200           ; NMI on, no auto-joypad read
loop:
    wai
    bra loop

nmi:
    rep #$30
    pha
    phx
    phy
    sep #$20
    lda $4210           ; acknowledge
    lda #$FF
    sta $4201           ; select lines high
    ldx #$0000
    jsr read_ports
    lda #$3F
    sta $4201           ; select lines low
    ldx #$0008
    jsr read_ports
    lda #$FF
    sta $4201
    rep #$20
    inc $10
    rep #$30
    ply
    plx
    pla
    rti

; Latches the pads, then shifts 16 bits of both lines of both ports into the
; words at $20+X (8-bit accumulator, 16-bit index).
read_ports:
    .a8
    .i16
    lda #$01
    sta $4016
    stz $4016
    ldy #16
@bit:
    lda $4016
    lsr a
    rep #$20
    ror $20,x
    sep #$20
    lsr a
    rep #$20
    ror $22,x
    sep #$20
    lda $4017
    lsr a
    rep #$20
    ror $24,x
    sep #$20
    lsr a
    rep #$20
    ror $26,x
    sep #$20
    dey
    bne @bit
    rts

irq:
    rti

SNES_HEADER "ORVANE MULTITAP", $20, $07, $00, nmi, irq, reset
