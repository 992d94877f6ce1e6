; Calls for tier-2 capture: three subroutines and a work-RAM routine, over and
; over. The routine at $7E:2000 counts in $0012; after its 100th run the
; program writes a different routine there, which counts in $0016 instead.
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
    stz $12
    stz $14
    stz $16
    sep #$20
    ldx #0
copy_a:
    lda routine_a,x
    sta $7E2000,x
    inx
    cpx #4
    bne copy_a
loop:
    jsr sub_one
    jsr sub_two
    jsr sub_three
    jsl $7E2000
    rep #$20
    inc $14
    lda $14
    cmp #100
    sep #$20
    bne loop
    ldx #0
copy_b:
    lda routine_b,x
    sta $7E2000,x
    inx
    cpx #4
    bne copy_b
    bra loop

sub_one:
    inc $10
    rts
sub_two:
    inc $11
    rts
sub_three:
    nop
    rts

routine_a:
    .byte $EE, $12, $00, $6B  ; inc $0012 / rtl
routine_b:
    .byte $EE, $16, $00, $6B  ; inc $0016 / rtl

nmi:
irq:
    rti

SNES_HEADER "ORVANE TIER2 CALLS", $20, $07, $00, nmi, irq, reset
