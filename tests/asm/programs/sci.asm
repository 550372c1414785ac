        NAM     SCIDRV
        TTL     Interrupt-driven SCI driver with ring buffers
        OPT     l
*
* Received characters go into a 16-byte ring by the SCI interrupt;
* characters to send wait in another ring, and the transmit interrupt
* empties it. The main loop echoes lines in capitals.
*
REGS            equ     $1000
PORTD           equ     $08
DDRD            equ     $09
BAUD            equ     $2B
SCCR1           equ     $2C
SCCR2           equ     $2D
SCSR            equ     $2E
SCDR            equ     $2F

TDRE            equ     $80             status bits
TC              equ     $40
RDRF            equ     $20
OR              equ     $08
TIE             equ     $80             control bits
RIE             equ     $20
TE              equ     $08
RE              equ     $04
BAUD_9600       equ     $30             with an 8 MHz crystal
RTS_LINE        equ     %00100000       PD5 holds the sender off

RING_SIZE       equ     16
RING_MASK       equ     RING_SIZE-1
CR              equ     13
LF              equ     10
ECHO            equ     1               comment this out for a quiet line
HANDSHAKE       equ     1

                org     $0000
rx_head         rmb     1
rx_tail         rmb     1
tx_head         rmb     1
tx_tail         rmb     1
overruns        rmb     1
rx_ring         rmb     RING_SIZE
tx_ring         rmb     RING_SIZE
line            rmb     40
LINE_END        equ     *

* A byte in A into the ring \1 at its head index \2 (B and X are used)
ring_put        macro
                ldx     #\1
                ldab    \2
                abx
                staa    ,x
                incb
                andb    #RING_MASK
                stab    \2
                endm

* Waits until the status bit \1 is set
wait_status     macro
w\@             brclr   SCSR,x \1 w\@
                endm

                org     $E000
reset:          lds     #$00FF
                ldx     #REGS
                clra
                staa    <rx_head
                staa    <rx_tail
                staa    <tx_head
                staa    <tx_tail
                staa    <overruns
                ldaa    #BAUD_9600
                staa    BAUD,x
                clr     SCCR1,x         8 data bits, one stop bit
                ldaa    #RIE|TE|RE
                staa    SCCR2,x
        ifne    HANDSHAKE
                bset    DDRD,x RTS_LINE
                bclr    PORTD,x RTS_LINE        ready to receive
        endif
                cli
                ldy     #banner
                jsr     put_string

main_loop:      ldy     #line
.read           jsr     get_char
                cmpa    #CR
                beq     .line_done
                cmpa    #'a
                blo     .keep
                cmpa    #'z
                bhi     .keep
                suba    #'a'-'A'
.keep           cpy     #LINE_END-1
                bhs     .read           the line is full: drop it
                sta     ,y
                iny
        ifdef   ECHO
                jsr     put_char
        endif
                bra     .read
.line_done      clr     ,y
                ldy     #crlf
                jsr     put_string
                ldy     #line
                jsr     put_string
                ldy     #crlf
                jsr     put_string
                bra     main_loop

* The next received character in A; waits for one
get_char:       ldab    <rx_tail
.wait           cmpb    <rx_head
                beq     .wait
                ldx     #rx_ring
                abx
                lda     ,x
                incb
                andb    #RING_MASK
                stab    <rx_tail
                rts

* A into the transmit ring; waits while the ring is full
put_char:       psha
.full           ldab    <tx_head
                incb
                andb    #RING_MASK
                cmpb    <tx_tail
                beq     .full
                pula
                sei
                ring_put tx_ring,tx_head
                ldx     #REGS
                bset    SCCR2,x #TIE    the interrupt sends it
                cli
                rts

* The text at Y up to its zero byte
put_string:     lda     ,y
                beq     .end
                pshy
                jsr     put_char
                puly
                iny
                bra     put_string
.end            rts

* Both directions in one interrupt
sci_interrupt:  ldx     #REGS
                ldaa    SCSR,x
                bita    #OR
                beq     .no_overrun
                inc     overruns
.no_overrun     brclr   SCSR,x,#RDRF,.no_rx
                ldaa    SCDR,x
                ldab    <rx_head
                incb
                andb    #RING_MASK
                cmpb    <rx_tail
                beq     .no_rx          the ring is full: the byte is lost
                ring_put rx_ring,rx_head
                ldx     #REGS
.no_rx          brclr   SCCR2,x TIE .done
                brclr   SCSR,x TDRE .done
                ldab    <tx_tail
                cmpb    <tx_head
                bne     .send
                bclr    SCCR2,x #TIE    nothing more: stop asking
                rti
.send           ldy     #tx_ring
                aby
                ldaa    ,y
                staa    SCDR,x
                incb
                andb    #RING_MASK
                stab    <tx_tail
.done           rti

* Sends A, waiting for the register: for the messages before the
* interrupts are on
put_polled:     ldx     #REGS
                wait_status TDRE
                staa    SCDR,x
                wait_status TC
                rts

banner:         fcc     "SCI driver ready"
crlf:           fcb     CR,LF,0
prompt:         fcc     /> /
                fcb     0
                zmb     3
                fill    $FF,4

                org     $FFD6
                fdb     sci_interrupt
                org     $FFFE
                fdb     reset
                end
