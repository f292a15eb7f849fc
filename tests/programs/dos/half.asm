; A DOS MAKE stand-in stopped in the middle of writing an object file: it
; creates OBJ\SUB.OBJ in the current folder, writes half of it, says so on
; its standard output, and then never ends.
        org 100h

        mov ah, 3Ch
        xor cx, cx
        mov dx, object
        int 21h
        jc .said
        mov bx, ax
        mov ah, 40h
        mov dx, half
        mov cx, half_end - half
        int 21h
        mov ax, 4201h           ; have the emulator write it to the host
        xor cx, cx
        xor dx, dx
        int 21h
.said:  mov dx, text
        mov cx, text_end - text
        call write_out
.again: jmp .again

%include "common.inc"

object   db "OBJ\SUB.OBJ", 0
half     db "half an object"
half_end:
text     db "compiling SUB.C", 13, 10
text_end:
