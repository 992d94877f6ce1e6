; Sound fixtures of the S-DSP's key-on, envelope clock and register timing:
; SPC700 programs that the sound tests upload through the boot ROM's port
; protocol. Each program is one upload image in bank $81 (ROM offset $8000 +
; n x $800): a length word, then the bytes for sound RAM $0200 onward.
;   image 0  voice 1 keyed on with direct GAIN 127; ADSR1 is never written
;   image 1  voice 0 plays an old note (source 1), then source 0 is keyed on
;   image 2  the same with another old note (source 2 at another pitch)
;   image 3  voice 0 keyed on with a GAIN rate after a delay (tests patch both)
;   image 4  KON written while KOFF is set; KOFF cleared later
;   image 5  voice 0 keyed on with ADSR attack rate 14
; Every image is the same player: it walks a table of (S-DSP register, value)
; pairs at $0280 and writes each through $F2/$F3; the pair $FF,n waits n
; ticks of timer 0 (500 a second: 64 samples), $FD,n idles n turns of a
; DBNZ loop (6 clocks each), and $FE ends the table: the program then
; answers $77 on port 0 and idles. The directory at $0300 (DIR 3) lists
; three one-block samples at $0400, each shift 12, filter 0, END and LOOP:
;   source 0  0 1 2 3 4 5 6 7 6 5 4 3 2 1 0 -1 (x 2,048)
;   source 1  a square, 7 x 4 then -8 x 4, twice
;   source 2  -8 -8 7 7 ... alternating in pairs
; The cartridge itself uploads image 0 and plays it, so the game build sounds
; a voice that only ever had its GAIN written.
.include "header.inc"
.include "spc_upload.inc"
.p816
.smart

SPC_BASE = $0200
TABLE = $0280

; One upload image: `entries` is a macro that emits the table's pairs.
.macro SPC_IMAGE entries
    .local image_start, image_end, next, wait, tick, delay, idle, done, done_far
    .word image_end - image_start
image_start:
    .byte $8F, 16, $FA          ; mov $fa,#16: timer 0 at 8,000 / 16 = 500 Hz
    .byte $8F, $01, $F1         ; mov $f1,#1: timer 0 on, boot ROM off
    .byte $CD, $00              ; mov x,#0
next:
    .byte $F5, <TABLE, >TABLE   ; mov a,table+x
    .byte $3D                   ; inc x
    .byte $68, $FF              ; cmp a,#$ff
    .byte $F0, <(wait - (* + 1))    ; beq wait
    .byte $68, $FD              ; cmp a,#$fd
    .byte $F0, <(delay - (* + 1))   ; beq delay
    .byte $68, $FE              ; cmp a,#$fe
    .byte $F0, <(done_far - (* + 1)) ; beq done
    .byte $C4, $F2              ; mov $f2,a
    .byte $F5, <TABLE, >TABLE   ; mov a,table+x
    .byte $3D                   ; inc x
    .byte $C4, $F3              ; mov $f3,a
    .byte $2F, <(next - (* + 1))    ; bra next
wait:
    .byte $F5, <TABLE, >TABLE   ; mov a,table+x
    .byte $3D                   ; inc x
    .byte $FD                   ; mov y,a
    .byte $E4, $FD              ; mov a,$fd: clears ticks counted so far
tick:
    .byte $E4, $FD              ; mov a,$fd
    .byte $F0, <(tick - (* + 1))    ; beq tick
    .byte $FE, <(tick - (* + 1))    ; dbnz y,tick
    .byte $2F, <(next - (* + 1))    ; bra next
delay:
    .byte $F5, <TABLE, >TABLE   ; mov a,table+x
    .byte $3D                   ; inc x
    .byte $FD                   ; mov y,a
idle:
    .byte $FE, <(idle - (* + 1))    ; dbnz y,idle
    .byte $2F, <(next - (* + 1))    ; bra next
done_far:
done:
    .byte $8F, $77, $F4         ; mov $f4,#$77
    .byte $2F, $FE              ; bra *
    .res TABLE - SPC_BASE - (* - image_start), $00
    entries
    .byte $FE
    .res $0300 - SPC_BASE - (* - image_start), $00
    .byte $00, $04, $00, $04    ; source 0 at $0400
    .byte $09, $04, $09, $04    ; source 1 at $0409
    .byte $12, $04, $12, $04    ; source 2 at $0412
    .res $0400 - SPC_BASE - (* - image_start), $00
    .byte $C3, $01, $23, $45, $67, $65, $43, $21, $0F
    .byte $C3, $77, $77, $88, $88, $77, $77, $88, $88
    .byte $C3, $88, $77, $88, $77, $88, $77, $88, $77
image_end:
.endmacro

; Out of reset, unmuted, echo writes off; DIR 3; main volume 127; no echo,
; pitch modulation or noise; no key-off.
.macro SETUP
    .byte $6C, $20, $5D, $03, $0C, $7F, $1C, $7F
    .byte $2C, $00, $3C, $00, $4D, $00, $2D, $00, $3D, $00, $5C, $00
.endmacro

.macro GAIN_ONLY
    SETUP
    .byte $10, $7F, $11, $7F    ; voice 1 volume
    .byte $14, $00              ; source 0
    .byte $17, $7F              ; direct GAIN 127
    .byte $12, $00, $13, $10    ; pitch $1000
    .byte $4C, $02              ; key on voice 1
.endmacro

; An old note on voice 0 (source, pitch low, pitch high), four ticks, then
; source 0 at pitch $1000 keyed on over it without a key-off.
.macro OLD_THEN_NEW src, plo, phi
    SETUP
    .byte $00, $7F, $01, $7F
    .byte $04, src, $02, plo, $03, phi
    .byte $05, $8F, $06, $E0    ; ADSR: attack 15, decay 0, sustain level 7, rate 0
    .byte $4C, $01
    .byte $FF, 4
    .byte $04, $00, $02, $00, $03, $10
    .byte $4C, $00, $4C, $01
.endmacro
.macro OLD_A
    OLD_THEN_NEW $01, $00, $0C
.endmacro
.macro OLD_B
    OLD_THEN_NEW $02, $00, $14
.endmacro

; GAIN $C1 (linear increase, rate 1) and the idle before the key-on are the
; values the tests patch.
.macro GAIN_RATE
    SETUP
    .byte $00, $7F, $01, $7F, $04, $00, $02, $00, $03, $10
    .byte $07, $C1
    .byte $FD, 1
    .byte $4C, $01
.endmacro

.macro KON_UNDER_KOFF
    SETUP
    .byte $00, $7F, $01, $7F, $04, $00, $02, $00, $03, $10
    .byte $05, $8F, $06, $E0
    .byte $5C, $01, $4C, $01
    .byte $FF, 2
    .byte $5C, $00
    .byte $FF, 4
.endmacro

.macro ATTACK_14
    SETUP
    .byte $00, $7F, $01, $7F, $04, $00, $02, $00, $03, $10
    .byte $05, $8E, $06, $E0    ; attack 14: rate 29
    .byte $4C, $01
.endmacro

.segment "CODE"
reset:
    NATIVE_START
    lda #$00
    pha
    plb
    SPC_UPLOAD image0
forever:
    wai
    bra forever

nmi:
irq:
    rti

.segment "BANK1"
image0:
    SPC_IMAGE GAIN_ONLY
    .res $0800 - (* - image0), $00
    SPC_IMAGE OLD_A
    .res $1000 - (* - image0), $00
    SPC_IMAGE OLD_B
    .res $1800 - (* - image0), $00
    SPC_IMAGE GAIN_RATE
    .res $2000 - (* - image0), $00
    SPC_IMAGE KON_UNDER_KOFF
    .res $2800 - (* - image0), $00
    SPC_IMAGE ATTACK_14

SNES_HEADER "ORVANE DSP KEY-ON", $20, $07, $00, nmi, irq, reset
