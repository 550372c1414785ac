 HEADER 'Interrupt-driven SCI driver with ring buffers'
;
; Received characters go into a 16-byte ring by the SCI interrupt;
; characters to send wait in another ring, and the transmit interrupt
; empties it. The main loop echoes lines in capitals.
;
REGS            EQU     $1000
PORTD           EQU     $08
DDRD            EQU     $09
BAUD            EQU     $2B
SCCR1           EQU     $2C
SCCR2           EQU     $2D
SCSR            EQU     $2E
SCDR            EQU     $2F

TDRE            EQU     $80             ; status bits
TC              EQU     $40
RDRF            EQU     $20
OR              EQU     $08
TIE             EQU     $80             ; control bits
RIE             EQU     $20
TE              EQU     $08
RE              EQU     $04
BAUD_9600       EQU     $30             ; with an 8 MHz crystal
RTS_LINE        EQU     %00100000       ; PD5 holds the sender off

RING_SIZE       EQU     !16
RING_MASK       EQU     RING_SIZE-1
CR              EQU     $0D
LF              EQU     $0A
 SET ECHO                               ; SETNOT ECHO for a quiet line
 SET HANDSHAKE

                ORG     $0000
RX_HEAD         RMB     1
RX_TAIL         RMB     1
TX_HEAD         RMB     1
TX_TAIL         RMB     1
OVERRUNS        RMB     1
RX_RING         RMB     RING_SIZE
TX_RING         RMB     RING_SIZE
LINE            RMB     !40
LINE_END        EQU     *

; A byte in A into the ring %1 at its head index %2 (B and X are used)
 MACRO RING_PUT
                LDX     #%1
                LDAB    %2
                ABX
                STAA    0,X
                INCB
                ANDB    #RING_MASK
                STAB    %2
#MACROEND

; Waits until the status bit %1 is set
 MACRO WAIT_STATUS
W               BRCLR   SCSR,X,%1,W
#MACROEND

                ORG     $E000
RESET:          LDS     #$00FF
                LDX     #REGS
                CLRA
                STAA    @RX_HEAD
                STAA    @RX_TAIL
                STAA    @TX_HEAD
                STAA    @TX_TAIL
                STAA    @OVERRUNS
                LDAA    #BAUD_9600
                STAA    BAUD,X
                CLR     SCCR1,X         ; 8 data bits, one stop bit
                LDAA    #{RIE|TE|RE}
                STAA    SCCR2,X
 IF HANDSHAKE
                BSET    DDRD,X,RTS_LINE
                BCLR    PORTD,X,RTS_LINE        ; ready to receive
#ENDIF
                CLI
                LDY     #BANNER
                JSR     PUT_STRING

MAIN_LOOP:      LDY     #LINE
READ            JSR     GET_CHAR
                CMPA    #CR
                BEQ     LINE_DONE
                CMPA    #'a'
                BLO     KEEP
                CMPA    #'z'
                BHI     KEEP
                SUBA    #{'a'-'A'}
KEEP            CPY     #{LINE_END-1}
                BHS     READ            ; the line is full: drop it
                STAA    0,Y
                INY
 IF ECHO
                JSR     PUT_CHAR
#ENDIF
                BRA     READ
LINE_DONE       CLR     0,Y
                LDY     #CRLF
                JSR     PUT_STRING
                LDY     #LINE
                JSR     PUT_STRING
                LDY     #CRLF
                JSR     PUT_STRING
                BRA     MAIN_LOOP

; The next received character in A; waits for one
GET_CHAR:       LDAB    @RX_TAIL
GET_WAIT        CMPB    @RX_HEAD
                BEQ     GET_WAIT
                LDX     #RX_RING
                ABX
                LDAA    0,X
                INCB
                ANDB    #RING_MASK
                STAB    @RX_TAIL
                RTS

; A into the transmit ring; waits while the ring is full
PUT_CHAR:       PSHA
PUT_FULL        LDAB    @TX_HEAD
                INCB
                ANDB    #RING_MASK
                CMPB    @TX_TAIL
                BEQ     PUT_FULL
                PULA
                SEI
                RING_PUT TX_RING,TX_HEAD
                LDX     #REGS
                BSET    SCCR2,X,TIE     ; the interrupt sends it
                CLI
                RTS

; The text at Y up to its zero byte
PUT_STRING:     LDAA    0,Y
                BEQ     STRING_END
                PSHY
                JSR     PUT_CHAR
                PULY
                INY
                BRA     PUT_STRING
STRING_END      RTS

; Both directions in one interrupt
SCI_INTERRUPT:  LDX     #REGS
                LDAA    SCSR,X
                BITA    #OR
                BEQ     NO_OVERRUN
                INC     OVERRUNS
NO_OVERRUN      BRCLR   SCSR,X,RDRF,NO_RX
                LDAA    SCDR,X
                LDAB    @RX_HEAD
                INCB
                ANDB    #RING_MASK
                CMPB    @RX_TAIL
                BEQ     NO_RX           ; the ring is full: the byte is lost
                RING_PUT RX_RING,RX_HEAD
                LDX     #REGS
NO_RX           BRCLR   SCCR2,X,TIE,SCI_DONE
                BRCLR   SCSR,X,TDRE,SCI_DONE
                LDAB    @TX_TAIL
                CMPB    @TX_HEAD
                BNE     SCI_SEND
                BCLR    SCCR2,X,TIE     ; nothing more: stop asking
                RTI
SCI_SEND        LDY     #TX_RING
                ABY
                LDAA    0,Y
                STAA    SCDR,X
                INCB
                ANDB    #RING_MASK
                STAB    @TX_TAIL
SCI_DONE        RTI

; Sends A, waiting for the register: for the messages before the
; interrupts are on
PUT_POLLED:     LDX     #REGS
                WAIT_STATUS TDRE
                STAA    SCDR,X
                WAIT_STATUS TC
                RTS

BANNER:         FCB     'SCI driver ready'
CRLF:           FCB     CR,LF,0
PROMPT:         FCB     '> '
                FCB     0
                FCB     0,0,0
                FCB     $FF,$FF,$FF,$FF

                ORG     $FFD6
                FDB     SCI_INTERRUPT
                ORG     $FFFE
                FDB     RESET
                END
