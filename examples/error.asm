* A deliberate error on line 6: the label MISSING is never defined.
         ORG  $E000
START    LDAA #$10
         STAA $1004
         LDX  #$1000
         JMP  MISSING
         BRA  START
