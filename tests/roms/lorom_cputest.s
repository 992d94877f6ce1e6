; Self-checking 65816 instruction test. Each case leaves its result in A
; (16-bit) and EXPECT compares it with the right value. Results in work RAM:
;   $0000 cases run, $0002 cases passed, $0004 failures x 2,
;   $0006 $A55A when finished, $0010.. numbers of the failed cases.
; Afterwards the program waits with WAI (interrupts disabled).
.include "header.inc"
.p816
.smart

case_no    = $0000
pass_count = $0002
fail_count = $0004
done       = $0006
tmp        = $0008
fail_list  = $0010
scratch    = $0100

; A (16-bit) must equal `value`
.macro EXPECT value
    rep #$30
    ldx #value
    jsr check
.endmacro

; NVZC flags of P into A (16-bit)
.macro FLAGS
    php
    sep #$20
    pla
    rep #$30
    and #$00C3
.endmacro

; 8-bit A result with its NVZC flags: (flags << 8) | A
.macro RESULT8
    sta tmp
    php
    sep #$20
    pla
    sta tmp+1
    rep #$30
    lda tmp
    and #$C3FF
.endmacro

.segment "CODE"
reset:
    sei
    clc
    xce
    rep #$30
    ldx #$1FFF
    txs
    lda #$0000
    tcd
    pea $0000
    plb
    plb
    stz case_no
    stz pass_count
    stz fail_count
    stz done

    ; --- loads, stores, binary arithmetic
    lda #$1234
    EXPECT $1234
    clc
    lda #$1234
    adc #$4321
    EXPECT $5555
    sep #$20
    clc
    lda #$7F
    adc #$01
    RESULT8
    EXPECT $C080
    sep #$20
    sec
    lda #$50
    sbc #$30
    RESULT8
    EXPECT $0120
    sep #$20
    sec
    lda #$30
    sbc #$50
    RESULT8
    EXPECT $80E0
    sec
    lda #$0000
    sbc #$0001
    EXPECT $FFFF
    lda #$F0F0
    and #$FF00
    ora #$000F
    eor #$FFFF
    EXPECT $0FF0

    ; --- decimal mode
    sed
    sep #$20
    clc
    lda #$45
    adc #$38
    cld
    RESULT8
    and #$03FF
    EXPECT $0083
    sed
    sep #$20
    sec
    lda #$42
    sbc #$17
    cld
    RESULT8
    and #$03FF
    EXPECT $0125
    sed
    clc
    lda #$1999
    adc #$0001
    cld
    EXPECT $2000
    sed
    sep #$20
    clc
    lda #$99
    adc #$01
    cld
    RESULT8
    and #$03FF
    EXPECT $0300
    sed
    sec
    lda #$1000
    sbc #$0001
    cld
    EXPECT $0999

    ; --- shifts and read-modify-write
    lda #$4001
    sta scratch
    asl scratch
    lda scratch
    EXPECT $8002
    sep #$20
    lda #$02
    sta scratch
    sec
    ror scratch
    lda scratch
    RESULT8
    EXPECT $8081
    clc
    lda #$8001
    rol a
    EXPECT $0002
    clv
    sec
    lda #$8001
    rol a
    FLAGS
    EXPECT $0001
    lda #$0003
    lsr a
    EXPECT $0001
    lda #$00FF
    sta scratch
    inc scratch
    lda scratch
    EXPECT $0100
    clc
    sep #$20
    lda #$00
    sta scratch
    dec scratch
    lda scratch
    RESULT8
    EXPECT $80FF
    lda #$00F0
    sta scratch
    lda #$0F0F
    tsb scratch
    lda scratch
    EXPECT $0FFF
    lda #$FFFF
    sta scratch
    lda #$00F0
    trb scratch
    lda scratch
    EXPECT $FF0F
    clc
    clv
    lda #$00F0
    sta scratch
    lda #$0F0F
    tsb scratch
    FLAGS
    EXPECT $0002
    lda #$FFFF
    sta scratch
    stz scratch
    lda scratch
    EXPECT $0000

    ; --- block moves
    lda #$2211
    sta $0200
    lda #$4433
    sta $0202
    ldx #$0200
    ldy #$0300
    lda #$0003
    mvn $00, $00
    txa
    EXPECT $0204
    lda $0302
    EXPECT $4433
    ldx #$0203
    ldy #$0403
    lda #$0003
    mvp $00, $00
    lda $0400
    EXPECT $2211

    ; --- calls and the stack
    lda #$0000
    jsr sub_near
    EXPECT $ABCD
    jsl sub_long
    EXPECT $1357
    jsl far_sub
    EXPECT $0081
    pea $BEEF
    pla
    EXPECT $BEEF
    per per_target
    pla
per_target:
    EXPECT .loword(per_target)
    lda #$7531
    sta $10 + $40
    pei ($50)
    pla
    EXPECT $7531
    pea $4242
    lda $01,s
    ply
    EXPECT $4242
    lda #$1234
    xba
    EXPECT $3412

    ; --- indirect modes
    lda #$CAFE
    sta $0250
    lda #$0250
    sta $20
    lda #$0240
    sta $22
    sta $24
    lda #$007E
    sta $26
    ldx #$0004
    lda ($1C,x)
    EXPECT $CAFE
    ldy #$0010
    lda ($22),y
    EXPECT $CAFE
    ldy #$0010
    lda [$24],y
    EXPECT $CAFE
    pea $0240
    ldy #$0010
    lda ($01,s),y
    ply
    EXPECT $CAFE
    lda #$6789
    sta f:$7F1234
    lda #$0000
    lda f:$7F1234
    EXPECT $6789
    lda #$A1B2
    sta f:$7F0008
    pea $7E7E
    plb
    plb
    ldx #$0010
    lda $FFF8,x
    pea $0000
    plb
    plb
    EXPECT $A1B2

    ; --- widths and transfers
    ldx #$1234
    sep #$10
    rep #$10
    txa
    EXPECT $0034
    sep #$10
    ldx #$FF
    inx
    rep #$10
    txa
    EXPECT $0000
    lda #$1234
    sep #$20
    lda #$56
    rep #$20
    EXPECT $1256
    lda #$1234
    sep #$20
    tax
    rep #$20
    txa
    EXPECT $1234
    lda #$0300
    tcd
    lda #$5A5A
    sta $10
    lda #$0000
    tcd
    lda $0310
    EXPECT $5A5A
    tsc
    sta $0120
    lda #$1E00
    tcs
    tsc
    tay
    lda $0120
    tcs
    tya
    EXPECT $1E00

    ; --- flags
    clc
    clv
    lda #$8000
    bit #$4000
    FLAGS
    EXPECT $0082
    lda #$C000
    sta scratch
    lda #$0000
    clc
    bit scratch
    FLAGS
    EXPECT $00C2
    clv
    lda #$0005
    cmp #$0007
    FLAGS
    EXPECT $0080
    clv
    ldx #$0010
    cpx #$0010
    FLAGS
    EXPECT $0003
    sep #$C3
    php
    rep #$C3
    plp
    FLAGS
    EXPECT $00C3
    tsc
    sta $0122
    clv
    sec
    xce
    clc
    xce
    rep #$30
    lda $0122
    tcs
    FLAGS
    EXPECT $0001

    ; --- branches and jumps
    lda #$0001
    brl over_bad
    lda #$0BAD
over_bad:
    EXPECT $0001
    ldx #$0000
    sec
    bcs :+
    ldx #$0BAD
:   clv
    bvc :+
    ldx #$0BAD
:   lda #$8000
    bmi :+
    ldx #$0BAD
:   lda #$0001
    bpl :+
    ldx #$0BAD
:   clc
    bcc :+
    ldx #$0BAD
:   txa
    EXPECT $0000
    ldx #$0002
    jmp (.loword(jump_table),x)
jump_bad:
    lda #$0BAD
    bra jump_join
jump_good:
    lda #$600D
jump_join:
    EXPECT $600D
    lda #$0001
    .byte $42, $EA          ; WDM skips its operand byte
    inc a
    EXPECT $0002

    ; --- finished
    lda #$A55A
    sta done
forever:
    wai
    bra forever

; A = result, X = expected
check:
    .a16
    .i16
    stx tmp
    cmp tmp
    beq @pass
    ldy fail_count
    cpy #$0040
    bcs @count
    lda case_no
    sta fail_list,y
    iny
    iny
    sty fail_count
    bra @count
@pass:
    inc pass_count
@count:
    inc case_no
    rts

sub_near:
    lda #$ABCD
    rts

sub_long:
    lda #$1357
    rtl

jump_table:
    .word .loword(jump_bad), .loword(jump_good)

nmi:
irq:
    rti

.segment "BANK1"
far_sub:
    .a16
    .i16
    sep #$20
    phk
    pla
    rep #$20
    and #$00FF
    rtl

SNES_HEADER "ORVANE CPU TEST", $20, $07, $00, nmi, irq, reset
