; SDD-1 fixture: decompresses seeded streams by DMA, reads the page markers
; through the bank registers and shows decompressed tiles.
;   stream T  $C0:8000  type $00, context kind $10: 4,096 bytes by DMA channel 0
;             into VRAM $1000 (256 2bpp tiles of BG1, mode 0)
;   stream A  $C0:A000  type $40, kind $20: 255 bytes, channel 1, to $7E:2000
;   stream B  $C0:A800  type $80, kind $30: 1,000 bytes, channel 2, to $7E:2100
;   stream C  $C0:B800  type $C0, kind $00: 300 bytes, channel 7, to $7E:2500
; Each stream is its header byte followed by seeded random bytes (every byte
; sequence is a valid stream).
; Markers ($7E:2700, 10 bytes): the byte at $CF:FF00, $DF:FF00, ... as the
; bank registers select pages, and $A0:8000 / $20:8000 with and without the
; bit-7 folds. The last 256 bytes of page 0 start with $A0, of page 1 with
; $A1; page 1 begins with $B1; the image begins with the first code byte.
; $7E:2800 = $A5 once everything is done.
.include "header.inc"
.include "random.inc"
.p816
.smart

RES_A    = $7E2000
RES_B    = $7E2100
RES_C    = $7E2500
RES_MARK = $7E2700
DONE     = $7E2800

.segment "STREAMS"
stream_t:
    .byte $10
    RANDOM_BYTES 6000, 11
    .res $2000 - (* - stream_t), $00
stream_a:
    .byte $60
    RANDOM_BYTES 1000, 22
    .res $0800 - (* - stream_a), $00
stream_b:
    .byte $B0
    RANDOM_BYTES 2000, 33
    .res $1000 - (* - stream_b), $00
stream_c:
    .byte $C0
    RANDOM_BYTES 1000, 44

.segment "MARKER0"
    .byte $A0
.segment "PAGE1"
    .byte $B1
.segment "MARKER1"
    .byte $A1

; One decompressing DMA of `size` bytes from `src` on channel `ch` to the
; B-bus register `breg` with transfer mode `mode`.
.macro SDD1_DMA ch, mode, breg, src, size
    lda #mode
    sta $4300 + ch * 16
    lda #breg
    sta $4301 + ch * 16
    ldx #.loword(src)
    stx $4302 + ch * 16
    lda #^src
    sta $4304 + ch * 16
    ldx #size
    stx $4305 + ch * 16
    lda #(1 << ch)
    sta $4800
    sta $4801
    sta $420B
.endmacro

; WRAM port address for the next $2180 transfer.
.macro WRAM_AT addr
    ldx #.loword(addr)
    stx $2181
    lda #^addr & 1
    sta $2183
.endmacro

.macro MARK n, source
    lda f:source
    sta f:RES_MARK + n
.endmacro

.macro BANKREG reg, value
    lda #value
    sta reg
.endmacro

.segment "CODE"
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

    ; decompressed streams into work RAM
    WRAM_AT RES_A
    SDD1_DMA 1, $00, $80, stream_a, 255
    WRAM_AT RES_B
    SDD1_DMA 2, $00, $80, stream_b, 1000
    WRAM_AT RES_C
    SDD1_DMA 7, $00, $80, stream_c, 300

    ; page markers through the bank registers
    MARK 0, $CFFF00             ; $4804 = 0: page 0
    BANKREG $4804, $01
    MARK 1, $CFFF00             ; page 1
    MARK 2, $DFFF00             ; $4805 = 1 (reset): page 1
    BANKREG $4805, $00
    MARK 3, $DFFF00             ; page 0
    BANKREG $4806, $01
    MARK 4, $EFFF00             ; page 1
    BANKREG $4807, $00
    MARK 5, $FFFF00             ; page 0
    MARK 6, $A08000             ; bank $A0 is LoROM bank $20: page 1's start
    BANKREG $4807, $80
    MARK 7, $A08000             ; folded onto bank $80: the image's start
    BANKREG $4805, $81
    MARK 8, $208000             ; folded onto bank $00
    BANKREG $4805, $01
    MARK 9, $208000             ; page 1's start again
    BANKREG $4804, $00
    BANKREG $4806, $02
    BANKREG $4807, $03

    ; decompressed tiles into VRAM $1000
    lda #$80
    sta $2115
    ldx #$1000
    stx $2116
    SDD1_DMA 0, $01, $18, stream_t, 4096

    ; BG1 tilemap at $0000: tiles 0-255 over and over, palette 0
    ldx #$0000
    stx $2116
    rep #$20
    .a16
    ldx #$0000
fill_map:
    txa
    and #$00FF
    sta $2118
    inx
    cpx #1024
    bne fill_map
    sep #$20
    .a8

    ; four colours
    stz $2121
    ldx #$0000
palette:
    lda colours, x
    sta $2122
    inx
    cpx #8
    bne palette

    stz $2105                   ; mode 0
    stz $2107                   ; BG1 map $0000, 32x32
    lda #$01
    sta $210B                   ; BG1 characters at $1000
    sta $212C                   ; BG1 on the main screen
    lda #$A5
    sta f:DONE
    lda #$0F
    sta $2100                   ; display on
    lda #$80
    sta $4200                   ; NMI on
forever:
    wai
    bra forever

nmi:
    rti
irq:
    rti

colours:
    .word $1084, $7FFF, $001F, $03E0

SNES_HEADER "ORVANE SDD1 TEST", $32, $0B, 0, nmi, irq, reset, $43, $00
