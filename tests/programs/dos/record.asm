; A DOS test program that records what it was started with: its command
; tail, its current drive and folder, whether MAKEFILE.MAK and makefile.rsp
; are there, and its environment. Each record is appended to RECORD.TXT in
; the current folder and written to the standard output too. Ends with
; ERRORLEVEL 0.
        org 100h

start:  mov dx, record_name
        call open_append
        jc fail
        mov [handle], bx

        mov si, tail_head
        call put_z
        mov cl, [80h]
        xor ch, ch
        mov dx, 81h
        call put
        mov si, tail_end
        call put_z

        mov si, cwd_head
        call put_z
        mov ah, 19h             ; current drive
        int 21h
        add al, 'A'
        mov [drive], al
        mov si, drive
        call put_z
        mov ah, 47h             ; its current folder
        xor dl, dl
        mov si, folder
        int 21h
        mov si, folder
        call put_z
        mov si, crlf
        call put_z

        mov si, makefile_name
        call put_found
        mov si, response_name
        call put_found

        ; The environment: NUL-ended entries, an empty one at the end.
        mov ax, [2Ch]
        mov [env_seg], ax
        xor di, di
.entry: mov es, [env_seg]
        cmp byte [es:di], 0
        je .done
        mov si, env_head
        call put_z
        mov dx, di
        xor cx, cx
.len:   cmp byte [es:di], 0
        je .got
        inc di
        inc cx
        jmp .len
.got:   inc di
        push ds
        push es
        pop ds
        call put                ; DS:DX, CX bytes from the environment
        pop ds
        mov si, crlf
        call put_z
        jmp .entry
.done:
        mov si, crlf
        call put_z
        mov bx, [handle]
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
fail:   mov ax, 4C01h
        int 21h

; Writes "NAME=found" or "NAME=missing" and a line end for the file named at SI.
put_found:
        push si
        call put_z
        pop dx
        mov ax, 4300h           ; its attributes: fails when it is not there
        int 21h
        mov si, found
        jnc .put
        mov si, missing
.put:   call put_z
        ret

; Writes the NUL-ended text at DS:SI.
put_z:  mov dx, si
        xor cx, cx
.len:   cmp byte [si], 0
        je put
        inc si
        inc cx
        jmp .len

; Writes CX bytes at DS:DX to the record and to the standard output. The
; handle is read through CS, since DS may point at the environment.
put:    push cx
        push dx
        mov bx, [cs:handle]
        mov ah, 40h
        int 21h
        pop dx
        pop cx
        mov bx, 1
        mov ah, 40h
        int 21h
        ret

%include "common.inc"

record_name   db "RECORD.TXT", 0
makefile_name db "MAKEFILE.MAK", 0
response_name db "makefile.rsp", 0
tail_head     db "tail=[", 0
tail_end      db "]", 13, 10, 0
cwd_head      db "cwd=", 0
env_head      db "env=", 0
found         db "=found", 13, 10, 0
missing       db "=missing", 13, 10, 0
crlf          db 13, 10, 0
drive         db "?:\", 0
handle        dw 0
env_seg       dw 0
folder        times 65 db 0
