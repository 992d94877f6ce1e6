; Main loop waiting on a work-RAM byte in bank $C0: LDA $D9 ; BEQ at
; $C0:84B2. A V-IRQ at line 216 sets the byte; each pass of the main loop then
; clears it, and the interrupt's return frame on the stack, and steps a
; pseudo-random word into a table. No value left in work RAM depends on cycle
; timing. After 120 passes one pass goes through bank $C4, the mirror of
; bank $C0 in this 128 KB image, and comes back.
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
    ldx #$1FFF
    txs
    lda #$0000
    tcd
    sep #$20
    .a8
    pha
    plb
    stz $D9
    lda #216
    sta $4209
    stz $420A
    lda #$20            ; V-IRQ only
    sta $4200
    cli
    jml $C00000 + idle

; Reached at $C4:xxxx (a mirror of these bytes) once.
detour:
    jml $C00000 + idle

irq:
    rep #$30
    .a16
    .i16
    pha
    sep #$20
    .a8
    lda $4211           ; acknowledge
    lda #$01
    sta $D9
    rep #$20
    .a16
    inc $26             ; interrupts taken
    pla
    rti

nmi:
    rti

.segment "MAINLOOP"
.a8
.i16
idle:
    lda $D9
    beq idle
    stz $D9
    rep #$20
    .a16
    stz $1FFC           ; the interrupt's return frame: where it stopped the
    stz $1FFE           ; loop depends on timing
    inc $20             ; passes
    lda $22             ; x = 5x + $3619
    asl a
    asl a
    clc
    adc $22
    clc
    adc #$3619
    sta $22
    lda $20
    and #$00FF
    asl a
    tax
    lda $22
    sta $0400,x
    lda $20
    cmp #120
    sep #$20
    .a8
    bne idle
    jml $C40000 + detour

SNES_HEADER "ORVANE HIROM D9 WAIT", $21, $07, $00, nmi, irq, reset
