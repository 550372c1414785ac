        TTL     Clock and stopwatch on the output compare and input capture
        NAM     CLOCK
*
* A time-of-day clock kept in BCD by the TOC2 interrupt every 10 ms,
* a stopwatch started and stopped by edges on the TIC1 pin, and the
* real-time interrupt blinking a LED on PORTA bit 6.
*
REGBASE         EQU     $1000
PORTA           EQU     $00
PORTB           EQU     $04
TCNT            EQU     $0E
TIC1            EQU     $10
TOC2            EQU     $18
TCTL2           EQU     $21
TMSK1           EQU     $22
TFLG1           EQU     $23
TMSK2           EQU     $24
TFLG2           EQU     $25
PACTL           EQU     $26

OC2F            EQU     %01000000       TOC2 flag
IC1F            EQU     %00000100       TIC1 flag
RTIF            EQU     %01000000       real-time interrupt flag
LED             EQU     %01000000
E_CLOCK_KHZ     EQU     2000            thousands of cycles a second
TICK_RATE       EQU     100             ticks a second
TICK_CYCLES     EQU     E_CLOCK_KHZ*1000/TICK_RATE
RTI_RATE_BITS   EQU     %11             the slowest rate, 32.77 ms

* RAM in page zero: defined first, so every use is a direct one
                ORG     $0000
hundredths      RMB     1               BCD 00..99
seconds         RMB     1
minutes         RMB     1
hours           RMB     1
sw_running      RMB     1               nonzero while the stopwatch runs
sw_start        RMB     2               TCNT at the start edge
sw_ticks        RMB     2               ticks counted since the start
sw_result       RMB     2
blink_count     RMB     1

                ORG     $E000
Start:          LDS     #$00FF
                LDX     #REGBASE
                CLR     hundredths
                CLR     seconds
                CLR     minutes
                CLR     hours
                CLR     sw_running
                LDAA    #%00010000      TIC1 on rising edges
                STAA    TCTL2,X
                LDAA    PACTL,X
                ANDA    #~%11&$FF
                ORAA    #RTI_RATE_BITS
                STAA    PACTL,X
                LDD     TCNT,X          first compare one tick ahead
                ADDD    #TICK_CYCLES
                STD     TOC2,X
                LDAA    #OC2F|IC1F      clear both flags, write ones
                STAA    TFLG1,X
                STAA    TMSK1,X         and enable both interrupts
                BSET    TMSK2,X #RTIF
                CLI
Idle:           WAI
                BRA     Idle

* TOC2: the next compare, then the BCD clock
OnTick:         LDX     #REGBASE
                LDD     TOC2,X
                ADDD    #TICK_CYCLES
                STD     TOC2,X
                BCLR    TFLG1,X ~OC2F   write a one to OC2F only
                TST     sw_running
                BEQ     .clock
                LDD     sw_ticks
                ADDD    #1
                STD     sw_ticks
.clock          LDAA    hundredths
                ADDA    #1
                DAA
                STAA    hundredths
                BNE     .done           no carry out of 99
                LDAA    seconds
                BSR     BcdStep60
                STAA    seconds
                BNE     .done
                LDAA    minutes
                BSR     BcdStep60
                STAA    minutes
                BNE     .done
                LDAA    hours
                ADDA    #1
                DAA
                CMPA    #$24
                BNE     .hour
                CLRA
.hour           STAA    hours
.done           RTI

* A in BCD plus one, wrapping 59 to 00 (Z set on the wrap)
BcdStep60:      ADDA    #1
                DAA
                CMPA    #$60
                BNE     .keep
                CLRA
.keep           TSTA
                RTS

* TIC1: an edge starts the stopwatch, the next one stops it
OnCapture:      LDX     #REGBASE
                BCLR    TFLG1,X ~IC1F
                LDAA    sw_running
                BNE     .stop
                LDD     TIC1,X
                STD     sw_start
                LDD     #0
                STD     sw_ticks
                COM     sw_running      $00 to $FF
                RTI
.stop           CLR     sw_running
                LDD     sw_ticks
                STD     sw_result
                STAB    PORTB,X         the low byte on the port
                RTI

* RTI: the LED changes every 16 interrupts
OnRealTime:     LDX     #REGBASE
                BCLR    TFLG2,X ~RTIF
                INC     blink_count
                LDAA    blink_count
                ANDA    #15
                BNE     .same
                LDAA    PORTA,X
                EORA    #LED
                STAA    PORTA,X
.same           RTI

Unused:         BRA     *               vectors nobody uses stop here

                ORG     $FFD6
Vectors:        FDB     Unused,Unused,Unused,Unused     SCI SPI PAI PAOV
                FDB     Unused,Unused,Unused,Unused     TOF TOC5 TOC4 TOC3
                FDB     OnTick,Unused                   TOC2 TOC1
                FDB     Unused,Unused,OnCapture         TIC3 TIC2 TIC1
                FDB     OnRealTime                      RTI
                FDB     Unused,Unused,Unused,Unused     IRQ XIRQ SWI illegal
                FDB     Start,Start,Start               COP clock monitor reset
                END     Start
