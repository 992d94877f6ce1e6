; Sound fixture for save states taken in the middle of the S-DSP's timing:
; the cartridge uploads one program of the player in spc_player.inc through
; the boot ROM's protocol and plays it. Four voices (source 0 at different
; pitches, direct GAIN 127, panned) feed an echo with feedback, and a fifth
; plays the noise quietly (so that no stretch of the sound repeats). The
; program keys the four on in turn every 90 clocks or so, so that most of
; the time a KON write waits for the poll that takes it, and rewrites EDL
; between 14 and 15 as it goes, so that most of the time the pass under way
; keeps a length EDL no longer gives. It runs until the machine stops.
.include "header.inc"
.include "spc_upload.inc"
.include "spc_player.inc"
.p816
.smart

VOICE_LOOP = 40                 ; pair index of the loop's first KON

.macro STATE_PLAYER
    SETUP
    .byte $00, $28, $01, $08, $03, $10, $07, $7F    ; voice 0: left, pitch $1000
    .byte $10, $08, $11, $28, $13, $0C, $17, $7F    ; voice 1: right, pitch $0C00
    .byte $20, $18, $21, $18, $23, $14, $27, $7F    ; voice 2: middle, pitch $1400
    .byte $30, $20, $31, $10, $33, $08, $37, $7F    ; voice 3: left of middle, pitch $0800
    .byte $40, $08, $41, $08, $47, $7F, $3D, $10    ; voice 4: the noise, quiet
    .byte $4C, $10                                  ; keyed on once
    .byte $6D, $80, $7D, $0F, $0D, $40, $0F, $40    ; echo at $8000, EDL 15, feedback, FIR 0
    .byte $2C, $30, $3C, $30, $4D, $0F, $6C, $1A    ; echo volume, echo on voices 0-3, writes on, noise rate 26
    .byte $FF, 1
    .byte $4C, $01, $FD, 3
    .byte $4C, $02, $FD, 3
    .byte $7D, $0E, $FD, 3
    .byte $4C, $04, $FD, 3
    .byte $4C, $08, $FD, 3
    .byte $7D, $0F, $FD, 3
    .byte $FA, VOICE_LOOP
.endmacro

.segment "CODE"
reset:
    NATIVE_START
    lda #$00
    pha
    plb
    SPC_UPLOAD image
forever:
    wai
    bra forever

nmi:
irq:
    rti

.segment "BANK1"
image:
    SPC_IMAGE STATE_PLAYER

SNES_HEADER "ORVANE DSP STATES", $20, $07, $00, nmi, irq, reset
