; SuperFX screen fixture, built the way SuperFX test programs show their
; screens. Three configuration bytes at the start of bank 3 ($83:8000, file
; offset $18000) choose the screen: depth (0 2bpp, 1 4bpp, 2 8bpp), height
; (0 128, 1 160, 2 192 lines) and picture (0 points, 1 lines, 2 filled
; polygons); tests patch them. As assembled: 2bpp, 128 lines, polygons, so
; one 8 KB DMA a frame.
;
; The S-CPU copies the picture's draw records into GSU RAM at $F000 and waits
; in work RAM while the GSU, which owns ROM and RAM, clears its screen, runs
; the records (point runs and lines by 8.8 steps, polygons as spans with 8.8
; edges), flushes with RPIX and stops with an IRQ. The S-CPU then shows the
; screen on BG1 (column-major tile map, mode 0, 1 or 3) inside a band of
; lines that HDMA channel 1 leaves on while it forces blank above and below
; ($2100 from a ROM table, mode 0). Every frame it writes MDMAEN = $03:
; channel 0 copies the next piece of at most 16 KB of the GSU RAM to VRAM,
; and channel 1, the HDMA channel, whose size register is 0, sends 65,536
; bytes to $2100 (its source runs over all of bank $80); then HDMAEN = $02.
; A screen's first piece goes to VRAM word 0, the next ones where the last
; one ended. 8bpp screens of 128 and 160 lines move their pieces from line
; 177 (V-IRQ), all others at vertical blank (NMI).
; $7E:0300 = $A5 once the whole screen went to VRAM; $7E:0302 counts frames.
.include "header.inc"
.include "gsu.inc"
.p816
.smart

RECORDS = $F000             ; draw records in GSU RAM
MAP     = $7C00             ; BG1 tile map (VRAM words)

.segment "ZEROPAGE"
irq_seen:     .res 1
frame_due:    .res 1
depth:        .res 2
height:       .res 2
picture:      .res 2
part:         .res 2
ptr:          .res 3
len:          .res 2
dest:         .res 2
screen_bytes: .res 2
rows:         .res 2
piece:        .res 2
chunk:        .res 2

.segment "CODE"
reset:
    NATIVE_START
    lda #$00
    pha
    plb
    stz irq_seen
    stz frame_due
    stz $4200
    lda #$80
    sta $2100           ; forced blank
    stz $0300
    stz $0302

    rep #$20
    .a16
    lda f:cfg_depth
    and #$00FF
    sta depth
    lda f:cfg_height
    and #$00FF
    sta height
    lda f:cfg_picture
    and #$00FF
    sta picture
    lda depth           ; screen size: table by depth * 3 + height
    asl
    adc depth
    adc height
    asl
    tax
    lda screen_size,x
    sta screen_bytes
    lda height
    asl
    tax
    lda tile_rows,x
    sta rows
    sep #$20
    .a8

    jsr copy_records

    ; GSU: fast clock, IRQ on, screen at RAM 0, RAM and ROM to the GSU
    lda #$01
    sta $3039
    stz $3037
    stz $3038
    ldx depth
    lda scmr_depth,x
    ldx height
    ora scmr_height,x
    ora #$18
    sta $303A
    rep #$20
    .a16
    lda screen_bytes
    lsr
    sep #$20
    .a8
    sta $3018           ; R12: words to clear
    xba
    sta $3019
    lda #^gsu_entry & $7F
    sta $3034
    lda #<gsu_entry
    sta $301E
    ldx #$0000          ; the S-CPU waits in work RAM: the GSU has the ROM
copy_wram:
    lda f:wram_code,x
    sta $0104,x
    inx
    cpx #wram_code_end - wram_code
    bne copy_wram
    jml wram_go
gsu_done:
    sei
    stz $303A           ; RAM and ROM back to the S-CPU

    jsr setup_picture
    ldx #$0000
    stx chunk

    lda #$0F
    sta $2100

    ; wait for line 177 (V-IRQ) with 8bpp screens of 128 and 160 lines, else
    ; for vertical blank (NMI)
    lda depth
    cmp #2
    bne use_nmi
    lda height
    cmp #2
    beq use_nmi
    lda #177
    sta $4209
    stz $420A
    lda #$20
    sta $4200
    bra main_loop
use_nmi:
    lda #$80
    sta $4200

main_loop:
    cli
wait_frame:
    lda frame_due
    bne upload
    wai
    bra wait_frame
upload:
    stz frame_due
    stz $4310           ; the band: channel 1 sends the table to $2100
                        ; once a line (mode 0, A to B)
    stz $4311
    rep #$20
    .a16
    lda height
    asl
    tax
    lda band_tables,x
    sta $4312
    stz $4315           ; size 0: a general DMA moves 65,536 bytes
    sep #$20
    .a8
    lda #^band_128
    sta $4314
    lda #$80
    sta $2115
    rep #$20
    .a16
    lda chunk           ; a screen starts at VRAM word 0; its later pieces
    bne :+              ; follow where the last one ended
    stz $2116
:   sta $4302
    lda screen_bytes
    sec
    sbc chunk
    cmp #$4000
    bcc :+
    lda #$4000
:   sta $4305
    sta piece
    sep #$20
    .a8
    lda #$01
    sta $4300           ; mode 1 to $2118/$2119
    lda #$18
    sta $4301
    lda #$70
    sta $4304
    lda #$03
    sta $420B           ; channel 0 to VRAM, channel 1 to $2100
    lda #$02
    sta $420C
    inc $0302
    rep #$20
    .a16
    lda chunk
    clc
    adc piece
    cmp screen_bytes
    bcc :+
    lda #$0000
:   sta chunk
    sep #$20
    .a8
    lda chunk
    ora chunk+1
    bne :+
    lda #$A5            ; the last piece went up
    sta $0300
:   jmp main_loop

; Run from work RAM while the GSU runs: the interrupt vectors then read
; $0108 (NMI) and $010C (IRQ), which jump to the handlers.
wram_code:
.org $0104
    .res 4, $EA
    jml nmi
    jml irq
wram_go:
    lda #>gsu_entry
    sta $301F           ; GO
    cli
wait_gsu:
    lda irq_seen
    bne gsu_stopped
    wai
    bra wait_gsu
gsu_stopped:
    sei
    jml gsu_done
.reloc
wram_code_end:

; Copies the picture's parts (up to the screen's height) and an end record
; to GSU RAM at RECORDS.
copy_records:
    lda #^cfg_depth
    sta ptr+2
    ldx #$0000
    stx dest
    stz part
    stz part+1
copy_part:
    rep #$20
    .a16
    lda picture         ; entry picture * 3 + part
    asl
    adc picture
    adc part
    asl
    tax
    lda f:part_address,x
    sta ptr
    lda f:part_length,x
    sta len
    sep #$20
    .a8
    ldx dest
    ldy #$0000
copy_byte:
    cpy len
    beq part_done
    lda [ptr],y
    sta f:$700000 + RECORDS,x
    inx
    iny
    bra copy_byte
part_done:
    stx dest
    lda part
    cmp height
    beq parts_done
    inc part
    bra copy_part
parts_done:
    lda #$02            ; end record
    sta f:$700000 + RECORDS,x
    lda #$00
    sta f:$700001 + RECORDS,x
    rts

; Palette, tile map and BG1 for the chosen screen.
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

    ldx depth
    lda bg_mode,x
    sta $2105
    lda #(MAP >> 8)
    sta $2107           ; BG1 map, 32x32
    stz $210B           ; BG1 characters at 0
    stz $210D
    stz $210D
    ldx height
    lda scroll_lo,x     ; first shown line shows screen row 0
    sta $210E
    lda scroll_hi,x
    sta $210E
    lda #$01
    sta $212C
    stz $212D
    stz $2130
    stz $2131
    rts

nmi:
    sep #$20
    .a8
    pha
    lda $4210
    lda #$01
    sta frame_due
    pla
    rti

irq:
    sep #$20
    .a8
    pha
    lda $4211           ; V-IRQ acknowledged
    lda $3031           ; GSU interrupt acknowledged
    lda irq_seen
    beq :+
    lda #$01
    sta frame_due
:   lda #$01
    sta irq_seen
    pla
    rti

.segment "RODATA"
screen_size:            ; bytes by depth * 3 + height
    .word 8192, 10240, 12288, 16384, 20480, 24576, 32768, 40960, 49152
tile_rows:
    .word 16, 20, 24
scmr_depth:
    .byte $00, $01, $03
scmr_height:
    .byte $00, $04, $20
bg_mode:
    .byte $00, $01, $03
scroll_lo:              ; -first shown line
    .byte $CF, $EF, $EF
scroll_hi:
    .byte $FF, $FF, $FF
band_tables:
    .word .loword(band_128), .loword(band_160), .loword(band_192)
; $2100 per HDMA line: lines 1-48 (1-16) forced blank, then the screen
band_128:
    .byte 48, $80, 127, $0F, 1, $0F, 1, $80, 0
band_160:
    .byte 16, $80, 127, $0F, 33, $0F, 1, $80, 0
band_192:
    .byte 16, $80, 127, $0F, 65, $0F, 1, $80, 0
; ---- the GSU program (bank $82) ----
.segment "BANK2"
.include "gsu_records.inc"

; ---- configuration, palette and draw records (bank $83) ----
.segment "BANK3"
cfg_depth:   .byte 0
cfg_height:  .byte 0
cfg_picture: .byte 2
    .res 13, 0
; $83:8010: draw records of each picture (points, lines, polygons), in three
; parts: rows 0-127, 128-159 and 160-191; address in bank 3, then length
part_address:
    .word .loword(points_128), .loword(points_160), .loword(points_192)
    .word .loword(lines_128), .loword(lines_160), .loword(lines_192)
    .word .loword(polys_128), .loword(polys_160), .loword(polys_192)
part_length:
    .word points_160 - points_128, points_192 - points_160, points_end - points_192
    .word lines_160 - lines_128, lines_192 - lines_160, lines_end - lines_192
    .word polys_160 - polys_128, polys_192 - polys_160, polys_end - polys_192
    .res 64 - 16 - 36, 0
palette:                ; $83:8040; colour i: red i & 31, green 4 (i >> 5) + 3, blue 11 i & 31
.repeat 256, i
    .word (i & 31) | (((i >> 5) * 4 + 3) << 5) | (((i * 11) & 31) << 10)
.endrepeat

points_128:             ; colours step through every value, 0 and $x0 included
    rec_run $00, $01, $01, $0300, $0000, $2580, $0080, 255
    rec_run $02, $1E, $11, $C800, $0200, $FCC0, $0100, 120     ; dithered
    rec_run $00, $00, $00, $0000, $1000, $0100, $0000, 50      ; transparent
    rec_run $01, $00, $00, $0000, $4000, $0100, $0000, 256     ; opaque colour 0
    rec_run $08, $37, $01, $0A00, $6400, $0200, $0020, 100     ; high nibble kept
    rec_run $04, $C0, $10, $4000, $7000, $0300, $0008, 80      ; high nibble to low
points_160:
    rec_run $00, $07, $03, $FA00, $8000, $F840, $0040, 127
points_192:
    rec_run $00, $41, $05, $1100, $A000, $0B00, $0040, 128
points_end:

lines_128:
    rec_run $00, $03, $00, $0000, $0500, $0100, $0000, 256     ; horizontal
    rec_run $00, $02, $00, $8000, $0000, $0000, $0100, 128     ; x = 128
    rec_run $00, $01, $00, $FF00, $0000, $0000, $0100, 128     ; x = 255
    rec_run $00, $0F, $00, $0000, $0A00, $0100, $0066, 256     ; shallow
    rec_run $00, $E1, $00, $1400, $0000, $004D, $0100, 128     ; steep
    rec_run $02, $5A, $00, $FF00, $7F00, $FF00, $FF80, 254     ; dithered
    rec_run $00, $80, $00, $0000, $7800, $0100, $0000, 256     ; only in 8bpp
    rec_run $00, $C3, $00, $8000, $0700, $0100, $0000, 128     ; row 7, right half
lines_160:
    rec_run $00, $33, $00, $0000, $8000, $0800, $0100, 32
    rec_run $00, $06, $00, $0000, $9F00, $0100, $0000, 256
lines_192:
    rec_run $00, $99, $00, $FF00, $A000, $F800, $0100, 32
    rec_run $00, $2E, $00, $0000, $BF00, $0100, $0000, 256
lines_end:

polys_128:
    rec_poly $00, $2D, $8000, $8000, $FF80, $0100, 120, 4      ; triangle, right half
    rec_poly $00, $B7, $0A00, $5A00, $0040, $FFC0, 60, 20
    rec_poly $02, $93, $1E00, $E600, $0100, $FF00, 50, 70      ; dithered
    rec_poly $01, $00, $9600, $C800, $0000, $0000, 20, 40      ; opaque colour 0
    rec_poly $00, $10, $0000, $FF00, $0000, $0000, 20, 100     ; only in 8bpp
polys_160:
    rec_poly $00, $5C, $0000, $FF00, $0200, $FE00, 32, 128
polys_192:
    rec_poly $00, $E9, $6400, $6400, $FD00, $0300, 32, 160
polys_end:

SNES_HEADER "ORVANE SUPERFX SCREEN", $20, $07, $06, nmi, irq, reset, $15
