        TTL     CRC-16, checksums and table lookups
        OPT     l
* CRC-16/CCITT (polynomial $1021, start value $FFFF) two ways: a byte at
* a time through a 512-byte table, and a bit at a time for the check;
* an 8-bit sum and an exclusive-or over a block; and a quarter-wave sine
* table read with linear interpolation.

POLYNOMIAL      EQU     $1021
CRC_START       EQU     $FFFF
CHECK_VALUE     EQU     $29B1           CRC of "123456789"
SINE_STEPS      EQU     16              entries in a quarter wave
SINE_MAX        EQU     127

                ORG     $0000
crc             RMB     2
length          RMB     2
sum             RMB     1
parity          RMB     1
bit_count       RMB     1
angle           RMB     1               0..63 a full wave
fraction        RMB     1               0..3 between two entries
result          RMB     1
failures        RMB     1

                ORG     $F000
* crc updated with the block at X, length bytes long, by the table
crc_block:      LDD     length
                BEQ     .done
.byte           LDAA    ,X              the table index: high byte of crc
                EORA    crc             exclusive-or the next byte
                TAB
                CLRA
                LSLD                    two bytes an entry
                ADDD    #crc_table
                XGDY
                LDAA    crc+1           crc = crc << 8 ^ table[index]
                CLRB
                EORA    ,Y
                EORB    1,Y
                STD     crc
                INX
                LDD     length
                SUBD    #1
                STD     length
                BNE     .byte
.done           RTS

* The same, a bit at a time: for the self test
crc_bitwise:    LDD     length
                BEQ     .end
.next           LDAA    ,X
                EORA    crc
                STAA    crc
                LDAA    #8
                STAA    bit_count
.shift          LDD     crc
                LSLD
                BCC     .no_poly
                EORA    #POLYNOMIAL>>8
                EORB    #POLYNOMIAL&$FF
.no_poly        STD     crc
                DEC     bit_count
                BNE     .shift
                INX
                LDD     length
                SUBD    #1
                STD     length
                BNE     .next
.end            RTS

* sum and parity over B bytes at X
checksum:       CLR     sum
                CLR     parity
.add            LDAA    ,X
                ADDA    sum
                STAA    sum
                LDAA    ,X
                EORA    parity
                STAA    parity
                INX
                DECB
                BNE     .add
                RTS

* result = 127 sin(angle * 2 pi / 64), angle and fraction in quarters
* of a step: the quarter wave is mirrored for the rest
sine:           LDAB    angle
                ANDB    #SINE_STEPS-1   the step in the quarter
                BRCLR   angle,#SINE_STEPS,.rising
                NEGB                    the falling quarters run backwards
                ADDB    #SINE_STEPS
.rising         LDX     #sine_table
                ABX
                LDAA    1,X             (next - this) * fraction / 4
                SUBA    ,X
                LDAB    fraction
                MUL
                LSRD
                LSRD
                ADDB    ,X
                BRCLR   angle,#SINE_STEPS*2,.positive
                NEGB
.positive       STAB    result
                RTS

* The self test: both CRCs of the check string, the lookup at 90 degrees
self_test:      LDS     #$00FF
                CLR     failures
                LDD     #CRC_START
                STD     crc
                LDD     #check_end-check_string
                STD     length
                LDX     #check_string
                JSR     crc_block
                LDD     crc
                CPD     #CHECK_VALUE
                BEQ     .table_ok
                INC     failures
.table_ok       LDD     #CRC_START
                STD     crc
                LDD     #check_end-check_string
                STD     length
                LDX     #check_string
                JSR     crc_bitwise
                LDD     crc
                CPD     #CHECK_VALUE
                BEQ     .bits_ok
                INC     failures
.bits_ok        LDAA    #SINE_STEPS     a quarter wave: the top
                STAA    angle
                CLR     fraction
                BSR     sine
                LDAA    result
                CMPA    #SINE_MAX
                BEQ     .sine_ok
                INC     failures
.sine_ok        LDX     #check_string
                LDAB    #check_end-check_string
                JSR     checksum
                SWI

check_string    FCC     "123456789"
check_end       EQU     *
* 127 sin(k pi / 32), k = 0..16
sine_table      FCB     0,12,25,37,49,60,71,81,90,98,106,112,117,122,125,126,127
* crc_table[i] = the CRC of the byte i shifted in from the top
crc_table
                FDB     $0000,$1021,$2042,$3063,$4084,$50A5,$60C6,$70E7
                FDB     $8108,$9129,$A14A,$B16B,$C18C,$D1AD,$E1CE,$F1EF
                FDB     $1231,$0210,$3273,$2252,$52B5,$4294,$72F7,$62D6
                FDB     $9339,$8318,$B37B,$A35A,$D3BD,$C39C,$F3FF,$E3DE
                FDB     $2462,$3443,$0420,$1401,$64E6,$74C7,$44A4,$5485
                FDB     $A56A,$B54B,$8528,$9509,$E5EE,$F5CF,$C5AC,$D58D
                FDB     $3653,$2672,$1611,$0630,$76D7,$66F6,$5695,$46B4
                FDB     $B75B,$A77A,$9719,$8738,$F7DF,$E7FE,$D79D,$C7BC
                FDB     $48C4,$58E5,$6886,$78A7,$0840,$1861,$2802,$3823
                FDB     $C9CC,$D9ED,$E98E,$F9AF,$8948,$9969,$A90A,$B92B
                FDB     $5AF5,$4AD4,$7AB7,$6A96,$1A71,$0A50,$3A33,$2A12
                FDB     $DBFD,$CBDC,$FBBF,$EB9E,$9B79,$8B58,$BB3B,$AB1A
                FDB     $6CA6,$7C87,$4CE4,$5CC5,$2C22,$3C03,$0C60,$1C41
                FDB     $EDAE,$FD8F,$CDEC,$DDCD,$AD2A,$BD0B,$8D68,$9D49
                FDB     $7E97,$6EB6,$5ED5,$4EF4,$3E13,$2E32,$1E51,$0E70
                FDB     $FF9F,$EFBE,$DFDD,$CFFC,$BF1B,$AF3A,$9F59,$8F78
                FDB     $9188,$81A9,$B1CA,$A1EB,$D10C,$C12D,$F14E,$E16F
                FDB     $1080,$00A1,$30C2,$20E3,$5004,$4025,$7046,$6067
                FDB     $83B9,$9398,$A3FB,$B3DA,$C33D,$D31C,$E37F,$F35E
                FDB     $02B1,$1290,$22F3,$32D2,$4235,$5214,$6277,$7256
                FDB     $B5EA,$A5CB,$95A8,$8589,$F56E,$E54F,$D52C,$C50D
                FDB     $34E2,$24C3,$14A0,$0481,$7466,$6447,$5424,$4405
                FDB     $A7DB,$B7FA,$8799,$97B8,$E75F,$F77E,$C71D,$D73C
                FDB     $26D3,$36F2,$0691,$16B0,$6657,$7676,$4615,$5634
                FDB     $D94C,$C96D,$F90E,$E92F,$99C8,$89E9,$B98A,$A9AB
                FDB     $5844,$4865,$7806,$6827,$18C0,$08E1,$3882,$28A3
                FDB     $CB7D,$DB5C,$EB3F,$FB1E,$8BF9,$9BD8,$ABBB,$BB9A
                FDB     $4A75,$5A54,$6A37,$7A16,$0AF1,$1AD0,$2AB3,$3A92
                FDB     $FD2E,$ED0F,$DD6C,$CD4D,$BDAA,$AD8B,$9DE8,$8DC9
                FDB     $7C26,$6C07,$5C64,$4C45,$3CA2,$2C83,$1CE0,$0CC1
                FDB     $EF1F,$FF3E,$CF5D,$DF7C,$AF9B,$BFBA,$8FD9,$9FF8
                FDB     $6E17,$7E36,$4E55,$5E74,$2E93,$3EB2,$0ED1,$1EF0
table_end       EQU     *
table_size      FDB     table_end-crc_table     512
                FDB     CRC_START,POLYNOMIAL,CHECK_VALUE
                END
