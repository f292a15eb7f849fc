#
#	    P R J G E N - Version 1.1
#	    Make/Project: CALC.PRJ
#	Created on 03-07-2025 at 09:05:02
#
INC=C:\TC\INCLUDE
LIB=C:\TC\LIB

calc.exe: calc.obj stack.obj lexer.obj vector.obj fastmul.asm \
	 startup.obj $(LIB)\mathx.lib
	tlink  @makefile.rsp

calc.obj: calc.c calc.h stack.h lexer.h
	tcc -c -ms  calc.c

stack.obj: stack.c stack.h
	tcc -c -ms  stack.c

lexer.obj: lexer.c lexer.h calc.h
	tcc -c -ms  lexer.c

vector.obj: vector.c vector.h
	tcc -c -ms  vector.c

fastmul.asm: fastmul.c fastmul.inc



