; A DOS MAKE stand-in that says it is at work and then never ends, for the
; stops that must still show what DOS MAKE wrote.
        org 100h

        mov dx, text
        mov cx, text_end - text
        mov bx, 1
        mov ah, 40h
        int 21h
.again: jmp .again

text    db "making DEMO.EXE", 13, 10
text_end:
