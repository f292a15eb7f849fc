; fastmul.asm - multiplies two words, result in dx:ax
        include fastmul.inc
_TEXT   segment byte public 'CODE'
        public  _fastmul
_fastmul proc near
        push    bp
        mov     bp, sp
        mov     ax, ARG1
        imul    word ptr ARG2
        pop     bp
        ret
_fastmul endp
_TEXT   ends
        end
