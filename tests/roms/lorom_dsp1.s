; DSP-1 board fixture: the basic program under a LoROM header of cartridge
; type $03 (ROM with a DSP coprocessor).
.include "header.inc"
.include "basic_program.inc"

SNES_HEADER "ORVANE DSP1", $20, $07, $00, nmi, irq, reset, $03
