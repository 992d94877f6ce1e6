; HDMA armed once: the reset code enables HDMA channel 1 ($420C = $02) and
; never writes $420C again; the NMI handler only acknowledges. Channel 1
; writes INIDISP ($2100) from a table in bank $81, one byte a line, over a
; white backdrop with no layer shown:
;   lines 1-48   $0F  full brightness (white)
;   lines 49-96  $80  forced blank (black)
;   lines 97-224 $07  brightness 7 (grey)
; A frame drawn without that HDMA is white from top to bottom.
.include "header.inc"
.p816
.smart

.segment "BANK1"
hdma_table:
    .byte 48, $0F
    .byte 48, $80
    .byte 1, $07
    .byte 0

.segment "CODE"
reset:
    NATIVE_START
    lda #$80
    sta $2100                   ; forced blank while setting up
    stz $4200
    lda #$00
    pha
    plb

    stz $2121                   ; CGRAM 0, the backdrop: white
    lda #$FF
    sta $2122
    lda #$7F
    sta $2122
    stz $212C                   ; no layer on the main screen
    stz $212D
    stz $2130
    stz $2131

    stz $4310                   ; channel 1: one byte a line, direct table
    stz $4311                   ; to $2100
    ldx #.loword(hdma_table)
    stx $4312
    lda #^hdma_table
    sta $4314
    lda #$02
    sta $420C                   ; the only HDMAEN write

    lda #$0F
    sta $2100                   ; display on, full brightness
    lda #$80
    sta $4200                   ; NMI on
forever:
    wai
    bra forever

nmi:
    pha
    lda $4210
    pla
    rti

irq:
    rti

SNES_HEADER "ORVANE HDMA ONCE", $20, $07, $00, nmi, irq, reset
