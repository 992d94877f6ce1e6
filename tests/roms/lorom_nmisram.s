; NMI counter in battery RAM: the main program takes 16-bit registers and a
; stack of its own, then waits; each NMI adds $0101 to the word at $70:0000.
; Between NMIs the main loop checks that its registers are still what it
; set (16-bit registers, Y = $BEEF, S = $1E80); a register lost, or 8-bit
; registers, run into BRK.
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
    cpy #$BEEF          ; with 8-bit index registers the bytes decode into BRK
    beq y_kept
    brk
    .byte $00
y_kept:
    tsc
    cmp #$1E80          ; with an 8-bit accumulator likewise
    beq s_kept
    brk
    .byte $00
s_kept:
    bra loop

nmi:                    ; the main program's mode: with an 8-bit accumulator
    pha                 ; the ADC below decodes into BRK
    lda $700000
    clc
    adc #$0101          ; the word at $70:0000 counts $0101 per NMI
    sta $700000
    pla
    rti

irq:
    rti

SNES_HEADER "ORVANE NMI SRAM", $20, $07, $03, nmi, irq, reset
