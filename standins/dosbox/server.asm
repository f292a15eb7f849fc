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
;   DONE.TXT  made (empty) before the job runs, so that no job can leave
;             DOS unable to make it, and written once the job has ended: L
;             and the exit code of the last program that ended under the
;             job's shells, N when none did, E and the DOS error code when
;             the shell did not start, O and the DOS error code when
;             MAKE.OUT could not be made; after L or N, a blank and what the
;             job left changed in DOS when it left anything (see look_at_dos)
; DOSBox's shell ends with 0 whatever ran in it, and clears ERRORLEVEL when a
; batch file ends, so the exit code is taken where programs end, as DOS's
; ERRORLEVEL would show it: int 21h functions 4Ch, 31h and 00h are watched
; (see watch_21), and int 20h and 27h, which DOSBox does not pass through int
; 21h (RET from a .COM program lands on the INT 20h at the start of its PSP).
; A shell (COMMAND.COM, however it was started) is not a program whose level
; counts: the level of COMMAND /C X.BAT is that of the last program X.BAT ran.
; Each job gets a fresh copy of the environment, so nothing one job sets
; reaches the next. When DONE.TXT cannot be made, the server ends, and the
; emulator with it, so the host knows at once.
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
        mov bx, (memory_end - start + 100h + 15) / 16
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
        mov ax, 3520h           ; and the ends that do not pass int 21h
        int 21h
        mov [old_20], bx
        mov [old_20 + 2], es
        mov dx, watch_20
        mov ax, 2520h
        int 21h
        mov ax, 3527h
        int 21h
        mov [old_27], bx
        mov [old_27 + 2], es
        mov dx, watch_27
        mov ax, 2527h
        int 21h
        push cs
        pop es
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

        ; The end's record, made now and held open by the server alone (not
        ; handed to the job: no-inherit), so that the job can neither write
        ; it nor leave DOS unable to make it. Without it the host could not
        ; know how the job ended: the server ends instead.
        ; DOSBox drops the no-inherit bit of a file it creates, so the file
        ; is made, then opened.
        mov ah, 3Ch
        xor cx, cx
        mov dx, done_txt
        int 21h
        jc quit
        mov bx, ax
        mov ah, 3Eh
        int 21h
        mov ax, 3D81h           ; write only, not inherited
        mov dx, done_txt
        int 21h
        jc quit
        mov [done_handle], ax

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
        xor al, al              ; what the job finds
        call look_at_dos
        mov byte [changed], 0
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
        mov al, 1               ; what it leaves
        call look_at_dos
        mov di, number
        cmp byte [ended], 0
        jne .level
        mov byte [di], 'N'
        inc di
        jmp .changes
.level: mov byte [di], 'L'
        inc di
        mov al, [last_code]
        xor ah, ah
        call put_decimal
.changes:
        call put_changes
        jmp restore

exec_failed:
        mov di, number
        mov byte [di], 'E'
        inc di
        call put_decimal
restore:
        ; What the job wrote, out to the host: a program that stays resident
        ; holds MAKE.OUT open, so closing it here would not.
        mov bx, 1
        call flush_handle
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
        mov bx, [done_handle]
        mov dx, number
        mov cx, di
        sub cx, dx
        mov ah, 40h
        int 21h
        call flush_handle       ; out to the host even if another holds it
        mov ah, 3Eh
        int 21h
        jmp wait_job

quit:   push ds
        lds dx, [old_21]
        mov ax, 2521h
        int 21h
        lds dx, [cs:old_20]
        mov ax, 2520h
        int 21h
        lds dx, [cs:old_27]
        mov ax, 2527h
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
;   4Ch 31h 00h  a program ends, or stays resident: its exit code is
;             noted (see note_end).
;   3Ch 5Ah 5Bh 3Dh 6Ch 56h, during a job: a file created, opened for
;             writing or renamed; its full name goes into WROTE.TXT (see
;             record_name) once DOS has done it.
watch_21:
        cmp ah, 40h
        je write_call
        cmp ah, 4Ch
        je note_end
        cmp ah, 31h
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

; 4Ch and 31h (AL the exit code) or 00h (exit code 0): noted unless the
; program that ends is a shell (see is_shell); then on to DOS.
note_end:
        call is_shell
        je to_dos
        mov byte [cs:ended], 1
        mov [cs:last_code], al
        test ah, ah
        jne to_dos
        mov byte [cs:last_code], 0
        jmp to_dos

;  INT 20h and INT 27h, which end the program with exit code 0 without
; passing int 21h in DOSBox.
watch_20:
        call note_zero
        jmp far [cs:old_20]
watch_27:
        call note_zero
        jmp far [cs:old_27]

; Notes an end with exit code 0 unless a shell ends. Keeps every register.
note_zero:
        pushf
        call is_shell
        je .done
        mov byte [cs:ended], 1
        mov byte [cs:last_code], 0
.done:  popf
        ret

; ZF set when the program that runs (ends) is a shell: the job's own, whose
; parent is this program, or any COMMAND, as DOS names the program in its
; memory block. Keeps every register but the flags.
is_shell:
        push ax
        push bx
        push cx
        push si
        push di
        push ds
        push es
        mov ah, 62h             ; the program
        dos
        mov es, bx
        mov ax, [es:16h]        ; its parent
        cmp ax, [cs:own_psp]
        je .done
        dec bx                  ; its memory block: the name at 8
        mov es, bx
        mov di, 8
        push cs
        pop ds
        mov si, shell_name
        mov cx, shell_name_end - shell_name
        repe cmpsb
.done:  pop es
        pop ds
        pop di
        pop si
        pop cx
        pop bx
        pop ax
        ret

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

; ---- What a job can leave behind --------------------------------------------

; Takes what a job can change in DOS and another job would find (AL 0), or
; compares it with what was taken (AL 1), setting in changed the bit of each
; part that differs:
;   changed_memory   the chain of memory blocks, with the upper memory
;                    blocks linked in for the look (a resident program,
;                    memory given to DOS and not freed); free blocks side by
;                    side count as one, as DOS joins them when it allocates
;   changed_files    how many more files DOS can open (files left open)
;   changed_drives   each drive there or not, and its sizes (int 21h 36h,
;                    less the free clusters): a MOUNT, a MOUNT -u
;   changed_vectors  the 256 interrupt vectors, the server's own among them,
;                    but 22h, which DOS points at the server's own EXEC
;                    call whenever it runs the job's shell
changed_memory  equ 1
changed_files   equ 2
changed_drives  equ 4
changed_vectors equ 8
max_blocks      equ 100             ; memory blocks looked at, at most

look_at_dos:
        mov [comparing], al
        push cs
        pop es

        mov byte [part], changed_memory
        mov di, seen_chain
        mov ax, 5802h           ; the upper memory blocks: linked for the look
        int 21h
        jnc .link
        xor al, al
.link:  mov [umb_linked], al
        mov ax, 5803h
        mov bx, 1
        int 21h
        push es
        mov ah, 52h             ; DOS's list of lists: the first block before it
        int 21h
        mov dx, [es:bx - 2]
        pop es
        mov word [free_at], 0
        xor cx, cx
.block: push ds
        mov ds, dx
        mov al, [0]             ; M, or Z for the last
        mov si, [1]             ; its owner, 0 when free
        mov bp, [3]             ; its size in paragraphs
        pop ds
        mov [signature], al
        cmp al, 'M'
        je .good
        cmp al, 'Z'
        je .good
        mov ax, 0EEEEh          ; a broken chain differs from any whole one
        call keep_word
        jmp .chain_end
.good:  test si, si
        jnz .used
        cmp word [free_at], 0
        jne .join
        mov [free_at], dx
        mov [free_size], bp
        jmp .next
.join:  add [free_size], bp
        inc word [free_size]
        jmp .next
.used:  call keep_free
        mov ax, dx
        call keep_word
        mov ax, si
        call keep_word
        mov ax, bp
        call keep_word
.next:  cmp byte [signature], 'Z'
        je .chain_end
        inc cx
        cmp cx, max_blocks
        jae .chain_end
        add dx, bp
        inc dx
        jmp .block
.chain_end:
        call keep_free
        mov ax, 0FFFFh          ; a shorter chain differs too
        call keep_word
        mov ax, 5803h
        mov bl, [umb_linked]
        xor bh, bh
        int 21h

        ; Files: NUL opened until DOS has no more, with a handle table of
        ; 255 entries in place of the PSP's own 20 for the count.
        mov byte [part], changed_files
        mov si, 18h
        mov di, handles
        mov cx, 20
        rep movsb
        mov al, 0FFh
        mov cx, 255 - 20
        rep stosb
        mov word [32h], 255
        mov word [34h], handles
        mov [36h], cs
        xor bp, bp
.open:  mov ax, 3D00h
        mov dx, nul_name
        int 21h
        jc .opened
        inc bp
        cmp bp, 250
        jb .open
.opened:
        xor bx, bx
.close: cmp byte [handles + bx], 0FFh
        je .closed
        cmp bx, 20
        jae .ours
        cmp byte [18h + bx], 0FFh
        jne .closed             ; one of the server's own
.ours:  mov ah, 3Eh
        int 21h
.closed:
        inc bx
        cmp bx, 255
        jb .close
        mov word [32h], 20
        mov word [34h], 18h
        mov ax, bp
        mov di, seen_files
        call keep_word

        ; Drives: each there or not, and its sizes.
        mov byte [part], changed_drives
        mov di, seen_drives
        mov dl, 1
.drive: push dx
        mov ah, 36h
        int 21h
        call keep_word          ; FFFFh for a drive that is not there
        cmp ax, 0FFFFh
        je .no_drive
        xchg ax, cx             ; bytes a sector
        call keep_word
        mov ax, dx              ; clusters
        call keep_word
.no_drive:
        pop dx
        inc dl
        cmp dl, 26
        jbe .drive

        ; Vectors.
        mov byte [part], changed_vectors
        mov di, seen_vectors
        push ds
        xor si, si
        mov ds, si
        mov cx, 256 * 2
.vector:
        lodsw
        cmp si, 22h * 4 + 2
        je .exec_return
        cmp si, 22h * 4 + 4
        jne .keep
.exec_return:
        xor ax, ax              ; int 22h: where EXEC returns to, set by DOS
.keep:  call keep_word
        loop .vector
        pop ds
        ret

; The free block look_at_dos holds back, kept when there is one.
keep_free:
        cmp word [free_at], 0
        je .none
        mov ax, [free_at]
        call keep_word
        xor ax, ax
        call keep_word
        mov ax, [free_size]
        call keep_word
        mov word [free_at], 0
.none:  ret

; Keeps AX at ES:DI, or compares it with the word there, setting part's bit
; in changed when they differ; DI moves past it. Keeps every other register.
keep_word:
        cmp byte [cs:comparing], 0
        jne .compare
        stosw
        ret
.compare:
        scasw
        je .same
        push ax
        mov al, [cs:part]
        or [cs:changed], al
        pop ax
.same:  ret

; Writes a blank and the letter of each part the job changed at DI, in the
; order of changed_letters; nothing when it changed none.
put_changes:
        mov al, [changed]
        test al, al
        jz .done
        mov ah, al
        mov al, ' '
        stosb
        mov si, changed_letters
        mov cx, 4
.letter:
        lodsb
        shr ah, 1
        jnc .next
        stosb
.next:  loop .letter
.done:  ret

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
old_20      dd 0
old_27      dd 0
done_handle dw 0
shell_name  db "COMMAND", 0     ; a memory block's name: 8 bytes, NUL-padded
shell_name_end:
nul_name    db "NUL", 0
changed_letters db "MFDV"
comparing   db 0
part        db 0
changed     db 0
signature   db 0
umb_linked  db 0
free_at     dw 0
free_size   dw 0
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
number      times 16 db 0
full_name   times 130 db 0      ; what 60h makes (128 at most), then CR LF
full_name_end:

            align 2
            times 256 db 0
stack_top:

; Memory the server keeps beyond its file: what look_at_dos takes.
absolute stack_top
; Each part in a place of its own, so that a longer chain moves nothing else.
seen_chain  resw 6 * (max_blocks + 1) + 2
seen_files  resw 1
seen_drives resw 26 * 3
seen_vectors resw 256 * 2
handles     resb 255
memory_end:
