; A DOS test program that writes N lines of 80 bytes (78 characters and CR
; LF), each by a write of its own, to its standard output: FLOOD.COM N. Ends
; with ERRORLEVEL 0. For the cost of much output.
        org 100h

        call read_number
.line:  test bx, bx
        jz .end
        push bx
        mov dx, text
        mov cx, text_end - text
        call write_out
        pop bx
        dec bx
        jmp .line
.end:   mov ax, 4C00h
        int 21h

%include "common.inc"

text    times 78 db "x"
        db 13, 10
text_end:
