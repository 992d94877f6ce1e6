; Sound fixtures of the S-DSP's key-on, envelope, echo and register timing:
; SPC700 programs that the sound tests upload through the boot ROM's port
; protocol. Each program is one upload image in bank $81 (ROM offset $8000 +
; n x $800) of the player in spc_player.inc; the tests patch the values of
; table pairs (and the fine-delay slots) to make their cases.
;   image 0  voice 1 keyed on with direct GAIN 127; ADSR1 is never written
;   image 1  voice 0 plays an old note (source 1), then source 0 is keyed on
;   image 2  the same with another old note (source 2 at another pitch)
;   image 3  voice 0 keyed on with a GAIN rate after a delay (tests patch both)
;   image 4  KON written while KOFF is set; KOFF cleared later
;   image 5  voice 0 keyed on with ADSR1, ADSR2 and GAIN, which change later
;   image 6  two KON writes at patched clocks (voice 0 left, voice 1 right)
;   image 7  voice 0 sounding; KOFF set and cleared again at patched clocks
;   image 8  echo writes with ESA and EDL changing between passes
;   image 9  voice 0 plays source 3 (filter 1), then source 4 (filter 2)
; The cartridge itself uploads image 0 and plays it, so the game build sounds
; a voice that only ever had its GAIN written.
.include "header.inc"
.include "spc_upload.inc"
.include "spc_player.inc"
.p816
.smart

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

; ADSR1, ADSR2 and GAIN at the key-on, and again after a wait: the values
; the tests patch (as assembled: ADSR attack 14, sustain level 7).
.macro ENVELOPE
    SETUP
    .byte $00, $7F, $01, $7F, $04, $00, $02, $00, $03, $10
    .byte $05, $8E, $06, $E0, $07, $00
    .byte $4C, $01
    .byte $FF, 4
    .byte $07, $00, $06, $E0, $05, $8E
    .byte $FF, 40
.endmacro

; Voice 0 (left only) and voice 1 (right only) ready with direct GAIN 127;
; then an idle and fine delay A before the first KON write, fine delay B
; (60 clocks less its shortened slots) before the second.
.macro KEY_TIMING
    SETUP
    .byte $00, $7F, $01, $00, $04, $00, $07, $7F, $02, $00, $03, $10
    .byte $10, $00, $11, $7F, $14, $00, $17, $7F, $12, $00, $13, $10
    .byte $FD, 1, $FC, 0
    .byte $4C, $01
    .byte $FB, 0
    .byte $4C, $02
    .byte $FF, 2
.endmacro

; Voice 0 keyed on with direct GAIN 127; a tick later, after an idle and
; fine delay A, KOFF is set and cleared by the next pair (30 clocks on).
.macro KOFF_PULSE
    SETUP
    .byte $00, $7F, $01, $7F, $04, $00, $07, $7F
    .byte $4C, $01
    .byte $02, $00, $03, $10
    .byte $FF, 1
    .byte $FD, 1, $FC, 0
    .byte $5C, $01, $5C, $00
    .byte $FF, 2
.endmacro

; Voice 0 plays the noise (a new value every sample) into the echo; no
; echo volume, feedback or filter, so each sample writes its own voice
; output. ESA $40 and EDL 1 (512 frames), then echo writes on; EDL 2 after
; 12 ticks, ESA $60 after 20 more, EDL 0 after 8 more.
.macro ECHO_PASSES
    SETUP
    .byte $00, $7F, $01, $7F, $07, $7F, $3D, $01, $4D, $01
    .byte $4C, $01
    .byte $6D, $40, $7D, $01
    .byte $FF, 1
    .byte $6C, $1F
    .byte $FF, 12
    .byte $7D, $02
    .byte $FF, 20
    .byte $6D, $60
    .byte $FF, 8
    .byte $7D, $00
    .byte $FF, 8
.endmacro

; Voice 0 keyed on with source 3 (its filter climbs to a steady value),
; then source 4 (filter 2, all nibbles 0) keyed on over it. The pitch is
; written after the first KON, so the voice decodes nothing before.
.macro BRR_HISTORY
    SETUP
    .byte $00, $7F, $01, $7F, $04, $03, $07, $7F
    .byte $4C, $01
    .byte $02, $00, $03, $10
    .byte $FF, 4
    .byte $04, $04
    .byte $4C, $01
    .byte $FF, 4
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
    SPC_IMAGE ENVELOPE
    .res $3000 - (* - image0), $00
    SPC_IMAGE KEY_TIMING
    .res $3800 - (* - image0), $00
    SPC_IMAGE KOFF_PULSE
    .res $4000 - (* - image0), $00
    SPC_IMAGE ECHO_PASSES
    .res $4800 - (* - image0), $00
    SPC_IMAGE BRR_HISTORY, filtered

SNES_HEADER "ORVANE DSP KEY-ON", $20, $07, $00, nmi, irq, reset
