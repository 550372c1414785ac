;**************************************************************
;
;   MON11  -  ROM monitor for an MC68HC11E9 board, in m68hc11-as
;   syntax: the RAM is a list of equates, the macros take named
;   parameters, '*' marks the direct accesses
;
;   Serial console on the SCI at 9600 baud (8 MHz crystal).
;   Commands (one or two letters, then hex operands):
;
;     MD  addr [count]     memory dump
;     MM  addr             memory modify, one byte a line
;     FI  from to byte     fill memory
;     MV  from to dest     move memory
;     RD                   register display
;     RM  reg value        register modify
;     G   [addr]           go (run the user program)
;     CA  addr             call a subroutine, come back
;     BR  [addr]           set a breakpoint, or list them
;     BC  [addr]           clear one breakpoint, or all
;     LO                   load S-records from the console
;     EE  addr byte        program one EEPROM byte
;     VE                   version
;     HE  or ?             this list
;
;   Interrupts: SWI is the breakpoint, XIRQ the abort button,
;   the real-time interrupt counts ticks; the others jump
;   through pseudo-vectors in RAM so that a user program may
;   take them.
;
;**************************************************************

;--------------------------------------------------------------
; Build options
;--------------------------------------------------------------
EEPROM_CMD = 1	; the EE command is built in
VERBOSE = 0	; longer messages when nonzero
BAUD_RATE = 9600
BREAKPOINTS = 4	; entries in the breakpoint table
; TRACE_CMD is not defined: no trace command in this build

;--------------------------------------------------------------
; Memory map
;--------------------------------------------------------------
RAM_START = 0x0000
RAM_END = 0x01FF
REGBASE = 0x1000
EEPROM_START = 0xB600
EEPROM_END = 0xB7FF
ROM_START = 0xE000
VECTOR_TABLE = 0xFFD6

	.ifndef STACK_TOP
STACK_TOP = RAM_END	; the monitor's stack
	.endif
USER_STACK = RAM_END-0x40	; the user program's stack at reset

;--------------------------------------------------------------
; Registers, as offsets from REGBASE (used with ,X)
;--------------------------------------------------------------
PORTA = 0x00
PIOC = 0x02
PORTC = 0x03
PORTB = 0x04
PORTCL = 0x05
DDRC = 0x07
PORTD = 0x08
DDRD = 0x09
PORTE = 0x0A
CFORC = 0x0B
OC1M = 0x0C
OC1D = 0x0D
TCNT = 0x0E
TIC1 = 0x10
TIC2 = 0x12
TIC3 = 0x14
TOC1 = 0x16
TOC2 = 0x18
TOC3 = 0x1A
TOC4 = 0x1C
TOC5 = 0x1E
TCTL1 = 0x20
TCTL2 = 0x21
TMSK1 = 0x22
TFLG1 = 0x23
TMSK2 = 0x24
TFLG2 = 0x25
PACTL = 0x26
PACNT = 0x27
SPCR = 0x28
SPSR = 0x29
SPDR = 0x2A
BAUD = 0x2B
SCCR1 = 0x2C
SCCR2 = 0x2D
SCSR = 0x2E
SCDR = 0x2F
ADCTL = 0x30
ADR1 = 0x31
BPROT = 0x35
OPTION = 0x39
COPRST = 0x3A
PPROG = 0x3B
HPRIO = 0x3C
INIT = 0x3D
CONFIG = 0x3F

; Bits
TDRE = 0b10000000	; SCSR
RDRF = 0b00100000
OR_FE_NF = 0b00001110	; the receive errors
TE_RE = 0b00001100	; SCCR2
RTII = 0b01000000	; TMSK2
RTIF = 0b01000000	; TFLG2
RTR_BITS = 0b00000011	; PACTL rate bits
EELAT = 0b00000010	; PPROG
EPGM = 0b00000001
BYTE_ERASE = 0b00010100	; BYTE and ERASE
ADPU = 0b10000000	; OPTION

; Baud rate bits for an 8 MHz crystal
	.ifeq BAUD_RATE-9600
BAUD_BITS = 0x30
	.else
	.ifeq BAUD_RATE-1200
BAUD_BITS = 0x33
	.else
BAUD_BITS = 0x35	; 300 baud
	.endif
	.endif

; Characters
NUL = 0
BS = 8
LF = 10
CR = 13
XON = 17
XOFF = 19
CTRL_X = 24
ESC = 27
SPACE = 32
DEL = 0177	; octal, as the tables print it
SWI_OPCODE = 0x3F

; The user's registers as the SWI handler finds them on the stack
FRAME_CCR = 0
FRAME_B = 1
FRAME_A = 2
FRAME_X = 3
FRAME_Y = 5
FRAME_PC = 7
FRAME_SIZE = 9

LINE_LENGTH = 64
BP_ENTRY = 3	; address and the saved opcode
CMD_ENTRY = 4	; two letters and a handler
TICKS_PER_SEC = 61	; about 16.4 ms a tick at RTR = 00

;--------------------------------------------------------------
; Page-zero RAM: defined here, before any use, so that every
; access is a direct one
;--------------------------------------------------------------
; page zero
user_regs = 0x00	; CCR B A X Y PC as in a stack frame
user_sp = 0x09
user_pc = user_regs+FRAME_PC
flags = 0x0B	; the monitor's state bits
arg1 = 0x0C	; the command's operands
arg2 = 0x0E
arg3 = 0x10
argc = 0x12	; operands read
line_ptr = 0x13	; the next character of the line
count = 0x15
checksum = 0x16
rec_length = 0x17
rec_address = 0x18
rec_errors = 0x1A
records = 0x1B
ticks = 0x1D
seconds = 0x1F
bp_table = 0x21
bp_table_end = 0x2d
temp = 0x2D
dump_end = 0x2F

; The pseudo-vectors: three bytes each, JMP and an address
pv_sci = 0x31
pv_spi = 0x34
pv_pai = 0x37
pv_paov = 0x3A
pv_tof = 0x3D
pv_toc5 = 0x40
pv_toc4 = 0x43
pv_toc3 = 0x46
pv_toc2 = 0x49
pv_toc1 = 0x4C
pv_tic3 = 0x4F
pv_tic2 = 0x52
pv_tic1 = 0x55
pv_irq = 0x58
pv_end = 0x5b
PSEUDO_VECTORS = (pv_end-pv_sci)/3

; Bits of flags
F_ECHO = 0b00000001	; echo what is typed
F_BP_SET = 0b00000010	; breakpoints are in memory
F_LOADING = 0b00000100	; an S-record load runs
F_HEX_OK = 0b00001000	; the last number had a digit
F_ABORT = 0b10000000	; XIRQ asked to stop

; above page zero
line_buffer = 0x100
line_end = 0x140

;--------------------------------------------------------------
; Macros
;--------------------------------------------------------------
; The text at the label, up to its zero byte
	.macro SAY text
	ldx #\text
	jsr put_string
	.endm

; One character
	.macro PUTCH c
	ldaa #\c
	jsr put_char
	.endm

; Sixteen-bit constant into a page-zero word
	.macro MOVEW value,word
	ldd #\value
	std *\word
	.endm

; X past the blanks of the line
	.macro SKIP_BLANKS
sk\@:	ldaa 0,x
	cmpa #SPACE
	bne sd\@
	inx
	bra sk\@
sd\@:	stx *line_ptr
	.endm

; Writes one pseudo-vector with a JMP to the handler
	.macro PSEUDO vector,handler
	ldaa #0x7E	; JMP extended
	staa *\vector
	ldd #\handler
	std *\vector+1
	.endm

;--------------------------------------------------------------
; Reset
;--------------------------------------------------------------
	.text
cold_start:	lds #STACK_TOP
	ldx #REGBASE
	ldaa #0x01	; RAM at $0000, registers at $1000
	staa INIT,x
	ldaa #ADPU	; A/D on, COP slowest
	staa OPTION,x
	clr BPROT,x	; EEPROM writable
	bsr init_sci
	bsr init_timer
	bsr init_vectors
	clr flags
	bset *flags,#F_ECHO
	ldx #bp_table
L_clear_bp:	clr 0,x
	inx
	cpx #bp_table_end
	bne L_clear_bp
	movew USER_STACK,user_sp
	movew ROM_START,user_pc
	ldaa #0b11010000	; user CCR: S X and I set
	staa *user_regs+FRAME_CCR
	cli
	say banner
	jmp main_loop

; 8 data bits, no parity, receiver and transmitter on
init_sci:	ldx #REGBASE
	ldaa #BAUD_BITS
	staa BAUD,x
	clr SCCR1,x
	ldaa #TE_RE
	staa SCCR2,x
	rts

; The real-time interrupt every 16.4 ms
init_timer:	ldx #REGBASE
	bclr PACTL,x,#RTR_BITS
	bset TMSK2,x,#RTII
	ldaa #RTIF
	staa TFLG2,x
	clra
	clrb
	std *ticks
	std *seconds
	rts

; Every pseudo-vector to the unexpected-interrupt handler
init_vectors:	ldx #pv_sci
	ldab #PSEUDO_VECTORS
L_next_pv:	ldaa #0x7E
	staa 0,x
	ldy #unexpected
	sty 1,x
	inx
	inx
	inx
	decb
	bne L_next_pv
	pseudo pv_irq,irq_default
	rts

;--------------------------------------------------------------
; The command loop
;--------------------------------------------------------------
main_loop:	lds #STACK_TOP
	bclr *flags,#F_ABORT|F_LOADING
	jsr crlf
	putch 62
	jsr read_line
	ldx #line_buffer
	skip_blanks
	ldaa 0,x
	beq main_loop	; an empty line
	jsr find_command
	bcs L_unknown
	jsr 0,y	; the handler; X at the operands
	bra main_loop
L_unknown:	say msg_what
	bra main_loop

; Looks the command at X up in the command table: Y the handler
; and C clear when found, C set when not. Accepts one or two
; letters; "?" is HE.
find_command:	ldaa 0,x
	jsr to_upper
	cmpa #63
	bne L_two_letters
	ldy #cmd_help
	inx
	stx *line_ptr
	clc
	rts
L_two_letters:	staa *temp	; the first letter
	inx
	ldaa 0,x
	jsr to_upper
	cmpa #65
	blo L_one_letter
	cmpa #90
	bhi L_one_letter
	inx
	bra L_have_both
L_one_letter:	ldaa #SPACE	; a one-letter command
L_have_both:	staa *temp+1
	stx *line_ptr
	ldy #command_table
L_compare:	tst 0,y
	beq L_not_found
	ldd 0,y
	cpd *temp
	beq L_found
	ldab #CMD_ENTRY
	aby
	bra L_compare
L_found:	ldy 2,y
	ldx *line_ptr
	clc
	rts
L_not_found:	sec
	rts

;--------------------------------------------------------------
; Line input: up to LINE_LENGTH-1 characters into line_buffer,
; ended by CR; BS and DEL take one back, CTRL-X the whole line
;--------------------------------------------------------------
read_line:	ldx #line_buffer
L_get:	jsr get_char
	cmpa #CR
	beq L_done
	cmpa #BS
	beq L_back
	cmpa #DEL
	beq L_back
	cmpa #CTRL_X
	beq L_cancel
	cmpa #SPACE
	blo L_get	; other control characters
	cpx #line_end-1
	bhs L_get	; the line is full
	staa 0,x
	inx
	brset *flags,#F_ECHO,L_echo
	bra L_get
L_echo:	jsr put_char
	bra L_get
L_back:	cpx #line_buffer
	beq L_get
	dex
	pshx
	say bs_sequence	; rub the character out
	pulx
	bra L_get
L_cancel:	say msg_cancel
	bra read_line
L_done:	clr 0,x
	rts

;--------------------------------------------------------------
; Operands
;--------------------------------------------------------------
; A hexadecimal number at line_ptr into D; C set when there is
; none. Blanks before it are skipped; at most four digits count.
get_hex:	pshx
	ldx *line_ptr
	skip_blanks
	bclr *flags,#F_HEX_OK
	clr temp
	clr temp+1
L_digit:	ldaa 0,x
	jsr hex_value
	bcs L_end
	bset *flags,#F_HEX_OK
	ldab #4	; temp times 16
L_shift:	asl temp+1
	rol temp
	decb
	bne L_shift
	oraa *temp+1
	staa *temp+1
	inx
	bra L_digit
L_end:	stx *line_ptr
	pulx
	ldd *temp
	brclr *flags,#F_HEX_OK,L_none
	clc
	rts
L_none:	sec
	rts

; The value of the hex digit in A; C set when it is none
hex_value:	jsr to_upper
	cmpa #48
	blo L_bad
	cmpa #57
	bls L_decimal
	cmpa #65
	blo L_bad
	cmpa #70
	bhi L_bad
	suba #65-10
	clc
	rts
L_decimal:	suba #48
	clc
	rts
L_bad:	sec
	rts

; Up to three operands into arg1..arg3; argc says how many
get_args:	clr argc
	ldy #arg1
L_next_arg:	jsr get_hex
	bcs L_args_done
	std 0,y
	inc argc
	iny
	iny
	cpy #arg3+2
	bne L_next_arg
L_args_done:	rts

; A in capitals
to_upper:	cmpa #97
	blo L_same
	cmpa #122
	bhi L_same
	suba #97-65
L_same:	rts

;--------------------------------------------------------------
; Output
;--------------------------------------------------------------
; Waits for the transmitter, sends A; XOFF from the terminal
; holds the output until XON
put_char:	pshx
	ldx #REGBASE
	brclr SCSR,x,#RDRF,L_ready
	psha
	ldaa SCDR,x
	cmpa #XOFF
	bne L_not_held
L_held:	brclr SCSR,x,#RDRF,L_held
	ldaa SCDR,x
	cmpa #XON
	bne L_held
L_not_held:	pula
L_ready:	brclr SCSR,x,#TDRE,L_ready
	staa SCDR,x
	pulx
	rts

; Waits for a character from the terminal into A (errors dropped)
get_char:	pshx
	ldx #REGBASE
L_wait:	brset *flags,#F_ABORT,L_aborted
	ldaa SCSR,x
	bita #RDRF
	beq L_wait
	bita #OR_FE_NF
	bne L_error
	ldaa SCDR,x
	pulx
	rts
L_error:	ldaa SCDR,x	; reading it clears the error
	bra L_wait
L_aborted:	pulx
	jmp main_loop

; The text at X up to a zero byte
put_string:	ldaa 0,x
	beq L_put_done
	jsr put_char
	inx
	bra put_string
L_put_done:	rts

crlf:	putch CR
	putch LF
	rts

put_space:	putch SPACE
	rts

; A as two hex digits
put_hex2:	psha
	lsra
	lsra
	lsra
	lsra
	bsr put_nibble
	pula
	anda #0x0F
put_nibble:	adda #48
	cmpa #57
	bls L_out
	adda #65-57-1
L_out:	jmp put_char

; D as four hex digits
put_hex4:	pshb
	bsr put_hex2
	pula
	bra put_hex2

; X as four hex digits and a blank
put_address:	pshx
	xgdx
	bsr put_hex4
	jsr put_space
	pulx
	rts

; The byte at X as two digits and a blank, X past it
put_byte_at:	ldaa 0,x
	bsr put_hex2
	inx
	jmp put_space

; D in decimal, up to five digits, no leading zeros
put_decimal:	clr count
L_divide:	ldx #10
	idiv
	pshb	; the remainder: a digit
	inc count
	xgdx
	cpd #0
	bne L_divide
L_print:	pula
	adda #48
	jsr put_char
	dec count
	bne L_print
	rts

;--------------------------------------------------------------
; Commands
;--------------------------------------------------------------
; HE: the help text, one line of the table at a time
cmd_help:	ldy #help_table
L_line:	ldx 0,y
	beq L_end_help
	pshy
	jsr crlf
	jsr put_string
	puly
	iny
	iny
	bra L_line
L_end_help:	rts

; VE: the version and the time since reset
cmd_version:	say msg_version
	ldd *seconds
	jsr put_decimal
	say msg_seconds
	rts

; MD addr [count]: 16 bytes a line, hex and characters
cmd_dump:	jsr get_args
	tst argc
	bne L_have_start
	jmp syntax_error
L_have_start:	ldaa *argc
	cmpa #2
	bhs L_given
	ldd #128	; the default length
	bra L_length
L_given:	ldd *arg2
L_length:	addd *arg1
	std *dump_end
	ldx *arg1
L_row:	jsr crlf
	jsr put_address
	ldab #16
	pshx
L_hex:	jsr put_byte_at
	decb
	bne L_hex
	pulx
	ldab #16
L_ascii:	ldaa 0,x
	cmpa #SPACE
	blo L_dot
	cmpa #126
	bls L_show
L_dot:	ldaa #46
L_show:	jsr put_char
	inx
	decb
	bne L_ascii
	brset *flags,#F_ABORT,L_dump_done
	cpx *dump_end
	blo L_row
L_dump_done:	rts

; MM addr: shows each byte; a hex number replaces it, a blank
; line keeps it, "-" goes back, "." ends
cmd_modify:	jsr get_args
	tst argc
	bne L_have_addr
	jmp syntax_error
L_have_addr:	ldx *arg1
L_show_byte:	jsr crlf
	jsr put_address
	jsr put_byte_at
	dex
	pshx
	jsr read_line
	pulx
	ldaa line_buffer
	beq L_keep_byte
	cmpa #46
	beq L_mm_done
	cmpa #45
	beq L_back_byte
	pshx
	ldx #line_buffer
	stx *line_ptr
	jsr get_hex
	pulx
	bcs L_bad_byte
	stab 0,x
	cmpb 0,x	; read it back
	beq L_keep_byte
	say msg_rom
	bra L_show_byte
L_keep_byte:	inx
	bra L_show_byte
L_back_byte:	dex
	bra L_show_byte
L_bad_byte:	say msg_what
	bra L_show_byte
L_mm_done:	rts

; FI from to byte
cmd_fill:	jsr get_args
	ldaa *argc
	cmpa #3
	beq L_fill_ok
	jmp syntax_error
L_fill_ok:	ldx *arg1
	ldab *arg3+1
L_fill_next:	stab 0,x
	cpx *arg2
	beq L_fill_done
	inx
	bra L_fill_next
L_fill_done:	rts

; MV from to dest: upwards or downwards, whichever is safe
cmd_move:	jsr get_args
	ldaa *argc
	cmpa #3
	beq L_move_ok
	jmp syntax_error
L_move_ok:	ldd *arg3
	cpd *arg1
	bhi L_downwards
	ldx *arg1
	ldy *arg3
L_up:	ldaa 0,x
	staa 0,y
	cpx *arg2
	beq L_moved
	inx
	iny
	bra L_up
L_downwards:	ldd *arg2	; the last byte of the destination
	subd *arg1
	addd *arg3
	xgdy
	ldx *arg2
L_down:	ldaa 0,x
	staa 0,y
	cpx *arg1
	beq L_moved
	dex
	dey
	bra L_down
L_moved:	rts

; RD: the user's registers
cmd_registers:	ldx #reg_names
	ldy #user_regs+FRAME_PC
	bsr show_word	; PC
	ldy #user_regs+FRAME_Y
	bsr show_word
	ldy #user_regs+FRAME_X
	bsr show_word
	ldy #user_regs+FRAME_A
	bsr show_byte
	ldy #user_regs+FRAME_B
	bsr show_byte
	ldy #user_regs+FRAME_CCR
	bsr show_byte
	ldy #user_sp
	bsr show_word
	jsr crlf
	ldaa *user_regs+FRAME_CCR
	ldx #ccr_letters
	ldab #8
L_bit:	asla
	psha
	ldaa 0,x
	bcs L_set
	ldaa #45
L_set:	jsr put_char
	pula
	inx
	decb
	bne L_bit
	rts

; The name at X (3 characters and "="), then the word at Y
show_word:	bsr show_name
	ldd 0,y
	jsr put_hex4
	jmp put_space

show_byte:	bsr show_name
	ldaa 0,y
	jsr put_hex2
	jmp put_space

show_name:	ldab #4
L_name:	ldaa 0,x
	jsr put_char
	inx
	decb
	bne L_name
	rts

; RM reg value: the register by its letter (P Y X A B C S)
cmd_reg_modify:	ldx *line_ptr
	skip_blanks
	ldaa 0,x
	jsr to_upper
	inx
	stx *line_ptr
	ldy #reg_letters
L_find_reg:	ldab 0,y
	beq L_bad_reg
	cba
	beq L_got_reg
	iny
	iny
	iny
	bra L_find_reg
L_got_reg:	pshy
	jsr get_hex
	puly
	bcs L_bad_reg
	jmp store_reg
L_bad_reg:	jmp syntax_error

; D into the user's register of the entry at Y: one byte of
; offset into user_regs and one of width
store_reg:	psha
	ldaa 1,y
	ldx #user_regs
	pshb
	tab
	abx
	pulb
	pula
	tst 2,y
	beq L_byte_reg
	std 0,x
	rts
L_byte_reg:	stab 0,x
	rts

; G [addr]: runs the user program with its registers
cmd_go:	jsr get_args
	tst argc
	beq L_no_addr
	ldd *arg1
	std *user_regs+FRAME_PC
L_no_addr:	jsr insert_breakpoints
	lds *user_sp
	ldx #user_regs+FRAME_SIZE
L_push:	dex
	ldaa 0,x
	psha
	cpx #user_regs
	bne L_push
	rti	; into the user program

; CA addr: calls a subroutine with the monitor's stack
cmd_call:	jsr get_args
	tst argc
	bne L_call_ok
	jmp syntax_error
L_call_ok:	ldx *arg1
	jsr 0,x
	say msg_back
	rts

; BR [addr]: sets a breakpoint, or lists them
cmd_break:	jsr get_args
	tst argc
	beq list_breakpoints
	ldx #bp_table
L_free:	ldd 0,x
	beq L_take
	cpd *arg1
	beq L_bp_done	; already set
	ldab #BP_ENTRY
	abx
	cpx #bp_table_end
	bne L_free
	say msg_full
	rts
L_take:	ldd *arg1
	std 0,x
L_bp_done:	bra list_breakpoints

list_breakpoints:
	ldx #bp_table
L_list:	ldd 0,x
	beq L_empty
	pshx
	jsr crlf
	ldx 0,x
	jsr put_address
	pulx
L_empty:	ldab #BP_ENTRY
	abx
	cpx #bp_table_end
	bne L_list
	rts

; BC [addr]: clears one breakpoint, or all of them
cmd_clear:	jsr get_args
	ldx #bp_table
L_clear:	tst argc
	beq L_this_one
	ldd 0,x
	cpd *arg1
	bne L_next_bp
L_this_one:	clr 0,x
	clr 1,x
L_next_bp:	ldab #BP_ENTRY
	abx
	cpx #bp_table_end
	bne L_clear
	rts

; Each breakpoint's opcode saved and replaced by SWI
insert_breakpoints:
	ldx #bp_table
L_insert:	ldy 0,x
	beq L_no_bp
	ldaa 0,y
	staa 2,x
	ldaa #SWI_OPCODE
	staa 0,y
L_no_bp:	ldab #BP_ENTRY
	abx
	cpx #bp_table_end
	bne L_insert
	bset *flags,#F_BP_SET
	rts

; The saved opcodes back in place
remove_breakpoints:
	brclr *flags,#F_BP_SET,L_none_set
	ldx #bp_table
L_remove:	ldy 0,x
	beq L_no_entry
	ldaa 2,x
	staa 0,y
L_no_entry:	ldab #BP_ENTRY
	abx
	cpx #bp_table_end
	bne L_remove
	bclr *flags,#F_BP_SET
L_none_set:	rts

;--------------------------------------------------------------
; LO: S-records from the console. S1 lines are stored, S9 ends
; the load, S0 and others are read past. Each record's sum is
; checked; the count of records and of bad ones is shown.
;--------------------------------------------------------------
cmd_load:	bset *flags,#F_LOADING
	bclr *flags,#F_ECHO
	clr rec_errors
	clra
	clrb
	std *records
L_wait_s:	jsr get_char
	cmpa #83
	bne L_wait_s
	jsr get_char
	cmpa #57
	beq L_last
	cmpa #49
	bne L_wait_s	; not a data record
	clr checksum
	bsr get_byte
	suba #3	; the address and the sum
	staa *rec_length
	bsr get_byte
	staa *rec_address
	bsr get_byte
	staa *rec_address+1
	ldx *rec_address
L_data:	tst rec_length
	beq L_sum
	bsr get_byte
	staa 0,x
	inx
	dec rec_length
	bra L_data
L_sum:	bsr get_byte
	inc checksum	; all ones plus one is zero
	beq L_good
	inc rec_errors
L_good:	ldx *records
	inx
	stx *records
	bra L_wait_s
L_last:	jsr get_char	; the rest of the S9 line
	cmpa #CR
	bne L_last
	bset *flags,#F_ECHO
	bclr *flags,#F_LOADING
	jsr crlf
	ldd *records
	jsr put_decimal
	say msg_records
	ldaa *rec_errors
	beq L_all_good
	tab
	clra
	jsr put_decimal
	say msg_bad_sums
L_all_good:	rts

; Two hex digits from the console into A, added to the checksum
get_byte:	jsr get_char
	jsr hex_value
	lsla
	lsla
	lsla
	lsla
	psha
	jsr get_char
	jsr hex_value
	pshb
	tsx
	oraa 1,x
	pulb
	ins
	psha
	adda *checksum
	staa *checksum
	pula
	rts

;--------------------------------------------------------------
; EE addr byte: programs one EEPROM byte (erase, then write),
; 10 ms each with the programming voltage on
;--------------------------------------------------------------
	.ifne EEPROM_CMD
cmd_eeprom:	jsr get_args
	ldaa *argc
	cmpa #2
	beq L_ee_args
	jmp syntax_error
L_ee_args:	ldd *arg1
	cpd #EEPROM_START
	blo L_outside
	cpd #EEPROM_END
	bhi L_outside
	ldy *arg1
	ldx #REGBASE
	ldab #BYTE_ERASE|EELAT
	stab PPROG,x
	staa 0,y	; any data: the address latched
	bset PPROG,x,#EPGM
	jsr wait_10ms
	bclr PPROG,x,#EPGM
	clr PPROG,x
	ldab #EELAT	; now the byte
	stab PPROG,x
	ldaa *arg2+1
	staa 0,y
	bset PPROG,x,#EPGM
	jsr wait_10ms
	clr PPROG,x
	cmpa 0,y
	beq L_written
	say msg_ee_fail
L_written:	rts
L_outside:	say msg_not_ee
	rts

; About 10 ms at E = 2 MHz: 20000 cycles in a loop of 6
wait_10ms:	pshx
	ldx #20000/6
L_delay:	dex	; 3 cycles
	bne L_delay	; 3 cycles
	pulx
	rts
	.endif

syntax_error:	say msg_syntax
	rts

;--------------------------------------------------------------
; Interrupts
;--------------------------------------------------------------
; SWI: a breakpoint (or SWI in the user program). The frame on
; the stack is the user's registers.
on_swi:	tsx
	ldy #user_regs
	ldab #FRAME_SIZE
L_copy:	ldaa 0,x
	staa 0,y
	inx
	iny
	decb
	bne L_copy
	dex
	stx *user_sp	; the stack as it was before SWI
	ldd *user_regs+FRAME_PC
	subd #1	; back onto the breakpoint
	std *user_regs+FRAME_PC
	lds #STACK_TOP
	jsr remove_breakpoints
	say msg_break
	jsr cmd_registers
	jmp main_loop

; XIRQ: the abort button; the command running stops at its
; next check
on_xirq:	bset *flags,#F_ABORT
	rti

; The real-time interrupt: ticks and seconds
on_rti:	ldx #REGBASE
	bclr TFLG2,x,#~RTIF	; clear only RTIF
	ldx *ticks
	inx
	stx *ticks
	cpx #TICKS_PER_SEC
	blo L_rti_done
	ldx #0
	stx *ticks
	ldx *seconds
	inx
	stx *seconds
L_rti_done:	rti

; An illegal opcode: the user's PC and the message
on_illegal:	tsx
	ldd FRAME_PC,x
	std *user_regs+FRAME_PC
	lds #STACK_TOP
	cli
	say msg_illegal
	ldd *user_regs+FRAME_PC
	jsr put_hex4
	jmp main_loop

; COP failure and clock monitor: start again
on_cop:	jmp cold_start

; An interrupt nobody took over
unexpected:	say msg_unexpected
	rti

; IRQ of the board's expansion connector: nothing to do
irq_default:	rti

;--------------------------------------------------------------
; Tables
;--------------------------------------------------------------
; Two letters and the handler; a zero byte ends the table
command_table:	.ascii "MD"
	.word cmd_dump
	.ascii "MM"
	.word cmd_modify
	.ascii "FI"
	.word cmd_fill
	.ascii "MV"
	.word cmd_move
	.ascii "RD"
	.word cmd_registers
	.ascii "RM"
	.word cmd_reg_modify
	.byte 71,SPACE
	.word cmd_go
	.ascii "CA"
	.word cmd_call
	.ascii "BR"
	.word cmd_break
	.ascii "BC"
	.word cmd_clear
	.ascii "LO"
	.word cmd_load
	.ifne EEPROM_CMD
	.ascii "EE"
	.word cmd_eeprom
	.endif
	.ifdef TRACE_CMD
	.ascii "TR"
	.word cmd_trace
	.endif
	.ascii "VE"
	.word cmd_version
	.ascii "HE"
	.word cmd_help
	.byte NUL

; The help text: one pointer a line, a zero word at the end
help_table:	.word help_1,help_2,help_3,help_4,help_5
	.word help_6,help_7,help_8,help_9,help_10
	.ifne EEPROM_CMD
	.word help_11
	.endif
	.word help_12,help_13,0
help_1:	.ascii "MD addr [n]    memory dump"
	.byte NUL
help_2:	.ascii "MM addr        memory modify"
	.byte NUL
help_3:	.ascii "FI from to b   fill memory"
	.byte NUL
help_4:	.ascii "MV from to d   move memory"
	.byte NUL
help_5:	.ascii "RD             register display"
	.byte NUL
help_6:	.ascii "RM r value     register modify (P Y X A B C S)"
	.byte NUL
help_7:	.ascii "G  [addr]      go"
	.byte NUL
help_8:	.ascii "CA addr        call a subroutine"
	.byte NUL
help_9:	.ascii "BR [addr]      set or list breakpoints"
	.byte NUL
help_10:	.ascii "BC [addr]      clear breakpoints"
	.byte NUL
help_11:	.ascii "EE addr b      program an EEPROM byte"
	.byte NUL
help_12:	.ascii "LO             load S-records"
	.byte NUL
help_13:	.ascii "VE, HE or ?    version, this list"
	.byte NUL

; Register names for RD, four characters each
reg_names:	.ascii "PC= "
	.ascii "Y=  "
	.ascii "X=  "
	.ascii "A=  "
	.ascii "B=  "
	.ascii "CC= "
	.ascii "SP= "

; RM: the letter, the offset into user_regs, 1 for a word
reg_letters:	.byte 80,FRAME_PC,1
	.byte 89,FRAME_Y,1
	.byte 88,FRAME_X,1
	.byte 65,FRAME_A,0
	.byte 66,FRAME_B,0
	.byte 67,FRAME_CCR,0
	.byte 83,user_sp-user_regs,1
	.byte 0

ccr_letters:	.ascii "SXHINZVC"

; Messages
banner:	.byte CR,LF
	.ascii "MON11 monitor for the 68HC11E9"
	.byte CR,LF
	.ifne VERBOSE
	.ascii "Type HE or ? for the commands, CTRL-X to cancel a line"
	.else
	.ascii "HE lists the commands"
	.endif
	.byte NUL
msg_version:	.ascii "MON11 1.3, "
	.byte NUL
msg_seconds:	.ascii " s since reset"
	.byte NUL
msg_what:	.ascii " what?"
	.byte NUL
msg_syntax:	.ascii " operands?"
	.byte NUL
msg_cancel:	.ascii " cancelled"
	.byte CR,LF,62,NUL
msg_rom:	.ascii " not RAM"
	.byte NUL
msg_full:	.ascii " no free breakpoint"
	.byte NUL
msg_back:	.ascii "back"
	.byte NUL
msg_break:	.byte CR,LF
	.ascii "Breakpoint"
	.byte CR,LF,NUL
msg_illegal:	.byte CR,LF
	.ascii "Illegal opcode at "
	.byte NUL
msg_unexpected:	.byte CR,LF
	.ascii "Unexpected interrupt"
	.byte NUL
msg_records:	.ascii " records"
	.byte NUL
msg_bad_sums:	.ascii " with a bad sum"
	.byte NUL
	.ifne EEPROM_CMD
msg_ee_fail:	.ascii " EEPROM byte not written"
	.byte NUL
msg_not_ee:	.ascii " not in the EEPROM"
	.byte NUL
	.endif
bs_sequence:	.byte BS,SPACE,BS,NUL
hex_digits:	.ascii "0123456789ABCDEF"
	.byte 0,0	; room for a patch
	.fill 4,1,0xFF

;--------------------------------------------------------------
; Vectors
;--------------------------------------------------------------
	.section .vectors,"a"
	.word pv_sci,pv_spi,pv_pai,pv_paov
	.word pv_tof,pv_toc5,pv_toc4,pv_toc3
	.word pv_toc2,pv_toc1,pv_tic3,pv_tic2
	.word pv_tic1,on_rti,pv_irq,on_xirq
	.word on_swi,on_illegal,on_cop,on_cop
	.word cold_start

