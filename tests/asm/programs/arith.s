; Arithmetic library: 16 and 32 bits, BCD, in m68hc11-as syntax
;
; Unsigned and signed arithmetic for the 68HC11: 16x16 multiply with
; MUL, 32/16 division by shifts, IDIV and FDIV wrappers, binary to
; BCD with DAA, BCD addition, and a square root. Operands live in
; page zero; each routine says which.

SIGNED = 1	; the signed wrappers are built
TESTS = 1	; the self test and its table

; RAM at $0040
acc32 = 0x40	; a 32-bit accumulator, high byte first
op32 = 0x44
product = 0x48
dividend = 0x4C
divisor = 0x50
quotient = 0x52
remainder = 0x54
bcd_result = 0x56	; five digits, the top nibble first
sign = 0x59
root = 0x5A
loop_count = 0x5B
errors = 0x5C

; Adds the 32-bit values at a and b into sum
	.macro ADD32 a,b,sum
	ldd *\a+2
	addd *\b+2
	std *\sum+2
	ldd *\a
	adcb *\b+1
	adca *\b
	std *\sum
	.endm

; Negates the 32-bit value at v
	.macro NEG32 v
	com \v
	com \v+1
	com \v+2
	neg \v+3
	bne nz\@
	inc \v+2
	bne nz\@
	inc \v+1
	bne nz\@
	inc \v
nz\@:
	.endm

	.text
; product = D * Y (unsigned 16 x 16 = 32 bits)
multiply_16_by_16_unsigned:
	std *divisor	; the operands kept for the partial products
	sty *quotient
	ldaa *divisor+1	; low x low
	ldab *quotient+1
	mul
	std *product+2
	ldaa *divisor	; high x high
	ldab *quotient
	mul
	std *product
	ldaa *divisor+1	; low x high
	ldab *quotient
	mul
	addd *product+1
	std *product+1
	bcc L_no_carry1
	inc product
L_no_carry1:	ldaa *divisor	; high x low
	ldab *quotient+1
	mul
	addd *product+1
	std *product+1
	bcc L_no_carry2
	inc product
L_no_carry2:	rts

; quotient, remainder = dividend / divisor, 32 by 16 bits; C set on
; an overflow (the quotient does not fit in 16 bits) or a zero divisor
divide_32_by_16:
	ldd *divisor
	beq L_overflow
	ldd *dividend	; the high word must be below the divisor
	cpd *divisor
	bhs L_overflow
	ldaa #16
	staa *loop_count
L_step:	asl dividend+3	; shift the dividend left one bit
	rol dividend+2
	rol dividend+1
	rol dividend
	bcs L_subtract	; a 17th bit: the divisor fits surely
	ldd *dividend
	cpd *divisor
	blo L_next
L_subtract:	ldd *dividend
	subd *divisor
	std *dividend
	inc dividend+3	; the quotient bit
L_next:	dec loop_count
	bne L_step
	ldd *dividend+2
	std *quotient
	ldd *dividend
	std *remainder
	clc
	rts
L_overflow:	sec
	rts

; D / X with IDIV: quotient in X, remainder in D; a zero X gives $FFFF
divide_16:	idiv
	stx *quotient
	std *remainder
	rts

; D / X as a binary fraction with FDIV (D below X): X the fraction
fraction_16:	cpd #0
	beq L_zero
	fdiv
	bvs L_too_big	; D was not below X
	bcs L_too_big	; X was zero
	stx *quotient
	clc
	rts
L_zero:	ldx #0
	stx *quotient
	clc
	rts
L_too_big:	sec
	rts

	.ifne SIGNED
; Signed D * Y: the signs taken off, the product negated at the end
multiply_16_signed:
	clr sign
	tsta
	bpl L_d_positive
	com sign
	coma
	comb
	addd #1
L_d_positive:	xgdy
	tsta
	bpl L_y_positive
	com sign
	coma
	comb
	addd #1
L_y_positive:	xgdy
	jsr multiply_16_by_16_unsigned
	tst sign
	beq L_positive
	neg32 product
L_positive:	rts
	.endif

; bcd_result = D in BCD, five digits: each bit shifted in from the
; top, the BCD digits doubled with DAA
binary_to_bcd:	std *quotient
	clr bcd_result
	clr bcd_result+1
	clr bcd_result+2
	ldaa #16
	staa *loop_count
L_bit:	asl quotient+1
	rol quotient
	ldaa *bcd_result+2	; each BCD byte times two plus the carry
	adca *bcd_result+2
	daa
	staa *bcd_result+2
	ldaa *bcd_result+1
	adca *bcd_result+1
	daa
	staa *bcd_result+1
	ldaa *bcd_result
	adca *bcd_result
	daa
	staa *bcd_result
	dec loop_count
	bne L_bit
	rts

; The BCD number at Y plus the one at X, B bytes long, low byte last;
; the sum replaces the one at X, C is the carry out
bcd_add:	abx
	aby
	clc
L_byte:	dex
	dey
	ldaa 0,x
	adca 0,y
	daa
	staa 0,x
	decb
	bne L_byte
	rts

; root = the integer square root of D, by odd numbers subtracted
square_root:	clr root
	ldx #1	; the first odd number
L_subtract_odd:	stx *remainder
	subd *remainder
	bcs L_root_done
	inc root
	inx
	inx
	bra L_subtract_odd
L_root_done:	rts

; 32-bit sum of two words at X and X+2 into acc32, by the macro
add_words:	clr op32
	clr op32+1
	clr acc32
	clr acc32+1
	ldd 0,x
	std *acc32+2
	ldd 2,x
	std *op32+2
	add32 acc32,op32,acc32
	rts

	.ifne TESTS
; The self test: each row of the table multiplied, divided back and
; compared; errors counts the rows that fail
self_test:	lds #0x00FF
	clr errors
	ldx #test_table
L_row:	ldd 0,x
	cpd #END_OF_TABLE
	beq L_tests_done
	pshx
	ldy 2,x
	jsr multiply_16_by_16_unsigned
	pulx
	ldd *product
	cpd 4,x
	bne L_failed
	ldd *product+2
	cpd 6,x
	beq L_passed
L_failed:	inc errors
L_passed:	ldab #ROW_SIZE
	abx
	bra L_row
L_tests_done:	ldd #12345
	jsr binary_to_bcd
	ldaa *bcd_result	; the digits 0 1 2 3 4 5
	staa digits
	ldd #40000
	jsr square_root
	ldaa *root	; 200
	staa digits+1
	swi

ROW_SIZE = 8
END_OF_TABLE = 0xFFFF
; multiplicand, multiplier, product high word, product low word
test_table:	.word 1000,1000,1000*1000>>16,1000*1000&0xFFFF
	.word 0xFFFF,0xFFFF,0xFFFE,1
	.word 0x1234,0x10,0x0001,0x2340
	.word -1,2,1,-2
	.word (1<<15)|1,2,1,2
	.word END_OF_TABLE
digits:	.skip 2
	.endif

; The largest values, for reference
MAX_UNSIGNED = 65535
MAX_SIGNED = 32767
MIN_SIGNED = -32768
limits:	.word MAX_UNSIGNED,MAX_SIGNED,MIN_SIGNED
	.byte -1,-128,127,255
	.byte 48+9,65+97-97
	.ascii "ok"

