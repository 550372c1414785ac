        TTL     Arithmetic library: 16 and 32 bits, BCD
        SPC     1
* Unsigned and signed arithmetic for the 68HC11: 16x16 multiply with
* MUL, 32/16 division by shifts, IDIV and FDIV wrappers, binary to
* BCD with DAA, BCD addition, and a square root. Operands live in
* page zero; each routine says which.

SIGNED          EQU     1               the signed wrappers are built
TESTS           EQU     1               the self test and its table

                .org    $0040
acc32           .rmb    4               a 32-bit accumulator, high byte first
op32            .rmb    4
product         .rmb    4
dividend        .rmb    4
divisor         .rmb    2
quotient        .rmb    2
remainder       .rmb    2
bcd_result      .rmb    3               five digits, the top nibble first
sign            .rmb    1
root            .rmb    1
loop_count      .rmb    1
errors          .rmb    1

* Adds the 32-bit values at \1 and \2 into \3
ADD32           MACRO
                LDD     \1+2
                ADDD    \2+2
                STD     \3+2
                LDD     \1
                ADCB    \2+1
                ADCA    \2
                STD     \3
                ENDM

* Negates the 32-bit value at \1
NEG32           MACRO
                COM     \1
                COM     \1+1
                COM     \1+2
                NEG     \1+3
                BNE     nz\@
                INC     \1+2
                BNE     nz\@
                INC     \1+1
                BNE     nz\@
                INC     \1
nz\@            EQU     *
                ENDM

                .org    $C000
* product = D * Y (unsigned 16 x 16 = 32 bits)
multiply_16_by_16_unsigned:
                STD     divisor         the operands kept for the partial products
                STY     quotient
                LDAA    divisor+1       low x low
                LDAB    quotient+1
                MUL
                STD     product+2
                LDAA    divisor         high x high
                LDAB    quotient
                MUL
                STD     product
                LDAA    divisor+1       low x high
                LDAB    quotient
                MUL
                ADDD    product+1
                STD     product+1
                BCC     .no_carry1
                INC     product
.no_carry1      LDAA    divisor         high x low
                LDAB    quotient+1
                MUL
                ADDD    product+1
                STD     product+1
                BCC     .no_carry2
                INC     product
.no_carry2      RTS

* quotient, remainder = dividend / divisor, 32 by 16 bits; C set on
* an overflow (the quotient does not fit in 16 bits) or a zero divisor
divide_32_by_16:
                LDD     divisor
                BEQ     .overflow
                LDD     dividend        the high word must be below the divisor
                CPD     divisor
                BHS     .overflow
                LDAA    #16
                STAA    loop_count
.step           ASL     dividend+3      shift the dividend left one bit
                ROL     dividend+2
                ROL     dividend+1
                ROL     dividend
                BCS     .subtract       a 17th bit: the divisor fits surely
                LDD     dividend
                CPD     divisor
                BLO     .next
.subtract       LDD     dividend
                SUBD    divisor
                STD     dividend
                INC     dividend+3      the quotient bit
.next           DEC     loop_count
                BNE     .step
                LDD     dividend+2
                STD     quotient
                LDD     dividend
                STD     remainder
                CLC
                RTS
.overflow       SEC
                RTS

* D / X with IDIV: quotient in X, remainder in D; a zero X gives $FFFF
divide_16:      IDIV
                STX     quotient
                STD     remainder
                RTS

* D / X as a binary fraction with FDIV (D below X): X the fraction
fraction_16:    CPD     #0
                BEQ     .zero
                FDIV
                BVS     .too_big        D was not below X
                BCS     .too_big        X was zero
                STX     quotient
                CLC
                RTS
.zero           LDX     #0
                STX     quotient
                CLC
                RTS
.too_big        SEC
                RTS

        IFNE    SIGNED
* Signed D * Y: the signs taken off, the product negated at the end
multiply_16_signed:
                CLR     sign
                TSTA
                BPL     .d_positive
                COM     sign
                COMA
                COMB
                ADDD    #1
.d_positive     XGDY
                TSTA
                BPL     .y_positive
                COM     sign
                COMA
                COMB
                ADDD    #1
.y_positive     XGDY
                JSR     multiply_16_by_16_unsigned
                TST     sign
                BEQ     .positive
                NEG32   product
.positive       RTS
        ENDIF

* bcd_result = D in BCD, five digits: each bit shifted in from the
* top, the BCD digits doubled with DAA
binary_to_bcd:  STD     quotient
                CLR     bcd_result
                CLR     bcd_result+1
                CLR     bcd_result+2
                LDAA    #16
                STAA    loop_count
.bit            ASL     quotient+1
                ROL     quotient
                LDAA    bcd_result+2    each BCD byte times two plus the carry
                ADCA    bcd_result+2
                DAA
                STAA    bcd_result+2
                LDAA    bcd_result+1
                ADCA    bcd_result+1
                DAA
                STAA    bcd_result+1
                LDAA    bcd_result
                ADCA    bcd_result
                DAA
                STAA    bcd_result
                DEC     loop_count
                BNE     .bit
                RTS

* The BCD number at Y plus the one at X, B bytes long, low byte last;
* the sum replaces the one at X, C is the carry out
bcd_add:        ABX
                ABY
                CLC
.byte           DEX
                DEY
                LDAA    ,X
                ADCA    ,Y
                DAA
                STAA    ,X
                DECB
                BNE     .byte
                RTS

* root = the integer square root of D, by odd numbers subtracted
square_root:    CLR     root
                LDX     #1              the first odd number
.subtract_odd   STX     remainder
                SUBD    remainder
                BCS     .root_done
                INC     root
                INX
                INX
                BRA     .subtract_odd
.root_done      RTS

* 32-bit sum of two words at X and X+2 into acc32, by the macro
add_words:      CLR     op32
                CLR     op32+1
                CLR     acc32
                CLR     acc32+1
                LDD     ,X
                STD     acc32+2
                LDD     2,X
                STD     op32+2
                ADD32   acc32,op32,acc32
                RTS

        IFNE    TESTS
* The self test: each row of the table multiplied, divided back and
* compared; errors counts the rows that fail
self_test:      LDS     #$00FF
                CLR     errors
                LDX     #test_table
.row            LDD     ,X
                CPD     #END_OF_TABLE
                BEQ     .tests_done
                PSHX
                LDY     2,X
                JSR     multiply_16_by_16_unsigned
                PULX
                LDD     product
                CPD     4,X
                BNE     .failed
                LDD     product+2
                CPD     6,X
                BEQ     .passed
.failed         INC     errors
.passed         LDAB    #ROW_SIZE
                ABX
                BRA     .row
.tests_done     LDD     #12345
                JSR     binary_to_bcd
                LDA     bcd_result      the digits 0 1 2 3 4 5
                STA     >digits
                LDD     #40000
                JSR     square_root
                LDA     <root           200
                STA     digits+1
                SWI

ROW_SIZE        EQU     8
END_OF_TABLE    EQU     $FFFF
* multiplicand, multiplier, product high word, product low word
test_table      .fdb    1000,1000,1000*1000>>16,1000*1000&$FFFF
                .fdb    $FFFF,$FFFF,$FFFE,1
                .fdb    $1234,$10,$0001,$2340
                .fdb    -1,2,1,-2
                .fdb    (1<<15)|1,2,1,2
                .fdb    END_OF_TABLE
digits          .rmb    2
        ENDIF

* The largest values, for reference
MAX_UNSIGNED    EQU     65535
MAX_SIGNED      EQU     32767
MIN_SIGNED      EQU     -32768
limits          .fdb    MAX_UNSIGNED,MAX_SIGNED,MIN_SIGNED
                .fcb    -1,-128,127,255
                .fcb    '0'+9,'A'+'a'-'a'
                .fcc    "ok"
                .end
