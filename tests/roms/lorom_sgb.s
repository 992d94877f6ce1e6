; A cartridge whose header says Super Game Boy (cartridge type $E3): the
; Game Boy on the board is not emulated, and the program idles.
.include "header.inc"
.p816
.smart

.segment "CODE"
reset:
    sei
idle:
    bra idle

vblank:
    rti

SNES_HEADER "ORVANE SGB HEADER", $20, $07, $00, vblank, vblank, reset, $E3
