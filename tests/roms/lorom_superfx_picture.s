; SuperFX picture fixture. The GSU clears a 4bpp 256x128 screen in its RAM,
; plots colour bands, a dithered diagonal and three filled rectangles (LOOP,
; the code cache, both pixel caches), flushes with RPIX and stops with an IRQ.
; The S-CPU waits for that IRQ, copies the screen from $70:0000 to VRAM by DMA,
; shows it on BG1 (mode 1) and sets $7E:0300 = $A5 once the picture is up.
.include "header.inc"
.include "gsu.inc"
.p816
.smart

.segment "ZEROPAGE"
irq_seen: .res 1
irq_sfr:  .res 1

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
    stz irq_seen
    stz $4200
    lda #$80
    sta $2100           ; forced blank

    ; GSU: fast clock, IRQ on, screen at RAM 0, 4bpp 128 lines, RAM to the GSU
    lda #$01
    sta $3039
    stz $3037
    stz $3038
    lda #$09
    sta $303A
    lda #^gsu_entry & $7F
    sta $3034
    lda #<gsu_entry
    sta $301E
    lda #>gsu_entry
    sta $301F           ; GO
    cli
wait:
    lda irq_seen
    bne gsu_done
    wai
    bra wait
gsu_done:
    sei
    stz $303A           ; RAM back to the S-CPU

    ; screen characters: $70:0000, 16 KB, to VRAM word $0000
    lda #$80
    sta $2115
    ldx #$0000
    stx $2116
    lda #$01
    sta $4300
    lda #$18
    sta $4301
    ldx #$0000
    stx $4302
    lda #$70
    sta $4304
    ldx #$4000
    stx $4305
    lda #$01
    sta $420B

    ; BG1 map at word $7000: column-major characters, rows 16-31 blank
    ldx #$7000
    stx $2116
    rep #$20
    .a16
    ldy #$0000          ; row
map_row:
    ldx #$0000          ; column
map_col:
    cpy #16
    bcs blank
    txa
    asl
    asl
    asl
    asl
    sta $10
    tya
    clc
    adc $10
    bra put
blank:
    lda #$0200
put:
    sta $2118
    inx
    cpx #32
    bne map_col
    iny
    cpy #32
    bne map_row
    sep #$20
    .a8

    ; palette: 16 colours
    stz $2121
    ldx #$0000
pal:
    lda palette,x
    sta $2122
    inx
    cpx #32
    bne pal

    lda #$01
    sta $2105           ; mode 1
    lda #$70
    sta $2107           ; BG1 map at $7000, 32x32
    stz $210B           ; BG1 characters at 0
    stz $210D
    stz $210D
    lda #$FF
    sta $210E
    sta $210E           ; vertical scroll -1: screen row 0 on line 0
    lda #$01
    sta $212C
    lda #$0F
    sta $2100
    lda irq_sfr
    sta $0301
    lda #$A5
    sta $0300
forever:
    wai
    bra forever

nmi:
    rti

irq:
    pha
    lda $3031           ; acknowledge: lowers the GSU's interrupt
    sta irq_sfr
    lda #$01
    sta irq_seen
    pla
    rti

.segment "RODATA"
palette:
    .word $0000, $001F, $03E0, $7C00, $03FF, $7C1F, $7FE0, $7FFF
    .word $0010, $0200, $4000, $0210, $4010, $4200, $2529, $56B5

; ---- the GSU program (bank $01) ----
.segment "BANK1"
gsu_entry:
    gsu_cache
    ; clear 16 KB with word stores
    gsu_ibt 0, 0
    gsu_iwt 3, 0
    gsu_iwt 12, 8192
    gsu_iwt 13, clear_loop
clear_loop:
    gsu_stw 3
    gsu_inc 3
    gsu_loop
    gsu_inc 3

    ; colour bands: rows 0-31, colour = x / 16 (band 0 transparent)
    gsu_ibt 2, 0
    gsu_ibt 7, 32
band_row:
    gsu_ibt 1, 0
    gsu_iwt 12, 256
    gsu_iwt 13, band_px
band_px:
    gsu_from 1
    gsu_to 0
    gsu_lsr
    gsu_lsr
    gsu_lsr
    gsu_lsr
    gsu_color
    gsu_loop
    gsu_plot
    gsu_inc 2
    gsu_from 2
    gsu_cmp 7
    gsu_bne band_row
    gsu_nop

    ; dithered diagonal: rows 32-127, 24 pixels from x = 2 (y - 32)
    gsu_ibt 0, 2
    gsu_cmode
    gsu_ibt 0, $3C
    gsu_color
    gsu_ibt 6, 32
    gsu_iwt 7, 128
diag_row:
    gsu_from 2
    gsu_to 1
    gsu_sub 6
    gsu_with 1
    gsu_add 1
    gsu_iwt 12, 24
    gsu_iwt 13, diag_px
diag_px:
    gsu_loop
    gsu_plot
    gsu_inc 2
    gsu_from 2
    gsu_cmp 7
    gsu_bne diag_row
    gsu_nop

    ; filled rectangles, no dither
    gsu_ibt 0, 0
    gsu_cmode
    gsu_ibt 0, 9
    gsu_color
    gsu_iwt 3, 150
    gsu_iwt 4, 40
    gsu_iwt 5, 50
    gsu_iwt 6, 40
    gsu_link 4
    gsu_iwt 15, rect
    gsu_nop
    gsu_ibt 0, 10
    gsu_color
    gsu_iwt 3, 170
    gsu_iwt 4, 60
    gsu_iwt 5, 70
    gsu_iwt 6, 50
    gsu_link 4
    gsu_iwt 15, rect
    gsu_nop
    gsu_ibt 0, 14
    gsu_color
    gsu_iwt 3, 100
    gsu_iwt 4, 100
    gsu_iwt 5, 40
    gsu_iwt 6, 24
    gsu_link 4
    gsu_iwt 15, rect
    gsu_nop

    gsu_rpix            ; writes both pixel caches out
    gsu_stop
    gsu_nop

; rectangle at (R3, R4), R5 wide, R6 high, in the current colour; returns to R11
rect:
    gsu_move 2, 4
rect_row:
    gsu_move 1, 3
    gsu_move 12, 5
    gsu_iwt 13, rect_px
rect_px:
    gsu_loop
    gsu_plot
    gsu_inc 2
    gsu_dec 6
    gsu_bne rect_row
    gsu_nop
    gsu_jmp 11
    gsu_nop

SNES_HEADER "ORVANE SUPERFX PIC", $20, $07, $06, nmi, irq, reset, $15
