; A DOS test program that fails on its N-th run in a folder: each run adds a
; byte to RUNS.TXT in the current folder, and the run that makes it N bytes
; long ends with ERRORLEVEL 1; the others end with 0. N is the decimal number
; at the start of the command tail (NTHFAIL 3 fails the third run).
        org 100h

        call read_number
        mov [wanted], bx
        mov dx, runs_name
        call open_append
        jc .fail
        inc ax                  ; the length with this run's byte
        mov [runs], ax
        mov dx, mark
        mov cx, 1
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
        mov ax, [runs]
        cmp ax, [wanted]
        je .fail
        mov ax, 4C00h
        int 21h
.fail:  mov ax, 4C01h
        int 21h

%include "common.inc"

runs_name db "RUNS.TXT", 0
mark      db "."
wanted    dw 0
runs      dw 0
