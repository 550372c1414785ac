        NAM     MON11
        TTL     MON11 - a small ROM monitor for the MC68HC11E9
        OPT     l,c
        LLEN    100
***************************************************************
*
*   MON11  -  ROM monitor for an MC68HC11E9 board
*
*   Serial console on the SCI at 9600 baud (8 MHz crystal).
*   Commands (one or two letters, then hex operands):
*
*     MD  addr [count]     memory dump
*     MM  addr             memory modify, one byte a line
*     FI  from to byte     fill memory
*     MV  from to dest     move memory
*     RD                   register display
*     RM  reg value        register modify
*     G   [addr]           go (run the user program)
*     CA  addr             call a subroutine, come back
*     BR  [addr]           set a breakpoint, or list them
*     BC  [addr]           clear one breakpoint, or all
*     LO                   load S-records from the console
*     EE  addr byte        program one EEPROM byte
*     VE                   version
*     HE  or ?             this list
*
*   Interrupts: SWI is the breakpoint, XIRQ the abort button,
*   the real-time interrupt counts ticks; the others jump
*   through pseudo-vectors in RAM so that a user program may
*   take them.
*
***************************************************************

*--------------------------------------------------------------
* Build options
*--------------------------------------------------------------
EEPROM_CMD      EQU     1               the EE command is built in
VERBOSE         EQU     0               longer messages when nonzero
BAUD_RATE       EQU     9600
BREAKPOINTS     EQU     4               entries in the breakpoint table
* TRACE_CMD is not defined: no trace command in this build

*--------------------------------------------------------------
* Memory map
*--------------------------------------------------------------
RAM_START       EQU     $0000
RAM_END         EQU     $01FF
REGBASE         EQU     $1000
EEPROM_START    EQU     $B600
EEPROM_END      EQU     $B7FF
ROM_START       EQU     $E000
VECTOR_TABLE    EQU     $FFD6

        IFNDEF  STACK_TOP
STACK_TOP       EQU     RAM_END         the monitor's stack
        ENDIF
USER_STACK      EQU     RAM_END-$40     the user program's stack at reset

*--------------------------------------------------------------
* Registers, as offsets from REGBASE (used with ,X)
*--------------------------------------------------------------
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

* Bits
TDRE            EQU     %10000000       SCSR
RDRF            EQU     %00100000
OR_FE_NF        EQU     %00001110       the receive errors
TE_RE           EQU     %00001100       SCCR2
RTII            EQU     %01000000       TMSK2
RTIF            EQU     %01000000       TFLG2
RTR_BITS        EQU     %00000011       PACTL rate bits
EELAT           EQU     %00000010       PPROG
EPGM            EQU     %00000001
BYTE_ERASE      EQU     %00010100       BYTE and ERASE
ADPU            EQU     %10000000       OPTION

* Baud rate bits for an 8 MHz crystal
        IFEQ    BAUD_RATE-9600
BAUD_BITS       EQU     $30
        ELSE
        IFEQ    BAUD_RATE-1200
BAUD_BITS       EQU     $33
        ELSE
BAUD_BITS       EQU     $35             300 baud
        ENDIF
        ENDIF

* Characters
NUL             EQU     0
BS              EQU     8
LF              EQU     10
CR              EQU     13
XON             EQU     17
XOFF            EQU     19
CTRL_X          EQU     24
ESC             EQU     27
SPACE           EQU     ' '
DEL             EQU     @177            octal, as the tables print it
SWI_OPCODE      EQU     $3F

* The user's registers as the SWI handler finds them on the stack
FRAME_CCR       EQU     0
FRAME_B         EQU     1
FRAME_A         EQU     2
FRAME_X         EQU     3
FRAME_Y         EQU     5
FRAME_PC        EQU     7
FRAME_SIZE      EQU     9

LINE_LENGTH     EQU     64
BP_ENTRY        EQU     3               address and the saved opcode
CMD_ENTRY       EQU     4               two letters and a handler
TICKS_PER_SEC   EQU     61              about 16.4 ms a tick at RTR = 00

*--------------------------------------------------------------
* Page-zero RAM: defined here, before any use, so that every
* access is a direct one
*--------------------------------------------------------------
                ORG     RAM_START
user_regs       RMB     FRAME_SIZE      CCR B A X Y PC as in a stack frame
user_sp         RMB     2
user_pc         EQU     user_regs+FRAME_PC
flags           RMB     1               the monitor's state bits
arg1            RMB     2               the command's operands
arg2            RMB     2
arg3            RMB     2
argc            RMB     1               operands read
line_ptr        RMB     2               the next character of the line
count           RMB     1
checksum        RMB     1
rec_length      RMB     1
rec_address     RMB     2
rec_errors      RMB     1
records         RMB     2
ticks           RMB     2
seconds         RMB     2
bp_table        RMB     BREAKPOINTS*BP_ENTRY
bp_table_end    EQU     *
temp            RMB     2
dump_end        RMB     2

* The pseudo-vectors: three bytes each, JMP and an address
pv_sci          RMB     3
pv_spi          RMB     3
pv_pai          RMB     3
pv_paov         RMB     3
pv_tof          RMB     3
pv_toc5         RMB     3
pv_toc4         RMB     3
pv_toc3         RMB     3
pv_toc2         RMB     3
pv_toc1         RMB     3
pv_tic3         RMB     3
pv_tic2         RMB     3
pv_tic1         RMB     3
pv_irq          RMB     3
pv_end          EQU     *
PSEUDO_VECTORS  EQU     (pv_end-pv_sci)/3

* Bits of flags
F_ECHO          EQU     %00000001       echo what is typed
F_BP_SET        EQU     %00000010       breakpoints are in memory
F_LOADING       EQU     %00000100       an S-record load runs
F_HEX_OK        EQU     %00001000       the last number had a digit
F_ABORT         EQU     %10000000       XIRQ asked to stop

                ORG     $0100
line_buffer     RMB     LINE_LENGTH
line_end        EQU     *

*--------------------------------------------------------------
* Macros
*--------------------------------------------------------------
* The text at the label \1, up to its zero byte
PRINT           MACRO
                LDX     #\1
                JSR     put_string
                ENDM

* One character
PUTCH           MACRO
                LDAA    #\1
                JSR     put_char
                ENDM

* Sixteen-bit constant \1 into the page-zero word \2
MOVEW           MACRO
                LDD     #\1
                STD     \2
                ENDM

* X past the blanks of the line
SKIP_BLANKS     MACRO
sk\@            LDAA    ,X
                CMPA    #SPACE
                BNE     sd\@
                INX
                BRA     sk\@
sd\@            STX     line_ptr
                ENDM

* Writes one pseudo-vector \1 with a JMP to \2
PSEUDO          MACRO
                LDAA    #$7E            JMP extended
                STAA    \1
                LDD     #\2
                STD     \1+1
                ENDM

*--------------------------------------------------------------
* Reset
*--------------------------------------------------------------
                ORG     ROM_START
cold_start:     LDS     #STACK_TOP
                LDX     #REGBASE
                LDAA    #$01            RAM at $0000, registers at $1000
                STAA    INIT,X
                LDAA    #ADPU           A/D on, COP slowest
                STAA    OPTION,X
                CLR     BPROT,X         EEPROM writable
                BSR     init_sci
                BSR     init_timer
                BSR     init_vectors
                CLR     flags
                BSET    flags F_ECHO
                LDX     #bp_table
.clear_bp       CLR     ,X
                INX
                CPX     #bp_table_end
                BNE     .clear_bp
                MOVEW   USER_STACK,user_sp
                MOVEW   ROM_START,user_pc
                LDAA    #%11010000      user CCR: S X and I set
                STAA    user_regs+FRAME_CCR
                CLI
                PRINT   banner
                JMP     main_loop

* 8 data bits, no parity, receiver and transmitter on
init_sci:       LDX     #REGBASE
                LDAA    #BAUD_BITS
                STAA    BAUD,X
                CLR     SCCR1,X
                LDAA    #TE_RE
                STAA    SCCR2,X
                RTS

* The real-time interrupt every 16.4 ms
init_timer:     LDX     #REGBASE
                BCLR    PACTL,X RTR_BITS
                BSET    TMSK2,X RTII
                LDAA    #RTIF
                STAA    TFLG2,X
                CLRA
                CLRB
                STD     ticks
                STD     seconds
                RTS

* Every pseudo-vector to the unexpected-interrupt handler
init_vectors:   LDX     #pv_sci
                LDAB    #PSEUDO_VECTORS
.next_pv        LDAA    #$7E
                STAA    ,X
                LDY     #unexpected
                STY     1,X
                INX
                INX
                INX
                DECB
                BNE     .next_pv
                PSEUDO  pv_irq,irq_default
                RTS

*--------------------------------------------------------------
* The command loop
*--------------------------------------------------------------
main_loop:      LDS     #STACK_TOP
                BCLR    flags F_ABORT|F_LOADING
                JSR     crlf
                PUTCH   '>'
                JSR     read_line
                LDX     #line_buffer
                SKIP_BLANKS
                LDAA    ,X
                BEQ     main_loop       an empty line
                JSR     find_command
                BCS     .unknown
                JSR     ,Y              the handler; X at the operands
                BRA     main_loop
.unknown        PRINT   msg_what
                BRA     main_loop

* Looks the command at X up in the command table: Y the handler
* and C clear when found, C set when not. Accepts one or two
* letters; "?" is HE.
find_command:   LDAA    ,X
                JSR     to_upper
                CMPA    #'?
                BNE     .two_letters
                LDY     #cmd_help
                INX
                STX     line_ptr
                CLC
                RTS
.two_letters    STAA    temp            the first letter
                INX
                LDAA    ,X
                JSR     to_upper
                CMPA    #'A
                BLO     .one_letter
                CMPA    #'Z
                BHI     .one_letter
                INX
                BRA     .have_both
.one_letter     LDAA    #SPACE          a one-letter command
.have_both      STAA    temp+1
                STX     line_ptr
                LDY     #command_table
.compare        TST     ,Y
                BEQ     .not_found
                LDD     ,Y
                CPD     temp
                BEQ     .found
                LDAB    #CMD_ENTRY
                ABY
                BRA     .compare
.found          LDY     2,Y
                LDX     line_ptr
                CLC
                RTS
.not_found      SEC
                RTS

*--------------------------------------------------------------
* Line input: up to LINE_LENGTH-1 characters into line_buffer,
* ended by CR; BS and DEL take one back, CTRL-X the whole line
*--------------------------------------------------------------
read_line:      LDX     #line_buffer
.get            JSR     get_char
                CMPA    #CR
                BEQ     .done
                CMPA    #BS
                BEQ     .back
                CMPA    #DEL
                BEQ     .back
                CMPA    #CTRL_X
                BEQ     .cancel
                CMPA    #SPACE
                BLO     .get            other control characters
                CPX     #line_end-1
                BHS     .get            the line is full
                STAA    ,X
                INX
                BRSET   flags F_ECHO .echo
                BRA     .get
.echo           JSR     put_char
                BRA     .get
.back           CPX     #line_buffer
                BEQ     .get
                DEX
                PSHX
                PRINT   bs_sequence     rub the character out
                PULX
                BRA     .get
.cancel         PRINT   msg_cancel
                BRA     read_line
.done           CLR     ,X
                RTS

*--------------------------------------------------------------
* Operands
*--------------------------------------------------------------
* A hexadecimal number at line_ptr into D; C set when there is
* none. Blanks before it are skipped; at most four digits count.
get_hex:        PSHX
                LDX     line_ptr
                SKIP_BLANKS
                BCLR    flags F_HEX_OK
                CLR     temp
                CLR     temp+1
.digit          LDAA    ,X
                JSR     hex_value
                BCS     .end
                BSET    flags F_HEX_OK
                LDAB    #4              temp times 16
.shift          ASL     temp+1
                ROL     temp
                DECB
                BNE     .shift
                ORAA    temp+1
                STAA    temp+1
                INX
                BRA     .digit
.end            STX     line_ptr
                PULX
                LDD     temp
                BRCLR   flags F_HEX_OK .none
                CLC
                RTS
.none           SEC
                RTS

* The value of the hex digit in A; C set when it is none
hex_value:      JSR     to_upper
                CMPA    #'0
                BLO     .bad
                CMPA    #'9
                BLS     .decimal
                CMPA    #'A
                BLO     .bad
                CMPA    #'F
                BHI     .bad
                SUBA    #'A'-10
                CLC
                RTS
.decimal        SUBA    #'0
                CLC
                RTS
.bad            SEC
                RTS

* Up to three operands into arg1..arg3; argc says how many
get_args:       CLR     argc
                LDY     #arg1
.next_arg       JSR     get_hex
                BCS     .args_done
                STD     ,Y
                INC     argc
                INY
                INY
                CPY     #arg3+2
                BNE     .next_arg
.args_done      RTS

* A in capitals
to_upper:       CMPA    #'a
                BLO     .same
                CMPA    #'z
                BHI     .same
                SUBA    #'a'-'A'
.same           RTS

*--------------------------------------------------------------
* Output
*--------------------------------------------------------------
* Waits for the transmitter, sends A; XOFF from the terminal
* holds the output until XON
put_char:       PSHX
                LDX     #REGBASE
                BRCLR   SCSR,X RDRF .ready
                PSHA
                LDAA    SCDR,X
                CMPA    #XOFF
                BNE     .not_held
.held           BRCLR   SCSR,X RDRF .held
                LDAA    SCDR,X
                CMPA    #XON
                BNE     .held
.not_held       PULA
.ready          BRCLR   SCSR,X,TDRE,.ready
                STAA    SCDR,X
                PULX
                RTS

* Waits for a character from the terminal into A (errors dropped)
get_char:       PSHX
                LDX     #REGBASE
.wait           BRSET   flags F_ABORT .aborted
                LDAA    SCSR,X
                BITA    #RDRF
                BEQ     .wait
                BITA    #OR_FE_NF
                BNE     .error
                LDAA    SCDR,X
                PULX
                RTS
.error          LDAA    SCDR,X          reading it clears the error
                BRA     .wait
.aborted        PULX
                JMP     main_loop

* The text at X up to a zero byte
put_string:     LDAA    ,X
                BEQ     .put_done
                JSR     put_char
                INX
                BRA     put_string
.put_done       RTS

crlf:           PUTCH   CR
                PUTCH   LF
                RTS

put_space:      PUTCH   SPACE
                RTS

* A as two hex digits
put_hex2:       PSHA
                LSRA
                LSRA
                LSRA
                LSRA
                BSR     put_nibble
                PULA
                ANDA    #$0F
put_nibble:     ADDA    #'0
                CMPA    #'9
                BLS     .out
                ADDA    #'A'-'9'-1
.out            JMP     put_char

* D as four hex digits
put_hex4:       PSHB
                BSR     put_hex2
                PULA
                BRA     put_hex2

* X as four hex digits and a blank
put_address:    PSHX
                XGDX
                BSR     put_hex4
                JSR     put_space
                PULX
                RTS

* The byte at X as two digits and a blank, X past it
put_byte_at:    LDAA    ,X
                BSR     put_hex2
                INX
                JMP     put_space

* D in decimal, up to five digits, no leading zeros
put_decimal:    CLR     count
.divide         LDX     #10
                IDIV
                PSHB                    the remainder: a digit
                INC     count
                XGDX
                CPD     #0
                BNE     .divide
.print          PULA
                ADDA    #'0
                JSR     put_char
                DEC     count
                BNE     .print
                RTS

*--------------------------------------------------------------
* Commands
*--------------------------------------------------------------
* HE: the help text, one line of the table at a time
cmd_help:       LDY     #help_table
.line           LDX     ,Y
                BEQ     .end_help
                PSHY
                JSR     crlf
                JSR     put_string
                PULY
                INY
                INY
                BRA     .line
.end_help       RTS

* VE: the version and the time since reset
cmd_version:    PRINT   msg_version
                LDD     seconds
                JSR     put_decimal
                PRINT   msg_seconds
                RTS

* MD addr [count]: 16 bytes a line, hex and characters
cmd_dump:       JSR     get_args
                TST     argc
                BNE     .have_start
                JMP     syntax_error
.have_start     LDAA    argc
                CMPA    #2
                BHS     .given
                LDD     #128            the default length
                BRA     .length
.given          LDD     arg2
.length         ADDD    arg1
                STD     dump_end
                LDX     arg1
.row            JSR     crlf
                JSR     put_address
                LDAB    #16
                PSHX
.hex            JSR     put_byte_at
                DECB
                BNE     .hex
                PULX
                LDAB    #16
.ascii          LDAA    ,X
                CMPA    #SPACE
                BLO     .dot
                CMPA    #'~
                BLS     .show
.dot            LDAA    #'.
.show           JSR     put_char
                INX
                DECB
                BNE     .ascii
                BRSET   flags F_ABORT .dump_done
                CPX     dump_end
                BLO     .row
.dump_done      RTS

* MM addr: shows each byte; a hex number replaces it, a blank
* line keeps it, "-" goes back, "." ends
cmd_modify:     JSR     get_args
                TST     argc
                BNE     .have_addr
                JMP     syntax_error
.have_addr      LDX     arg1
.show_byte      JSR     crlf
                JSR     put_address
                JSR     put_byte_at
                DEX
                PSHX
                JSR     read_line
                PULX
                LDAA    line_buffer
                BEQ     .keep_byte
                CMPA    #'.
                BEQ     .mm_done
                CMPA    #'-
                BEQ     .back_byte
                PSHX
                LDX     #line_buffer
                STX     line_ptr
                JSR     get_hex
                PULX
                BCS     .bad_byte
                STAB    ,X
                CMPB    ,X              read it back
                BEQ     .keep_byte
                PRINT   msg_rom
                BRA     .show_byte
.keep_byte      INX
                BRA     .show_byte
.back_byte      DEX
                BRA     .show_byte
.bad_byte       PRINT   msg_what
                BRA     .show_byte
.mm_done        RTS

* FI from to byte
cmd_fill:       JSR     get_args
                LDAA    argc
                CMPA    #3
                BEQ     .fill_ok
                JMP     syntax_error
.fill_ok        LDX     arg1
                LDAB    arg3+1
.fill_next      STAB    ,X
                CPX     arg2
                BEQ     .fill_done
                INX
                BRA     .fill_next
.fill_done      RTS

* MV from to dest: upwards or downwards, whichever is safe
cmd_move:       JSR     get_args
                LDAA    argc
                CMPA    #3
                BEQ     .move_ok
                JMP     syntax_error
.move_ok        LDD     arg3
                CPD     arg1
                BHI     .downwards
                LDX     arg1
                LDY     arg3
.up             LDAA    ,X
                STAA    ,Y
                CPX     arg2
                BEQ     .moved
                INX
                INY
                BRA     .up
.downwards      LDD     arg2            the last byte of the destination
                SUBD    arg1
                ADDD    arg3
                XGDY
                LDX     arg2
.down           LDAA    ,X
                STAA    ,Y
                CPX     arg1
                BEQ     .moved
                DEX
                DEY
                BRA     .down
.moved          RTS

* RD: the user's registers
cmd_registers:  LDX     #reg_names
                LDY     #user_regs+FRAME_PC
                BSR     show_word       PC
                LDY     #user_regs+FRAME_Y
                BSR     show_word
                LDY     #user_regs+FRAME_X
                BSR     show_word
                LDY     #user_regs+FRAME_A
                BSR     show_byte
                LDY     #user_regs+FRAME_B
                BSR     show_byte
                LDY     #user_regs+FRAME_CCR
                BSR     show_byte
                LDY     #user_sp
                BSR     show_word
                JSR     crlf
                LDAA    user_regs+FRAME_CCR
                LDX     #ccr_letters
                LDAB    #8
.bit            ASLA
                PSHA
                LDAA    ,X
                BCS     .set
                LDAA    #'-
.set            JSR     put_char
                PULA
                INX
                DECB
                BNE     .bit
                RTS

* The name at X (3 characters and "="), then the word at Y
show_word:      BSR     show_name
                LDD     ,Y
                JSR     put_hex4
                JMP     put_space

show_byte:      BSR     show_name
                LDAA    ,Y
                JSR     put_hex2
                JMP     put_space

show_name:      LDAB    #4
.name           LDAA    ,X
                JSR     put_char
                INX
                DECB
                BNE     .name
                RTS

* RM reg value: the register by its letter (P Y X A B C S)
cmd_reg_modify: LDX     line_ptr
                SKIP_BLANKS
                LDAA    ,X
                JSR     to_upper
                INX
                STX     line_ptr
                LDY     #reg_letters
.find_reg       LDAB    ,Y
                BEQ     .bad_reg
                CBA
                BEQ     .got_reg
                INY
                INY
                INY
                BRA     .find_reg
.got_reg        PSHY
                JSR     get_hex
                PULY
                BCS     .bad_reg
                JMP     store_reg
.bad_reg        JMP     syntax_error

* D into the user's register of the entry at Y: one byte of
* offset into user_regs and one of width
store_reg:      PSHA
                LDAA    1,Y
                LDX     #user_regs
                PSHB
                TAB
                ABX
                PULB
                PULA
                TST     2,Y
                BEQ     .byte_reg
                STD     ,X
                RTS
.byte_reg       STAB    ,X
                RTS

* G [addr]: runs the user program with its registers
cmd_go:         JSR     get_args
                TST     argc
                BEQ     .no_addr
                LDD     arg1
                STD     user_regs+FRAME_PC
.no_addr        JSR     insert_breakpoints
                LDS     user_sp
                LDX     #user_regs+FRAME_SIZE
.push           DEX
                LDAA    ,X
                PSHA
                CPX     #user_regs
                BNE     .push
                RTI                     into the user program

* CA addr: calls a subroutine with the monitor's stack
cmd_call:       JSR     get_args
                TST     argc
                BNE     .call_ok
                JMP     syntax_error
.call_ok        LDX     arg1
                JSR     ,X
                PRINT   msg_back
                RTS

* BR [addr]: sets a breakpoint, or lists them
cmd_break:      JSR     get_args
                TST     argc
                BEQ     list_breakpoints
                LDX     #bp_table
.free           LDD     ,X
                BEQ     .take
                CPD     arg1
                BEQ     .bp_done        already set
                LDAB    #BP_ENTRY
                ABX
                CPX     #bp_table_end
                BNE     .free
                PRINT   msg_full
                RTS
.take           LDD     arg1
                STD     ,X
.bp_done        BRA     list_breakpoints

list_breakpoints:
                LDX     #bp_table
.list           LDD     ,X
                BEQ     .empty
                PSHX
                JSR     crlf
                LDX     ,X
                JSR     put_address
                PULX
.empty          LDAB    #BP_ENTRY
                ABX
                CPX     #bp_table_end
                BNE     .list
                RTS

* BC [addr]: clears one breakpoint, or all of them
cmd_clear:      JSR     get_args
                LDX     #bp_table
.clear          TST     argc
                BEQ     .this_one
                LDD     ,X
                CPD     arg1
                BNE     .next_bp
.this_one       CLR     ,X
                CLR     1,X
.next_bp        LDAB    #BP_ENTRY
                ABX
                CPX     #bp_table_end
                BNE     .clear
                RTS

* Each breakpoint's opcode saved and replaced by SWI
insert_breakpoints:
                LDX     #bp_table
.insert         LDY     ,X
                BEQ     .no_bp
                LDAA    ,Y
                STAA    2,X
                LDAA    #SWI_OPCODE
                STAA    ,Y
.no_bp          LDAB    #BP_ENTRY
                ABX
                CPX     #bp_table_end
                BNE     .insert
                BSET    flags F_BP_SET
                RTS

* The saved opcodes back in place
remove_breakpoints:
                BRCLR   flags F_BP_SET .none_set
                LDX     #bp_table
.remove         LDY     ,X
                BEQ     .no_entry
                LDAA    2,X
                STAA    ,Y
.no_entry       LDAB    #BP_ENTRY
                ABX
                CPX     #bp_table_end
                BNE     .remove
                BCLR    flags F_BP_SET
.none_set       RTS

*--------------------------------------------------------------
* LO: S-records from the console. S1 lines are stored, S9 ends
* the load, S0 and others are read past. Each record's sum is
* checked; the count of records and of bad ones is shown.
*--------------------------------------------------------------
cmd_load:       BSET    flags F_LOADING
                BCLR    flags F_ECHO
                CLR     rec_errors
                CLRA
                CLRB
                STD     records
.wait_s         JSR     get_char
                CMPA    #'S
                BNE     .wait_s
                JSR     get_char
                CMPA    #'9
                BEQ     .last
                CMPA    #'1
                BNE     .wait_s         not a data record
                CLR     checksum
                BSR     get_byte
                SUBA    #3              the address and the sum
                STAA    rec_length
                BSR     get_byte
                STAA    rec_address
                BSR     get_byte
                STAA    rec_address+1
                LDX     rec_address
.data           TST     rec_length
                BEQ     .sum
                BSR     get_byte
                STAA    ,X
                INX
                DEC     rec_length
                BRA     .data
.sum            BSR     get_byte
                INC     checksum        all ones plus one is zero
                BEQ     .good
                INC     rec_errors
.good           LDX     records
                INX
                STX     records
                BRA     .wait_s
.last           JSR     get_char        the rest of the S9 line
                CMPA    #CR
                BNE     .last
                BSET    flags F_ECHO
                BCLR    flags F_LOADING
                JSR     crlf
                LDD     records
                JSR     put_decimal
                PRINT   msg_records
                LDAA    rec_errors
                BEQ     .all_good
                TAB
                CLRA
                JSR     put_decimal
                PRINT   msg_bad_sums
.all_good       RTS

* Two hex digits from the console into A, added to the checksum
get_byte:       JSR     get_char
                JSR     hex_value
                LSLA
                LSLA
                LSLA
                LSLA
                PSHA
                JSR     get_char
                JSR     hex_value
                PSHB
                TSX
                ORAA    1,X
                PULB
                INS
                PSHA
                ADDA    checksum
                STAA    checksum
                PULA
                RTS

*--------------------------------------------------------------
* EE addr byte: programs one EEPROM byte (erase, then write),
* 10 ms each with the programming voltage on
*--------------------------------------------------------------
        IFNE    EEPROM_CMD
cmd_eeprom:     JSR     get_args
                LDAA    argc
                CMPA    #2
                BEQ     .ee_args
                JMP     syntax_error
.ee_args        LDD     arg1
                CPD     #EEPROM_START
                BLO     .outside
                CPD     #EEPROM_END
                BHI     .outside
                LDY     arg1
                LDX     #REGBASE
                LDAB    #BYTE_ERASE|EELAT
                STAB    PPROG,X
                STAA    ,Y              any data: the address latched
                BSET    PPROG,X EPGM
                JSR     wait_10ms
                BCLR    PPROG,X EPGM
                CLR     PPROG,X
                LDAB    #EELAT          now the byte
                STAB    PPROG,X
                LDAA    arg2+1
                STAA    ,Y
                BSET    PPROG,X,#EPGM
                JSR     wait_10ms
                CLR     PPROG,X
                CMPA    ,Y
                BEQ     .written
                PRINT   msg_ee_fail
.written        RTS
.outside        PRINT   msg_not_ee
                RTS

* About 10 ms at E = 2 MHz: 20000 cycles in a loop of 6
wait_10ms:      PSHX
                LDX     #20000/6
.delay          DEX                     3 cycles
                BNE     .delay          3 cycles
                PULX
                RTS
        ENDIF

syntax_error:   PRINT   msg_syntax
                RTS

*--------------------------------------------------------------
* Interrupts
*--------------------------------------------------------------
* SWI: a breakpoint (or SWI in the user program). The frame on
* the stack is the user's registers.
on_swi:         TSX
                LDY     #user_regs
                LDAB    #FRAME_SIZE
.copy           LDAA    ,X
                STAA    ,Y
                INX
                INY
                DECB
                BNE     .copy
                DEX
                STX     user_sp         the stack as it was before SWI
                LDD     user_regs+FRAME_PC
                SUBD    #1              back onto the breakpoint
                STD     user_regs+FRAME_PC
                LDS     #STACK_TOP
                JSR     remove_breakpoints
                PRINT   msg_break
                JSR     cmd_registers
                JMP     main_loop

* XIRQ: the abort button; the command running stops at its
* next check
on_xirq:        BSET    flags F_ABORT
                RTI

* The real-time interrupt: ticks and seconds
on_rti:         LDX     #REGBASE
                BCLR    TFLG2,X ~RTIF   clear only RTIF
                LDX     ticks
                INX
                STX     ticks
                CPX     #TICKS_PER_SEC
                BLO     .rti_done
                LDX     #0
                STX     ticks
                LDX     seconds
                INX
                STX     seconds
.rti_done       RTI

* An illegal opcode: the user's PC and the message
on_illegal:     TSX
                LDD     FRAME_PC,X
                STD     user_regs+FRAME_PC
                LDS     #STACK_TOP
                CLI
                PRINT   msg_illegal
                LDD     user_regs+FRAME_PC
                JSR     put_hex4
                JMP     main_loop

* COP failure and clock monitor: start again
on_cop:         JMP     cold_start

* An interrupt nobody took over
unexpected:     PRINT   msg_unexpected
                RTI

* IRQ of the board's expansion connector: nothing to do
irq_default:    RTI

*--------------------------------------------------------------
* Tables
*--------------------------------------------------------------
* Two letters and the handler; a zero byte ends the table
command_table:  FCC     'MD'
                FDB     cmd_dump
                FCC     'MM'
                FDB     cmd_modify
                FCC     'FI'
                FDB     cmd_fill
                FCC     'MV'
                FDB     cmd_move
                FCC     'RD'
                FDB     cmd_registers
                FCC     'RM'
                FDB     cmd_reg_modify
                FCB     'G',SPACE
                FDB     cmd_go
                FCC     'CA'
                FDB     cmd_call
                FCC     'BR'
                FDB     cmd_break
                FCC     'BC'
                FDB     cmd_clear
                FCC     'LO'
                FDB     cmd_load
        IFNE    EEPROM_CMD
                FCC     'EE'
                FDB     cmd_eeprom
        ENDIF
        IFDEF   TRACE_CMD
                FCC     'TR'
                FDB     cmd_trace
        ENDIF
                FCC     'VE'
                FDB     cmd_version
                FCC     'HE'
                FDB     cmd_help
                FCB     NUL

* The help text: one pointer a line, a zero word at the end
help_table:     FDB     help_1,help_2,help_3,help_4,help_5
                FDB     help_6,help_7,help_8,help_9,help_10
        IFNE    EEPROM_CMD
                FDB     help_11
        ENDIF
                FDB     help_12,help_13,0
help_1          FCC     "MD addr [n]    memory dump"
                FCB     NUL
help_2          FCC     "MM addr        memory modify"
                FCB     NUL
help_3          FCC     "FI from to b   fill memory"
                FCB     NUL
help_4          FCC     "MV from to d   move memory"
                FCB     NUL
help_5          FCC     "RD             register display"
                FCB     NUL
help_6          FCC     "RM r value     register modify (P Y X A B C S)"
                FCB     NUL
help_7          FCC     "G  [addr]      go"
                FCB     NUL
help_8          FCC     "CA addr        call a subroutine"
                FCB     NUL
help_9          FCC     "BR [addr]      set or list breakpoints"
                FCB     NUL
help_10         FCC     "BC [addr]      clear breakpoints"
                FCB     NUL
help_11         FCC     "EE addr b      program an EEPROM byte"
                FCB     NUL
help_12         FCC     "LO             load S-records"
                FCB     NUL
help_13         FCC     "VE, HE or ?    version, this list"
                FCB     NUL

* Register names for RD, four characters each
reg_names       FCC     /PC= /
                FCC     /Y=  /
                FCC     /X=  /
                FCC     /A=  /
                FCC     /B=  /
                FCC     /CC= /
                FCC     /SP= /

* RM: the letter, the offset into user_regs, 1 for a word
reg_letters     FCB     'P,FRAME_PC,1
                FCB     'Y,FRAME_Y,1
                FCB     'X,FRAME_X,1
                FCB     'A,FRAME_A,0
                FCB     'B,FRAME_B,0
                FCB     'C,FRAME_CCR,0
                FCB     'S,user_sp-user_regs,1
                FCB     0

ccr_letters     FCC     "SXHINZVC"

* Messages
banner          FCB     CR,LF
                FCC     "MON11 monitor for the 68HC11E9"
                FCB     CR,LF
        IFNE    VERBOSE
                FCC     "Type HE or ? for the commands, CTRL-X to cancel a line"
        ELSE
                FCC     "HE lists the commands"
        ENDIF
                FCB     NUL
msg_version     FCC     "MON11 1.3, "
                FCB     NUL
msg_seconds     FCC     " s since reset"
                FCB     NUL
msg_what        FCC     " what?"
                FCB     NUL
msg_syntax      FCC     " operands?"
                FCB     NUL
msg_cancel      FCC     " cancelled"
                FCB     CR,LF,'>',NUL
msg_rom         FCC     " not RAM"
                FCB     NUL
msg_full        FCC     " no free breakpoint"
                FCB     NUL
msg_back        FCC     "back"
                FCB     NUL
msg_break       FCB     CR,LF
                FCC     "Breakpoint"
                FCB     CR,LF,NUL
msg_illegal     FCB     CR,LF
                FCC     "Illegal opcode at "
                FCB     NUL
msg_unexpected  FCB     CR,LF
                FCC     "Unexpected interrupt"
                FCB     NUL
msg_records     FCC     " records"
                FCB     NUL
msg_bad_sums    FCC     " with a bad sum"
                FCB     NUL
        IFNE    EEPROM_CMD
msg_ee_fail     FCC     " EEPROM byte not written"
                FCB     NUL
msg_not_ee      FCC     " not in the EEPROM"
                FCB     NUL
        ENDIF
bs_sequence     FCB     BS,SPACE,BS,NUL
hex_digits      FCC     "0123456789ABCDEF"
                ZMB     2               room for a patch
                FILL    $FF,4

*--------------------------------------------------------------
* Vectors
*--------------------------------------------------------------
                ORG     VECTOR_TABLE
                FDB     pv_sci,pv_spi,pv_pai,pv_paov
                FDB     pv_tof,pv_toc5,pv_toc4,pv_toc3
                FDB     pv_toc2,pv_toc1,pv_tic3,pv_tic2
                FDB     pv_tic1,on_rti,pv_irq,on_xirq
                FDB     on_swi,on_illegal,on_cop,on_cop
                FDB     cold_start
                END     cold_start
