; Cx4 board fixture (LoROM, cartridge type $F3, sub-type $10). The S-CPU:
; 1. has the Cx4 DMA copy 16 bytes of ROM ($02:8000) into its data RAM at
;    $110 and waits for the DMA to end;
; 2. starts the HG51B program of bank 1 (cached from ROM): it multiplies
;    12 x 11, reads data-ROM entry 5, writes a 2bpp tile built from both into
;    data RAM at $100, then halts, which raises the Cx4 interrupt;
; 3. in its IRQ handler drops the interrupt ($7F51) and notes it;
; 4. copies data RAM $100-$11F (tiles 1 and 2) to VRAM by DMA, fills a
;    checkerboard tile map of tiles 1 and 2 and shows BG1 in mode 0.
; $7E:0301 = R1 low byte (the product), $7E:0302 = 1 when the IRQ came,
; $7E:0300 = $A5 at the end.
.include "header.inc"

.p816
.smart

; HG51B instruction words: high byte operation, low byte operand.
.macro HG op, arg
    .word ((op) << 8) | ((arg) & $FF)
.endmacro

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
    plb                     ; DB = $00
    lda #$80
    sta $2100               ; forced blank
    stz $0302
    ; the IRQ vector as the chip serves it while it holds the bus
    lda #<irq
    sta $7F6E
    lda #>irq
    sta $7F6F
    ; 1. Cx4 DMA: $02:8000 -> $00:6110, 16 bytes
    ldx #$0000
@dma:
    lda dma_regs,x
    sta $7F40,x
    inx
    cpx #8
    bne @dma
@wait_dma:
    lda $7F5E
    and #$C0
    bne @wait_dma
    ; 2. the program: base $01:8000, page 0, IP 0
    lda #$00
    sta $7F49
    lda #$80
    sta $7F4A
    lda #$01
    sta $7F4B
    stz $7F4D
    stz $7F4E
    cli
    stz $7F4F
@wait_irq:
    lda $7F5E               ; (each register read runs the chip up to now)
    lda $0302
    beq @wait_irq
    sei
    lda $7F83
    sta $0301
    ; 4. tiles 1 and 2 to VRAM word $0008
    lda #$80
    sta $2115
    ldx #$0008
    stx $2116
    lda #$01
    sta $4300
    lda #$18
    sta $4301
    ldx #$6100
    stx $4302
    stz $4304
    ldx #32
    stx $4305
    lda #$01
    sta $420B
    ; tile map at word $0400: (x + y) odd -> tile 1, else tile 2
    ldx #$0400
    stx $2116
    ldx #$0000
@map:
    rep #$20
    .a16
    txa
    lsr a
    lsr a
    lsr a
    lsr a
    lsr a
    sta $00
    txa
    clc
    adc $00
    and #$0001
    eor #$0001
    inc a                   ; 1 when odd, 2 when even
    sta $2118
    sep #$20
    .a8
    inx
    cpx #$0400
    bne @map
    ; palette 0: black, red, green, white
    stz $2121
    ldx #$0000
@pal:
    lda palette,x
    sta $2122
    inx
    cpx #8
    bne @pal
    stz $2105               ; mode 0
    lda #$04
    sta $2107               ; BG1 map at word $0400
    stz $210B               ; BG1 tiles at 0
    lda #$01
    sta $212C
    lda #$0F
    sta $2100
    lda #$A5
    sta $0300
forever:
    wai
    bra forever

irq:
    pha
    lda #$01
    sta $7F51               ; drops the flag and the line
    sta $0302
    pla
nmi:
    rti

dma_regs:
    .byte $00, $80, $02     ; source $02:8000
    .byte $10, $00          ; 16 bytes
    .byte $10, $61, $00     ; destination $00:6110 (data RAM $110); starts it
palette:
    .word $0000, $001F, $03E0, $7FFF

; The HG51B program: page 0 at $01:8000.
.segment "BANK1"
    HG $64, 12              ; A = 12
    HG $E0, $60             ; R0 = A
    HG $64, 11              ; A = 11
    HG $98, $60             ; MAC = A x R0
    HG $60, $02             ; A = MAC bits 0-23
    HG $E0, $61             ; R1 = A
    HG $64, $01
    HG $DC, 8               ; A = $100
    HG $E0, $1C             ; DPR = A
    HG $60, $61             ; A = R1
    HG $E0, $0C             ; RAM data = A
    .repeat 8, row
    HG $EC, row * 2         ; plane 0 of each row = the product
    .endrepeat
    HG $74, 5               ; ROM data = data ROM[5]
    HG $60, $08             ; A = ROM data
    HG $E0, $0C             ; RAM data = A
    .repeat 8, row
    HG $EC + (row .mod 3), row * 2 + 1   ; plane 1: its bytes in turn
    .endrepeat
    HG $FC, 0               ; HALT: the interrupt

; Copied by the Cx4 DMA: tile 2, a frame of colour 3 around colour 1.
.segment "BANK2"
    .byte $FF, $FF, $81, $FF, $81, $FF, $81, $FF, $81, $FF, $81, $FF, $81, $FF, $FF, $FF

SNES_HEADER "ORVANE CX4", $20, $07, $00, nmi, irq, reset, $F3, $10
