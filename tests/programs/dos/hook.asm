; A DOS test program that points int 60h at its own code and ends with
; ERRORLEVEL 0, leaving the vector to memory DOS takes back.
        org 100h

        mov dx, handler
        mov ax, 2560h
        int 21h
        mov ax, 4C00h
        int 21h
handler:
        iret
