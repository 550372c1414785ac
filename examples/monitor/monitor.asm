* A monitor for the simulated 68HC11 board: a command line on the SCI at
* 9600 baud 8N1, S-record loading, memory display and change, registers,
* go with breakpoints. It lives in the ROM at $E000-$FFFF.
*
* Memory it keeps for itself: $DF00-$DFFF (pseudo-vectors, variables, stack).
* User programs go in RAM below, for example ORG $2000, and end with SWI.
*
* Entry points for user programs (JSR to them):
*   $E003 OUTCH   sends register A
*   $E006 INCH    waits for a character, returns it in A
*   $E009 OUTSTR  sends the text at X up to a 0 byte (X ends past it)
*   $E00C OUTHEX  sends register A as two hexadecimal digits
*   $E00F OUTCRLF sends a carriage return and a line feed
* Interrupt vectors jump through a table in RAM: the vector at $FFD6+2n
* jumps to $DF00+3n, three bytes a program may replace with its own JMP.

* Registers
BAUD     EQU  $102B
SCCR1    EQU  $102C
SCCR2    EQU  $102D
SCSR     EQU  $102E
SCDR     EQU  $102F

* The monitor's RAM
PVEC     EQU  $DF00            ; 20 pseudo-vectors of 3 bytes
UREGS    EQU  $DF40            ; user registers, in the order of the interrupt frame
UCCR     EQU  UREGS
UB       EQU  UREGS+1
UA       EQU  UREGS+2
UX       EQU  UREGS+3
UY       EQU  UREGS+5
UPC      EQU  UREGS+7
USP      EQU  UREGS+9
NUM      EQU  $DF50            ; last number read
NDIG     EQU  $DF52
ADDR     EQU  $DF53
COUNT    EQU  $DF55
COL      EQU  $DF57
CKSUM    EQU  $DF58
CKERR    EQU  $DF59
RTYPE    EQU  $DF5A
RCNT     EQU  $DF5B
TMP      EQU  $DF5C
LDJUST   EQU  $DF5E            ; a load just ended: its line end is no command
BRN      EQU  $DF5D            ; breakpoints in use
BRTAB    EQU  $DF60            ; 4 x (address, saved byte, inserted flag)
LINBUF   EQU  $DF70            ; the command line, 40 characters and a 0
MSTACK   EQU  $DFFF
USTACK   EQU  $DEFF            ; the user's stack after reset
BRMAX    EQU  4
LINMAX   EQU  !40

         ORG  $E000
         JMP  RESET
OUTCH    JMP  PUTC
INCH     JMP  GETC
OUTSTR   JMP  PUTS
OUTHEX   JMP  PUTHB
OUTCRLF  JMP  CRLF

RESET    LDS  #MSTACK
         LDAA #$30             ; 9600 baud from an 8 MHz crystal
         STAA BAUD
         CLR  SCCR1            ; 8 data bits
         LDAA #$0C             ; transmitter and receiver on
         STAA SCCR2
* every pseudo-vector to the unexpected-interrupt report
         LDX  #PVEC
         LDAB #!20
RV1      LDAA #$7E             ; JMP
         STAA 0,X
         LDY  #UNEXP
         STY  1,X
         INX
         INX
         INX
         DECB
         BNE  RV1
         LDY  #SWIENT
         STY  PVEC+!49         ; SWI ($FFF6) is pseudo-vector 16
         LDY  #ILLENT
         STY  PVEC+!52         ; illegal opcode ($FFF8) is pseudo-vector 17
* user registers
         LDX  #UREGS
         LDAB #!11
RV2      CLR  0,X
         INX
         DECB
         BNE  RV2
         LDAA #$D0             ; S, X and I set
         STAA UCCR
         LDD  #$2000
         STD  UPC
         LDD  #USTACK
         STD  USP
         CLR  BRN
         CLR  LDJUST
         LDX  #BANNER
         JSR  PUTS

* The command loop
MAIN     LDS  #MSTACK
         LDX  #PROMPT
         JSR  PUTS
         JSR  GETLN
         JSR  SKIPSP
         LDAA 0,X
         BEQ  MAIN
         LDY  #CMDTAB
DS1      LDAA 0,Y
         BEQ  UNKNOWN
         PSHY
         JSR  MATCH
         PULY
         BCC  DS2
         LDAB #7
         ABY
         BRA  DS1
DS2      LDY  5,Y
         JMP  0,Y
UNKNOWN  LDX  #WHAT
         JSR  PUTS
         BRA  MAIN
BADARG   LDX  #BADMSG
         JSR  PUTS
         BRA  MAIN

CMDTAB   FCB  "LOAD",0
         FDB  CMDLD
         FCB  "MD",0,0,0
         FDB  CMDMD
         FCB  "MM",0,0,0
         FDB  CMDMM
         FCB  "RM",0,0,0
         FDB  CMDRM
         FCB  "G",0,0,0,0
         FDB  CMDG
         FCB  "BR",0,0,0
         FDB  CMDBR
         FCB  "HELP",0
         FDB  CMDHLP
         FCB  "?",0,0,0,0
         FDB  CMDHLP
         FCB  0

CMDHLP   LDX  #HELPMSG
         JSR  PUTS
         JMP  MAIN

* MD address [count]: count bytes (64 when not given), 16 a line
MDBAD    JMP  BADARG
CMDMD    JSR  GETHEX
         BCS  MDBAD
         STD  ADDR
         JSR  SKIPSP
         LDD  #$0040
         TST  0,X
         BEQ  MD0
         JSR  GETHEX
         BCS  MDBAD
MD0      STD  COUNT
         BEQ  MDEND
MDLINE   LDD  ADDR
         JSR  PUTHW
         LDAA #$10
         STAA COL
MDB      JSR  PUTSP
         LDX  ADDR
         LDAA 0,X
         JSR  PUTHB
         INX
         STX  ADDR
         LDD  COUNT
         SUBD #1
         STD  COUNT
         BEQ  MDEND
         DEC  COL
         BNE  MDB
         JSR  CRLF
         BRA  MDLINE
MDEND    JSR  CRLF
         JMP  MAIN

* MM address: shows each byte and takes a new value; an empty line keeps it,
* anything that is no number ends.
CMDMM    JSR  GETHEX
         BCS  MDBAD
         STD  ADDR
MM1      LDD  ADDR
         JSR  PUTHW
         JSR  PUTSP
         LDX  ADDR
         LDAA 0,X
         JSR  PUTHB
         JSR  PUTSP
         JSR  GETLN
         JSR  SKIPSP
         TST  0,X
         BEQ  MM2
         JSR  GETHEX
         BCS  MMEND
         TSTA
         BNE  MMEND            ; more than a byte
         LDX  ADDR
         STAB 0,X
         CMPB 0,X
         BEQ  MM2
         LDX  #NOMEM
         JSR  PUTS
         JMP  MAIN
MM2      LDX  ADDR
         INX
         STX  ADDR
         BRA  MM1
MMEND    JMP  MAIN

* RM [register value]: changes one register, then shows them all
CMDRM    JSR  SKIPSP
         TST  0,X
         BEQ  RMSHOW
         LDY  #REGTAB
RM1      LDAA 0,Y
         BEQ  RMBAD
         PSHY
         JSR  MATCH
         PULY
         BCC  RM2
         LDAB #6
         ABY
         BRA  RM1
RM2      PSHY
         JSR  GETHEX
         PULY
         BCS  RMBAD
         LDX  #UREGS
         LDAB 4,Y
         ABX
         LDAA 5,Y
         CMPA #1
         BNE  RM3
         LDAA NUM
         BNE  RMBAD            ; more than a byte
         LDAA NUM+1
         STAA 0,X
         BRA  RMSHOW
RM3      LDD  NUM
         STD  0,X
RMSHOW   JSR  SHOWREG
         JMP  MAIN
RMBAD    JMP  BADARG

REGTAB   FCB  "PC",0,0,7,2
         FCB  "A",0,0,0,2,1
         FCB  "B",0,0,0,1,1
         FCB  "X",0,0,0,3,2
         FCB  "Y",0,0,0,5,2
         FCB  "SP",0,0,9,2
         FCB  "CCR",0,0,1
         FCB  0

* G [address]: runs the user's program with its registers
CMDG     JSR  SKIPSP
         TST  0,X
         BEQ  G1
         JSR  GETHEX
         BCS  RMBAD
         STD  UPC
G1       JSR  BRIN
         LDX  USP
         LDAB #8
G2       DEX
         DECB
         BNE  G2
         LDY  #UREGS
         LDAB #9
G3       LDAA 0,Y
         STAA 0,X
         INX
         INY
         DECB
         BNE  G3
         LDAB #9
G4       DEX
         DECB
         BNE  G4
         TXS
         RTI

* BR [address | -]: sets a breakpoint, clears them all, or lists them
CMDBR    JSR  SKIPSP
         LDAA 0,X
         BEQ  BRLIST
         CMPA #'-'
         BNE  BR1
         CLR  BRN
         BRA  BRLIST
BR1      JSR  GETHEX
         BCS  RMBAD
         LDAA BRN
         CMPA #BRMAX
         BHS  BRFULL
         LDX  #BRTAB
         LSLA
         LSLA
         TAB
         ABX
         LDD  NUM
         STD  0,X
         CLR  3,X
         INC  BRN
BRLIST   LDX  #BRMSG
         JSR  PUTS
         LDY  #BRTAB
         LDAB BRN
         BEQ  BRL2
BRL1     PSHB
         JSR  PUTSP
         LDD  0,Y
         JSR  PUTHW
         LDAB #4
         ABY
         PULB
         DECB
         BNE  BRL1
BRL2     JSR  CRLF
         JMP  MAIN
BRFULL   LDX  #FULLMSG
         JSR  PUTS
         JMP  MAIN

* Breakpoints into the program (SWI in place of their first byte), except at
* the address the program starts from, and back out.
BRIN     LDY  #BRTAB
         LDAB BRN
         BEQ  BI3
BI1      PSHB
         CLR  3,Y
         LDX  0,Y
         CPX  UPC
         BEQ  BI2
         LDAA 0,X
         STAA 2,Y
         LDAA #$3F
         STAA 0,X
         INC  3,Y
BI2      LDAB #4
         ABY
         PULB
         DECB
         BNE  BI1
BI3      RTS

BROUT    LDY  #BRTAB
         LDAB BRN
         BEQ  BO3
BO1      PSHB
         TST  3,Y
         BEQ  BO2
         LDX  0,Y
         LDAA 2,Y
         STAA 0,X
         CLR  3,Y
BO2      LDAB #4
         ABY
         PULB
         DECB
         BNE  BO1
BO3      RTS

* Back from the user's program: the registers from the interrupt frame
SAVEREG  TSX
         INX
         INX                   ; past the return address of this call
         LDY  #UREGS
         LDAB #9
SR1      LDAA 0,X
         STAA 0,Y
         INX
         INY
         DECB
         BNE  SR1
         DEX
         STX  USP
         RTS

SWIENT   BSR  SAVEREG
         LDS  #MSTACK
* a breakpoint when an inserted one is at PC-1
         LDX  UPC
         DEX
         LDY  #BRTAB
         LDAB BRN
         BEQ  SW3
SW1      TST  3,Y
         BEQ  SW2
         CPX  0,Y
         BEQ  SWBRK
SW2      PSHB
         LDAB #4
         ABY
         PULB
         DECB
         BNE  SW1
SW3      JSR  BROUT
         LDX  #SWIMSG
         BRA  STOPPED
SWBRK    STX  UPC
         JSR  BROUT
         LDX  #BRKMSG
         BRA  STOPPED
ILLENT   BSR  SAVEREG
         LDS  #MSTACK
         JSR  BROUT
         LDX  #ILLMSG
         BRA  STOPPED
UNEXP    BSR  SAVEREG
         LDS  #MSTACK
         JSR  BROUT
         LDX  #UNXMSG
STOPPED  JSR  PUTS
         JSR  SHOWREG
         JMP  MAIN

* PC=2000 A=00 B=00 X=0000 Y=0000 SP=DEFF CCR=D0
SHOWREG  LDX  #RPC
         JSR  PUTS
         LDD  UPC
         JSR  PUTHW
         LDX  #RA
         JSR  PUTS
         LDAA UA
         JSR  PUTHB
         LDX  #RB
         JSR  PUTS
         LDAA UB
         JSR  PUTHB
         LDX  #RX
         JSR  PUTS
         LDD  UX
         JSR  PUTHW
         LDX  #RY
         JSR  PUTS
         LDD  UY
         JSR  PUTHW
         LDX  #RSP
         JSR  PUTS
         LDD  USP
         JSR  PUTHW
         LDX  #RCCR
         JSR  PUTS
         LDAA UCCR
         JSR  PUTHB
         JMP  CRLF

* LOAD: S-records until S9 (or S8, S7); S1 data is stored, every checksum checked
CMDLD    LDX  #LDMSG
         JSR  PUTS
         CLR  CKERR
LD1      JSR  GETC
         CMPA #'S'
         BEQ  LD2
         CMPA #$1B             ; Esc gives up
         BNE  LD1
         JMP  LDQUIT
LD2      EQU  *
         JSR  GETC
         STAA RTYPE
         CLR  CKSUM
         JSR  GETHB
         STAA RCNT
         JSR  GETHB
         STAA ADDR
         JSR  GETHB
         STAA ADDR+1
         LDAB RCNT
         SUBB #3
         BCS  LDBAD
LDD1     TSTB
         BEQ  LDCK
         PSHB
         JSR  GETHB
         LDAB RTYPE
         CMPB #'1'
         BNE  LDD2
         LDX  ADDR
         STAA 0,X
         INX
         STX  ADDR
LDD2     PULB
         DECB
         BRA  LDD1
LDCK     JSR  GETHB
         LDAA CKSUM
         CMPA #$FF
         BEQ  LDNEXT
LDBAD    LDAA #1
         STAA CKERR
LDNEXT   LDAA RTYPE
         CMPA #'9'
         BEQ  LDEND
         CMPA #'8'
         BEQ  LDEND
         CMPA #'7'
         BEQ  LDEND
         BRA  LD1
* The answer once the end record's line is over, and 70 ms later: a terminal
* that sends a file throws away what comes in during each character's pause
* (the echo) and shows what comes after.
LDEND    JSR  GETC
         CMPA #$0A
         BNE  LDEND
         LDY  #!20000          ; 7 E cycles a turn
LDW      DEY
         BNE  LDW
         TST  CKERR
         BNE  LDERR
         LDD  ADDR             ; a start address in the end record becomes PC
         BEQ  LDOK
         STD  UPC
LDOK     INC  LDJUST
         LDX  #OKMSG
         JSR  PUTS
         JMP  MAIN
LDERR    INC  LDJUST
         LDX  #CKMSG
         JSR  PUTS
         JMP  MAIN
LDQUIT   LDX  #QUITMSG
         JSR  PUTS
         JMP  MAIN

* Two hexadecimal digits from the line into A, added to CKSUM; a character
* that is no digit marks the record bad.
GETHB    JSR  GETC
         JSR  HEXVAL
         BCS  GHBAD
         LSLA
         LSLA
         LSLA
         LSLA
         STAA TMP
         JSR  GETC
         JSR  HEXVAL
         BCS  GHBAD
         ORAA TMP
         PSHA
         ADDA CKSUM
         STAA CKSUM
         PULA
         RTS
GHBAD    LDAA #1
         STAA CKERR
         CLRA
         RTS

* Line input with echo into LINBUF, upper case, backspace; X at its start
GETLN    LDX  #LINBUF
         CLRB
GL1      JSR  GETC
         CMPA #$0A
         BEQ  GL1
         CMPA #$0D
         BEQ  GLCR
         CLR  LDJUST
         CMPA #$08
         BEQ  GLBS
         CMPA #$7F
         BEQ  GLBS
         CMPA #' '
         BLO  GL1
         CMPB #LINMAX
         BHS  GL1
         CMPA #'a'
         BLO  GL2
         CMPA #'z'
         BHI  GL2
         SUBA #$20
GL2      STAA 0,X
         INX
         INCB
         JSR  PUTC
         BRA  GL1
GLBS     TSTB
         BEQ  GL1
         DEX
         DECB
         LDAA #$08
         JSR  PUTC
         JSR  PUTSP
         LDAA #$08
         JSR  PUTC
         BRA  GL1
GLCR     TSTB
         BNE  GLEND
         TST  LDJUST
         BEQ  GLEND
         CLR  LDJUST
         BRA  GL1
GLEND    CLR  0,X
         JSR  CRLF
         LDX  #LINBUF
         RTS

* Does the word at X (after blanks) equal the name at Y? Then C clear and X
* past it; else C set and X unchanged.
MATCH    JSR  SKIPSP
         PSHX
MA1      LDAA 0,Y
         BEQ  MA2
         CMPA 0,X
         BNE  MAFAIL
         INX
         INY
         BRA  MA1
MA2      LDAA 0,X
         BEQ  MAOK
         CMPA #' '
         BEQ  MAOK
MAFAIL   PULX
         SEC
         RTS
MAOK     INS
         INS
         CLC
         RTS

SKIPSP   LDAA 0,X
         CMPA #' '
         BNE  SK1
         INX
         BRA  SKIPSP
SK1      RTS

* A hexadecimal number at X into D (and NUM); C set when there is none or it
* does not end at a blank or the end of the line.
GETHEX   JSR  SKIPSP
         CLR  NUM
         CLR  NUM+1
         CLR  NDIG
GX1      LDAA 0,X
         JSR  HEXVAL
         BCS  GX2
         PSHA
         LDD  NUM
         LSLD
         LSLD
         LSLD
         LSLD
         STD  NUM
         PULA
         ORAA NUM+1
         STAA NUM+1
         INC  NDIG
         INX
         BRA  GX1
GX2      TST  NDIG
         BEQ  GXBAD
         LDAA NDIG
         CMPA #4
         BHI  GXBAD
         LDAA 0,X
         BEQ  GXOK
         CMPA #' '
         BEQ  GXOK
GXBAD    SEC
         RTS
GXOK     LDD  NUM
         CLC
         RTS

* The value of the hexadecimal digit in A; C set when it is none
HEXVAL   CMPA #'0'
         BLO  HVBAD
         CMPA #'9'
         BLS  HVDIG
         CMPA #'A'
         BLO  HVBAD
         CMPA #'F'
         BHI  HVBAD
         SUBA #$37
         CLC
         RTS
HVDIG    SUBA #$30
         CLC
         RTS
HVBAD    SEC
         RTS

* Output
PUTC     PSHA
PC1      LDAA SCSR
         ANDA #$80
         BEQ  PC1
         PULA
         STAA SCDR
         RTS

GETC     LDAA SCSR
         ANDA #$20
         BEQ  GETC
         LDAA SCDR
         RTS

PUTS     LDAA 0,X
         BEQ  PS1
         JSR  PUTC
         INX
         BRA  PUTS
PS1      INX
         RTS

PUTSP    LDAA #' '
         JMP  PUTC

CRLF     LDAA #$0D
         JSR  PUTC
         LDAA #$0A
         JMP  PUTC

PUTHW    PSHB
         JSR  PUTHB
         PULA
PUTHB    PSHA
         LSRA
         LSRA
         LSRA
         LSRA
         JSR  PUTNIB
         PULA
         ANDA #$0F
PUTNIB   ADDA #$30
         CMPA #$39
         BLS  PN1
         ADDA #7
PN1      JMP  PUTC

* Texts
BANNER   FCB  !13,!10,"68HC11 monitor  (HELP lists the commands)",!13,!10,0
PROMPT   FCB  "> ",0
WHAT     FCB  "what? HELP lists the commands",!13,!10,0
BADMSG   FCB  "bad argument",!13,!10,0
HELPMSG  FCB  "LOAD  MD addr [count]  MM addr  RM [reg value]  G [addr]  BR [addr|-]  HELP",!13,!10,0
NOMEM    FCB  "no RAM there",!13,!10,0
LDMSG    FCB  "waiting for S-records",!13,!10,0
OKMSG    FCB  "loaded",!13,!10,0
CKMSG    FCB  "checksum error",!13,!10,0
QUITMSG  FCB  "load given up",!13,!10,0
BRMSG    FCB  "breakpoints:",0
FULLMSG  FCB  "no room for more breakpoints",!13,!10,0
SWIMSG   FCB  !13,!10,"SWI",!13,!10,0
BRKMSG   FCB  !13,!10,"breakpoint",!13,!10,0
ILLMSG   FCB  !13,!10,"illegal opcode",!13,!10,0
UNXMSG   FCB  !13,!10,"unexpected interrupt",!13,!10,0
RPC      FCB  "PC=",0
RA       FCB  " A=",0
RB       FCB  " B=",0
RX       FCB  " X=",0
RY       FCB  " Y=",0
RSP      FCB  " SP=",0
RCCR     FCB  " CCR=",0

* The vectors, each through its pseudo-vector in RAM; reset straight in
         ORG  $FFD6
         FDB  PVEC,PVEC+3,PVEC+6,PVEC+9,PVEC+$C,PVEC+$F,PVEC+$12,PVEC+$15
         FDB  PVEC+$18,PVEC+$1B,PVEC+$1E,PVEC+$21,PVEC+$24,PVEC+$27,PVEC+$2A
         FDB  PVEC+$2D,PVEC+$30,PVEC+$33,PVEC+$36,PVEC+$39
         FDB  RESET
