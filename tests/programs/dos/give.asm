; A DOS test program that takes 16 KB of memory, gives the block to DOS (its
; owner becomes 0008h, as DOS's own blocks are) and ends with ERRORLEVEL 0:
; DOS does not free it when the program ends.
        org 100h

        mov sp, stack_top
        mov bx, (stack_top - $$ + 100h + 15) / 16
        mov ah, 4Ah             ; give back all but this program's memory
        int 21h
        mov bx, 400h
        mov ah, 48h
        int 21h
        jc .failed
        dec ax
        mov es, ax
        mov word [es:1], 0008h  ; the block's owner, in its memory control block
        mov ax, 4C00h
        int 21h
.failed:
        mov ax, 4C01h
        int 21h

        align 2
        times 128 db 0
stack_top:
