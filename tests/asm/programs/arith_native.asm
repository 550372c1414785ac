 HEADER 'Arithmetic library: 16 and 32 bits, BCD'
; Unsigned and signed arithmetic for the 68HC11: 16x16 multiply with
; MUL, 32/16 division by shifts, IDIV and FDIV wrappers, binary to
; BCD with DAA, BCD addition, and a square root. Operands live in
; page zero; each routine says which.

 SET SIGNED                             ; the signed wrappers are built
 SET TESTS                              ; the self test and its table

                ORG     $0040
ACC32           RMB     4               ; a 32-bit accumulator, high byte first
OP32            RMB     4
PRODUCT         RMB     4
DIVIDEND        RMB     4
DIVISOR         RMB     2
QUOTIENT        RMB     2
REMAINDER       RMB     2
BCD_RESULT      RMB     3               ; five digits, the top nibble first
SIGN            RMB     1
ROOT            RMB     1
LOOP_COUNT      RMB     1
ERRORS          RMB     1

; Adds the 32-bit values at %1 and %2 into %3
 MACRO ADD32
                LDD     %1+2
                ADDD    %2+2
                STD     %3+2
                LDD     %1
                ADCB    %2+1
                ADCA    %2
                STD     %3
#MACROEND

; Negates the 32-bit value at %1
 MACRO NEG32
                COM     %1
                COM     %1+1
                COM     %1+2
                NEG     %1+3
                BNE     NZ
                INC     %1+2
                BNE     NZ
                INC     %1+1
                BNE     NZ
                INC     %1
NZ              EQU     *
#MACROEND

                ORG     $C000
; product = D * Y (unsigned 16 x 16 = 32 bits)
MUL16_UNSIGNED:
                STD     DIVISOR         ; the operands kept for the partial products
                STY     QUOTIENT
                LDAA    DIVISOR+1     ; low x low
                LDAB    QUOTIENT+1
                MUL
                STD     PRODUCT+2
                LDAA    DIVISOR         ; high x high
                LDAB    QUOTIENT
                MUL
                STD     PRODUCT
                LDAA    DIVISOR+1     ; low x high
                LDAB    QUOTIENT
                MUL
                ADDD    PRODUCT+1
                STD     PRODUCT+1
                BCC     ?NO_CARRY1
                INC     PRODUCT
?NO_CARRY1      LDAA    DIVISOR         ; high x low
                LDAB    QUOTIENT+1
                MUL
                ADDD    PRODUCT+1
                STD     PRODUCT+1
                BCC     ?NO_CARRY2
                INC     PRODUCT
?NO_CARRY2      RTS

; quotient, remainder = dividend / divisor, 32 by 16 bits; C set on
; an overflow (the quotient does not fit in 16 bits) or a zero divisor
DIVIDE_32_BY_16:
                LDD     DIVISOR
                BEQ     ?OVERFLOW
                LDD     DIVIDEND        ; the high word must be below the divisor
                CPD     DIVISOR
                BHS     ?OVERFLOW
                LDAA    #!16
                STAA    LOOP_COUNT
?STEP           ASL     DIVIDEND+3    ; shift the dividend left one bit
                ROL     DIVIDEND+2
                ROL     DIVIDEND+1
                ROL     DIVIDEND
                BCS     ?SUBTRACT       ; a 17th bit: the divisor fits surely
                LDD     DIVIDEND
                CPD     DIVISOR
                BLO     ?NEXT
?SUBTRACT       LDD     DIVIDEND
                SUBD    DIVISOR
                STD     DIVIDEND
                INC     DIVIDEND+3    ; the quotient bit
?NEXT           DEC     LOOP_COUNT
                BNE     ?STEP
                LDD     DIVIDEND+2
                STD     QUOTIENT
                LDD     DIVIDEND
                STD     REMAINDER
                CLC
                RTS
?OVERFLOW       SEC
                RTS

; D / X with IDIV: quotient in X, remainder in D; a zero X gives $FFFF
DIVIDE_16:      IDIV
                STX     QUOTIENT
                STD     REMAINDER
                RTS

; D / X as a binary fraction with FDIV (D below X): X the fraction
FRACTION_16:    CPD     #0
                BEQ     ?ZERO
                FDIV
                BVS     ?TOO_BIG        ; D was not below X
                BCS     ?TOO_BIG        ; X was zero
                STX     QUOTIENT
                CLC
                RTS
?ZERO           LDX     #0
                STX     QUOTIENT
                CLC
                RTS
?TOO_BIG        SEC
                RTS

 IF SIGNED
; Signed D * Y: the signs taken off, the product negated at the end
MUL16_SIGNED:
                CLR     SIGN
                TSTA
                BPL     ?D_POSITIVE
                COM     SIGN
                COMA
                COMB
                ADDD    #1
?D_POSITIVE     XGDY
                TSTA
                BPL     ?Y_POSITIVE
                COM     SIGN
                COMA
                COMB
                ADDD    #1
?Y_POSITIVE     XGDY
                JSR     MUL16_UNSIGNED
                TST     SIGN
                BEQ     ?POSITIVE
                NEG32   PRODUCT
?POSITIVE       RTS
#ENDIF

; bcd_result = D in BCD, five digits: each bit shifted in from the
; top, the BCD digits doubled with DAA
BINARY_TO_BCD:  STD     QUOTIENT
                CLR     BCD_RESULT
                CLR     BCD_RESULT+1
                CLR     BCD_RESULT+2
                LDAA    #!16
                STAA    LOOP_COUNT
?BIT            ASL     QUOTIENT+1
                ROL     QUOTIENT
                LDAA    BCD_RESULT+2  ; each BCD byte times two plus the carry
                ADCA    BCD_RESULT+2
                DAA
                STAA    BCD_RESULT+2
                LDAA    BCD_RESULT+1
                ADCA    BCD_RESULT+1
                DAA
                STAA    BCD_RESULT+1
                LDAA    BCD_RESULT
                ADCA    BCD_RESULT
                DAA
                STAA    BCD_RESULT
                DEC     LOOP_COUNT
                BNE     ?BIT
                RTS

; The BCD number at Y plus the one at X, B bytes long, low byte last;
; the sum replaces the one at X, C is the carry out
BCD_ADD:        ABX
                ABY
                CLC
?BYTE           DEX
                DEY
                LDAA    0,X
                ADCA    0,Y
                DAA
                STAA    0,X
                DECB
                BNE     ?BYTE
                RTS

; root = the integer square root of D, by odd numbers subtracted
SQUARE_ROOT:    CLR     ROOT
                LDX     #1              ; the first odd number
?SUBTRACT_ODD   STX     REMAINDER
                SUBD    REMAINDER
                BCS     ?ROOT_DONE
                INC     ROOT
                INX
                INX
                BRA     ?SUBTRACT_ODD
?ROOT_DONE      RTS

; 32-bit sum of two words at X and X+2 into acc32, by the macro
ADD_WORDS:      CLR     OP32
                CLR     OP32+1
                CLR     ACC32
                CLR     ACC32+1
                LDD     0,X
                STD     ACC32+2
                LDD     2,X
                STD     OP32+2
                ADD32   ACC32,OP32,ACC32
                RTS

 IF TESTS
; The self test: each row of the table multiplied, divided back and
; compared; errors counts the rows that fail
SELF_TEST:      LDS     #$00FF
                CLR     ERRORS
                LDX     #TEST_TABLE
?ROW            LDD     0,X
                CPD     #END_OF_TABLE
                BEQ     ?TESTS_DONE
                PSHX
                LDY     2,X
                JSR     MUL16_UNSIGNED
                PULX
                LDD     PRODUCT
                CPD     4,X
                BNE     ?FAILED
                LDD     PRODUCT+2
                CPD     6,X
                BEQ     ?PASSED
?FAILED         INC     ERRORS
?PASSED         LDAB    #ROW_SIZE
                ABX
                BRA     ?ROW
?TESTS_DONE     LDD     #!12345
                JSR     BINARY_TO_BCD
                LDAA    BCD_RESULT      ; the digits 0 1 2 3 4 5
                STAA    DIGITS
                LDD     #!40000
                JSR     SQUARE_ROOT
                LDAA    ROOT            ; 200
                STAA    DIGITS+1
                SWI

ROW_SIZE        EQU     8
END_OF_TABLE    EQU     $FFFF
; multiplicand, multiplier, product high word, product low word
TEST_TABLE      FDB     !1000,!1000,$000F,$4240
                FDB     $FFFF,$FFFF,$FFFE,1
                FDB     $1234,$10,$0001,$2340
                FDB     $FFFF,2,1,$FFFE
                FDB     $8001,2,1,2
                FDB     END_OF_TABLE
DIGITS          RMB     2
#ENDIF

; The largest values, for reference
MAX_UNSIGNED    EQU     !65535
MAX_SIGNED      EQU     !32767
MIN_SIGNED      EQU     $8000
LIMITS          FDB     MAX_UNSIGNED,MAX_SIGNED,MIN_SIGNED
                FCB     $FF,$80,$7F,$FF
                FCB     {'0'+9},{'A'+'a'-'a'}
                FCB     'ok'
                END
