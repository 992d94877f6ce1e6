; NMI counter in battery RAM: the main program takes 16-bit registers and a
; stack of its own, then waits; each NMI adds one to the word at $70:0000.
; Between NMIs the main loop checks that its registers are still what it
; set (16-bit index registers, Y = $BEEF, S = $1E80); a register lost runs
; into BRK.
.include "header.inc"
.p816
.smart

.segment "CODE"
reset:
    sei
    clc
    xce
    rep #$30
    .a16
    .i16
    ldx #$1E80
    txs
    ldy #$BEEF
    lda #$0000
    tcd
    sep #$20
    .a8
    lda #$80
    sta $4200           ; NMI on
    rep #$20
    .a16
loop:
    wai
    cpy #$BEEF
    bne lost
    tsc
    cmp #$1E80
    bne lost
    bra loop
lost:
    brk
    .byte $00

nmi:                    ; runs in the main program's mode: 16-bit A
    pha
    lda $700000
    inc a
    sta $700000
    pla
    rti

irq:
    rti

SNES_HEADER "ORVANE NMI SRAM", $20, $07, $03, nmi, irq, reset
