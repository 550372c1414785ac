* A small controller: a command table, an interrupt handler,
* bit operations on the registers, a macro and conditionals.
REGS     EQU   $1000        register block
PORTA    EQU   $00          offsets into it
PORTB    EQU   $04
TFLG2    EQU   $25
SCSR     EQU   $2E
SCDR     EQU   $2F
RDRF     EQU   %00100000
TDRE     EQU   %10000000
DEBUG    EQU   1
BUFLEN   EQU   16

PUTC     MACRO
         LDAA  #\1
         JSR   OUTCH
         ENDM

         ORG   $E000
RESET:   LDS   #$00FF       stack at the top of RAM
         LDX   #REGS
         CLR   PORTB,X
         BSET  PORTA,X #$80
         IFNE  DEBUG
         PUTC  '>'
         ENDIF
MAIN     JSR   INCH
         CMPA  #'a
         BLO   .upper
         SUBA  #'a'-'A'      to capitals
.upper   LDY   #CMDTAB
.next    LDAB  ,Y
         BEQ   MAIN          end of the table
         CBA
         BEQ   .found
         LDAB  #3
         ABY
         BRA   .next
.found   LDX   1,Y
         JSR   ,X
         BRA   MAIN

INCH     LDX   #REGS
.wait    BRCLR SCSR,X RDRF .wait
         LDAA  SCDR,X
         RTS
OUTCH    LDX   #REGS
.wait2   BRCLR SCSR,X,TDRE,.wait2
         STAA  SCDR,X
         RTS

CMDA     PUTC  'A'
         RTS
CMDB     BCLR  PORTA,X $80
         RTS
CMDC     LDD   #(BUFLEN*2+1)<<4
         STD   BUF
         RTS

TIMER    LDX   #REGS
         BCLR  TFLG2,X ~$40&$FF
         INC   TICKS
         RTI

CMDTAB   FCB   'A'
         FDB   CMDA
         FCB   'B'
         FDB   CMDB
         FCB   'C'
         FDB   CMDC
         FCB   0
BANNER   FCC   "Ready"
         FCB   13,10,0
VECTORS  FDB   TIMER,RESET
TICKS    RMB   1
BUF      RMB   BUFLEN
         END
