; SuperFX screen shown the way SuperFX test programs show theirs: the GSU
; draws once, then every frame the S-CPU copies half of the screen to VRAM
; while HDMA on channel 1 keeps the display in forced blank above and below a
; band, and the same MDMAEN write also starts a general DMA on that HDMA
; channel, whose size register was never written.
;
; The byte at the start of bank 3 ($83:8000, file offset $18000) chooses the
; screen; tests patch it: 0 a 4bpp screen of 192 lines (two halves of 12 KB,
; uploaded from line 205), 1 an 8bpp screen of 128 lines (two halves of
; 16 KB, from line 177). As assembled: 0.
;
; 1. The S-CPU copies the screen's draw records into GSU RAM, lets the GSU
;    clear its screen and draw them once (it waits in work RAM until GO
;    clears), shows the screen on BG1 (mode 1 or 3, column-major tile map)
;    and waits for the vertical blank.
; 2. Channel 1 as HDMA: DMAP1 = $00, BBAD1 = $00 ($2100), A1T1 = the band
;    table in bank $00, HDMAEN = $02. DAS1 is never written.
; 3. Channel 0: DMAP0 = $01 to $2118, source $70:0000, VMAIN = $80, VRAM
;    address 0.
; 4. Twice: DAS0 = the half's size, wait until the latched vertical counter
;    ($2137, then $213D) reads the upload line, MDMAEN = $03; the second time
;    channel 0 goes on from where the first transfer ended. Then again from 3.
.include "header.inc"
.include "gsu.inc"
.p816
.smart

RECORDS = $F000             ; draw records in GSU RAM
MAP     = $7C00             ; BG1 tile map (VRAM words)

.segment "ZEROPAGE"
screen:      .res 2         ; the screen's number times 2 (word tables)
ptr:         .res 3
len:         .res 2
rows:        .res 2         ; tile rows of the screen
half:        .res 2         ; bytes of one half
upload_line: .res 1

.segment "CODE"
reset:
    NATIVE_START
    lda #$00
    pha
    plb
    stz $4200
    lda #$80
    sta $2100           ; forced blank

    lda f:cfg_screen
    and #$01
    asl
    sta screen
    stz screen+1
    ldx screen
    rep #$20
    .a16
    lda screen_rows,x
    sta rows
    lda half_size,x
    sta half
    sep #$20
    .a8
    lda upload_lines,x
    sta upload_line

    jsr copy_records

    ; GSU: fast clock, its IRQ masked, screen at RAM 0, RAM and ROM to the GSU
    lda #$01
    sta $3039
    lda #$80
    sta $3037
    stz $3038
    lda scmr,x
    sta $303A
    rep #$20
    .a16
    lda half            ; words to clear: the whole screen
    sep #$20
    .a8
    sta $3018           ; R12
    xba
    sta $3019
    lda #^gsu_entry & $7F
    sta $3034
    lda #<gsu_entry
    sta $301E
    ldx #$0000          ; the S-CPU waits in work RAM: the GSU has the ROM
copy_wram:
    lda f:wram_code,x
    sta $0100,x
    inx
    cpx #wram_code_end - wram_code
    bne copy_wram
    jml wram_go
gsu_done:
    stz $303A           ; RAM and ROM back to the S-CPU
    jsr setup_picture

wait_vblank:
    lda $4212
    bpl wait_vblank

    ; 2. the band: channel 1 sends its table to $2100, one byte a line
    stz $4310
    stz $4311
    ldx screen
    lda band_tables,x
    sta $4312
    lda band_tables+1,x
    sta $4313
    stz $4314
    lda #$02
    sta $420C

upload:
    ; 3. channel 0: the GSU screen to VRAM from word 0
    lda #$01
    sta $4300
    lda #$18
    sta $4301
    ldx #$0000
    stx $4302
    lda #$70
    sta $4304
    lda #$80
    sta $2115
    stx $2116
    ; 4. two halves, one a frame
    ldy #$0002
next_half:
    ldx half
    stx $4305
wait_line:
    lda $2137
    lda $213D
    cmp upload_line
    bne wait_line
    lda #$03
    sta $420B           ; channel 0 to VRAM, channel 1 to $2100
    dey
    bne next_half
    bra upload

; Run from work RAM while the GSU runs.
wram_code:
.org $0100
wram_go:
    lda #>gsu_entry
    sta $301F           ; GO
wait_gsu:
    lda $3030
    and #$20
    bne wait_gsu
    jml gsu_done
.reloc
wram_code_end:

; Copies the screen's draw records and an end record to GSU RAM at RECORDS.
copy_records:
    rep #$20
    .a16
    lda f:rec_address,x
    sta ptr
    lda f:rec_length,x
    sta len
    sep #$20
    .a8
    lda #^cfg_screen
    sta ptr+2
    ldy #$0000
copy_byte:
    lda [ptr],y
    tyx
    sta f:$700000 + RECORDS,x
    iny
    cpy len
    bne copy_byte
    tyx
    lda #$02            ; end record
    sta f:$700000 + RECORDS,x
    lda #$00
    sta f:$700001 + RECORDS,x
    ldx screen
    rts

; Palette, tile map and BG1 for the screen.
setup_picture:
    stz $2121           ; 256 colours from the ROM table
    stz $4300
    lda #$22
    sta $4301
    ldx #.loword(palette)
    stx $4302
    lda #^palette
    sta $4304
    ldx #512
    stx $4305
    lda #$01
    sta $420B

    ; map rows below the screen show the first tile after it (never written)
    lda #$80
    sta $2115
    ldx #MAP
    stx $2116
    rep #$20
    .a16
    ldy #$0000          ; map row
map_row:
    cpy rows
    bcs blank_row
    tya                 ; tile = column * rows + row
    ldx #32
map_col:
    sta $2118
    clc
    adc rows
    dex
    bne map_col
    bra map_next
blank_row:
    lda rows
    asl
    asl
    asl
    asl
    asl
    ldx #32
blank_col:
    sta $2118
    dex
    bne blank_col
map_next:
    iny
    cpy #32
    bne map_row
    sep #$20
    .a8

    ldx screen
    lda bg_mode,x
    sta $2105
    lda #(MAP >> 8)
    sta $2107           ; BG1 map, 32x32
    stz $210B           ; BG1 characters at 0
    stz $210D
    stz $210D
    lda scroll,x        ; the band's first line shows screen row 0
    sta $210E
    lda scroll+1,x
    sta $210E
    lda #$01
    sta $212C
    stz $212D
    stz $2130
    stz $2131
    rts

nmi:
irq:
    rti

.segment "RODATA"
; per screen (4bpp 192 lines, 8bpp 128 lines), words
screen_rows:
    .word 24, 16
half_size:
    .word $3000, $4000
upload_lines:
    .word 205, 177
scmr:                   ; depth, height code, RAN and RON
    .word $39, $1B
bg_mode:
    .word 1, 3
scroll:                 ; minus the first line of the band
    .word $10000 - 20, $10000 - 49
band_tables:
    .word .loword(band_192), .loword(band_128)
; $2100 per HDMA line: forced blank, the band, forced blank from the upload
; line on
band_192:
    .byte 19, $80, 29, $0F, 32, $0F, 32, $0F, 32, $0F, 32, $0F, 28, $0F, 1, $80, 0
band_128:
    .byte 48, $80, 32, $0F, 32, $0F, 32, $0F, 32, $0F, 1, $80, 0

; ---- the GSU program (bank $82) ----
.segment "BANK2"
.include "gsu_records.inc"

; ---- configuration, palette and draw records (bank $83) ----
.segment "BANK3"
cfg_screen: .byte 0
    .res 15, 0
; $83:8010: the draw records of each screen, address in bank 3, then length
rec_address:
    .word .loword(records_192), .loword(records_128)
rec_length:
    .word records_192_end - records_192, records_128_end - records_128
    .res 64 - 16 - 8, 0
palette:                ; $83:8040; colour i: red i & 31, green 4 (i >> 5) + 3, blue 11 i & 31
.repeat 256, i
    .word (i & 31) | (((i >> 5) * 4 + 3) << 5) | (((i * 11) & 31) << 10)
.endrepeat

records_192:            ; 4bpp, both halves (x 0-127 and 128-255)
    rec_poly $00, $03, $0800, $F700, $0000, $0000, 192, 0      ; every row, x 8-247
    rec_poly $00, $0A, $8000, $8000, $FF00, $0100, 96, 40      ; widening, rows 40-135
    rec_poly $00, $0C, $1000, $7000, $0080, $FF80, 60, 110     ; left half, narrowing
    rec_poly $00, $05, $A000, $F000, $0000, $FF00, 40, 140     ; right half
    rec_run $00, $0F, $00, $0000, $0000, $0100, $00C0, 256     ; diagonal, rows 0-191
    rec_run $00, $01, $00, $0000, $B800, $0100, $0000, 256     ; row 184
    rec_run $00, $02, $00, $0000, $0000, $0100, $0000, 256     ; row 0
records_192_end:

records_128:            ; 8bpp filled polygons, every row
    rec_poly $00, $2D, $0000, $FF00, $0000, $0000, 128, 0      ; the whole screen
    rec_poly $00, $B7, $8000, $8000, $FE00, $0200, 64, 0       ; widening, rows 0-63
    rec_poly $00, $93, $0000, $FF00, $0200, $FE00, 64, 64      ; narrowing, rows 64-127
    rec_poly $00, $E9, $3000, $D000, $0000, $0000, 8, 120      ; rows 120-127
    rec_poly $00, $41, $F000, $FF00, $0000, $0000, 128, 0      ; x 240-255, every row
    rec_run $00, $FF, $00, $0000, $7F00, $0100, $0000, 256     ; row 127
records_128_end:

SNES_HEADER "ORVANE SUPERFX UPLOAD", $20, $07, $06, nmi, irq, reset, $15
