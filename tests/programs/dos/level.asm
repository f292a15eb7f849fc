; A DOS test program that ends with the ERRORLEVEL given as a decimal number
; at the start of its command tail (LEVEL 2 ends with 2; no number ends
; with 0). Other words may follow: LEVEL.COM 255 -fMAKEFILE.MAK.
        org 100h

        call read_number
        mov al, bl
        mov ah, 4Ch
        int 21h

%include "common.inc"
