; A DOS test program that writes 5000 numbered lines to its standard output
; ("line 0001" to "line 5000", each ending in CR LF), then ends with
; ERRORLEVEL 0.
        org 100h

        mov di, 5000
.line:  mov bx, digits + 3      ; count up, the last digit first
.carry: inc byte [bx]
        cmp byte [bx], '9'
        jbe .write
        mov byte [bx], '0'
        dec bx
        jmp .carry
.write: mov dx, text
        mov cx, text_end - text
        call write_out
        dec di
        jnz .line
        mov ax, 4C00h
        int 21h

%include "common.inc"

text    db "line "
digits  db "0000", 13, 10
text_end:
