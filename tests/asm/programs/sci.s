; Interrupt-driven SCI driver with ring buffers, in m68hc11-as syntax
REGS = 0x1000
PORTD = 0x08
DDRD = 0x09
BAUD = 0x2B
SCCR1 = 0x2C
SCCR2 = 0x2D
SCSR = 0x2E
SCDR = 0x2F
TDRE = 0x80
TC = 0x40
RDRF = 0x20
OR = 0x08
TIE = 0x80
RIE = 0x20
TE = 0x08
RE = 0x04
BAUD_9600 = 0x30
RTS_LINE = 0x20
RING_SIZE = 16
RING_MASK = RING_SIZE-1
CR = 13
LF = 10
; page-zero RAM
rx_head = 0x00
rx_tail = 0x01
tx_head = 0x02
tx_tail = 0x03
overruns = 0x04
rx_ring = 0x05
tx_ring = rx_ring+RING_SIZE
line = tx_ring+RING_SIZE
LINE_END = line+40

	.macro ring_put ring,head
	ldx #\ring
	ldab *\head
	abx
	staa 0,x
	incb
	andb #RING_MASK
	stab *\head
	.endm

	.macro wait_status bit
w\@:	brclr SCSR,x,#\bit,w\@
	.endm

	.text
reset:	lds #0x00FF
	ldx #REGS
	clra
	staa *rx_head
	staa *rx_tail
	staa *tx_head
	staa *tx_tail
	staa *overruns
	ldaa #BAUD_9600
	staa BAUD,x
	clr SCCR1,x
	ldaa #RIE|TE|RE
	staa SCCR2,x
	bset DDRD,x,#RTS_LINE
	bclr PORTD,x,#RTS_LINE
	cli
	ldy #banner
	jsr put_string

main_loop: ldy #line
Lread:	jsr get_char
	cmpa #CR
	beq Lline_done
	cmpa #'a
	blo Lkeep
	cmpa #'z
	bhi Lkeep
	suba #32
Lkeep:	cpy #LINE_END-1
	bhs Lread
	staa 0,y
	iny
	jsr put_char
	bra Lread
Lline_done: clr 0,y
	ldy #crlf
	jsr put_string
	ldy #line
	jsr put_string
	ldy #crlf
	jsr put_string
	bra main_loop

get_char: ldab *rx_tail
Lwait:	cmpb *rx_head
	beq Lwait
	ldx #rx_ring
	abx
	ldaa 0,x
	incb
	andb #RING_MASK
	stab *rx_tail
	rts

put_char: psha
Lfull:	ldab *tx_head
	incb
	andb #RING_MASK
	cmpb *tx_tail
	beq Lfull
	pula
	sei
	ring_put tx_ring,tx_head
	ldx #REGS
	bset SCCR2,x,#TIE
	cli
	rts

put_string: ldaa 0,y
	beq Lend
	pshy
	jsr put_char
	puly
	iny
	bra put_string
Lend:	rts

sci_interrupt: ldx #REGS
	ldaa SCSR,x
	bita #OR
	beq Lno_overrun
	inc overruns
Lno_overrun: brclr SCSR,x,#RDRF,Lno_rx
	ldaa SCDR,x
	ldab *rx_head
	incb
	andb #RING_MASK
	cmpb *rx_tail
	beq Lno_rx
	ring_put rx_ring,rx_head
	ldx #REGS
Lno_rx:	brclr SCCR2,x,#TIE,Ldone
	brclr SCSR,x,#TDRE,Ldone
	ldab *tx_tail
	cmpb *tx_head
	bne Lsend
	bclr SCCR2,x,#TIE
	rti
Lsend:	ldy #tx_ring
	aby
	ldaa 0,y
	staa SCDR,x
	incb
	andb #RING_MASK
	stab *tx_tail
Ldone:	rti

put_polled: ldx #REGS
	wait_status TDRE
	staa SCDR,x
	wait_status TC
	rts

banner:	.ascii "SCI driver ready"
crlf:	.byte CR,LF,0
prompt:	.ascii "> "
	.byte 0
	.byte 0,0,0
	.byte 0xFF,0xFF,0xFF,0xFF

	.section .vectors,"a"
	.word sci_interrupt
	.section .reset,"a"
	.word reset
