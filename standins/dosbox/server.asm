; The job server: runs in the emulator for as long as it lives and makes one
; DOS MAKE run of each job the host hands it. Started from its own drive (the
; private folder), whose files it uses:
;   JOB.ENV   the host writes it last (by a rename), so it is there whole:
;             the DOS environment of the job, NUL-ended entries and one more
;             NUL
;   JOB.BAT   what the job runs, by Z:\COMMAND.COM /C
;   MAKE.OUT  the job's standard output and error stream
;   WROTE.TXT the files the job created or opened for writing, one full DOS
;             name (D:\OBJ\SUB.OBJ) and CR LF each, in the order it did so;
;             written through as it goes, so that it is whole after a stop
;   DONE.TXT  written once the job has ended: L and the exit code of the
;             last program that ended under the job's shell, N when none
;             did, E and the DOS error code when the shell did not start, O
;             and the DOS error code when MAKE.OUT could not be made
; DOSBox's shell ends with 0 whatever ran in it, and clears ERRORLEVEL when a
; batch file ends, so the exit code is taken where programs end: int 21h
; functions 4Ch and 00h are watched (see watch_21). Each job gets a fresh copy
; of the environment, so nothing one job sets reaches the next.
; Between two looks for a job it halts the emulated CPU for about a
; millisecond (see idle_tick), so a job is taken at once and the wait costs
; the host almost nothing.
; Assembled with nasm -f bin; the bytes are committed beside it as C++.
        org 100h

env_paragraphs equ 800h         ; 32 KB, the most a DOS environment holds

; A call of the int 21h handler that was there before ours, as INT would make
; it, for the calls the server and its handler make themselves.
%macro dos 0
        pushf
        call far [cs:old_21]
%endmacro

; ---- Start ------------------------------------------------------------------

start:  mov sp, stack_top
        mov bx, (stack_top - start + 100h + 15) / 16
        mov ah, 4Ah             ; keep only this program's memory
        int 21h
        mov ah, 19h             ; the current drive: the private folder's
        int 21h
        add al, 'A'
        mov [job_env], al
        mov [make_out], al
        mov [wrote_txt], al
        mov [done_txt], al
        mov [tail_drive], al
        mov [own_psp], cs
        mov ax, 3521h           ; watch what the job's programs ask of DOS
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

; ---- Waiting for a job ------------------------------------------------------

wait_job:
        mov ax, 3D00h           ; is there a job?
        mov dx, job_env
        int 21h
        jnc got_job
        call idle_tick          ; no: wait a moment
        jmp wait_job

; Waits about a millisecond with the emulated CPU halted, as an idle machine
; does: the BIOS event wait (int 15h, AH 83h) sets bit 7 of tick at the
; real-time clock's next periodic interrupt, and HLT sleeps until an
; interrupt comes. DOSBox at full speed spends almost nothing of the host's
; in HLT, where its BIOS wait (AH 86h) keeps the host's CPU busy. The BIOS
; clock's own tick (18.2 a second) ends the wait too, should the event never
; come; when the event wait is taken, the BIOS wait of a millisecond serves.
idle_tick:
        push es
        push cs
        pop es
        mov byte [tick], 0
        mov ax, 8300h
        xor cx, cx
        mov dx, 1               ; microseconds: the next periodic interrupt
        mov bx, tick
        int 15h
        jc .busy
        xor ax, ax
        mov es, ax
        mov dx, [es:46Ch]       ; the BIOS clock's ticks
.halt:  sti
        hlt
        test byte [cs:tick], 80h
        jnz .done
        cmp dx, [es:46Ch]
        je .halt
        mov ax, 8301h           ; the clock ticked first: the event is dropped
        int 15h
        jmp .done
.busy:  mov ah, 86h
        xor cx, cx
        mov dx, 1000
        int 15h
.done:  pop es
        ret

; ---- Taking the job ---------------------------------------------------------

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

        mov ah, 3Ch             ; the record of the files written, empty
        xor cx, cx
        mov dx, wrote_txt
        int 21h
        jc .output
        mov bx, ax
        mov ah, 3Eh
        int 21h

.output:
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

; ---- Running the job --------------------------------------------------------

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
        mov byte [in_job], 1
        mov ax, 4B00h
        int 21h
        mov bx, cs              ; as DOS 2 left them: ours again
        mov ss, bx
        mov sp, stack_top
        mov ds, bx
        mov es, bx
        mov byte [in_job], 0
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

; ---- Reporting the end ------------------------------------------------------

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

; ---- The int 21h handler ----------------------------------------------------

; While the server lives every int 21h call comes here first. What it does
; besides passing the call on to DOS:
;   40h       writes: DOSBox holds a file's bytes in a buffer of its own and
;             writes them to the host file when DOS asks where the file
;             stands (42h, 4201h with 0). After a write to the standard
;             output or error that question is asked, so the host sees the
;             output as it is written and a stop loses none of it. Before a
;             write of zero bytes (which cuts the file where it stands) it is
;             asked too: DOSBox cuts the host file with the bytes before it
;             still buffered, and MAKE.OUT would read as zeros there.
;   02h 06h 09h  console output, through the standard output: the same.
;   4Ch 00h   a program ends: its exit code is noted (see note_end).
;   3Ch 5Ah 5Bh 3Dh 6Ch 56h, during a job: a file created, opened for
;             writing or renamed; its full name goes into WROTE.TXT (see
;             record_name) once DOS has done it.
watch_21:
        cmp ah, 40h
        je write_call
        cmp ah, 4Ch
        je note_end
        test ah, ah
        je note_end
        cmp ah, 02h
        je console_call
        cmp ah, 09h
        je console_call
        cmp ah, 06h
        je output_char_call
        cmp byte [cs:in_job], 0
        je to_dos
        cmp ah, 3Ch
        je name_at_dx_call
        cmp ah, 5Ah
        je name_at_dx_call
        cmp ah, 5Bh
        je name_at_dx_call
        cmp ah, 3Dh
        je open_call
        cmp ah, 6Ch
        je extended_open_call
        cmp ah, 56h
        je rename_call
to_dos: jmp far [cs:old_21]

; 40h: BX the handle, CX the count.
write_call:
        jcxz .cut
        cmp bx, 1
        je .then_flush
        cmp bx, 2
        jne to_dos
.then_flush:
        dos
        call flush_handle
        retf 2                  ; with the flags of the write
.cut:   call flush_handle
        jmp to_dos

; 06h writes DL, unless DL is FFh, which reads a key.
output_char_call:
        cmp dl, 0FFh
        je to_dos
console_call:
        dos
        push bx
        mov bx, 1
        call flush_handle
        pop bx
        retf 2

; 3Dh: opened for reading only (AL's access bits 0) is no writing.
open_call:
        test al, 3
        jz to_dos
name_at_dx_call:                ; 3Ch, 5Ah, 5Bh, 3Dh: the name at DS:DX
        dos
        jc .done
        push si
        mov si, dx
        call record_name
        pop si
        clc
.done:  retf 2

; 6Ch: BL holds the access bits, DS:SI the name.
extended_open_call:
        test bl, 3
        jz to_dos
        dos
        jc .done
        call record_name
        clc
.done:  retf 2

; 56h: the new name at ES:DI.
rename_call:
        dos
        jc .done
        push ds
        push si
        push es
        pop ds
        mov si, di
        call record_name
        pop si
        pop ds
        clc
.done:  retf 2

; 4Ch (AL the exit code) or 00h (exit code 0): noted unless the program that
; ends is the job's shell, whose parent is this program; then on to DOS.
note_end:
        push ax
        push bx
        push es
        mov ah, 62h             ; the program that ends
        dos
        mov es, bx
        mov bx, [es:16h]        ; its parent
        cmp bx, [cs:own_psp]
        pop es
        pop bx
        pop ax
        je to_dos
        mov byte [cs:ended], 1
        mov [cs:last_code], al
        test ah, ah
        jne to_dos
        mov byte [cs:last_code], 0
        jmp to_dos

; Has DOSBox write what it holds of the file of handle BX to the host: asks
; where the file stands. Keeps every register and flag.
flush_handle:
        pushf
        push ax
        push cx
        push dx
        mov ax, 4201h           ; 0 bytes from where it is
        xor cx, cx
        xor dx, dx
        dos
        pop dx
        pop cx
        pop ax
        popf
        ret

; Appends the full DOS name (int 21h 60h) of the file named at DS:SI and CR
; LF to WROTE.TXT, opened and closed under the server's own PSP, so that the
; program's handles are neither used nor needed, and closed at once, so that
; DOSBox has written it to the host. A name DOS cannot make full is passed
; over. Keeps every register and flag.
record_name:
        pushf
        push ax
        push bx
        push cx
        push dx
        push si
        push di
        push ds
        push es
        push cs
        pop es
        mov di, full_name
        mov ah, 60h
        dos
        jc .out
        push cs
        pop ds
        mov di, full_name       ; to the NUL: CR LF goes there
        mov cx, full_name_end - full_name - 2
        xor al, al
        repne scasb
        jne .out
        dec di
        mov word [di], 0A0Dh
        add di, 2
        mov ah, 51h             ; the program's PSP, then ours
        dos
        mov [caller_psp], bx
        mov ah, 50h
        mov bx, [own_psp]
        dos
        mov ax, 3D01h
        mov dx, wrote_txt
        dos
        jc .psp
        mov bx, ax
        mov ax, 4202h           ; to its end
        xor cx, cx
        xor dx, dx
        dos
        mov ah, 40h
        mov dx, full_name
        mov cx, di
        sub cx, dx
        dos
        mov ah, 3Eh
        dos
.psp:   mov ah, 50h             ; the program's PSP again
        mov bx, [caller_psp]
        dos
.out:   pop es
        pop ds
        pop di
        pop si
        pop dx
        pop cx
        pop bx
        pop ax
        popf
        ret

; ---- Helpers ----------------------------------------------------------------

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

; ---- Data -------------------------------------------------------------------

shell       db "Z:\COMMAND.COM", 0
job_env     db "?:\JOB.ENV", 0
make_out    db "?:\MAKE.OUT", 0
wrote_txt   db "?:\WROTE.TXT", 0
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
caller_psp  dw 0
in_job      db 0                ; 1 while the job's shell runs
tick        db 0                ; bit 7 set by the BIOS event wait
ended       db 0
last_code   db 0
env_seg     dw 0
out_handle  dw 0
saved_out   dw 0
saved_err   dw 0
number      times 8 db 0
full_name   times 130 db 0      ; what 60h makes (128 at most), then CR LF
full_name_end:

            align 2
            times 256 db 0
stack_top:
