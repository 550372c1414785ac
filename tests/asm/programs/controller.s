; A small controller, in m68hc11-as syntax
REGS = 0x1000
PORTA = 0x00
PORTB = 0x04
TFLG2 = 0x25
SCSR = 0x2E
SCDR = 0x2F
RDRF = 0x20
TDRE = 0x80
BUFLEN = 16
	.macro PUTC c
	ldaa #\c
	jsr OUTCH
	.endm
	.text
RESET:	lds #0x00FF
	ldx #REGS
	clr PORTB,x
	bset PORTA,x,#0x80
	PUTC 62
MAIN:	jsr INCH
	cmpa #97
	blo UPPER
	suba #32
UPPER:	ldy #CMDTAB
NEXT:	ldab 0,y
	beq MAIN
	cba
	beq FOUND
	ldab #3
	aby
	bra NEXT
FOUND:	ldx 1,y
	jsr 0,x
	bra MAIN
INCH:	ldx #REGS
WAIT:	brclr SCSR,x,#RDRF,WAIT
	ldaa SCDR,x
	rts
OUTCH:	ldx #REGS
WAIT2:	brclr SCSR,x,#TDRE,WAIT2
	staa SCDR,x
	rts
CMDA:	PUTC 65
	rts
CMDB:	bclr PORTA,x,#0x80
	rts
CMDC:	ldd #(BUFLEN*2+1)<<4
	std BUF
	rts
TIMER:	ldx #REGS
	bclr TFLG2,x,#0xBF
	inc TICKS
	rti
CMDTAB:	.byte 65
	.word CMDA
	.byte 66
	.word CMDB
	.byte 67
	.word CMDC
	.byte 0
BANNER:	.ascii "Ready"
	.byte 13,10,0
VECTORS: .word TIMER,RESET
TICKS:	.skip 1
BUF:	.skip BUFLEN
