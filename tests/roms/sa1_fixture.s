; SA-1 fixture: the S-CPU releases the SA-1, whose program runs
;   - an arithmetic table: signed multiplies, divides with remainder and a
;     cumulative sum of eight products (results from I-RAM $0100),
;   - variable-length bit reads of the ROM bit stream at $C0:8000, six of
;     5 bits with auto-increment and four of 11 bits stepped by $2258,
;   - DMA from ROM ($C0:8100) and from BW-RAM ($1000) to I-RAM $0200/$0220,
;   - a type-2 conversion of 8 x 8 pixels through the bitmap registers into
;     I-RAM $0300,
;   - a 16 x 16 4bpp bitmap drawn through the bitmap view ($60:4000, BW-RAM
;     $2000) with pixel (x, y) = (x + 3y) AND 15,
;   - three H/V timer IRQs (count at I-RAM $012E),
; then sends message 7 to the S-CPU by IRQ. The S-CPU acknowledges it, copies
; the results to work RAM ($7E:2100-$7E:233F), reads the bitmap as tiles under
; type-1 conversion by DMA into work RAM ($7E:2400) and VRAM, checks every
; group against its table (marks at $7E:2600: 1 pass, 2 fail) and shows the
; marks, the converted tiles and the type-2 tile.
; $7E:2500: the message, $2300 after the acknowledgement, S-CPU IRQs taken.
; $7E:2800 = $A5 once everything is done.
.include "header.inc"
.p816
.smart

; SA-1 I-RAM
R_MUL1   = $0100
R_MUL2   = $0105
R_DIV1   = $010A
R_DIV2   = $010F
R_SUM    = $0114                ; 5 bytes, then the overflow register
R_BITS_A = $011A
R_BITS_F = $0126
R_TIMER  = $012E
R_DMA_ROM = $0200
R_DMA_BW = $0220
R_TYPE2  = $0300
TMP      = $0010

; work RAM
W_RES    = $7E2100
W_TYPE1  = $7E2400
W_MSG    = $7E2500
MARKS    = $7E2600
DONE     = $7E2800

.macro COPY_MR dst
    .local loop
    ldx #0
loop:
    lda $2306,x
    sta dst,x
    inx
    cpx #5
    bne loop
.endmacro

.macro MATH mode, va, vb, dst
    lda #mode
    sta $2250
    rep #$20
    lda #(va) & $FFFF
    sta $2251
    lda #(vb) & $FFFF
    sta $2253
    sep #$20
    COPY_MR dst
.endmacro

.macro CHECK g, result, expect, len
    .local loop, bad, done
    ldx #0
loop:
    lda f:result,x
    cmp f:expect,x
    bne bad
    inx
    cpx #len
    bne loop
    lda #1
    bra done
bad:
    lda #2
done:
    sta f:MARKS + g
.endmacro

.segment "CODE"
; ---------------------------------------------------------------- SA-1 ----
sa1_reset:
    sei
    clc
    xce
    rep #$10
    sep #$20
    .a8
    .i16
    lda #$FF
    sta $222A                   ; the SA-1 may write all of I-RAM
    ldx #$07FF
    txs
    lda #$80
    sta $2227                   ; and BW-RAM
    stz $223F                   ; bitmap view: 4bpp

    MATH $00, -1234, 567, R_MUL1
    MATH $00, 32767, -32768, R_MUL2
    MATH $01, 30000, 7, R_DIV1
    MATH $01, -1000, 300, R_DIV2
    lda #$02
    sta $2250                   ; cumulative sum from 0
    ldx #0
sum_loop:
    rep #$20
    lda f:sum_pairs,x
    sta $2251
    lda f:sum_pairs+2,x
    sta $2253
    sep #$20
    inx
    inx
    inx
    inx
    cpx #32
    bne sum_loop
    COPY_MR R_SUM
    lda $230B
    sta R_SUM + 5

    lda #$85
    sta $2258                   ; 5 bits, a read of $230D steps
    ldx #$8000
    stx $2259
    lda #$C0
    sta $225B
    ldx #0
bits_auto:
    rep #$20
    lda $230C
    sta R_BITS_A,x
    sep #$20
    inx
    inx
    cpx #12
    bne bits_auto
    lda #$0B
    sta $2258                   ; 11 bits, a write of $2258 steps
    ldx #$8000
    stx $2259
    lda #$C0
    sta $225B
    ldx #0
bits_fixed:
    rep #$20
    lda $230C
    sta R_BITS_F,x
    sep #$20
    lda #$0B
    sta $2258
    inx
    inx
    cpx #8
    bne bits_fixed

    lda #$80
    sta $2230                   ; DMA: ROM to I-RAM
    ldx #.loword(dma_rom_src)
    stx $2232
    lda #^dma_rom_src
    sta $2234
    ldx #32
    stx $2238
    ldx #R_DMA_ROM
    stx $2235                   ; the middle byte starts it
    ldx #0
bw_fill:
    lda f:bw_pattern,x
    sta f:$401000,x
    inx
    cpx #32
    bne bw_fill
    lda #$81
    sta $2230                   ; DMA: BW-RAM to I-RAM
    ldx #$1000
    stx $2232
    stz $2234
    ldx #32
    stx $2238
    ldx #R_DMA_BW
    stx $2235
    lda #$20
    sta $220B                   ; DMA flag cleared

    lda #$A0
    sta $2230                   ; character conversion type 2
    lda #$01
    sta $2231                   ; 4bpp
    ldx #R_TYPE2
    stx $2235
    ldx #0
type2_loop:
    rep #$20
    txa
    and #$000F                  ; rows alternate between the two halves
    tay
    sep #$20
    lda f:type2_pixels,x
    sta $2240,y
    inx
    cpx #64
    bne type2_loop

    ldx #0
draw:
    rep #$20
    txa
    lsr a
    lsr a
    lsr a
    lsr a
    sta TMP                     ; y
    asl a
    clc
    adc TMP
    sta TMP                     ; 3y
    txa
    and #$000F
    clc
    adc TMP
    and #$000F
    sep #$20
    sta f:$604000,x             ; pixel x + 16 y of the bitmap at BW-RAM $2000
    inx
    cpx #256
    bne draw
    lda #$B0
    sta $2230                   ; character conversion type 1, for the S-CPU
    lda #$05
    sta $2231                   ; 4bpp, two tiles a line

    stz R_TIMER
    lda #$40
    sta $220A                   ; timer IRQ
    ldx #100
    stx $2212
    ldx #50
    stx $2214
    lda #$03
    sta $2210                   ; H/V timer on H and V
    stz $2211
    cli
wait_timer:
    lda R_TIMER
    cmp #3
    bne wait_timer
    sei
    stz $220A
    stz $2210

    lda #$87
    sta $2209                   ; IRQ to the S-CPU, message 7
sa1_idle:
    bra sa1_idle

sa1_irq:
    pha
    inc R_TIMER
    lda #$40
    sta $220B
    pla
    rti
sa1_nmi:
    rti

; --------------------------------------------------------------- S-CPU ----
reset:
    sei
    clc
    xce
    rep #$10
    sep #$20
    .a8
    .i16
    ldx #$1FFF
    txs
    lda #$80
    sta $2100                   ; forced blank
    stz $4200
    lda #$00
    pha
    plb
    lda #$00
    sta f:W_MSG + 2
    lda #$80
    sta $2226                   ; S-CPU BW-RAM writes
    ldx #.loword(sa1_reset)
    stx $2203
    ldx #.loword(sa1_nmi)
    stx $2205
    ldx #.loword(sa1_irq)
    stx $2207
    lda #$80
    sta $2201                   ; IRQs from the SA-1
    lda #$20
    sta $2200
    stz $2200                   ; release
    cli
wait_msg:
    wai
    lda f:W_MSG + 2
    beq wait_msg
    sei

    ldx #0
copy_results:
    lda $3100,x
    sta f:W_RES,x
    inx
    cpx #$0240
    bne copy_results

    ldx #$2000
    stx $2232
    stz $2234
    ldx #$0400
    stx $2235                   ; type-1 conversion through I-RAM $0400
wait_chdma:
    lda $2300
    and #$20
    beq wait_chdma
    ldx #.loword(W_TYPE1)
    stx $2181
    stz $2183
    stz $4310
    lda #$80
    sta $4311                   ; to the work RAM port
    ldx #$2000
    stx $4312
    lda #$40
    sta $4314
    ldx #128
    stx $4315
    lda #$02
    sta $420B
    lda #$80
    sta $2115
    ldx #$1040
    stx $2116                   ; tiles 4-7
    lda #$01
    sta $4300
    lda #$18
    sta $4301
    ldx #$2000
    stx $4302
    lda #$40
    sta $4304
    ldx #128
    stx $4305
    lda #$01
    sta $420B
    lda #$80
    sta $2231                   ; conversion ends
    lda #$20
    sta $2202

    ldx #$1080
    stx $2116                   ; the type-2 tile as tile 8
    ldx #$3300
    stx $4302
    stz $4304
    ldx #32
    stx $4305
    lda #$01
    sta $420B
    ldx #$1000
    stx $2116                   ; blank, pass and fail tiles 0-2
    ldx #.loword(plain_tiles)
    stx $4302
    lda #^plain_tiles
    sta $4304
    ldx #96
    stx $4305
    lda #$01
    sta $420B

    CHECK 0, W_RES, expect_math, 26
    CHECK 1, W_RES + $1A, expect_bits, 20
    CHECK 2, W_RES + $100, dma_rom_src, 64
    CHECK 3, W_RES + $200, expect_type2, 32
    CHECK 4, W_TYPE1, expect_type1, 128
    CHECK 5, W_RES + $2E, expect_timer, 1
    CHECK 6, W_MSG, expect_msg, 3

    ; BG1 map at $0000: clear, then the marks on row 2, the type-1 block
    ; repeated on rows 6-13, columns 2-17, the type-2 tile on columns 20-27
    rep #$20
    .a16
    ldx #$0000
    stx $2116
clear_map:
    stz $2118
    inx
    cpx #1024
    bne clear_map
    ldx #0
marks_loop:
    txa
    asl a
    clc
    adc #(2 * 32 + 2)
    sta $2116
    lda f:MARKS,x
    and #$00FF
    ora #$0400                  ; palette 1
    sta $2118
    inx
    cpx #7
    bne marks_loop
    ldy #0
block_rows:
    tya
    clc
    adc #6
    asl a
    asl a
    asl a
    asl a
    asl a
    adc #2
    sta $2116
    tya
    and #$0001
    asl a
    adc #4
    sta TMP
    ldx #0
block_cols:
    txa
    and #$0001
    clc
    adc TMP
    sta $2118
    inx
    cpx #16
    bne block_cols
    lda #0
    sta $2118
    sta $2118
    ldx #0
type2_cols:
    lda #8
    sta $2118
    inx
    cpx #8
    bne type2_cols
    iny
    cpy #8
    bne block_rows
    sep #$20
    .a8

    stz $2121
    ldx #0
palette:
    lda f:colours,x
    sta $2122
    inx
    cpx #(16 + 3) * 2
    bne palette
    lda #$01
    sta $2105                   ; mode 1
    stz $2107                   ; BG1 map $0000, 32x32
    sta $210B                   ; BG1 characters at $1000
    sta $212C                   ; BG1 on the main screen
    lda #$A5
    sta f:DONE
    lda #$0F
    sta $2100
    lda #$80
    sta $4200
forever:
    wai
    bra forever

irq:
    pha
    lda $2300
    and #$0F
    sta f:W_MSG
    lda #$80
    sta $2202                   ; acknowledged
    lda $2300
    sta f:W_MSG + 1
    lda f:W_MSG + 2
    inc a
    sta f:W_MSG + 2
    pla
    rti
nmi:
    rti

; ---------------------------------------------------------------- data ----
.segment "DATA1"
bit_stream:                     ; $C0:8000
    .byte $B4, $5A, $C3, $0F, $96, $69, $3C, $E1, $77, $12, $88, $4D
    .res $100 - (* - bit_stream), $00
dma_rom_src:                    ; $C0:8100
    .repeat 32, I
    .byte I * 7 + 3
    .endrepeat
bw_pattern:                     ; $C0:8120
    .repeat 32, I
    .byte 255 - I * 5
    .endrepeat
sum_pairs:
    .word 100, 200, .loword(-300), 400, 1234, .loword(-5678), 32767, 32767
    .word .loword(-32768), 32767, 7, .loword(-9), .loword(-1111), .loword(-2222), 4000, 3000
SUM = 100*200 - 300*400 - 1234*5678 + 32767*32767 - 32768*32767 - 7*9 + 1111*2222 + 4000*3000
type2_pixels:                   ; (k x k + row) AND 15; odd pixels carry bits above the depth
    .repeat 8, R
    .repeat 8, K
    .byte ((K * K + R) & 15) | ((K & 1) * $F0)
    .endrepeat
    .endrepeat
expect_math:
    .dword (-1234 * 567) & $FFFFFFFF
    .byte $FF
    .dword (32767 * -32768) & $FFFFFFFF
    .byte $FF
    .word 4285, 5
    .byte 0
    .word $FFFC, 200
    .byte 0
    .dword SUM
    .byte 0, 0
expect_bits:
    .word $5AB4, $1AD5, $F0D6, $1F86, $60FC, $CB07
    .word $5AB4, $F86B, $583F, $34CB
expect_timer:
    .byte 3
expect_msg:
    .byte 7, 7, 1
expect_type2:
    .byte $55, $00, $AA, $55, $55, $FF, $AA, $AA, $55, $00, $AA, $55, $55, $FF, $AA, $AA
    .byte $22, $14, $22, $14, $22, $14, $77, $14, $DD, $36, $DD, $36, $DD, $36, $88, $63
expect_type1:
    .byte $55, $33, $AA, $99, $55, $CC, $AA, $66, $55, $33, $AA, $99, $55, $CC, $AA, $66
    .byte $0F, $00, $78, $07, $C3, $3F, $1E, $FE, $F0, $F0, $87, $80, $3C, $03, $E1, $1F
    .byte $55, $33, $AA, $99, $55, $CC, $AA, $66, $55, $33, $AA, $99, $55, $CC, $AA, $66
    .byte $0F, $FF, $78, $F8, $C3, $C0, $1E, $01, $F0, $0F, $87, $7F, $3C, $FC, $E1, $E0
    .byte $55, $33, $AA, $99, $55, $CC, $AA, $66, $55, $33, $AA, $99, $55, $CC, $AA, $66
    .byte $0F, $FF, $78, $F8, $C3, $C0, $1E, $01, $F0, $0F, $87, $7F, $3C, $FC, $E1, $E0
    .byte $55, $33, $AA, $99, $55, $CC, $AA, $66, $55, $33, $AA, $99, $55, $CC, $AA, $66
    .byte $0F, $00, $78, $07, $C3, $3F, $1E, $FE, $F0, $F0, $87, $80, $3C, $03, $E1, $1F
plain_tiles:                    ; blank, colour 1 (pass), colour 2 (fail)
    .res 32, $00
    .repeat 8
    .byte $FF, $00
    .endrepeat
    .res 16, $00
    .repeat 8
    .byte $00, $FF
    .endrepeat
    .res 16, $00
colours:                        ; palette 0: a ramp; palette 1: -, green, red
    .repeat 16, I
    .word (I * 2) | ((I * 2) << 5) | ((31 - I * 2) << 10)
    .endrepeat
    .word $0000, $03E0, $001F

SNES_HEADER "ORVANE SA1 TEST", $23, $06, $05, nmi, irq, reset, $35
