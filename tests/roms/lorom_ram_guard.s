; Calls a routine in work RAM that the guard of a recompiled body refuses:
; puts RTL at $7E:2000, calls it once with JSL, waits ten frames (NMI on),
; calls it twice more, then waits for good.
.include "header.inc"
.p816
.smart

.segment "CODE"
reset:
    NATIVE_START
    lda #$6B                    ; RTL
    sta f:$7E2000
    jsl $7E2000                 ; the first call
    lda #$80
    sta $4200                   ; NMI on
    ldy #10
wait:
    wai
    dey
    bne wait
    jsl $7E2000                 ; the second and third calls
    jsl $7E2000
forever:
    wai
    bra forever

nmi:
    bit $4210
irq:
    rti

SNES_HEADER "ORVANE RAM GUARD", $20, $07, $00, nmi, irq, reset
