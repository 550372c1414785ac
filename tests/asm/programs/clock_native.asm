 HEADER 'Clock and stopwatch on the output compare and input capture'
;
; A time-of-day clock kept in BCD by the TOC2 interrupt every 10 ms,
; a stopwatch started and stopped by edges on the TIC1 pin, and the
; real-time interrupt blinking a LED on PORTA bit 6.
;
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

OC2F            EQU     %01000000       ; TOC2 flag
IC1F            EQU     %00000100       ; TIC1 flag
RTIF            EQU     %01000000       ; real-time interrupt flag
LED             EQU     %01000000
TICK_CYCLES     EQU     !20000          ; 2 MHz E clock, 100 ticks a second
RTI_RATE_BITS   EQU     %11             ; the slowest rate, 32.77 ms

; RAM in page zero: defined first, so every use is a direct one
                ORG     $0000
HUNDREDTHS      RMB     1               ; BCD 00..99
SECONDS         RMB     1
MINUTES         RMB     1
HOURS           RMB     1
SW_RUNNING      RMB     1               ; nonzero while the stopwatch runs
SW_START        RMB     2               ; TCNT at the start edge
SW_TICKS        RMB     2               ; ticks counted since the start
SW_RESULT       RMB     2
BLINK_COUNT     RMB     1

                ORG     $E000
START:          LDS     #$00FF
                LDX     #REGBASE
                CLR     HUNDREDTHS
                CLR     SECONDS
                CLR     MINUTES
                CLR     HOURS
                CLR     SW_RUNNING
                LDAA    #%00010000      ; TIC1 on rising edges
                STAA    TCTL2,X
                LDAA    PACTL,X
                ANDA    #%11111100
                ORAA    #RTI_RATE_BITS
                STAA    PACTL,X
                LDD     TCNT,X          ; first compare one tick ahead
                ADDD    #TICK_CYCLES
                STD     TOC2,X
                LDAA    #{OC2F|IC1F}    ; clear both flags, write ones
                STAA    TFLG1,X
                STAA    TMSK1,X         ; and enable both interrupts
                BSET    TMSK2,X,RTIF
                CLI
IDLE:           WAI
                BRA     IDLE

; TOC2: the next compare, then the BCD clock
ONTICK:         LDX     #REGBASE
                LDD     TOC2,X
                ADDD    #TICK_CYCLES
                STD     TOC2,X
                BCLR    TFLG1,X,$BF     ; write a one to OC2F only
                TST     SW_RUNNING
                BEQ     TICK_CLOCK
                LDD     SW_TICKS
                ADDD    #1
                STD     SW_TICKS
TICK_CLOCK      LDAA    HUNDREDTHS
                ADDA    #1
                DAA
                STAA    HUNDREDTHS
                BNE     TICK_DONE       ; no carry out of 99
                LDAA    SECONDS
                BSR     BCDSTEP60
                STAA    SECONDS
                BNE     TICK_DONE
                LDAA    MINUTES
                BSR     BCDSTEP60
                STAA    MINUTES
                BNE     TICK_DONE
                LDAA    HOURS
                ADDA    #1
                DAA
                CMPA    #$24
                BNE     TICK_HOUR
                CLRA
TICK_HOUR       STAA    HOURS
TICK_DONE       RTI

; A in BCD plus one, wrapping 59 to 00 (Z set on the wrap)
BCDSTEP60:      ADDA    #1
                DAA
                CMPA    #$60
                BNE     STEP_KEEP
                CLRA
STEP_KEEP       TSTA
                RTS

; TIC1: an edge starts the stopwatch, the next one stops it
ONCAPTURE:      LDX     #REGBASE
                BCLR    TFLG1,X,$FB
                LDAA    SW_RUNNING
                BNE     CAPTURE_STOP
                LDD     TIC1,X
                STD     SW_START
                LDD     #0
                STD     SW_TICKS
                COM     SW_RUNNING      ; $00 to $FF
                RTI
CAPTURE_STOP    CLR     SW_RUNNING
                LDD     SW_TICKS
                STD     SW_RESULT
                STAB    PORTB,X         ; the low byte on the port
                RTI

; RTI: the LED changes every 16 interrupts
ONREALTIME:     LDX     #REGBASE
                BCLR    TFLG2,X,$BF
                INC     BLINK_COUNT
                LDAA    BLINK_COUNT
                ANDA    #$0F
                BNE     RTI_SAME
                LDAA    PORTA,X
                EORA    #LED
                STAA    PORTA,X
RTI_SAME        RTI

UNUSED:         BRA     *               ; vectors nobody uses stop here

                ORG     $FFD6
VECTORS:        FDB     UNUSED,UNUSED,UNUSED,UNUSED     ; SCI SPI PAI PAOV
                FDB     UNUSED,UNUSED,UNUSED,UNUSED     ; TOF TOC5 TOC4 TOC3
                FDB     ONTICK,UNUSED                   ; TOC2 TOC1
                FDB     UNUSED,UNUSED,ONCAPTURE         ; TIC3 TIC2 TIC1
                FDB     ONREALTIME                      ; RTI
                FDB     UNUSED,UNUSED,UNUSED,UNUSED     ; IRQ XIRQ SWI illegal
                FDB     START,START,START               ; COP clock monitor reset
                END
