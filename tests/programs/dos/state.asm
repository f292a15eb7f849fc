; A DOS test program that writes what DOS can give a program, as one line:
;   memory=N files=N drives=LETTERS
; memory the largest free block in paragraphs, files how many more files can
; be open at once (counted with a handle table of 255 entries), drives the
; letters of the drives there. Then ends with the ERRORLEVEL given as a
; decimal number at the start of its command tail.
        org 100h

        mov sp, stack_top
        call read_number
        mov [level], bl
        mov bx, (program_end - $$ + 100h + 15) / 16
        mov ah, 4Ah             ; keep only this program's memory
        int 21h
        mov di, line
        mov si, memory_text
        call put_text
        mov bx, 0FFFFh          ; too much: BX is then the largest block
        mov ah, 48h
        int 21h
        mov ax, bx
        call put_decimal

        mov si, files_text
        call put_text
        ; A handle table of 255 entries in this program, its first 20 the
        ; PSP's own.
        push di
        mov si, 18h
        mov di, handles
        mov cx, 20
        rep movsb
        mov al, 0FFh
        mov cx, 255 - 20
        rep stosb
        pop di
        mov word [32h], 255
        mov word [34h], handles
        mov [36h], cs
        xor bp, bp
.open:  mov ax, 3D00h
        mov dx, nul
        int 21h
        jc .opened
        inc bp
        cmp bp, 250
        jb .open
.opened:
        xor bx, bx              ; closes the files it opened, none it was given
.close: cmp byte [handles + bx], 0FFh
        je .next
        cmp bx, 20
        jae .own
        cmp byte [18h + bx], 0FFh
        jne .next
.own:   mov ah, 3Eh
        int 21h
.next:  inc bx
        cmp bx, 255
        jb .close
        mov word [32h], 20
        mov word [34h], 18h
        mov ax, bp
        call put_decimal

        mov si, drives_text
        call put_text
        mov dl, 1
.drive: push dx
        mov ah, 36h
        int 21h
        pop dx
        cmp ax, 0FFFFh
        je .absent
        mov al, dl
        add al, 'A' - 1
        stosb
.absent:
        inc dl
        cmp dl, 26
        jbe .drive
        mov ax, 0A0Dh
        stosw

        mov dx, line
        mov cx, di
        sub cx, dx
        call write_out
        mov al, [level]
        mov ah, 4Ch
        int 21h

; Copies the NUL-ended text at SI to DI.
put_text:
        lodsb
        test al, al
        jz .done
        stosb
        jmp put_text
.done:  ret

; Writes AX as a decimal number at DI and moves DI past it.
put_decimal:
        mov bx, 10
        xor cx, cx
.split: xor dx, dx
        div bx
        push dx
        inc cx
        test ax, ax
        jnz .split
.put:   pop ax
        add al, '0'
        stosb
        loop .put
        ret

%include "common.inc"

memory_text db "memory=", 0
files_text  db " files=", 0
drives_text db " drives=", 0
nul         db "NUL", 0
level       db 0
line        times 64 db 0
handles     times 255 db 0
            align 2
            times 256 db 0
stack_top:
program_end:
