 HEADER 'MON11 - a small ROM monitor for the MC68HC11E9'
 PAGEWIDTH !100
;**************************************************************
;
;   MON11  -  ROM monitor for an MC68HC11E9 board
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
 SET EEPROM_CMD                         ; the EE command is built in
 SETNOT VERBOSE                         ; longer messages when set
 SETNOT TRACE_CMD                       ; no trace command in this build
BREAKPOINTS     EQU     4               ; entries in the breakpoint table

;--------------------------------------------------------------
; Memory map
;--------------------------------------------------------------
RAM_START       EQU     $0000
RAM_END         EQU     $01FF
REGBASE         EQU     $1000
EEPROM_START    EQU     $B600
EEPROM_END      EQU     $B7FF
ROM_START       EQU     $E000
VECTOR_TABLE    EQU     $FFD6

STACK_TOP       EQU     RAM_END         ; the monitor's stack
USER_STACK      EQU     RAM_END-$40     ; the user program's stack at reset

;--------------------------------------------------------------
; Registers, as offsets from REGBASE (used with ,X)
;--------------------------------------------------------------
PORTA           EQU     $00
PIOC            EQU     $02
PORTC           EQU     $03
PORTB           EQU     $04
PORTCL          EQU     $05
DDRC            EQU     $07
PORTD           EQU     $08
DDRD            EQU     $09
PORTE           EQU     $0A
CFORC           EQU     $0B
OC1M            EQU     $0C
OC1D            EQU     $0D
TCNT            EQU     $0E
TIC1            EQU     $10
TIC2            EQU     $12
TIC3            EQU     $14
TOC1            EQU     $16
TOC2            EQU     $18
TOC3            EQU     $1A
TOC4            EQU     $1C
TOC5            EQU     $1E
TCTL1           EQU     $20
TCTL2           EQU     $21
TMSK1           EQU     $22
TFLG1           EQU     $23
TMSK2           EQU     $24
TFLG2           EQU     $25
PACTL           EQU     $26
PACNT           EQU     $27
SPCR            EQU     $28
SPSR            EQU     $29
SPDR            EQU     $2A
BAUD            EQU     $2B
SCCR1           EQU     $2C
SCCR2           EQU     $2D
SCSR            EQU     $2E
SCDR            EQU     $2F
ADCTL           EQU     $30
ADR1            EQU     $31
BPROT           EQU     $35
OPTION          EQU     $39
COPRST          EQU     $3A
PPROG           EQU     $3B
HPRIO           EQU     $3C
INIT            EQU     $3D
CONFIG          EQU     $3F

; Bits
TDRE            EQU     %10000000       ; SCSR
RDRF            EQU     %00100000
OR_FE_NF        EQU     %00001110       ; the receive errors
TE_RE           EQU     %00001100       ; SCCR2
RTII            EQU     %01000000       ; TMSK2
RTIF            EQU     %01000000       ; TFLG2
RTR_BITS        EQU     %00000011       ; PACTL rate bits
EELAT           EQU     %00000010       ; PPROG
EPGM            EQU     %00000001
BYTE_ERASE      EQU     %00010100       ; BYTE and ERASE
ADPU            EQU     %10000000       ; OPTION

; Baud rate bits for an 8 MHz crystal: $30 9600, $33 1200, $35 300
BAUD_BITS       EQU     $30

; Characters
NUL             EQU     0
BS              EQU     8
LF              EQU     !10
CR              EQU     !13
XON             EQU     !17
XOFF            EQU     !19
CTRL_X          EQU     !24
ESC             EQU     !27
SPACE           EQU     ' '
DEL             EQU     177O            ; octal, as the tables print it
SWI_OPCODE      EQU     $3F

; The user's registers as the SWI handler finds them on the stack
FRAME_CCR       EQU     0
FRAME_B         EQU     1
FRAME_A         EQU     2
FRAME_X         EQU     3
FRAME_Y         EQU     5
FRAME_PC        EQU     7
FRAME_SIZE      EQU     9

LINE_LENGTH     EQU     !64
BP_ENTRY        EQU     3               ; address and the saved opcode
CMD_ENTRY       EQU     4               ; two letters and a handler
TICKS_PER_SEC   EQU     !61             ; about 16.4 ms a tick at RTR = 00

;--------------------------------------------------------------
; Page-zero RAM: defined here, before any use, so that every
; access is a direct one
;--------------------------------------------------------------
                ORG     RAM_START
USER_REGS       RMB     FRAME_SIZE      ; CCR B A X Y PC as in a stack frame
USER_SP         RMB     2
USER_PC         EQU     {USER_REGS+FRAME_PC}
FLAGS           RMB     1               ; the monitor's state bits
ARG1            RMB     2               ; the command's operands
ARG2            RMB     2
ARG3            RMB     2
ARGC            RMB     1               ; operands read
LINE_PTR        RMB     2               ; the next character of the line
COUNT           RMB     1
CHECKSUM        RMB     1
REC_LENGTH      RMB     1
REC_ADDRESS     RMB     2
REC_ERRORS      RMB     1
RECORDS         RMB     2
TICKS           RMB     2
SECONDS         RMB     2
BP_TABLE        RMB     {BREAKPOINTS*BP_ENTRY}
BP_TABLE_END    EQU     *
TEMP            RMB     2
DUMP_END        RMB     2

; The pseudo-vectors: three bytes each, JMP and an address
PV_SCI          RMB     3
PV_SPI          RMB     3
PV_PAI          RMB     3
PV_PAOV         RMB     3
PV_TOF          RMB     3
PV_TOC5         RMB     3
PV_TOC4         RMB     3
PV_TOC3         RMB     3
PV_TOC2         RMB     3
PV_TOC1         RMB     3
PV_TIC3         RMB     3
PV_TIC2         RMB     3
PV_TIC1         RMB     3
PV_IRQ          RMB     3
PV_END          EQU     *
PSEUDO_VECTORS  EQU     {(PV_END-PV_SCI)/3}

; Bits of flags
F_ECHO          EQU     %00000001       ; echo what is typed
F_BP_SET        EQU     %00000010       ; breakpoints are in memory
F_LOADING       EQU     %00000100       ; an S-record load runs
F_HEX_OK        EQU     %00001000       ; the last number had a digit
F_ABORT         EQU     %10000000       ; XIRQ asked to stop

                ORG     $0100
LINE_BUFFER     RMB     LINE_LENGTH
LINE_END        EQU     *

;--------------------------------------------------------------
; Macros
;--------------------------------------------------------------
; The text at the label %1, up to its zero byte
 MACRO PRINT
                LDX     #%1
                JSR     PUT_STRING
#MACROEND

; One character
 MACRO PUTCH
                LDAA    #%1
                JSR     PUT_CHAR
#MACROEND

; Sixteen-bit constant %1 into the page-zero word %2
 MACRO MOVEW
                LDD     #%1
                STD     %2
#MACROEND

; X past the blanks of the line
 MACRO SKIP_BLANKS
SK              LDAA    0,X
                CMPA    #SPACE
                BNE     SD
                INX
                BRA     SK
SD              STX     LINE_PTR
#MACROEND

; Writes one pseudo-vector %1 with a JMP to %2
 MACRO PSEUDO
                LDAA    #$7E            ; JMP extended
                STAA    %1
                LDD     #%2
                STD     {%1+1}
#MACROEND

;--------------------------------------------------------------
; Reset
;--------------------------------------------------------------
                ORG     ROM_START
COLD_START:     LDS     #STACK_TOP
                LDX     #REGBASE
                LDAA    #$01            ; RAM at $0000, registers at $1000
                STAA    INIT,X
                LDAA    #ADPU           ; A/D on, COP slowest
                STAA    OPTION,X
                CLR     BPROT,X         ; EEPROM writable
                BSR     INIT_SCI
                BSR     INIT_TIMER
                BSR     INIT_VECTORS
                CLR     FLAGS
                BSET    FLAGS,F_ECHO
                LDX     #BP_TABLE
?CLEAR_BP       CLR     0,X
                INX
                CPX     #BP_TABLE_END
                BNE     ?CLEAR_BP
                MOVEW   USER_STACK,USER_SP
                MOVEW   ROM_START,USER_PC
                LDAA    #%11010000      ; user CCR: S X and I set
                STAA    {USER_REGS+FRAME_CCR}
                CLI
                PRINT   BANNER
                JMP     MAIN_LOOP

; 8 data bits, no parity, receiver and transmitter on
INIT_SCI:       LDX     #REGBASE
                LDAA    #BAUD_BITS
                STAA    BAUD,X
                CLR     SCCR1,X
                LDAA    #TE_RE
                STAA    SCCR2,X
                RTS

; The real-time interrupt every 16.4 ms
INIT_TIMER:     LDX     #REGBASE
                BCLR    PACTL,X,RTR_BITS
                BSET    TMSK2,X,RTII
                LDAA    #RTIF
                STAA    TFLG2,X
                CLRA
                CLRB
                STD     TICKS
                STD     SECONDS
                RTS

; Every pseudo-vector to the unexpected-interrupt handler
INIT_VECTORS:   LDX     #PV_SCI
                LDAB    #PSEUDO_VECTORS
?NEXT_PV        LDAA    #$7E
                STAA    0,X
                LDY     #UNEXPECTED
                STY     1,X
                INX
                INX
                INX
                DECB
                BNE     ?NEXT_PV
                PSEUDO  PV_IRQ,IRQ_DEFAULT
                RTS

;--------------------------------------------------------------
; The command loop
;--------------------------------------------------------------
MAIN_LOOP:      LDS     #STACK_TOP
                BCLR    FLAGS,{F_ABORT|F_LOADING}
                JSR     CRLF
                PUTCH   '>'
                JSR     READ_LINE
                LDX     #LINE_BUFFER
                SKIP_BLANKS
                LDAA    0,X
                BEQ     MAIN_LOOP       ; an empty line
                JSR     FIND_COMMAND
                BCS     ?UNKNOWN
                JSR     0,Y             ; the handler; X at the operands
                BRA     MAIN_LOOP
?UNKNOWN        PRINT   MSG_WHAT
                BRA     MAIN_LOOP

; Looks the command at X up in the command table: Y the handler
; and C clear when found, C set when not. Accepts one or two
; letters; "?" is HE.
FIND_COMMAND:   LDAA    0,X
                JSR     TO_UPPER
                CMPA    #'?'
                BNE     ?TWO_LETTERS
                LDY     #CMD_HELP
                INX
                STX     LINE_PTR
                CLC
                RTS
?TWO_LETTERS    STAA    TEMP            ; the first letter
                INX
                LDAA    0,X
                JSR     TO_UPPER
                CMPA    #'A'
                BLO     ?ONE_LETTER
                CMPA    #'Z'
                BHI     ?ONE_LETTER
                INX
                BRA     ?HAVE_BOTH
?ONE_LETTER     LDAA    #SPACE          ; a one-letter command
?HAVE_BOTH      STAA    TEMP+1
                STX     LINE_PTR
                LDY     #COMMAND_TABLE
?COMPARE        TST     0,Y
                BEQ     ?NOT_FOUND
                LDD     0,Y
                CPD     TEMP
                BEQ     ?FOUND
                LDAB    #CMD_ENTRY
                ABY
                BRA     ?COMPARE
?FOUND          LDY     2,Y
                LDX     LINE_PTR
                CLC
                RTS
?NOT_FOUND      SEC
                RTS

;--------------------------------------------------------------
; Line input: up to LINE_LENGTH-1 characters into line_buffer,
; ended by CR; BS and DEL take one back, CTRL-X the whole line
;--------------------------------------------------------------
READ_LINE:      LDX     #LINE_BUFFER
?GET            JSR     GET_CHAR
                CMPA    #CR
                BEQ     ?DONE
                CMPA    #BS
                BEQ     ?BACK
                CMPA    #DEL
                BEQ     ?BACK
                CMPA    #CTRL_X
                BEQ     ?CANCEL
                CMPA    #SPACE
                BLO     ?GET            ; other control characters
                CPX     #{LINE_END-1}
                BHS     ?GET            ; the line is full
                STAA    0,X
                INX
                BRSET   FLAGS,F_ECHO,?ECHO
                BRA     ?GET
?ECHO           JSR     PUT_CHAR
                BRA     ?GET
?BACK           CPX     #LINE_BUFFER
                BEQ     ?GET
                DEX
                PSHX
                PRINT   BS_SEQUENCE     ; rub the character out
                PULX
                BRA     ?GET
?CANCEL         PRINT   MSG_CANCEL
                BRA     READ_LINE
?DONE           CLR     0,X
                RTS

;--------------------------------------------------------------
; Operands
;--------------------------------------------------------------
; A hexadecimal number at line_ptr into D; C set when there is
; none. Blanks before it are skipped; at most four digits count.
GET_HEX:        PSHX
                LDX     LINE_PTR
                SKIP_BLANKS
                BCLR    FLAGS,F_HEX_OK
                CLR     TEMP
                CLR     TEMP+1
?DIGIT          LDAA    0,X
                JSR     HEX_VALUE
                BCS     ?END
                BSET    FLAGS,F_HEX_OK
                LDAB    #4              ; temp times 16
?SHIFT          ASL     TEMP+1
                ROL     TEMP
                DECB
                BNE     ?SHIFT
                ORAA    TEMP+1
                STAA    TEMP+1
                INX
                BRA     ?DIGIT
?END            STX     LINE_PTR
                PULX
                LDD     TEMP
                BRCLR   FLAGS,F_HEX_OK,?NONE
                CLC
                RTS
?NONE           SEC
                RTS

; The value of the hex digit in A; C set when it is none
HEX_VALUE:      JSR     TO_UPPER
                CMPA    #'0'
                BLO     ?BAD
                CMPA    #'9'
                BLS     ?DECIMAL
                CMPA    #'A'
                BLO     ?BAD
                CMPA    #'F'
                BHI     ?BAD
                SUBA    #{'A'-!10}
                CLC
                RTS
?DECIMAL        SUBA    #'0'
                CLC
                RTS
?BAD            SEC
                RTS

; Up to three operands into arg1..arg3; argc says how many
GET_ARGS:       CLR     ARGC
                LDY     #ARG1
?NEXT_ARG       JSR     GET_HEX
                BCS     ?ARGS_DONE
                STD     0,Y
                INC     ARGC
                INY
                INY
                CPY     #{ARG3+2}
                BNE     ?NEXT_ARG
?ARGS_DONE      RTS

; A in capitals
TO_UPPER:       CMPA    #'a'
                BLO     ?SAME
                CMPA    #'z'
                BHI     ?SAME
                SUBA    #{'a'-'A'}
?SAME           RTS

;--------------------------------------------------------------
; Output
;--------------------------------------------------------------
; Waits for the transmitter, sends A; XOFF from the terminal
; holds the output until XON
PUT_CHAR:       PSHX
                LDX     #REGBASE
                BRCLR   SCSR,X,RDRF,?READY
                PSHA
                LDAA    SCDR,X
                CMPA    #XOFF
                BNE     ?NOT_HELD
?HELD           BRCLR   SCSR,X,RDRF,?HELD
                LDAA    SCDR,X
                CMPA    #XON
                BNE     ?HELD
?NOT_HELD       PULA
?READY          BRCLR   SCSR,X,TDRE,?READY
                STAA    SCDR,X
                PULX
                RTS

; Waits for a character from the terminal into A (errors dropped)
GET_CHAR:       PSHX
                LDX     #REGBASE
?WAIT           BRSET   FLAGS,F_ABORT,?ABORTED
                LDAA    SCSR,X
                BITA    #RDRF
                BEQ     ?WAIT
                BITA    #OR_FE_NF
                BNE     ?ERROR
                LDAA    SCDR,X
                PULX
                RTS
?ERROR          LDAA    SCDR,X          ; reading it clears the error
                BRA     ?WAIT
?ABORTED        PULX
                JMP     MAIN_LOOP

; The text at X up to a zero byte
PUT_STRING:     LDAA    0,X
                BEQ     ?PUT_DONE
                JSR     PUT_CHAR
                INX
                BRA     PUT_STRING
?PUT_DONE       RTS

CRLF:           PUTCH   CR
                PUTCH   LF
                RTS

PUT_SPACE:      PUTCH   SPACE
                RTS

; A as two hex digits
PUT_HEX2:       PSHA
                LSRA
                LSRA
                LSRA
                LSRA
                BSR     PUT_NIBBLE
                PULA
                ANDA    #$0F
PUT_NIBBLE:     ADDA    #'0'
                CMPA    #'9'
                BLS     ?OUT
                ADDA    #{'A'-'9'-1}
?OUT            JMP     PUT_CHAR

; D as four hex digits
PUT_HEX4:       PSHB
                BSR     PUT_HEX2
                PULA
                BRA     PUT_HEX2

; X as four hex digits and a blank
PUT_ADDRESS:    PSHX
                XGDX
                BSR     PUT_HEX4
                JSR     PUT_SPACE
                PULX
                RTS

; The byte at X as two digits and a blank, X past it
PUT_BYTE_AT:    LDAA    0,X
                BSR     PUT_HEX2
                INX
                JMP     PUT_SPACE

; D in decimal, up to five digits, no leading zeros
PUT_DECIMAL:    CLR     COUNT
?DIVIDE         LDX     #!10
                IDIV
                PSHB                    ; the remainder: a digit
                INC     COUNT
                XGDX
                CPD     #0
                BNE     ?DIVIDE
?PRINT          PULA
                ADDA    #'0'
                JSR     PUT_CHAR
                DEC     COUNT
                BNE     ?PRINT
                RTS

;--------------------------------------------------------------
; Commands
;--------------------------------------------------------------
; HE: the help text, one line of the table at a time
CMD_HELP:       LDY     #HELP_TABLE
?LINE           LDX     0,Y
                BEQ     ?END_HELP
                PSHY
                JSR     CRLF
                JSR     PUT_STRING
                PULY
                INY
                INY
                BRA     ?LINE
?END_HELP       RTS

; VE: the version and the time since reset
CMD_VERSION:    PRINT   MSG_VERSION
                LDD     SECONDS
                JSR     PUT_DECIMAL
                PRINT   MSG_SECONDS
                RTS

; MD addr [count]: 16 bytes a line, hex and characters
CMD_DUMP:       JSR     GET_ARGS
                TST     ARGC
                BNE     ?HAVE_START
                JMP     SYNTAX_ERROR
?HAVE_START     LDAA    ARGC
                CMPA    #2
                BHS     ?GIVEN
                LDD     #!128           ; the default length
                BRA     ?LENGTH
?GIVEN          LDD     ARG2
?LENGTH         ADDD    ARG1
                STD     DUMP_END
                LDX     ARG1
?ROW            JSR     CRLF
                JSR     PUT_ADDRESS
                LDAB    #!16
                PSHX
?HEX            JSR     PUT_BYTE_AT
                DECB
                BNE     ?HEX
                PULX
                LDAB    #!16
?ASCII          LDAA    0,X
                CMPA    #SPACE
                BLO     ?DOT
                CMPA    #'~'
                BLS     ?SHOW
?DOT            LDAA    #'.'
?SHOW           JSR     PUT_CHAR
                INX
                DECB
                BNE     ?ASCII
                BRSET   FLAGS,F_ABORT,?DUMP_DONE
                CPX     DUMP_END
                BLO     ?ROW
?DUMP_DONE      RTS

; MM addr: shows each byte; a hex number replaces it, a blank
; line keeps it, "-" goes back, "." ends
CMD_MODIFY:     JSR     GET_ARGS
                TST     ARGC
                BNE     ?HAVE_ADDR
                JMP     SYNTAX_ERROR
?HAVE_ADDR      LDX     ARG1
?SHOW_BYTE      JSR     CRLF
                JSR     PUT_ADDRESS
                JSR     PUT_BYTE_AT
                DEX
                PSHX
                JSR     READ_LINE
                PULX
                LDAA    LINE_BUFFER
                BEQ     ?KEEP_BYTE
                CMPA    #'.'
                BEQ     ?MM_DONE
                CMPA    #'-'
                BEQ     ?BACK_BYTE
                PSHX
                LDX     #LINE_BUFFER
                STX     LINE_PTR
                JSR     GET_HEX
                PULX
                BCS     ?BAD_BYTE
                STAB    0,X
                CMPB    0,X             ; read it back
                BEQ     ?KEEP_BYTE
                PRINT   MSG_ROM
                BRA     ?SHOW_BYTE
?KEEP_BYTE      INX
                BRA     ?SHOW_BYTE
?BACK_BYTE      DEX
                BRA     ?SHOW_BYTE
?BAD_BYTE       PRINT   MSG_WHAT
                BRA     ?SHOW_BYTE
?MM_DONE        RTS

; FI from to byte
CMD_FILL:       JSR     GET_ARGS
                LDAA    ARGC
                CMPA    #3
                BEQ     ?FILL_OK
                JMP     SYNTAX_ERROR
?FILL_OK        LDX     ARG1
                LDAB    ARG3+1
?FILL_NEXT      STAB    0,X
                CPX     ARG2
                BEQ     ?FILL_DONE
                INX
                BRA     ?FILL_NEXT
?FILL_DONE      RTS

; MV from to dest: upwards or downwards, whichever is safe
CMD_MOVE:       JSR     GET_ARGS
                LDAA    ARGC
                CMPA    #3
                BEQ     ?MOVE_OK
                JMP     SYNTAX_ERROR
?MOVE_OK        LDD     ARG3
                CPD     ARG1
                BHI     ?DOWNWARDS
                LDX     ARG1
                LDY     ARG3
?UP             LDAA    0,X
                STAA    0,Y
                CPX     ARG2
                BEQ     ?MOVED
                INX
                INY
                BRA     ?UP
?DOWNWARDS      LDD     ARG2            ; the last byte of the destination
                SUBD    ARG1
                ADDD    ARG3
                XGDY
                LDX     ARG2
?DOWN           LDAA    0,X
                STAA    0,Y
                CPX     ARG1
                BEQ     ?MOVED
                DEX
                DEY
                BRA     ?DOWN
?MOVED          RTS

; RD: the user's registers
CMD_REGISTERS:  LDX     #REG_NAMES
                LDY     #{USER_REGS+FRAME_PC}
                BSR     SHOW_WORD       ; PC
                LDY     #{USER_REGS+FRAME_Y}
                BSR     SHOW_WORD
                LDY     #{USER_REGS+FRAME_X}
                BSR     SHOW_WORD
                LDY     #{USER_REGS+FRAME_A}
                BSR     SHOW_BYTE
                LDY     #{USER_REGS+FRAME_B}
                BSR     SHOW_BYTE
                LDY     #{USER_REGS+FRAME_CCR}
                BSR     SHOW_BYTE
                LDY     #USER_SP
                BSR     SHOW_WORD
                JSR     CRLF
                LDAA    {USER_REGS+FRAME_CCR}
                LDX     #CCR_LETTERS
                LDAB    #8
?BIT            ASLA
                PSHA
                LDAA    0,X
                BCS     ?SET
                LDAA    #'-'
?SET            JSR     PUT_CHAR
                PULA
                INX
                DECB
                BNE     ?BIT
                RTS

; The name at X (3 characters and "="), then the word at Y
SHOW_WORD:      BSR     SHOW_NAME
                LDD     0,Y
                JSR     PUT_HEX4
                JMP     PUT_SPACE

SHOW_BYTE:      BSR     SHOW_NAME
                LDAA    0,Y
                JSR     PUT_HEX2
                JMP     PUT_SPACE

SHOW_NAME:      LDAB    #4
?NAME           LDAA    0,X
                JSR     PUT_CHAR
                INX
                DECB
                BNE     ?NAME
                RTS

; RM reg value: the register by its letter (P Y X A B C S)
CMD_REG_MODIFY: LDX     LINE_PTR
                SKIP_BLANKS
                LDAA    0,X
                JSR     TO_UPPER
                INX
                STX     LINE_PTR
                LDY     #REG_LETTERS
?FIND_REG       LDAB    0,Y
                BEQ     ?BAD_REG
                CBA
                BEQ     ?GOT_REG
                INY
                INY
                INY
                BRA     ?FIND_REG
?GOT_REG        PSHY
                JSR     GET_HEX
                PULY
                BCS     ?BAD_REG
                JMP     STORE_REG
?BAD_REG        JMP     SYNTAX_ERROR

; D into the user's register of the entry at Y: one byte of
; offset into user_regs and one of width
STORE_REG:      PSHA
                LDAA    1,Y
                LDX     #USER_REGS
                PSHB
                TAB
                ABX
                PULB
                PULA
                TST     2,Y
                BEQ     ?BYTE_REG
                STD     0,X
                RTS
?BYTE_REG       STAB    0,X
                RTS

; G [addr]: runs the user program with its registers
CMD_GO:         JSR     GET_ARGS
                TST     ARGC
                BEQ     ?NO_ADDR
                LDD     ARG1
                STD     USER_PC
?NO_ADDR        JSR     INSERT_BPS
                LDS     USER_SP
                LDX     #{USER_REGS+FRAME_SIZE}
?PUSH           DEX
                LDAA    0,X
                PSHA
                CPX     #USER_REGS
                BNE     ?PUSH
                RTI                     ; into the user program

; CA addr: calls a subroutine with the monitor's stack
CMD_CALL:       JSR     GET_ARGS
                TST     ARGC
                BNE     ?CALL_OK
                JMP     SYNTAX_ERROR
?CALL_OK        LDX     ARG1
                JSR     0,X
                PRINT   MSG_BACK
                RTS

; BR [addr]: sets a breakpoint, or lists them
CMD_BREAK:      JSR     GET_ARGS
                TST     ARGC
                BEQ     LIST_BREAKPOINTS
                LDX     #BP_TABLE
?FREE           LDD     0,X
                BEQ     ?TAKE
                CPD     ARG1
                BEQ     ?BP_DONE        ; already set
                LDAB    #BP_ENTRY
                ABX
                CPX     #BP_TABLE_END
                BNE     ?FREE
                PRINT   MSG_FULL
                RTS
?TAKE           LDD     ARG1
                STD     0,X
?BP_DONE        BRA     LIST_BREAKPOINTS

LIST_BREAKPOINTS:
                LDX     #BP_TABLE
?LIST           LDD     0,X
                BEQ     ?EMPTY
                PSHX
                JSR     CRLF
                LDX     0,X
                JSR     PUT_ADDRESS
                PULX
?EMPTY          LDAB    #BP_ENTRY
                ABX
                CPX     #BP_TABLE_END
                BNE     ?LIST
                RTS

; BC [addr]: clears one breakpoint, or all of them
CMD_CLEAR:      JSR     GET_ARGS
                LDX     #BP_TABLE
?CLEAR          TST     ARGC
                BEQ     ?THIS_ONE
                LDD     0,X
                CPD     ARG1
                BNE     ?NEXT_BP
?THIS_ONE       CLR     0,X
                CLR     1,X
?NEXT_BP        LDAB    #BP_ENTRY
                ABX
                CPX     #BP_TABLE_END
                BNE     ?CLEAR
                RTS

; Each breakpoint's opcode saved and replaced by SWI
INSERT_BPS:
                LDX     #BP_TABLE
?INSERT         LDY     0,X
                BEQ     ?NO_BP
                LDAA    0,Y
                STAA    2,X
                LDAA    #SWI_OPCODE
                STAA    0,Y
?NO_BP          LDAB    #BP_ENTRY
                ABX
                CPX     #BP_TABLE_END
                BNE     ?INSERT
                BSET    FLAGS,F_BP_SET
                RTS

; The saved opcodes back in place
REMOVE_BPS:
                BRCLR   FLAGS,F_BP_SET,?NONE_SET
                LDX     #BP_TABLE
?REMOVE         LDY     0,X
                BEQ     ?NO_ENTRY
                LDAA    2,X
                STAA    0,Y
?NO_ENTRY       LDAB    #BP_ENTRY
                ABX
                CPX     #BP_TABLE_END
                BNE     ?REMOVE
                BCLR    FLAGS,F_BP_SET
?NONE_SET       RTS

;--------------------------------------------------------------
; LO: S-records from the console. S1 lines are stored, S9 ends
; the load, S0 and others are read past. Each record's sum is
; checked; the count of records and of bad ones is shown.
;--------------------------------------------------------------
CMD_LOAD:       BSET    FLAGS,F_LOADING
                BCLR    FLAGS,F_ECHO
                CLR     REC_ERRORS
                CLRA
                CLRB
                STD     RECORDS
?WAIT_S         JSR     GET_CHAR
                CMPA    #'S'
                BNE     ?WAIT_S
                JSR     GET_CHAR
                CMPA    #'9'
                BEQ     ?LAST
                CMPA    #'1'
                BNE     ?WAIT_S         ; not a data record
                CLR     CHECKSUM
                BSR     GET_BYTE
                SUBA    #3              ; the address and the sum
                STAA    REC_LENGTH
                BSR     GET_BYTE
                STAA    REC_ADDRESS
                BSR     GET_BYTE
                STAA    REC_ADDRESS+1
                LDX     REC_ADDRESS
?DATA           TST     REC_LENGTH
                BEQ     ?SUM
                BSR     GET_BYTE
                STAA    0,X
                INX
                DEC     REC_LENGTH
                BRA     ?DATA
?SUM            BSR     GET_BYTE
                INC     CHECKSUM        ; all ones plus one is zero
                BEQ     ?GOOD
                INC     REC_ERRORS
?GOOD           LDX     RECORDS
                INX
                STX     RECORDS
                BRA     ?WAIT_S
?LAST           JSR     GET_CHAR        ; the rest of the S9 line
                CMPA    #CR
                BNE     ?LAST
                BSET    FLAGS,F_ECHO
                BCLR    FLAGS,F_LOADING
                JSR     CRLF
                LDD     RECORDS
                JSR     PUT_DECIMAL
                PRINT   MSG_RECORDS
                LDAA    REC_ERRORS
                BEQ     ?ALL_GOOD
                TAB
                CLRA
                JSR     PUT_DECIMAL
                PRINT   MSG_BAD_SUMS
?ALL_GOOD       RTS

; Two hex digits from the console into A, added to the checksum
GET_BYTE:       JSR     GET_CHAR
                JSR     HEX_VALUE
                LSLA
                LSLA
                LSLA
                LSLA
                PSHA
                JSR     GET_CHAR
                JSR     HEX_VALUE
                PSHB
                TSX
                ORAA    1,X
                PULB
                INS
                PSHA
                ADDA    CHECKSUM
                STAA    CHECKSUM
                PULA
                RTS

;--------------------------------------------------------------
; EE addr byte: programs one EEPROM byte (erase, then write),
; 10 ms each with the programming voltage on
;--------------------------------------------------------------
 IF EEPROM_CMD
CMD_EEPROM:     JSR     GET_ARGS
                LDAA    ARGC
                CMPA    #2
                BEQ     ?EE_ARGS
                JMP     SYNTAX_ERROR
?EE_ARGS        LDD     ARG1
                CPD     #EEPROM_START
                BLO     ?OUTSIDE
                CPD     #EEPROM_END
                BHI     ?OUTSIDE
                LDY     ARG1
                LDX     #REGBASE
                LDAB    #{BYTE_ERASE|EELAT}
                STAB    PPROG,X
                STAA    0,Y             ; any data: the address latched
                BSET    PPROG,X,EPGM
                JSR     WAIT_10MS
                BCLR    PPROG,X,EPGM
                CLR     PPROG,X
                LDAB    #EELAT          ; now the byte
                STAB    PPROG,X
                LDAA    ARG2+1
                STAA    0,Y
                BSET    PPROG,X,EPGM
                JSR     WAIT_10MS
                CLR     PPROG,X
                CMPA    0,Y
                BEQ     ?WRITTEN
                PRINT   MSG_EE_FAIL
?WRITTEN        RTS
?OUTSIDE        PRINT   MSG_NOT_EE
                RTS

; About 10 ms at E = 2 MHz: 20000 cycles in a loop of 6
WAIT_10MS:      PSHX
                LDX     #!3333
?DELAY          DEX                     ; 3 cycles
                BNE     ?DELAY          ; 3 cycles
                PULX
                RTS
#ENDIF

SYNTAX_ERROR:   PRINT   MSG_SYNTAX
                RTS

;--------------------------------------------------------------
; Interrupts
;--------------------------------------------------------------
; SWI: a breakpoint (or SWI in the user program). The frame on
; the stack is the user's registers.
ON_SWI:         TSX
                LDY     #USER_REGS
                LDAB    #FRAME_SIZE
?COPY           LDAA    0,X
                STAA    0,Y
                INX
                INY
                DECB
                BNE     ?COPY
                DEX
                STX     USER_SP         ; the stack as it was before SWI
                LDD     USER_PC
                SUBD    #1              ; back onto the breakpoint
                STD     USER_PC
                LDS     #STACK_TOP
                JSR     REMOVE_BPS
                PRINT   MSG_BREAK
                JSR     CMD_REGISTERS
                JMP     MAIN_LOOP

; XIRQ: the abort button; the command running stops at its
; next check
ON_XIRQ:        BSET    FLAGS,F_ABORT
                RTI

; The real-time interrupt: ticks and seconds
ON_RTI:         LDX     #REGBASE
                BCLR    TFLG2,X,$BF     ; clear only RTIF
                LDX     TICKS
                INX
                STX     TICKS
                CPX     #TICKS_PER_SEC
                BLO     ?RTI_DONE
                LDX     #0
                STX     TICKS
                LDX     SECONDS
                INX
                STX     SECONDS
?RTI_DONE       RTI

; An illegal opcode: the user's PC and the message
ON_ILLEGAL:     TSX
                LDD     FRAME_PC,X
                STD     USER_PC
                LDS     #STACK_TOP
                CLI
                PRINT   MSG_ILLEGAL
                LDD     USER_PC
                JSR     PUT_HEX4
                JMP     MAIN_LOOP

; COP failure and clock monitor: start again
ON_COP:         JMP     COLD_START

; An interrupt nobody took over
UNEXPECTED:     PRINT   MSG_UNEXPECTED
                RTI

; IRQ of the board's expansion connector: nothing to do
IRQ_DEFAULT:    RTI

;--------------------------------------------------------------
; Tables
;--------------------------------------------------------------
; Two letters and the handler; a zero byte ends the table
COMMAND_TABLE:  FCB     'MD'
                FDB     CMD_DUMP
                FCB     'MM'
                FDB     CMD_MODIFY
                FCB     'FI'
                FDB     CMD_FILL
                FCB     'MV'
                FDB     CMD_MOVE
                FCB     'RD'
                FDB     CMD_REGISTERS
                FCB     'RM'
                FDB     CMD_REG_MODIFY
                FCB     'G',SPACE
                FDB     CMD_GO
                FCB     'CA'
                FDB     CMD_CALL
                FCB     'BR'
                FDB     CMD_BREAK
                FCB     'BC'
                FDB     CMD_CLEAR
                FCB     'LO'
                FDB     CMD_LOAD
 IF EEPROM_CMD
                FCB     'EE'
                FDB     CMD_EEPROM
#ENDIF
 IF TRACE_CMD
                FCB     'TR'
                FDB     CMD_TRACE
#ENDIF
                FCB     'VE'
                FDB     CMD_VERSION
                FCB     'HE'
                FDB     CMD_HELP
                FCB     NUL

; The help text: one pointer a line, a zero word at the end
HELP_TABLE:     FDB     HELP_1,HELP_2,HELP_3,HELP_4,HELP_5
                FDB     HELP_6,HELP_7,HELP_8,HELP_9,HELP_10
 IF EEPROM_CMD
                FDB     HELP_11
#ENDIF
                FDB     HELP_12,HELP_13,0
HELP_1          FCB     'MD addr [n]    memory dump'
                FCB     NUL
HELP_2          FCB     'MM addr        memory modify'
                FCB     NUL
HELP_3          FCB     'FI from to b   fill memory'
                FCB     NUL
HELP_4          FCB     'MV from to d   move memory'
                FCB     NUL
HELP_5          FCB     'RD             register display'
                FCB     NUL
HELP_6          FCB     'RM r value     register modify (P Y X A B C S)'
                FCB     NUL
HELP_7          FCB     'G  [addr]      go'
                FCB     NUL
HELP_8          FCB     'CA addr        call a subroutine'
                FCB     NUL
HELP_9          FCB     'BR [addr]      set or list breakpoints'
                FCB     NUL
HELP_10         FCB     'BC [addr]      clear breakpoints'
                FCB     NUL
HELP_11         FCB     'EE addr b      program an EEPROM byte'
                FCB     NUL
HELP_12         FCB     'LO             load S-records'
                FCB     NUL
HELP_13         FCB     'VE, HE or ?    version, this list'
                FCB     NUL

; Register names for RD, four characters each
REG_NAMES       FCB     'PC= '
                FCB     'Y=  '
                FCB     'X=  '
                FCB     'A=  '
                FCB     'B=  '
                FCB     'CC= '
                FCB     'SP= '

; RM: the letter, the offset into user_regs, 1 for a word
REG_LETTERS     FCB     'P',FRAME_PC,1
                FCB     'Y',FRAME_Y,1
                FCB     'X',FRAME_X,1
                FCB     'A',FRAME_A,0
                FCB     'B',FRAME_B,0
                FCB     'C',FRAME_CCR,0
                FCB     'S',{USER_SP-USER_REGS},1
                FCB     0

CCR_LETTERS     FCB     'SXHINZVC'

; Messages
BANNER          FCB     CR,LF
                FCB     'MON11 monitor for the 68HC11E9'
                FCB     CR,LF
 IF VERBOSE
                FCB     'Type HE or ? for the commands, CTRL-X to cancel a line'
#ELSEIF
                FCB     'HE lists the commands'
#ENDIF
                FCB     NUL
MSG_VERSION     FCB     'MON11 1.3, '
                FCB     NUL
MSG_SECONDS     FCB     ' s since reset'
                FCB     NUL
MSG_WHAT        FCB     ' what?'
                FCB     NUL
MSG_SYNTAX      FCB     ' operands?'
                FCB     NUL
MSG_CANCEL      FCB     ' cancelled'
                FCB     CR,LF,'>',NUL
MSG_ROM         FCB     ' not RAM'
                FCB     NUL
MSG_FULL        FCB     ' no free breakpoint'
                FCB     NUL
MSG_BACK        FCB     'back'
                FCB     NUL
MSG_BREAK       FCB     CR,LF
                FCB     'Breakpoint'
                FCB     CR,LF,NUL
MSG_ILLEGAL     FCB     CR,LF
                FCB     'Illegal opcode at '
                FCB     NUL
MSG_UNEXPECTED  FCB     CR,LF
                FCB     'Unexpected interrupt'
                FCB     NUL
MSG_RECORDS     FCB     ' records'
                FCB     NUL
MSG_BAD_SUMS    FCB     ' with a bad sum'
                FCB     NUL
 IF EEPROM_CMD
MSG_EE_FAIL     FCB     ' EEPROM byte not written'
                FCB     NUL
MSG_NOT_EE      FCB     ' not in the EEPROM'
                FCB     NUL
#ENDIF
BS_SEQUENCE     FCB     BS,SPACE,BS,NUL
HEX_DIGITS      FCB     '0123456789ABCDEF'
                FCB     0,0             ; room for a patch
                FCB     $FF,$FF,$FF,$FF

;--------------------------------------------------------------
; Vectors
;--------------------------------------------------------------
                ORG     VECTOR_TABLE
                FDB     PV_SCI,PV_SPI,PV_PAI,PV_PAOV
                FDB     PV_TOF,PV_TOC5,PV_TOC4,PV_TOC3
                FDB     PV_TOC2,PV_TOC1,PV_TIC3,PV_TIC2
                FDB     PV_TIC1,ON_RTI,PV_IRQ,ON_XIRQ
                FDB     ON_SWI,ON_ILLEGAL,ON_COP,ON_COP
                FDB     COLD_START
                END
