; A DOS MAKE stand-in that fails on its N-th run in a folder: each run adds a
; byte to RUNS.TXT in the current folder, and the run that makes it N bytes
; long ends with ERRORLEVEL 1; the others end with 0. N is the decimal number
; at the start of the command tail (NTHFAIL 3 fails the third run).
        org 100h

        mov si, 81h
        xor bx, bx              ; N
.blank: lodsb
        cmp al, ' '
        je .blank
.digit: cmp al, '0'
        jb .count
        cmp al, '9'
        ja .count
        sub al, '0'
        cbw
        xchg ax, bx
        mov cx, 10
        mul cx
        add bx, ax
        lodsb
        jmp .digit

.count: mov [wanted], bx
        mov dx, runs_name
        mov ax, 3D01h           ; open for writing
        int 21h
        jnc .opened
        mov ah, 3Ch             ; or create
        xor cx, cx
        mov dx, runs_name
        int 21h
        jc .fail
.opened:
        mov bx, ax
        mov ax, 4202h           ; to the end: DX:AX is the length so far
        xor cx, cx
        xor dx, dx
        int 21h
        inc ax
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

runs_name db "RUNS.TXT", 0
mark      db "."
wanted    dw 0
runs      dw 0
