; Picture fixture: DMAs background and sprite tiles, palettes and OAM, fills
; the BG1 tilemap, shows BG1 and three sprites in mode 1 and bends BG1 with an
; HDMA table on BG1HOFS (a new scroll value every 8 lines). The NMI handler
; re-arms HDMA each frame. Once the picture is on, the main program uploads a
; small sound program through the sound CPU's boot ROM protocol on ports
; $2140-$2143 and starts it: it plays a short tune on one voice, round and
; round, so the demo can be heard. The data tables sit at fixed places in
; bank $81:
;   $81:8000 BG tiles 0-1 (4bpp), $81:8100 palettes (BG 0-15, then OBJ 128-143),
;   $81:8200 OAM (544 bytes), $81:8500 HDMA table, $81:8600 sprite tile 0,
;   $81:8700 the sound program's upload image.
.include "header.inc"
.p816
.smart

.segment "BANK1"
tiles:
    .res 32, $00                ; tile 0: empty
    ; tile 1: border colour 1, diagonals colours 2 and 4, filled with 3
    .byte $FF, $00, $BD, $7D, $DB, $7B, $E7, $77, $E7, $6F, $DB, $5F, $BD, $3F, $FE, $7F
    .byte $00, $00, $02, $00, $04, $00, $08, $00, $10, $00, $20, $00, $40, $00, $00, $00
    .res 256 - (* - tiles), $00
palette:
    .word $2862                 ; 0 backdrop
    .word $7FFF                 ; 1 white
    .word $001F                 ; 2 red
    .word $18C6 | $0180         ; 3 green
    .word $03FF                 ; 4 yellow
    .res 22, $00
    .res 10, $00                ; OBJ colours 128-132
    .word $029F                 ; 133 orange
    .word $7E80                 ; 134 blue
    .word $7C1F                 ; 135 magenta
    .res 16, $00
    .res 256 - (* - palette), $00
oam:
    .byte 40, 60, 0, $30        ; sprite 0: priority 3, palette 0
    .byte 120, 100, 0, $30
    .byte 200, 150, 0, $70      ; flipped horizontally
    .repeat 125
    .byte 0, $E0, 0, $00        ; X bit 8 set below: off the left edge
    .endrep
    .byte $40                   ; sprites 0-2 on screen, sprite 3 off
    .repeat 31
    .byte $55
    .endrep
    .res 768 - (* - oam), $00
hdma_table:
    .repeat 3
    .byte 8
    .word 0
    .byte 8
    .word 3
    .byte 8
    .word 6
    .byte 8
    .word 9
    .byte 8
    .word 12
    .byte 8
    .word 9
    .byte 8
    .word 6
    .byte 8
    .word 3
    .endrep
    .byte 8
    .word 0
    .byte 8
    .word 3
    .byte 8
    .word 6
    .byte 8
    .word 9
    .byte 0
    .res 256 - (* - hdma_table), $00
sprite_tile:
    .byte $FF, $00, $D5, $7E, $AB, $7E, $D5, $7E, $AB, $7E, $D5, $7E, $AB, $7E, $FF, $00
    .byte $FF, $00, $FF, $00, $FF, $00, $FF, $00, $FF, $00, $FF, $00, $FF, $00, $FF, $00
    .res 256 - (* - sprite_tile), $00

; The sound program, hand-assembled SPC700 code, loaded at sound RAM $0200.
; It writes the S-DSP set-up table, runs timer 0 at 64 ticks a second, then
; plays the note table for ever: per note voice 0's pitch, a key on, the
; note's length in ticks, then a key off for one tick.
SPC_BASE = $0200
.define SPC_ADDR(label) ((label) - spc_code + SPC_BASE)
; An instruction with an absolute sound-RAM operand.
.macro SPC_ABS op, target
    .byte op, <SPC_ADDR(target), >SPC_ADDR(target)
.endmacro
; A two-byte branch to a label of the sound program.
.macro SPC_BRANCH op, target
    .local next
    .assert target - next >= -128 && target - next <= 127, error, "sound program branch out of range"
    .byte op, <(target - next)
next:
.endmacro
NOTE_INDEX = $00                ; sound RAM direct page: offset of the next note

spc_code:
    .byte $CD, $00              ; mov x,#0
spc_setup:
    SPC_ABS $F5, dsp_table      ; mov a,dsp_table+x
    .byte $C4, $F2              ; mov $f2,a
    .byte $3D                   ; inc x
    SPC_ABS $F5, dsp_table      ; mov a,dsp_table+x
    .byte $C4, $F3              ; mov $f3,a
    .byte $3D                   ; inc x
    .byte $C8, dsp_table_end - dsp_table ; cmp x,#length
    SPC_BRANCH $D0, spc_setup   ; bne
    .byte $8F, 125, $FA         ; mov $fa,#125: timer 0 ticks at 8,000 / 125 = 64 Hz
    .byte $8F, $01, $F1         ; mov $f1,#1: timer 0 on
    .byte $8F, $00, NOTE_INDEX  ; mov note,#0
spc_note:
    .byte $F8, NOTE_INDEX       ; mov x,note
    SPC_ABS $F5, notes          ; mov a,notes+x
    .byte $8F, $02, $F2         ; mov $f2,#$02: voice 0 pitch, low
    .byte $C4, $F3              ; mov $f3,a
    .byte $3D                   ; inc x
    SPC_ABS $F5, notes          ; mov a,notes+x
    .byte $8F, $03, $F2         ; mov $f2,#$03: voice 0 pitch, high
    .byte $C4, $F3              ; mov $f3,a
    .byte $3D                   ; inc x
    SPC_ABS $F5, notes          ; mov a,notes+x
    .byte $FD                   ; mov y,a: the note's length in ticks
    .byte $3D                   ; inc x
    .byte $C8, notes_end - notes ; cmp x,#length
    SPC_BRANCH $D0, spc_keep    ; bne
    .byte $CD, $00              ; mov x,#0: the tune again
spc_keep:
    .byte $D8, NOTE_INDEX       ; mov note,x
    .byte $8F, $5C, $F2         ; mov $f2,#$5c
    .byte $8F, $00, $F3         ; mov $f3,#0: key off cleared
    .byte $8F, $4C, $F2         ; mov $f2,#$4c
    .byte $8F, $01, $F3         ; mov $f3,#1: key on voice 0
spc_hold:
    .byte $E4, $FD              ; mov a,$fd: timer 0 ticks since the last read
    SPC_BRANCH $F0, spc_hold    ; beq
    SPC_BRANCH $FE, spc_hold    ; dbnz y
    .byte $8F, $5C, $F2         ; mov $f2,#$5c
    .byte $8F, $01, $F3         ; mov $f3,#1: key off voice 0
spc_gap:
    .byte $E4, $FD              ; mov a,$fd
    SPC_BRANCH $F0, spc_gap     ; beq
    SPC_BRANCH $2F, spc_note    ; bra
dsp_table:                      ; S-DSP register, value
    .byte $6C, $20              ; FLG: out of reset, unmuted, echo writes off
    .byte $5D, >SPC_ADDR(sample_directory) ; DIR
    .byte $0C, $50, $1C, $50    ; main volume
    .byte $2C, $00, $3C, $00, $4D, $00, $2D, $00, $3D, $00 ; no echo, no noise, no pitch modulation
    .byte $00, $7F, $01, $7F    ; voice 0 volume
    .byte $04, $00              ; voice 0 source 0
    .byte $05, $8F, $06, $F4    ; ADSR: instant attack, then a slow fade
    .byte $5C, $00              ; no key off
dsp_table_end:
; The tune: pitch (sound CPU word; $1000 plays the sample at 32,000 samples
; a second, so a 16-sample cycle sounds at pitch x 0.488 Hz), then the length
; in ticks. C5 E5 G5 C6, A5 F5 D5 G5.
notes:
    .word $0430
    .byte 12
    .word $0546
    .byte 12
    .word $0646
    .byte 12
    .word $085F
    .byte 24
    .word $070A
    .byte 12
    .word $0596
    .byte 12
    .word $04B3
    .byte 12
    .word $0646
    .byte 24
notes_end:
    .res (SPC_BASE + $100) - SPC_ADDR(*), $00
sample_directory:               ; source 0 starts and loops at the sample
    .byte <SPC_ADDR(sample), >SPC_ADDR(sample), <SPC_ADDR(sample), >SPC_ADDR(sample)
sample:                         ; one BRR block, shift 11, end and loop: a 16-sample triangle
    .byte $B3, $13, $57, $75, $31, $FD, $B9, $9B, $DF
spc_code_end:
SPC_LENGTH = spc_code_end - spc_code

.segment "CODE"
reset:
    NATIVE_START
    lda #$80
    sta $2100                   ; forced blank
    stz $4200
    lda #$00
    pha
    plb

    ; BG tiles to VRAM $1000
    lda #$80
    sta $2115
    ldx #$1000
    stx $2116
    lda #$01                    ; two registers, $2118/$2119
    sta $4300
    lda #$18
    sta $4301
    ldx #.loword(tiles)
    stx $4302
    lda #^tiles
    sta $4304
    ldx #64
    stx $4305
    lda #$01
    sta $420B

    ; sprite tile 0 to VRAM $2000
    ldx #$2000
    stx $2116
    ldx #.loword(sprite_tile)
    stx $4302
    lda #^sprite_tile
    sta $4304
    ldx #32
    stx $4305
    lda #$01
    sta $420B

    ; BG1 tilemap at $0000: tile 1, palette 0 everywhere
    ldx #$0000
    stx $2116
    ldx #1024
fill_map:
    lda #$01
    sta $2118
    stz $2119
    dex
    bne fill_map

    ; palettes: BG colours 0-15, OBJ colours 128-143
    stz $2121
    stz $4300                   ; one register
    lda #$22
    sta $4301
    ldx #.loword(palette)
    stx $4302
    lda #^palette
    sta $4304
    ldx #32
    stx $4305
    lda #$01
    sta $420B
    lda #$80
    sta $2121
    ldx #.loword(palette + 32)
    stx $4302
    ldx #32
    stx $4305
    lda #$01
    sta $420B

    ; OAM, 544 bytes
    stz $2102
    stz $2103
    lda #$04
    sta $4301
    ldx #.loword(oam)
    stx $4302
    lda #^oam
    sta $4304
    ldx #544
    stx $4305
    lda #$01
    sta $420B

    ; mode 1, BG1 map $0000 and characters $1000, sprites 8/16 at $2000
    lda #$01
    sta $2105
    stz $2107
    sta $210B
    sta $2101
    lda #$11
    sta $212C

    ; HDMA channel 1: BG1HOFS written twice per line
    lda #$02
    sta $4310
    lda #$0D
    sta $4311
    ldx #.loword(hdma_table)
    stx $4312
    lda #^hdma_table
    sta $4314
    lda #$02
    sta $420C
    lda #$0F
    sta $2100                   ; display on, full brightness
    lda #$80
    sta $4200                   ; NMI on

    ; The sound program, with the picture already on. The accumulator stays
    ; 8 bits wide throughout, as the NMI handler expects.
wait_ipl:
    lda $2140
    cmp #$AA
    bne wait_ipl
    lda $2141
    cmp #$BB
    bne wait_ipl
    ldx #SPC_BASE
    stx $2142                   ; load address
    lda #$01
    sta $2141                   ; a block follows
    lda #$CC
    sta $2140
wait_start:
    cmp $2140
    bne wait_start
    ldx #$0000
send_byte:
    lda f:spc_code,x
    sta $2141
    txa
    sta $2140                   ; the byte's number, low 8 bits
wait_byte:
    cmp $2140
    bne wait_byte
    inx
    cpx #SPC_LENGTH
    bne send_byte
    ldy #SPC_BASE
    sty $2142                   ; start address
    stz $2141                   ; no block follows: run
    txa
    clc
    adc #$02                    ; not the last number, and not 0
    bne start_sound
    inc a
start_sound:
    sta $2140
wait_started:
    cmp $2140
    bne wait_started
forever:
    wai
    bra forever

nmi:
    pha
    lda $4210
    lda #$02
    sta $420C                   ; HDMA for the next frame
    pla
    rti

irq:
    rti

SNES_HEADER "ORVANE PPU HDMA", $20, $07, $00, nmi, irq, reset
