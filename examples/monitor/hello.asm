* A program for RAM, loaded and started by the board's monitor:
*   LOAD (then send hello.s19), G 2000
* It counts from 0 to 9 on the SCI through the monitor's output routines and
* ends with SWI, which hands the board back to the monitor.
OUTCH    EQU  $E003            ; the monitor's entry points
OUTSTR   EQU  $E009
OUTCRLF  EQU  $E00F

         ORG  $2000
START    LDX  #TEXT
         JSR  OUTSTR
         LDAB #'0'
NEXT     TBA
         JSR  OUTCH
         INCB
         CMPB #'9'
         BLS  NEXT
         JSR  OUTCRLF
         SWI

TEXT     FCB  "Hello from RAM: ",0
