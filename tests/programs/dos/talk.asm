; A DOS MAKE stand-in that says it is at work and then never ends, for the
; stops that must still show what DOS MAKE wrote.
        org 100h

        mov dx, text
        mov cx, text_end - text
        call write_out
.again: jmp .again

%include "common.inc"

text    db "making DEMO.EXE", 13, 10
text_end:
