; The job server: runs in the emulator for as long as it lives and makes one
; DOS MAKE run of each job the host hands it. Started from its own drive (the
; private folder), whose files it uses:
;   JOB.ENV  the host writes it last (by a rename), so it is there whole: the
;            DOS environment of the job, NUL-ended entries and one more NUL
;   JOB.BAT  what the job runs, by Z:\COMMAND.COM /C
;   MAKE.OUT the job's standard output and error stream
;   DONE.TXT written once the job has ended: L and the exit code of the
;            last program that ended under the job's shell, N when none
;            did, E and the DOS error code when the shell did not start, O
;            and the DOS error code when MAKE.OUT could not be made
; DOSBox's shell ends with 0 whatever ran in it, and clears ERRORLEVEL when a
; batch file ends, so the exit code is taken where programs end: int 21h
; functions 4Ch and 00h are watched (and 40h, see watch_21). Each job gets a
; fresh copy of the environment, so nothing one job sets reaches the next.
; Between two looks for a job it waits (int 15h, AH 86h), which costs the
; host almost nothing.
; Assembled with nasm -f bin; the bytes are committed beside it as C++.
        org 100h

env_paragraphs equ 800h         ; 32 KB, the most a DOS environment holds

start:  mov sp, stack_top
        mov bx, (stack_top - start + 100h + 15) / 16
        mov ah, 4Ah             ; keep only this program's memory
        int 21h
        mov ah, 19h             ; the current drive: the private folder's
        int 21h
        add al, 'A'
        mov [job_env], al
        mov [make_out], al
        mov [done_txt], al
        mov [tail_drive], al
        mov [own_psp], cs
        mov ax, 3521h           ; watch the ends of programs
        int 21h
        mov [old_21], bx
        mov [old_21 + 2], es
        mov dx, watch_21
        mov ax, 2521h
        int 21h
        mov bx, env_paragraphs
        mov ah, 48h
        int 21h
        jc quit
        mov [env_seg], ax

wait_job:
        mov ax, 3D00h           ; is there a job?
        mov dx, job_env
        int 21h
        jnc got_job
        mov ah, 86h             ; no: wait 10 ms
        xor cx, cx
        mov dx, 10000
        int 15h
        jmp wait_job

got_job:
        mov bx, ax
        push ds
        mov ds, [env_seg]
        xor dx, dx
        mov cx, env_paragraphs * 16 - 2
        mov ah, 3Fh
        int 21h
        pop ds
        jnc .read
        xor ax, ax
.read:  mov di, ax              ; end with two NULs whatever was read
        mov es, [env_seg]
        mov word [es:di], 0
        push cs                 ; ES back on our data: the report writes there
        pop es
        mov ah, 3Eh
        int 21h
        mov ah, 41h             ; taken: a job runs once
        mov dx, job_env
        int 21h

        mov ah, 3Ch             ; the job's output
        xor cx, cx
        mov dx, make_out
        int 21h
        jc no_output
        mov [out_handle], ax
        mov ah, 45h
        mov bx, 1
        int 21h
        mov [saved_out], ax
        mov ah, 45h
        mov bx, 2
        int 21h
        mov [saved_err], ax
        mov ah, 46h
        mov bx, [out_handle]
        mov cx, 1
        int 21h
        mov ah, 46h
        mov bx, [out_handle]
        mov cx, 2
        int 21h
        mov ah, 3Eh
        mov bx, [out_handle]
        int 21h

        mov byte [ended], 0
        mov ax, [env_seg]
        mov [exec_env], ax
        mov [exec_tail + 2], cs
        mov [exec_fcb1 + 2], cs
        mov [exec_fcb2 + 2], cs
        push cs
        pop es
        mov bx, exec_block
        mov dx, shell
        mov ax, 4B00h
        int 21h
        mov bx, cs              ; as DOS 2 left them: ours again
        mov ss, bx
        mov sp, stack_top
        mov ds, bx
        mov es, bx
        jc exec_failed
        mov di, number
        cmp byte [ended], 0
        jne .level
        mov byte [di], 'N'
        inc di
        jmp restore
.level: mov byte [di], 'L'
        inc di
        mov al, [last_code]
        xor ah, ah
        call put_decimal
        jmp restore

exec_failed:
        mov di, number
        mov byte [di], 'E'
        inc di
        call put_decimal
restore:
        mov ah, 46h
        mov bx, [saved_out]
        mov cx, 1
        int 21h
        mov ah, 46h
        mov bx, [saved_err]
        mov cx, 2
        int 21h
        mov ah, 3Eh
        mov bx, [saved_out]
        int 21h
        mov ah, 3Eh
        mov bx, [saved_err]
        int 21h
        jmp report

no_output:
        mov di, number
        mov byte [di], 'O'
        inc di
        call put_decimal

report: mov ax, 0A0Dh           ; CR LF after the number
        stosw
        mov ah, 3Ch
        xor cx, cx
        mov dx, done_txt
        int 21h
        jc wait_job
        mov bx, ax
        mov dx, number
        mov cx, di
        sub cx, dx
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
        jmp wait_job

quit:   push ds
        lds dx, [old_21]
        mov ax, 2521h
        int 21h
        pop ds
        mov ax, 4CFFh
        int 21h

; The int 21h handler while the server lives: notes the exit code of a
; program that ends (function 4Ch with AL, function 00h with 0) unless it is
; the job's shell, whose parent is this program, then goes on to DOS.
; A write of zero bytes (function 40h, CX 0) cuts the file at its position;
; DOSBox does that on the host file with the bytes before it still in its
; buffer, so the file reads as zeros there until the buffer is written. The
; file is first moved to where it already is (function 42h), which has
; DOSBox write its buffer, so that MAKE.OUT, which the host reads while the
; job runs, never shows zeros the job did not write.
watch_21:
        cmp ah, 40h
        jne .ends
        jcxz .flush
        jmp far [cs:old_21]
.flush:
        push ax
        push dx
        mov ax, 4201h           ; to where it is: CX and DX are 0
        xor dx, dx
        pushf
        call far [cs:old_21]
        pop dx
        pop ax
        jmp far [cs:old_21]
.ends:  cmp ah, 4Ch
        je .end
        test ah, ah
        jne .dos
.end:   push ax
        push bx
        push es
        mov ah, 62h             ; the program that ends
        pushf
        call far [cs:old_21]
        mov es, bx
        mov bx, [es:16h]        ; its parent
        cmp bx, [cs:own_psp]
        pop es
        pop bx
        pop ax
        je .dos
        mov byte [cs:ended], 1
        mov [cs:last_code], al
        test ah, ah
        jne .dos
        mov byte [cs:last_code], 0
.dos:   jmp far [cs:old_21]

; Writes AX as a decimal number at ES:DI (= DS) and moves DI past it.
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

shell       db "Z:\COMMAND.COM", 0
job_env     db "?:\JOB.ENV", 0
make_out    db "?:\MAKE.OUT", 0
done_txt    db "?:\DONE.TXT", 0
tail        db tail_end - tail - 2, " /C "
tail_drive  db "?:\JOB.BAT", 13
tail_end:
fcb         db 0, "           ", 0, 0, 0, 0
exec_block:
exec_env    dw 0
exec_tail   dw tail, 0
exec_fcb1   dw fcb, 0
exec_fcb2   dw fcb, 0

old_21      dd 0
own_psp     dw 0
ended       db 0
last_code   db 0
env_seg     dw 0
out_handle  dw 0
saved_out   dw 0
saved_err   dw 0
number      times 8 db 0

            align 2
            times 256 db 0
stack_top:
