; A DOS MAKE that is a DOS .EXE (an MZ file with no Windows header), for the
; case of a DOS MAKE.EXE kept in the project's folder: it appends its command
; tail to MADE.TXT in the current folder, says so on the standard output and
; ends with ERRORLEVEL 0. The load image is a .COM program's: CS and SS start
; on the PSP, so the code runs at offset 100h as a .COM does.

header_paragraphs equ 4

        db 'MZ'
        dw file_size % 512              ; bytes in the last page
        dw (file_size + 511) / 512      ; pages
        dw 0                            ; relocations
        dw header_paragraphs
        dw 1000h                        ; paragraphs needed beyond the image
        dw 0FFFFh                       ; and wanted
        dw -10h                         ; SS: the PSP
        dw 0FFFEh                       ; SP
        dw 0                            ; checksum
        dw 100h                         ; IP
        dw -10h                         ; CS: the PSP
        dw 40h                          ; the relocation table (empty)
        dw 0                            ; overlay
        times 3Ch - ($ - $$) db 0
        dd 0                            ; no Windows header: it would point here
        times header_paragraphs * 16 - ($ - $$) db 0

        section code vstart=100h follows=.text
start:  mov dx, made_name
        call open_append
        jc fail
        mov cl, [80h]                   ; the command tail
        xor ch, ch
        mov dx, 81h
        mov ah, 40h
        int 21h
        mov dx, crlf
        mov cx, 2
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
        mov dx, said
        mov cx, said_size
        call write_out
        mov ax, 4C00h
        int 21h
fail:   mov ax, 4C01h
        int 21h

%include "common.inc"

made_name db 'MADE.TXT', 0
crlf    db 13, 10
said    db 'DOS MAKE.EXE of the folder: made', 13, 10
said_size equ $ - said
code_end:

file_size equ header_paragraphs * 16 + (code_end - start)
