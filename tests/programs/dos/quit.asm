; A DOS test program that ends by int 21h function 00h. DOS gives
; ERRORLEVEL 0.
        org 100h

        mov ax, 0009h
        int 21h
