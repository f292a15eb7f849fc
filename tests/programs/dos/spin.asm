; A CPU-bound DOS test program, for the speed of the emulator: SPIN.COM N
; turns a loop of 65,535 steps N times, then ends with ERRORLEVEL 0.
        org 100h

        call read_number
.outer: test bx, bx
        jz .end
        mov cx, 0FFFFh
.inner: loop .inner
        dec bx
        jmp .outer
.end:   mov ax, 4C00h
        int 21h

%include "common.inc"
