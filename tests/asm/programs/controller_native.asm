; A small controller in the native dialect
REGS     EQU   $1000
PORTA    EQU   $00
PORTB    EQU   $04
TFLG2    EQU   $25
SCSR     EQU   $2E
SCDR     EQU   $2F
RDRF     EQU   %00100000
TDRE     EQU   %10000000
BUFLEN   EQU   !16
 SET DEBUG

 MACRO PUTC
         LDAA  #%1
         JSR   OUTCH
#MACROEND

         ORG   $E000
RESET:   LDS   #$00FF
         LDX   #REGS
         CLR   PORTB,X
         BSET  PORTA,X,$80
 IF DEBUG
         PUTC  '>'
#ENDIF
MAIN     JSR   INCH
         CMPA  #'a'
         BLO   ?UPPER
         SUBA  #{'a'-'A'}
?UPPER   LDY   #CMDTAB
?NEXT    LDAB  0,Y
         BEQ   MAIN
         CBA
         BEQ   ?FOUND
         LDAB  #3
         ABY
         BRA   ?NEXT
?FOUND   LDX   1,Y
         JSR   0,X
         BRA   MAIN

INCH     LDX   #REGS
?WAIT    BRCLR SCSR,X,RDRF,?WAIT
         LDAA  SCDR,X
         RTS
OUTCH    LDX   #REGS
?WAIT2   BRCLR SCSR,X,TDRE,?WAIT2
         STAA  SCDR,X
         RTS

CMDA     PUTC  'A'
         RTS
CMDB     BCLR  PORTA,X,$80
         RTS
CMDC     LDD   #{(BUFLEN*2+1)<4}
         STD   BUF
         RTS

TIMER    LDX   #REGS
         BCLR  TFLG2,X,$BF
         INC   TICKS
         RTI

CMDTAB   FCB   'A'
         FDB   CMDA
         FCB   'B'
         FDB   CMDB
         FCB   'C'
         FDB   CMDC
         FCB   0
BANNER   FCB   'Ready'
         FCB   !13,!10,0
VECTORS  FDB   TIMER,RESET
TICKS    RMB   1
BUF      RMB   BUFLEN
         END
