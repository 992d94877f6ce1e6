; DSP-1 board fixture (LoROM, cartridge type $03): runs every DSP-1 command of
; the table below through the data port ($00:6000) with the status port
; ($00:7000) handshake (each byte waits for RQM), and stores each result word
; in work RAM from $7E:0400 on, in table order. $7E:0300 = $A5 when all rows
; are done. Rows: command, parameter count, result count, parameter words.
; Command $FE is no DSP-1 command: it writes 8 zero bytes, which ends the
; raster streaming of a $0A row. $FF ends the table.
.include "header.inc"

.p816
.smart

DATA   = $6000
STATUS = $7000

.segment "ZEROPAGE"
pcount: .res 1
rcount: .res 1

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
    plb                 ; DB = $00: ports, low work RAM and the table
    ldx #$0000          ; table offset
    ldy #$0000          ; result offset
row_loop:
    lda table,x
    cmp #$FF
    beq done
    cmp #$FE
    beq flush
    jsr wait_rqm
    sta DATA
    lda table+1,x
    sta pcount
    lda table+2,x
    sta rcount
    inx
    inx
    inx
param_loop:
    lda pcount
    beq results
    lda table,x
    jsr wait_rqm
    sta DATA
    lda table+1,x
    jsr wait_rqm
    sta DATA
    inx
    inx
    dec pcount
    bra param_loop
results:
    lda rcount
    beq row_loop
    jsr wait_rqm
    lda DATA
    sta $0400,y
    iny
    jsr wait_rqm
    lda DATA
    sta $0400,y
    iny
    dec rcount
    bra results
flush:
    inx
    lda #8
    sta pcount
@w: lda #0
    jsr wait_rqm
    sta DATA
    dec pcount
    bne @w
    bra row_loop
done:
    lda #$A5
    sta $0300
forever:
    wai
    bra forever

; Waits until the status port shows RQM; keeps A.
wait_rqm:
    pha
@w: lda STATUS
    bpl @w
    pla
    rts

nmi:
irq:
    rti

.segment "RODATA"
table:
    .byte $00, 2, 1
    .word $4000, $4000
    .byte $00, 2, 1
    .word $8000, $7FFF
    .byte $20, 2, 1
    .word $4000, $4000
    .byte $20, 2, 1
    .word $1234, $C321
    .byte $10, 2, 2
    .word $0000, $0000
    .byte $10, 2, 2
    .word $4000, $0000
    .byte $10, 2, 2
    .word $1234, $0003
    .byte $10, 2, 2
    .word $8000, $FFFE
    .byte $04, 2, 2
    .word $2000, $7000
    .byte $04, 2, 2
    .word $9123, $4567
    .byte $0C, 3, 2
    .word $1800, $1000, $2000
    .byte $0C, 3, 2
    .word $C000, $F000, $0800
    .byte $08, 3, 2
    .word $4000, $4000, $4000
    .byte $08, 3, 2
    .word $8000, $8000, $8000
    .byte $18, 4, 1
    .word $1000, $2000, $3000, $1800
    .byte $28, 3, 1
    .word $0300, $0400, $0000
    .byte $28, 3, 1
    .word $1000, $F000, $0800
    .byte $02, 7, 4
    .word $0000, $0000, $0300, $0100, $0200, $0000, $1800
    .byte $06, 3, 3
    .word $0040, $FFC0, $0100
    .byte $06, 3, 3
    .word $0800, $0020, $0500
    .byte $0A, 1, 8                 ; two raster lines: the second streams
    .word $0050
    .byte $FE                       ; ends the streaming
    .byte $80, 0, 0
    .byte $02, 7, 4
    .word $0100, $FF00, $0400, $0080, $0180, $4000, $E000
    .byte $06, 3, 3
    .word $0200, $0100, $0300
    .byte $0A, 1, 4
    .word $FFF0
    .byte $FE
    .byte $00, 2, 1
    .word $7FFF, $7FFF
    .byte $FF

SNES_HEADER "ORVANE DSP1 COMMANDS", $20, $07, $00, nmi, irq, reset, $03
