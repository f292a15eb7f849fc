; A DOS test program that opens NUL the number of times given as a decimal
; number at the start of its command tail (15 when none is), each time
; marking the handle free again without closing the file, so that DOS does
; not close the files when it ends: their entries in DOS's file table stay
; taken. Ends with ERRORLEVEL 0, or 1 when an open failed.
        org 100h

        call read_number
        test bx, bx
        jnz .count
        mov bx, 15
.count: mov cx, bx
.open:  push cx
        mov ax, 3D00h
        mov dx, nul
        int 21h
        pop cx
        jc .failed
        mov bx, ax
        mov byte [18h + bx], 0FFh  ; the handle table in the PSP
        loop .open
        mov ax, 4C00h
        int 21h
.failed:
        mov ax, 4C01h
        int 21h

%include "common.inc"

nul     db "NUL", 0
