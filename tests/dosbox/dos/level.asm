; A DOS MAKE stand-in that ends with the ERRORLEVEL given as a decimal number
; at the start of its command tail (LEVEL 2 ends with 2; no number ends
; with 0). The number may follow other words: LEVEL.COM 255 -fMAKEFILE.MAK.
        org 100h

        mov si, 81h
        xor bx, bx              ; the number so far
.blank: lodsb
        cmp al, ' '
        je .blank
        cmp al, 9
        je .blank
.digit: cmp al, '0'
        jb .done
        cmp al, '9'
        ja .done
        sub al, '0'
        cbw
        xchg ax, bx
        mov cx, 10
        mul cx
        add bx, ax
        lodsb
        jmp .digit
.done:  mov al, bl
        mov ah, 4Ch
        int 21h
