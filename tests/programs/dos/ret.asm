; A DOS test program that ends by RET: back to the INT 20h at the start of
; its PSP, as .COM programs of DOS 1 did. DOS gives ERRORLEVEL 0.
        org 100h

        mov al, 9               ; what a wrongly read end would take as the level
        ret
