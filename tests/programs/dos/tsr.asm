; A DOS test program that writes a line, then stays resident (int 21h
; function 31h) with the ERRORLEVEL given as a decimal number at the start
; of its command tail, keeping its memory and its open files (the standard
; output among them).
        org 100h

        call read_number
        push bx
        mov dx, text
        mov cx, text_end - text
        call write_out
        pop ax
        mov ah, 31h
        mov dx, (program_end - $$ + 100h + 15) / 16
        int 21h

%include "common.inc"

text    db "staying resident", 13, 10
text_end:
program_end:
