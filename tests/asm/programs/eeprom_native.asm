 HEADER 'EEPROM programming for the MC68HC11E9'
 PAGE
;
; Erase and write the 512-byte EEPROM at $B600 and the CONFIG register
; through PPROG: byte, row and bulk erase, byte writes with a verify and
; a retry, and a block copy from RAM. The 10 ms programming time comes
; from the output compare TOC1, polled.
;
REGS            EQU     $1000
TCNT            EQU     $0E
TOC1            EQU     $16
TFLG1           EQU     $23
BPROT           EQU     $35
OPTION          EQU     $39
PPROG           EQU     $3B
CONFIG_REG      EQU     $103F           ; the CONFIG register itself

; PPROG bits
BYTE            EQU     %00010000
ROW             EQU     %00001000
ERASE           EQU     %00000100
EELAT           EQU     %00000010
EPGM            EQU     %00000001
OC1F            EQU     %10000000
CSEL            EQU     %01000000       ; OPTION: the RC clock for slow E
BYTE_ERASE      EQU     {BYTE|ERASE}    ; the steps PROGRAM_STEP takes
ROW_ERASE       EQU     {ROW|ERASE}
BULK_ERASE      EQU     ERASE
WRITE           EQU     0

EEPROM_BASE     EQU     $B600
EEPROM_SIZE     EQU     !512
ROW_BYTES       EQU     !16
E_CLOCK_KHZ     EQU     !2000
PROGRAM_MS      EQU     !10
PROGRAM_CYCLES  EQU     {E_CLOCK_KHZ*PROGRAM_MS} ; !20000, fits in 16 bits
RETRIES         EQU     3
 SET HAVE_ROW_ERASE                     ; row erase is built in
 SETNOT SLOW_CLOCK                      ; SET below 1 MHz

ERASED          EQU     $FF

                ORG     $0080
EE_ADDRESS      RMB     2
EE_DATA         RMB     1
BLOCK_SOURCE    RMB     2
BLOCK_COUNT     RMB     1
TRIES_LEFT      RMB     1
LAST_STATUS     RMB     1               ; 0 written, 1 did not verify, 2 outside
SCRATCH         RMB     ROW_BYTES

; One PPROG step: %1 the bits (BYTE_ERASE, ROW_ERASE, BULK_ERASE or
; WRITE) with EELAT, then the address at Y written with the data in A,
; then the voltage on for the programming time
 MACRO PROGRAM_STEP
                LDAB    #{%1|EELAT}
                STAB    PPROG,X
                STAA    0,Y
                ORAB    #EPGM
                STAB    PPROG,X
                JSR     WAIT_PROG_TIME
                CLR     PPROG,X
#MACROEND

                ORG     $D000
EE_INIT:        LDX     #REGS
                CLR     BPROT,X         ; nothing protected
 IF SLOW_CLOCK
                BSET    OPTION,X,CSEL
#ELSEIF
                BCLR    OPTION,X,CSEL
#ENDIF
                CLR     PPROG,X
                RTS

; Waits PROGRAM_CYCLES with TOC1 (X the register block)
WAIT_PROG_TIME:
                PSHB
                PSHA
                LDD     TCNT,X
                ADDD    #PROGRAM_CYCLES
                STD     TOC1,X
                LDAA    #OC1F           ; clear the flag by writing a one
                STAA    TFLG1,X
?WAIT_OC1       BRCLR   TFLG1,X,OC1F,?WAIT_OC1
                PULA
                PULB
                RTS

; The byte at Y erased (to $FF)
EE_ERASE_BYTE:  LDX     #REGS
                PROGRAM_STEP BYTE_ERASE
                RTS

 IF HAVE_ROW_ERASE
; The row of 16 bytes holding Y erased
EE_ERASE_ROW:   LDX     #REGS
                PROGRAM_STEP ROW_ERASE
                RTS
#ENDIF

; The whole EEPROM erased, CONFIG too when Y points at it
EE_BULK_ERASE:  LDX     #REGS
                PROGRAM_STEP BULK_ERASE
                RTS

; A written to the byte at Y, erased first unless it is erased; up to
; RETRIES tries. last_status: 0 written, 1 failed
EE_WRITE_BYTE:  STAA    @EE_DATA
                STY     @EE_ADDRESS
                LDAB    #RETRIES
                STAB    TRIES_LEFT
?AGAIN          LDAA    0,Y
                CMPA    #ERASED
                BEQ     ?ERASED
                BSR     EE_ERASE_BYTE
?ERASED         LDX     #REGS
                LDAA    @EE_DATA
                PROGRAM_STEP WRITE
                CMPA    0,Y             ; verify
                BEQ     ?OK
                DEC     TRIES_LEFT
                BNE     ?AGAIN
                LDAA    #1
                STAA    LAST_STATUS
                SEC
                RTS
?OK             CLR     LAST_STATUS
                CLC
                RTS

; block_count bytes from block_source to Y, each checked to lie in the
; EEPROM first
EE_WRITE_BLOCK:
                LDX     @BLOCK_SOURCE
?NEXT_BYTE      TST     BLOCK_COUNT
                BEQ     ?BLOCK_DONE
                CPY     #EEPROM_BASE
                BLO     ?OUTSIDE
                CPY     #{EEPROM_BASE+EEPROM_SIZE-1}
                BHI     ?OUTSIDE
                LDAA    0,X
                PSHX
                JSR     EE_WRITE_BYTE
                PULX
                BCS     ?BLOCK_DONE
                INX
                INY
                DEC     BLOCK_COUNT
                BRA     ?NEXT_BYTE
?OUTSIDE        LDAA    #2
                STAA    LAST_STATUS
                SEC
                RTS
?BLOCK_DONE     RTS

; CONFIG := A (takes effect at the next reset)
EE_WRITE_CONFIG:
                PSHA
                LDY     #CONFIG_REG
                LDX     #REGS
                PROGRAM_STEP BYTE_ERASE
                PULA
                PROGRAM_STEP WRITE
                RTS

; Fills the EEPROM rows from the scratch row in RAM: a test of the
; routines above
EE_SELF_TEST:   LDS     #$01FF
                JSR     EE_INIT
                LDX     #SCRATCH
                LDAA    #'A'
?FILL_SCRATCH   STAA    0,X
                INCA
                INX
                CPX     #{SCRATCH+ROW_BYTES}
                BNE     ?FILL_SCRATCH
                LDY     #EEPROM_BASE
 IF HAVE_ROW_ERASE
                JSR     EE_ERASE_ROW
#ELSEIF
                JSR     EE_BULK_ERASE
#ENDIF
                LDD     #SCRATCH
                STD     @BLOCK_SOURCE
                LDAA    #ROW_BYTES
                STAA    BLOCK_COUNT
                JSR     EE_WRITE_BLOCK
                LDAA    #%00001101      ; NOSEC NOCOP off: COP on, EEPROM on
                ORAA    #%00000100
                JSR     EE_WRITE_CONFIG
                LDX     #DONE_TEXT
                FCB     $FF             ; STX extended, for the register's
                FDB     EE_ADDRESS      ; test point
                SWI

DONE_TEXT       FCB     'EEPROM written'
                FCB     0
STATUS_TEXTS    FDB     TEXT_OK,TEXT_FAILED,TEXT_OUTSIDE
TEXT_OK         FCB     'ok'
                FCB     0
TEXT_FAILED     FCB     'not verified'
                FCB     0
TEXT_OUTSIDE    FCB     'outside the EEPROM'
                FCB     0
                END
