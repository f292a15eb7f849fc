; A DOS test program that writes "before", then nothing (a write of zero
; bytes, which DOS takes as "the file ends here"), waits half a second,
; then writes " after" and a line end to its standard output, and ends with
; ERRORLEVEL 0. Whoever reads the output while it runs must see the text,
; never the zero bytes a file extended but not yet written holds.
        org 100h

        mov dx, before
        mov cx, after - before
        call write_out
        xor cx, cx
        call write_out
        mov bx, 500
        call wait_ms
        mov dx, after
        mov cx, text_end - after
        call write_out
        mov ax, 4C00h
        int 21h

%include "common.inc"

before  db "before"
after   db " after", 13, 10
text_end:
