        TTL     Keypad scanner and code lock
* A 4 x 4 keypad on port C (rows PC0-PC3 driven low one at a time,
* columns PC4-PC7 read with pull-ups), scanned every 5 ms by TOC3. A
* table-driven state machine debounces the keys; a second one collects
* a four-digit code and opens the lock on PORTB bit 0 when it matches.

REGS            EQU     $1000
PORTB           EQU     $04
PORTC           EQU     $03
DDRC            EQU     $07
TCNT            EQU     $0E
TOC3            EQU     $1A
TMSK1           EQU     $22
TFLG1           EQU     $23

OC3F            EQU     %00100000
LOCK            EQU     %00000001       PORTB: the lock's coil
BEEPER          EQU     %00000010
ROWS_OUT        EQU     %00001111
SCAN_CYCLES     EQU     2000*5          5 ms at 2 MHz
DEBOUNCE_SCANS  EQU     4               20 ms of the same key
CODE_LENGTH     EQU     4
NO_KEY          EQU     $FF
KEYS            EQU     16
BEEP_ON_KEY     EQU     1
LONG_BEEP       EQU     0

* States of the key machine, and of the code machine
ST_IDLE         EQU     0
ST_BOUNCE       EQU     1
ST_DOWN         EQU     2
ST_RELEASE      EQU     3
CS_ENTER        EQU     0
CS_OPEN         EQU     1

                ORG     $0000
key_state       RMB     1
candidate       RMB     1               the key being debounced
bounce_count    RMB     1
key_ready       RMB     1               a debounced key, or NO_KEY
code_state      RMB     1
digits_in       RMB     1
entered         RMB     CODE_LENGTH
open_ticks      RMB     2

* Jumps through entry \2 of the table \1 (B is used)
DISPATCH        MACRO
                LDX     #\1
                LDAB    \2
                ASLB
                ABX
                LDX     ,X
                JMP     ,X
                ENDM

* Sets the bits \1 of PORTB
PORTB_ON        MACRO
                LDX     #REGS
                BSET    PORTB,X #\1
                ENDM

* Clears them
PORTB_OFF       MACRO
                LDX     #REGS
                BCLR    PORTB,X,\1
                ENDM

                ORG     $E800
start           LDS     #$00FF
                LDX     #REGS
                LDAA    #ROWS_OUT
                STAA    DDRC,X
                CLR     PORTB,X
                CLR     key_state
                CLR     code_state
                CLR     digits_in
                LDAA    #NO_KEY
                STAA    key_ready
                LDD     TCNT,X
                ADDD    #SCAN_CYCLES
                STD     TOC3,X
                BSET    TMSK1,X OC3F
                CLI
main            LDAA    key_ready
                CMPA    #NO_KEY
                BEQ     main
                LDAB    #NO_KEY
                STAB    key_ready
                JSR     code_machine
                BRA     main

* TOC3 every 5 ms: the next compare, one scan, one step of the machine
on_scan         LDX     #REGS
                LDD     TOC3,X
                ADDD    #SCAN_CYCLES
                STD     TOC3,X
                LDAA    #OC3F
                STAA    TFLG1,X
                BSR     scan_keys       A: the key index or NO_KEY
                DISPATCH key_states,key_state

* A: the index (0..15) of the key held down, or NO_KEY
scan_keys       LDAB    #%11111110      row 0 low
                CLRA                    the row's first key
.row            STAB    PORTC,X
                PSHB
                LDAB    PORTC,X
                COMB                    the columns low are ones now
                ANDB    #%11110000
                BNE     .found
                PULB
                ADDA    #4
                SEC
                ROLB
                CMPB    #%11101111      past row 3
                BNE     .row
                LDAA    #NO_KEY
                RTS
.found          INS
.column         ASLB
                BCS     .done
                INCA
                BRA     .column
.done           RTS                     PC7 is the first column

* The key machine's states: A the key scanned
key_idle        CMPA    #NO_KEY
                BEQ     .stay
                STAA    candidate
                LDAA    #DEBOUNCE_SCANS
                STAA    bounce_count
                LDAA    #ST_BOUNCE
                STAA    key_state
.stay           RTI

key_bounce      CMPA    candidate
                BNE     .lost
                DEC     bounce_count
                BNE     .wait
                LDAB    candidate
                LDX     #key_codes
                ABX
                LDAA    ,X
                STAA    key_ready
        IFNE    BEEP_ON_KEY
                PORTB_ON BEEPER
        ENDIF
                LDAA    #ST_DOWN
                STAA    key_state
.wait           RTI
.lost           CLR     key_state
                RTI

key_down        CMPA    #NO_KEY
                BNE     .held
                LDAA    #ST_RELEASE
                STAA    key_state
                PORTB_OFF BEEPER
.held           RTI

key_release     CLR     key_state
                RTI

* The code machine: A the key's character
code_machine    LDAB    code_state
                CMPB    #CS_OPEN
                BEQ     .relock
                CMPA    #'*'            starts again
                BEQ     .clear
                CMPA    #'0
                BLO     .ignore
                CMPA    #'9
                BHI     .ignore
                LDX     #entered
                LDAB    digits_in
                ABX
                STAA    ,X
                INCB
                STAB    digits_in
                CMPB    #CODE_LENGTH
                BNE     .ignore
                LDX     #entered        four digits: compare
                LDY     #secret
                LDAB    #CODE_LENGTH
.compare        LDAA    ,X
                CMPA    ,Y
                BNE     .wrong
                INX
                INY
                DECB
                BNE     .compare
                PORTB_ON LOCK
                LDAA    #CS_OPEN
                STAA    code_state
.clear          CLR     digits_in
.ignore         RTS
.wrong          CLR     digits_in
        IFNE    BEEP_ON_KEY
        IFNE    LONG_BEEP
                PORTB_ON BEEPER         until the next key
        ENDIF
        ENDIF
                RTS
.relock         CMPA    #'#'
                BNE     .ignore
                PORTB_OFF LOCK
                CLR     code_state
                RTS

unused          BRA     unused

* The key machine's table, by state
key_states      FDB     key_idle,key_bounce,key_down,key_release
* The characters of the keys, row by row
key_codes       FCB     '1','2','3','A'
                FCB     '4','5','6','B'
                FCB     '7','8','9','C'
                FCB     '*','0','#','D'
secret          FCC     "2580"
                FILL    0,2
                .fcb    KEYS,CODE_LENGTH,@17

                ORG     $FFE4
                FDB     on_scan         TOC3
                ORG     $FFFE
                FDB     start
                END
