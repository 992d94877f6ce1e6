; Sound fixture: uploads a small SPC700 program with a looping BRR sample
; through the boot ROM's port protocol, starts it, and waits until the sound
; program answers $77 on port 0. The program sets up the S-DSP and keys on
; voice 0: a 16-sample triangle at pitch $0800, about 1,001 Hz at 32,040 Hz.
; The upload image lives at $81:8000 (ROM offset $8000): a length word, then
; the bytes for sound RAM $0200 onward. $7E:0300 = $A5 once the answer came.
.include "header.inc"
.include "spc_upload.inc"
.p816
.smart

SPC_BASE = $0200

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
    SPC_UPLOAD spc_image
wait_answer:
    lda $2140
    cmp #$77
    bne wait_answer
    lda #$A5
    sta $0300
forever:
    wai
    bra forever

nmi:
irq:
    rti

.segment "BANK1"
spc_image:
    .word image_end - image_start
image_start:
    ; $0200: copy (register, value) pairs into the S-DSP, then answer
    .byte $CD, $00                                  ; mov x,#0
    .byte $F5, <(table - image_start + SPC_BASE), >(table - image_start + SPC_BASE) ; mov a,table+x
    .byte $C4, $F2                                  ; mov $f2,a
    .byte $3D                                       ; inc x
    .byte $F5, <(table - image_start + SPC_BASE), >(table - image_start + SPC_BASE) ; mov a,table+x
    .byte $C4, $F3                                  ; mov $f3,a
    .byte $3D                                       ; inc x
    .byte $C8, table_end - table                    ; cmp x,#len
    .byte $D0, $F0                                  ; bne $0202
    .byte $8F, $77, $F4                             ; mov $f4,#$77
    .byte $2F, $FE                                  ; bra *
table:
    .byte $5D, $03      ; DIR $0300
    .byte $6C, $20      ; FLG: unmute, no reset, echo writes off
    .byte $0C, $60, $1C, $60  ; main volume
    .byte $2C, $00, $3C, $00, $4D, $00, $2D, $00, $3D, $00
    .byte $00, $7F, $01, $7F  ; voice 0 volume
    .byte $02, $00, $03, $08  ; pitch $0800
    .byte $04, $00            ; source 0
    .byte $05, $8F, $06, $E0  ; ADSR: fast attack, sustain level 7
    .byte $5C, $00
    .byte $4C, $01            ; key on voice 0
table_end:
    .res $0300 - SPC_BASE - (table_end - image_start), $00
    ; $0300: sample directory, source 0 starts and loops at $0400
    .byte $00, $04, $00, $04
    .res $0400 - $0304, $00
    ; $0400: one BRR block, shift 11, END and LOOP
    .byte $B3, $13, $57, $75, $31, $FD, $B9, $9B, $DF
image_end:

SNES_HEADER "ORVANE APU TONE", $20, $07, $00, nmi, irq, reset
