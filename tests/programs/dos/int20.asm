; A DOS test program that ends by INT 20h. DOS gives ERRORLEVEL 0.
        org 100h

        mov ax, 4C09h           ; what a wrongly read end would take as the level
        int 20h
