; EEPROM programming for the MC68HC11E9, in m68hc11-as syntax
;
; Erase and write the 512-byte EEPROM at $B600 and the CONFIG register
; through PPROG: byte, row and bulk erase, byte writes with a verify and
; a retry, and a block copy from RAM. The 10 ms programming time comes
; from the output compare TOC1, polled.
;
REGS = 0x1000
TCNT = 0x0E
TOC1 = 0x16
TFLG1 = 0x23
BPROT = 0x35
OPTION = 0x39
PPROG = 0x3B
CONFIG_REG = 0x103F	; the CONFIG register itself

; PPROG bits
BYTE = 0b00010000
ROW = 0b00001000
ERASE = 0b00000100
EELAT = 0b00000010
EPGM = 0b00000001
OC1F = 0b10000000
CSEL = 0b01000000	; OPTION: the RC clock for slow E
BYTE_ERASE = BYTE|ERASE	; the steps PROGRAM_STEP takes
ROW_ERASE = ROW|ERASE
BULK_ERASE = ERASE
WRITE = 0

EEPROM_BASE = 0xB600
EEPROM_SIZE = 512
ROW_BYTES = 16
E_CLOCK_KHZ = 2000
PROGRAM_MS = 10
PROGRAM_CYCLES = E_CLOCK_KHZ*PROGRAM_MS	; 20000, fits in 16 bits
RETRIES = 3
HAVE_ROW_ERASE = 1	; row erase is built in
SLOW_CLOCK = 0	; nonzero below 1 MHz

ERASED = 0xFF

; RAM at $0080
ee_address = 0x80
ee_data = 0x82
block_source = 0x83
block_count = 0x85
tries_left = 0x86
last_status = 0x87	; 0 written, 1 did not verify, 2 outside
scratch = 0x88

; One PPROG step: the bits (BYTE_ERASE, ROW_ERASE, BULK_ERASE or
; WRITE) with EELAT, then the address at Y written with the data in A,
; then the voltage on for the programming time
	.macro PROGRAM_STEP bits
	ldab #\bits|EELAT
	stab PPROG,x
	staa 0,y
	orab #EPGM
	stab PPROG,x
	jsr wait_program_time
	clr PPROG,x
	.endm

	.text
ee_init:	ldx #REGS
	clr BPROT,x	; nothing protected
	.ifne SLOW_CLOCK
	bset OPTION,x,#CSEL
	.else
	bclr OPTION,x,#CSEL
	.endif
	clr PPROG,x
	rts

; Waits PROGRAM_CYCLES with TOC1 (X the register block)
wait_program_time:
	pshb
	psha
	ldd TCNT,x
	addd #PROGRAM_CYCLES
	std TOC1,x
	ldaa #OC1F	; clear the flag by writing a one
	staa TFLG1,x
L_wait_oc1:	brclr TFLG1,x,#OC1F,L_wait_oc1
	pula
	pulb
	rts

; The byte at Y erased (to $FF)
ee_erase_byte:	ldx #REGS
	program_step BYTE_ERASE
	rts

	.ifne HAVE_ROW_ERASE
; The row of 16 bytes holding Y erased
ee_erase_row:	ldx #REGS
	program_step ROW_ERASE
	rts
	.endif

; The whole EEPROM erased, CONFIG too when Y points at it
ee_bulk_erase:	ldx #REGS
	program_step BULK_ERASE
	rts

; A written to the byte at Y, erased first unless it is erased; up to
; RETRIES tries. last_status: 0 written, 1 failed
ee_write_byte:	staa *ee_data
	sty *ee_address
	ldab #RETRIES
	stab *tries_left
L_again:	ldaa 0,y
	cmpa #ERASED
	beq L_erased
	bsr ee_erase_byte
L_erased:	ldx #REGS
	ldaa *ee_data
	program_step WRITE
	cmpa 0,y	; verify
	beq L_ok
	dec tries_left
	bne L_again
	ldaa #1
	staa *last_status
	sec
	rts
L_ok:	clr last_status
	clc
	rts

; block_count bytes from block_source to Y, each checked to lie in the
; EEPROM first
ee_write_block_from_ram:
	ldx *block_source
L_next_byte:	tst block_count
	beq L_block_done
	cpy #EEPROM_BASE
	blo L_outside
	cpy #EEPROM_BASE+EEPROM_SIZE-1
	bhi L_outside
	ldaa 0,x
	pshx
	jsr ee_write_byte
	pulx
	bcs L_block_done
	inx
	iny
	dec block_count
	bra L_next_byte
L_outside:	ldaa #2
	staa *last_status
	sec
	rts
L_block_done:	rts

; CONFIG := A (takes effect at the next reset)
ee_write_config:
	psha
	ldy #CONFIG_REG
	ldx #REGS
	program_step BYTE_ERASE
	pula
	program_step WRITE
	rts

; Fills the EEPROM rows from the scratch row in RAM: a test of the
; routines above
ee_self_test:	lds #0x01FF
	jsr ee_init
	ldx #scratch
	ldaa #65
L_fill_scratch:	staa 0,x
	inca
	inx
	cpx #scratch+ROW_BYTES
	bne L_fill_scratch
	ldy #EEPROM_BASE
	.ifne HAVE_ROW_ERASE
	jsr ee_erase_row
	.else
	jsr ee_bulk_erase
	.endif
	ldd #scratch
	std *block_source
	ldaa #ROW_BYTES
	staa *block_count
	jsr ee_write_block_from_ram
	ldaa #0b00001101	; NOSEC NOCOP off: COP on, EEPROM on
	oraa #0b00000100
	jsr ee_write_config
	ldx #done_text
	stx ee_address
	swi

done_text:	.ascii "EEPROM written"
	.byte 0
status_texts:	.word text_ok,text_failed,text_outside
text_ok:	.ascii "ok"
	.byte 0
text_failed:	.ascii "not verified"
	.byte 0
text_outside:	.ascii "outside the EEPROM"
	.byte 0

