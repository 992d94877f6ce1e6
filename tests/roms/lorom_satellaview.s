; A cartridge whose header says Satellaview (cartridge type $E5): its base
; cartridge is not emulated, and the program idles.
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

SNES_HEADER "ORVANE BSX HEADER", $20, $07, $00, vblank, vblank, reset, $E5
