* Sends a text over the serial port; shows macros, conditionals and data.
         INCLUDE "hc11regs.inc"
         SET  FAST

* waits for the transmitter, then sends register A
         MACRO PUTCH
WAIT     BRCLR SCSR,X,$80,WAIT
         STAA SCDR,X
#MACROEND

         ORG  $E000
START    LDS  #STACKTOP
         LDX  #REGS
         IF   FAST
         LDAA #$30            ; 9600 baud
#ELSEIF
         LDAA #$33            ; 1200 baud
#ENDIF
         STAA BAUD,X
         LDAA #$0C
         STAA SCCR2,X
         LDY  #TEXT
NEXT     LDAA 0,Y
         BEQ  DONE
         PUTCH
         INY
         BRA  NEXT
DONE     BRA  DONE

TEXT     FCB  "Hello, 68HC11",!13,!10,0
TABLE    FDB  START,DONE,{TEXT+2}
BUFFER   RMB  !16

         ORG  $FFFE
         FDB  START
