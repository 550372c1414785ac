        NAM     EEPROG
        TTL     EEPROM programming for the MC68HC11E9
        PAGE
*
* Erase and write the 512-byte EEPROM at $B600 and the CONFIG register
* through PPROG: byte, row and bulk erase, byte writes with a verify and
* a retry, and a block copy from RAM. The 10 ms programming time comes
* from the output compare TOC1, polled.
*
REGS            EQU     $1000
TCNT            EQU     $0E
TOC1            EQU     $16
TFLG1           EQU     $23
BPROT           EQU     $35
OPTION          EQU     $39
PPROG           EQU     $3B
CONFIG_REG      EQU     $103F           the CONFIG register itself

* PPROG bits
BYTE            EQU     %00010000
ROW             EQU     %00001000
ERASE           EQU     %00000100
EELAT           EQU     %00000010
EPGM            EQU     %00000001
OC1F            EQU     %10000000
CSEL            EQU     %01000000       OPTION: the RC clock for slow E
BYTE_ERASE      EQU     BYTE|ERASE      the steps PROGRAM_STEP takes
ROW_ERASE       EQU     ROW|ERASE
BULK_ERASE      EQU     ERASE
WRITE           EQU     0

EEPROM_BASE     EQU     $B600
EEPROM_SIZE     EQU     512
ROW_BYTES       EQU     16
E_CLOCK_KHZ     EQU     2000
PROGRAM_MS      EQU     10
PROGRAM_CYCLES  EQU     E_CLOCK_KHZ*PROGRAM_MS  20000, fits in 16 bits
RETRIES         EQU     3
HAVE_ROW_ERASE  EQU     1               row erase is built in
SLOW_CLOCK      EQU     0               nonzero below 1 MHz

ERASED          EQU     $FF

                ORG     $0080
ee_address      RMB     2
ee_data         RMB     1
block_source    RMB     2
block_count     RMB     1
tries_left      RMB     1
last_status     RMB     1               0 written, 1 did not verify, 2 outside
scratch         RMB     ROW_BYTES

* One PPROG step: \1 the bits (BYTE_ERASE, ROW_ERASE, BULK_ERASE or
* WRITE) with EELAT, then the address at Y written with the data in A,
* then the voltage on for the programming time
PROGRAM_STEP    MACRO
                LDAB    #\1|EELAT
                STAB    PPROG,X
                STAA    0,Y
                ORAB    #EPGM
                STAB    PPROG,X
                JSR     wait_program_time
                CLR     PPROG,X
                ENDM

                ORG     $D000
ee_init:        LDX     #REGS
                CLR     BPROT,X         nothing protected
        IFNE    SLOW_CLOCK
                BSET    OPTION,X CSEL
        ELSE
                BCLR    OPTION,X CSEL
        ENDIF
                CLR     PPROG,X
                RTS

* Waits PROGRAM_CYCLES with TOC1 (X the register block)
wait_program_time:
                PSHB
                PSHA
                LDD     TCNT,X
                ADDD    #PROGRAM_CYCLES
                STD     TOC1,X
                LDAA    #OC1F           clear the flag by writing a one
                STAA    TFLG1,X
.wait_oc1       BRCLR   TFLG1,X OC1F .wait_oc1
                PULA
                PULB
                RTS

* The byte at Y erased (to $FF)
ee_erase_byte:  LDX     #REGS
                PROGRAM_STEP BYTE_ERASE
                RTS

        IFNE    HAVE_ROW_ERASE
* The row of 16 bytes holding Y erased
ee_erase_row:   LDX     #REGS
                PROGRAM_STEP ROW_ERASE
                RTS
        ENDIF

* The whole EEPROM erased, CONFIG too when Y points at it
ee_bulk_erase:  LDX     #REGS
                PROGRAM_STEP BULK_ERASE
                RTS

* A written to the byte at Y, erased first unless it is erased; up to
* RETRIES tries. last_status: 0 written, 1 failed
ee_write_byte:  STAA    <ee_data
                STY     <ee_address
                LDAB    #RETRIES
                STB     tries_left
.again          LDAA    0,Y
                CMPA    #ERASED
                BEQ     .erased
                BSR     ee_erase_byte
.erased         LDX     #REGS
                LDA     <ee_data
                PROGRAM_STEP WRITE
                CMPA    0,Y             verify
                BEQ     .ok
                DEC     tries_left
                BNE     .again
                LDAA    #1
                STAA    last_status
                SEC
                RTS
.ok             CLR     last_status
                CLC
                RTS

* block_count bytes from block_source to Y, each checked to lie in the
* EEPROM first
ee_write_block_from_ram:
                LDX     <block_source
.next_byte      TST     block_count
                BEQ     .block_done
                CPY     #EEPROM_BASE
                BLO     .outside
                CPY     #EEPROM_BASE+EEPROM_SIZE-1
                BHI     .outside
                LDAA    0,X
                PSHX
                JSR     ee_write_byte
                PULX
                BCS     .block_done
                INX
                INY
                DEC     block_count
                BRA     .next_byte
.outside        LDAA    #2
                STAA    last_status
                SEC
                RTS
.block_done     RTS

* CONFIG := A (takes effect at the next reset)
ee_write_config:
                PSHA
                LDY     #CONFIG_REG
                LDX     #REGS
                PROGRAM_STEP BYTE_ERASE
                PULA
                PROGRAM_STEP WRITE
                RTS

* Fills the EEPROM rows from the scratch row in RAM: a test of the
* routines above
ee_self_test:   LDS     #$01FF
                JSR     ee_init
                LDX     #scratch
                LDAA    #'A
.fill_scratch   STAA    ,X
                INCA
                INX
                CPX     #scratch+ROW_BYTES
                BNE     .fill_scratch
                LDY     #EEPROM_BASE
        IFNE    HAVE_ROW_ERASE
                JSR     ee_erase_row
        ELSE
                JSR     ee_bulk_erase
        ENDIF
                LDD     #scratch
                STD     <block_source
                LDAA    #ROW_BYTES
                STAA    block_count
                JSR     ee_write_block_from_ram
                LDAA    #%00001101      NOSEC NOCOP off: COP on, EEPROM on
                ORA     #%00000100
                JSR     ee_write_config
                LDX     #done_text
                STX     >ee_address
                SWI

done_text       FCC     |EEPROM written|
                FCB     0
status_texts    FDB     text_ok,text_failed,text_outside
text_ok         FCC     'ok'
                FCB     0
text_failed     FCC     'not verified'
                FCB     0
text_outside    FCC     'outside the EEPROM'
                BSZ     1
                END
