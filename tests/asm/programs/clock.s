; Clock and stopwatch on the output compare and input capture, in m68hc11-as syntax
REGBASE = 0x1000
PORTA = 0x00
PORTB = 0x04
TCNT = 0x0E
TIC1 = 0x10
TOC2 = 0x18
TCTL2 = 0x21
TMSK1 = 0x22
TFLG1 = 0x23
TMSK2 = 0x24
TFLG2 = 0x25
PACTL = 0x26
OC2F = 0x40
IC1F = 0x04
RTIF = 0x40
LED = 0x40
TICK_CYCLES = 2000000/100
RTI_RATE_BITS = 3
; page-zero RAM
hundredths = 0x00
seconds = 0x01
minutes = 0x02
hours = 0x03
sw_running = 0x04
sw_start = 0x05
sw_ticks = 0x07
sw_result = 0x09
blink_count = 0x0B

	.text
Start:	lds #0x00FF
	ldx #REGBASE
	clr hundredths
	clr seconds
	clr minutes
	clr hours
	clr sw_running
	ldaa #0x10
	staa TCTL2,x
	ldaa PACTL,x
	anda #0xFC
	oraa #RTI_RATE_BITS
	staa PACTL,x
	ldd TCNT,x
	addd #TICK_CYCLES
	std TOC2,x
	ldaa #OC2F|IC1F
	staa TFLG1,x
	staa TMSK1,x
	bset TMSK2,x,#RTIF
	cli
Idle:	wai
	bra Idle

OnTick:	ldx #REGBASE
	ldd TOC2,x
	addd #TICK_CYCLES
	std TOC2,x
	bclr TFLG1,x,#0xBF
	tst sw_running
	beq Lclock
	ldd *sw_ticks
	addd #1
	std *sw_ticks
Lclock:	ldaa *hundredths
	adda #1
	daa
	staa *hundredths
	bne Ldone
	ldaa *seconds
	bsr BcdStep60
	staa *seconds
	bne Ldone
	ldaa *minutes
	bsr BcdStep60
	staa *minutes
	bne Ldone
	ldaa *hours
	adda #1
	daa
	cmpa #0x24
	bne Lhour
	clra
Lhour:	staa *hours
Ldone:	rti

BcdStep60: adda #1
	daa
	cmpa #0x60
	bne Lkeep
	clra
Lkeep:	tsta
	rts

OnCapture: ldx #REGBASE
	bclr TFLG1,x,#0xFB
	ldaa *sw_running
	bne Lstop
	ldd TIC1,x
	std *sw_start
	ldd #0
	std *sw_ticks
	com sw_running
	rti
Lstop:	clr sw_running
	ldd *sw_ticks
	std *sw_result
	stab PORTB,x
	rti

OnRealTime: ldx #REGBASE
	bclr TFLG2,x,#0xBF
	inc blink_count
	ldaa *blink_count
	anda #15
	bne Lsame
	ldaa PORTA,x
	eora #LED
	staa PORTA,x
Lsame:	rti

Unused:	bra Unused

	.section .vectors,"a"
	.word Unused,Unused,Unused,Unused
	.word Unused,Unused,Unused,Unused
	.word OnTick,Unused
	.word Unused,Unused,OnCapture
	.word OnRealTime
	.word Unused,Unused,Unused,Unused
	.word Start,Start,Start
