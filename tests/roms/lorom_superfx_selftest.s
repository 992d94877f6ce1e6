; SuperFX arithmetic self-test. The GSU computes a list of results into its
; RAM at $0000 (one word each) and stops with an IRQ; the S-CPU compares them
; with the table below, copies them to $7E:0400, counts mismatches at
; $7E:0302 and sets $7E:0300 = $A5 (all passed) or $EE (some failed).
.include "header.inc"
.include "gsu.inc"
.p816
.smart

RESULTS = 19

.segment "ZEROPAGE"
irq_seen: .res 1

.segment "CODE"
reset:
    sei
    clc
    xce
    rep #$10
    sep #$20
    .i16
    .a8
    ldx #$1FFF
    txs
    lda #$00
    pha
    plb
    stz irq_seen
    stz $4200
    stz $3039           ; slow clock
    stz $3037
    lda #$08
    sta $303A           ; RAM to the GSU
    lda #^gsu_entry & $7F
    sta $3034
    lda #<gsu_entry
    sta $301E
    lda #>gsu_entry
    sta $301F
    cli
wait:
    lda irq_seen
    bne check
    wai
    bra wait
check:
    sei
    stz $303A
    ldx #$0000
    ldy #$0000          ; mismatches
compare:
    lda $700000,x
    sta $0400,x
    cmp expected,x
    beq same
    iny
same:
    inx
    cpx #RESULTS * 2
    bne compare
    tya
    sta $0302
    bne failed
    lda #$A5
    bra done
failed:
    lda #$EE
done:
    sta $0300
forever:
    wai
    bra forever

nmi:
    rti

irq:
    pha
    lda $3031
    lda #$01
    sta irq_seen
    pla
    rti

.segment "RODATA"
expected:
    .word $8000         ; ADD 7FFF + 1
    .word $FFFF         ; SUB 0 - 1
    .word $0001         ; ADC 0 + 0 with the carry of FFFF + 1
    .word $0001         ; SBC 5 - 3 with the borrow of 0 - 1
    .word $FFFB         ; MULT -1 x 5
    .word $04FB         ; UMULT 255 x 5
    .word $0626         ; FMULT 1234 x 5678
    .word $0060         ; LMULT low word
    .word $0000         ; DIV2 -1
    .word $C000         ; ASR 8001
    .word $00F0         ; LOB 12F0
    .word $0080         ; HIB 8012
    .word $FF80         ; SEX 0080
    .word $8040         ; MERGE 8000, 4000
    .word $8000         ; ROR 0000 with the carry of LSR 0001
    .word $3412         ; SWAP 1234
    .word $0037         ; LOOP: 1 + 2 + ... + 10
    .word $A55A         ; GETB, GETBH through the ROM buffer
    .word $BEEF         ; STW at an odd address, read back with LDW

; ---- the GSU program (bank $01) ----
.segment "BANK1"
gsu_entry:
    gsu_iwt 1, $7FFF
    gsu_from 1
    gsu_add_i 1
    gsu_sm $0000, 0

    gsu_ibt 1, 0
    gsu_from 1
    gsu_sub_i 1
    gsu_sm $0002, 0

    gsu_iwt 1, $FFFF
    gsu_from 1
    gsu_add_i 1         ; carry out
    gsu_ibt 1, 0
    gsu_from 1
    gsu_adc_i 0
    gsu_sm $0004, 0

    gsu_ibt 1, 0
    gsu_from 1
    gsu_sub_i 1         ; borrow
    gsu_ibt 1, 5
    gsu_ibt 2, 3
    gsu_from 1
    gsu_sbc 2
    gsu_sm $0006, 0

    gsu_iwt 1, $00FF
    gsu_ibt 2, 5
    gsu_from 1
    gsu_mult 2
    gsu_sm $0008, 0
    gsu_from 1
    gsu_umult 2
    gsu_sm $000A, 0

    gsu_iwt 1, $1234
    gsu_iwt 6, $5678
    gsu_from 1
    gsu_lmult
    gsu_sm $000C, 0
    gsu_sm $000E, 4

    gsu_iwt 1, $FFFF
    gsu_from 1
    gsu_div2
    gsu_sm $0010, 0

    gsu_iwt 1, $8001
    gsu_from 1
    gsu_asr
    gsu_sm $0012, 0

    gsu_iwt 1, $12F0
    gsu_from 1
    gsu_lob
    gsu_sm $0014, 0

    gsu_iwt 1, $8012
    gsu_from 1
    gsu_hib
    gsu_sm $0016, 0

    gsu_iwt 1, $0080
    gsu_from 1
    gsu_sex
    gsu_sm $0018, 0

    gsu_iwt 7, $8000
    gsu_iwt 8, $4000
    gsu_merge
    gsu_sm $001A, 0

    gsu_ibt 1, 1
    gsu_from 1
    gsu_lsr             ; carry set, R0 = 0
    gsu_ror
    gsu_sm $001C, 0

    gsu_iwt 1, $1234
    gsu_from 1
    gsu_swap
    gsu_sm $001E, 0

    gsu_ibt 0, 0
    gsu_ibt 12, 10
    gsu_iwt 13, sum_loop
sum_loop:
    gsu_add 12
    gsu_loop
    gsu_nop
    gsu_sm $0020, 0

    gsu_ibt 0, ^rom_bytes & $7F
    gsu_romb
    gsu_iwt 14, rom_bytes
    gsu_getb            ; R0 = $5A
    gsu_inc 14
    gsu_from 0
    gsu_to 0
    gsu_alt1
    gsu_getb            ; GETBH: R0 = $A55A
    gsu_sm $0022, 0

    gsu_iwt 3, $0025
    gsu_iwt 4, $BEEF
    gsu_from 4
    gsu_stw 3           ; $0025 = $EF, $0024 = $BE
    gsu_to 5
    gsu_ldw 3
    gsu_sm $0024, 5

    gsu_stop
    gsu_nop

rom_bytes:
    .byte $5A, $A5

SNES_HEADER "ORVANE SUPERFX TEST", $20, $07, $06, nmi, irq, reset, $15
