* Blinks the LED on port B bit 0 with a software delay.
         INCLUDE "hc11regs.inc"

         ORG  $E000
START    LDS  #STACKTOP
         LDX  #REGS
LOOP     BSET PORTB,X,$01     ; LED on
         BSR  DELAY
         BCLR PORTB,X,$01     ; LED off
         BSR  DELAY
         BRA  LOOP

* About 100 ms at 2 MHz E clock
DELAY    LDY  #!20000
DLOOP    DEY
         BNE  DLOOP
         RTS

         ORG  $FFFE
         FDB  START           ; reset vector
