; A DOS test program that writes "tick 1", "tick 2", ... (each line ending in
; CR LF) to its standard output, one write a line, waiting between them:
; TICK.COM COUNT MS writes COUNT lines MS milliseconds apart, the first at
; once, then ends with ERRORLEVEL 0; a COUNT of 0 goes on for ever. For the
; output that must reach the host as it is written.
        org 100h

        mov si, 81h
        call read_next_number
        mov [count], bx
        call read_next_number
        mov [interval], bx
.line:  mov bx, digits_end - 1  ; count up, the last digit first
.carry: inc byte [bx]
        cmp byte [bx], '9'
        jbe .write
        mov byte [bx], '0'
        dec bx
        cmp bx, digits
        jae .carry
.write: mov si, digits          ; the number without its leading zeros
.skip:  cmp si, digits_end - 1
        je .put
        cmp byte [si], '0'
        jne .put
        inc si
        jmp .skip
.put:   mov di, line
        mov cx, digits_end
        sub cx, si
        rep movsb
        mov ax, 0A0Dh
        stosw
        mov dx, text
        mov cx, di
        sub cx, dx
        call write_out
        inc word [written]
        mov ax, [count]
        test ax, ax
        jz .wait
        cmp ax, [written]
        je .end
.wait:  mov bx, [interval]
        call wait_ms
        jmp .line
.end:   mov ax, 4C00h
        int 21h

%include "common.inc"

count    dw 0
interval dw 0
written  dw 0
digits   db "00000"
digits_end:
text     db "tick "
line     times 8 db 0
