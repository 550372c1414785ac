 HEADER 'Keypad scanner and code lock'
; A 4 x 4 keypad on port C (rows PC0-PC3 driven low one at a time,
; columns PC4-PC7 read with pull-ups), scanned every 5 ms by TOC3. A
; table-driven state machine debounces the keys; a second one collects
; a four-digit code and opens the lock on PORTB bit 0 when it matches.

REGS            EQU     $1000
PORTB           EQU     $04
PORTC           EQU     $03
DDRC            EQU     $07
TCNT            EQU     $0E
TOC3            EQU     $1A
TMSK1           EQU     $22
TFLG1           EQU     $23

OC3F            EQU     %00100000
LOCK            EQU     %00000001       ; PORTB: the lock's coil
BEEPER          EQU     %00000010
ROWS_OUT        EQU     %00001111
SCAN_CYCLES     EQU     !10000          ; 5 ms at 2 MHz
DEBOUNCE_SCANS  EQU     4               ; 20 ms of the same key
CODE_LENGTH     EQU     4
NO_KEY          EQU     $FF
KEYS            EQU     !16
 SET BEEP_ON_KEY
 SETNOT LONG_BEEP                       ; a long beep on a wrong code

; States of the key machine, and of the code machine
ST_IDLE         EQU     0
ST_BOUNCE       EQU     1
ST_DOWN         EQU     2
ST_RELEASE      EQU     3
CS_ENTER        EQU     0
CS_OPEN         EQU     1

                ORG     $0000
KEY_STATE       RMB     1
CANDIDATE       RMB     1               ; the key being debounced
BOUNCE_COUNT    RMB     1
KEY_READY       RMB     1               ; a debounced key, or NO_KEY
CODE_STATE      RMB     1
DIGITS_IN       RMB     1
ENTERED         RMB     CODE_LENGTH
OPEN_TICKS      RMB     2

; Jumps through entry %2 of the table %1 (B is used)
 MACRO DISPATCH
                LDX     #%1
                LDAB    %2
                ASLB
                ABX
                LDX     0,X
                JMP     0,X
#MACROEND

; Sets the bits %1 of PORTB
 MACRO PORTB_ON
                LDX     #REGS
                BSET    PORTB,X,%1
#MACROEND

; Clears them
 MACRO PORTB_OFF
                LDX     #REGS
                BCLR    PORTB,X,%1
#MACROEND

                ORG     $E800
START           LDS     #$00FF
                LDX     #REGS
                LDAA    #ROWS_OUT
                STAA    DDRC,X
                CLR     PORTB,X
                CLR     KEY_STATE
                CLR     CODE_STATE
                CLR     DIGITS_IN
                LDAA    #NO_KEY
                STAA    KEY_READY
                LDD     TCNT,X
                ADDD    #SCAN_CYCLES
                STD     TOC3,X
                BSET    TMSK1,X,OC3F
                CLI
MAIN            LDAA    KEY_READY
                CMPA    #NO_KEY
                BEQ     MAIN
                LDAB    #NO_KEY
                STAB    KEY_READY
                JSR     CODE_MACHINE
                BRA     MAIN

; TOC3 every 5 ms: the next compare, one scan, one step of the machine
ON_SCAN         LDX     #REGS
                LDD     TOC3,X
                ADDD    #SCAN_CYCLES
                STD     TOC3,X
                LDAA    #OC3F
                STAA    TFLG1,X
                BSR     SCAN_KEYS       ; A: the key index or NO_KEY
                DISPATCH KEY_STATES,KEY_STATE

; A: the index (0..15) of the key held down, or NO_KEY
SCAN_KEYS       LDAB    #%11111110      ; row 0 low
                CLRA                    ; the row's first key
?ROW            STAB    PORTC,X
                PSHB
                LDAB    PORTC,X
                COMB                    ; the columns low are ones now
                ANDB    #%11110000
                BNE     ?FOUND
                PULB
                ADDA    #4
                SEC
                ROLB
                CMPB    #%11101111      ; past row 3
                BNE     ?ROW
                LDAA    #NO_KEY
                RTS
?FOUND          INS
?COLUMN         ASLB
                BCS     ?DONE
                INCA
                BRA     ?COLUMN
?DONE           RTS                     ; PC7 is the first column

; The key machine's states: A the key scanned
KEY_IDLE        CMPA    #NO_KEY
                BEQ     ?STAY
                STAA    CANDIDATE
                LDAA    #DEBOUNCE_SCANS
                STAA    BOUNCE_COUNT
                LDAA    #ST_BOUNCE
                STAA    KEY_STATE
?STAY           RTI

KEY_BOUNCE      CMPA    CANDIDATE
                BNE     ?LOST
                DEC     BOUNCE_COUNT
                BNE     ?WAIT
                LDAB    CANDIDATE
                LDX     #KEY_CODES
                ABX
                LDAA    0,X
                STAA    KEY_READY
 IF BEEP_ON_KEY
                PORTB_ON BEEPER
#ENDIF
                LDAA    #ST_DOWN
                STAA    KEY_STATE
?WAIT           RTI
?LOST           CLR     KEY_STATE
                RTI

KEY_DOWN        CMPA    #NO_KEY
                BNE     ?HELD
                LDAA    #ST_RELEASE
                STAA    KEY_STATE
                PORTB_OFF BEEPER
?HELD           RTI

KEY_RELEASE     CLR     KEY_STATE
                RTI

; The code machine: A the key's character
CODE_MACHINE    LDAB    CODE_STATE
                CMPB    #CS_OPEN
                BEQ     ?RELOCK
                CMPA    #'*'            ; starts again
                BEQ     ?CLEAR
                CMPA    #'0'
                BLO     ?IGNORE
                CMPA    #'9'
                BHI     ?IGNORE
                LDX     #ENTERED
                LDAB    DIGITS_IN
                ABX
                STAA    0,X
                INCB
                STAB    DIGITS_IN
                CMPB    #CODE_LENGTH
                BNE     ?IGNORE
                LDX     #ENTERED        ; four digits: compare
                LDY     #SECRET
                LDAB    #CODE_LENGTH
?COMPARE        LDAA    0,X
                CMPA    0,Y
                BNE     ?WRONG
                INX
                INY
                DECB
                BNE     ?COMPARE
                PORTB_ON LOCK
                LDAA    #CS_OPEN
                STAA    CODE_STATE
?CLEAR          CLR     DIGITS_IN
?IGNORE         RTS
?WRONG          CLR     DIGITS_IN
 IF LONG_BEEP
                PORTB_ON BEEPER         ; until the next key
#ENDIF
                RTS
?RELOCK         CMPA    #'#'
                BNE     ?IGNORE
                PORTB_OFF LOCK
                CLR     CODE_STATE
                RTS

UNUSED          BRA     UNUSED

; The key machine's table, by state
KEY_STATES      FDB     KEY_IDLE,KEY_BOUNCE,KEY_DOWN,KEY_RELEASE
; The characters of the keys, row by row
KEY_CODES       FCB     '1','2','3','A'
                FCB     '4','5','6','B'
                FCB     '7','8','9','C'
                FCB     '*','0','#','D'
SECRET          FCB     '2580'
                FCB     0,0
                FCB     KEYS,CODE_LENGTH,17O

                ORG     $FFE4
                FDB     ON_SCAN         ; TOC3
                ORG     $FFFE
                FDB     START
                END
