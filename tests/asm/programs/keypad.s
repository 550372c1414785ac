; Keypad scanner and code lock, in m68hc11-as syntax
; A 4 x 4 keypad on port C (rows PC0-PC3 driven low one at a time,
; columns PC4-PC7 read with pull-ups), scanned every 5 ms by TOC3. A
; table-driven state machine debounces the keys; a second one collects
; a four-digit code and opens the lock on PORTB bit 0 when it matches.

REGS = 0x1000
PORTB = 0x04
PORTC = 0x03
DDRC = 0x07
TCNT = 0x0E
TOC3 = 0x1A
TMSK1 = 0x22
TFLG1 = 0x23

OC3F = 0b00100000
LOCK = 0b00000001	; PORTB: the lock's coil
BEEPER = 0b00000010
ROWS_OUT = 0b00001111
SCAN_CYCLES = 2000*5	; 5 ms at 2 MHz
DEBOUNCE_SCANS = 4	; 20 ms of the same key
CODE_LENGTH = 4
NO_KEY = 0xFF
KEYS = 16
BEEP_ON_KEY = 1
LONG_BEEP = 0

; States of the key machine, and of the code machine
ST_IDLE = 0
ST_BOUNCE = 1
ST_DOWN = 2
ST_RELEASE = 3
CS_ENTER = 0
CS_OPEN = 1

; RAM at $0000
key_state = 0x00
candidate = 0x01	; the key being debounced
bounce_count = 0x02
key_ready = 0x03	; a debounced key, or NO_KEY
code_state = 0x04
digits_in = 0x05
entered = 0x06
open_ticks = 0x0A

; Jumps through entry index of the table (B is used)
	.macro DISPATCH table,index
	ldx #\table
	ldab *\index
	aslb
	abx
	ldx 0,x
	jmp 0,x
	.endm

; Sets bits of PORTB
	.macro PORTB_ON bits
	ldx #REGS
	bset PORTB,x,#\bits
	.endm

; Clears them
	.macro PORTB_OFF bits
	ldx #REGS
	bclr PORTB,x,#\bits
	.endm

	.text
start:	lds #0x00FF
	ldx #REGS
	ldaa #ROWS_OUT
	staa DDRC,x
	clr PORTB,x
	clr key_state
	clr code_state
	clr digits_in
	ldaa #NO_KEY
	staa *key_ready
	ldd TCNT,x
	addd #SCAN_CYCLES
	std TOC3,x
	bset TMSK1,x,#OC3F
	cli
main:	ldaa *key_ready
	cmpa #NO_KEY
	beq main
	ldab #NO_KEY
	stab *key_ready
	jsr code_machine
	bra main

; TOC3 every 5 ms: the next compare, one scan, one step of the machine
on_scan:	ldx #REGS
	ldd TOC3,x
	addd #SCAN_CYCLES
	std TOC3,x
	ldaa #OC3F
	staa TFLG1,x
	bsr scan_keys	; A: the key index or NO_KEY
	dispatch key_states,key_state

; A: the index (0..15) of the key held down, or NO_KEY
scan_keys:	ldab #0b11111110	; row 0 low
	clra	; the row's first key
L_row:	stab PORTC,x
	pshb
	ldab PORTC,x
	comb	; the columns low are ones now
	andb #0b11110000
	bne L_found
	pulb
	adda #4
	sec
	rolb
	cmpb #0b11101111	; past row 3
	bne L_row
	ldaa #NO_KEY
	rts
L_found:	ins
L_column:	aslb
	bcs L_done
	inca
	bra L_column
L_done:	rts	; PC7 is the first column

; The key machine's states: A the key scanned
key_idle:	cmpa #NO_KEY
	beq L_stay
	staa *candidate
	ldaa #DEBOUNCE_SCANS
	staa *bounce_count
	ldaa #ST_BOUNCE
	staa *key_state
L_stay:	rti

key_bounce:	cmpa *candidate
	bne L_lost
	dec bounce_count
	bne L_wait
	ldab *candidate
	ldx #key_codes
	abx
	ldaa 0,x
	staa *key_ready
	.ifne BEEP_ON_KEY
	portb_on BEEPER
	.endif
	ldaa #ST_DOWN
	staa *key_state
L_wait:	rti
L_lost:	clr key_state
	rti

key_down:	cmpa #NO_KEY
	bne L_held
	ldaa #ST_RELEASE
	staa *key_state
	portb_off BEEPER
L_held:	rti

key_release:	clr key_state
	rti

; The code machine: A the key's character
code_machine:	ldab *code_state
	cmpb #CS_OPEN
	beq L_relock
	cmpa #42 	; starts again
	beq L_clear
	cmpa #48
	blo L_ignore
	cmpa #57
	bhi L_ignore
	ldx #entered
	ldab *digits_in
	abx
	staa 0,x
	incb
	stab *digits_in
	cmpb #CODE_LENGTH
	bne L_ignore
	ldx #entered	; four digits: compare
	ldy #secret
	ldab #CODE_LENGTH
L_compare:	ldaa 0,x
	cmpa 0,y
	bne L_wrong
	inx
	iny
	decb
	bne L_compare
	portb_on LOCK
	ldaa #CS_OPEN
	staa *code_state
L_clear:	clr digits_in
L_ignore:	rts
L_wrong:	clr digits_in
	.ifne BEEP_ON_KEY
	.ifne LONG_BEEP
	portb_on BEEPER	; until the next key
	.endif
	.endif
	rts
L_relock:	cmpa #35
	bne L_ignore
	portb_off LOCK
	clr code_state
	rts

unused:	bra unused

; The key machine's table, by state
key_states:	.word key_idle,key_bounce,key_down,key_release
; The characters of the keys, row by row
key_codes:	.byte 49,50,51,65
	.byte 52,53,54,66
	.byte 55,56,57,67
	.byte 42,48,35,68
secret:	.ascii "2580"
	.fill 2,1,0
	.byte KEYS,CODE_LENGTH,017

	.section .vectors,"a"
	.word on_scan	; TOC3
	.section .reset,"a"
	.word start

