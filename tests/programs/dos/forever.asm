; A DOS test program that never ends, for the time limit.
        org 100h
.again: jmp .again
