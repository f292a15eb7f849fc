#
#	    P R J G E N - Version @VERSION@
#	    Make/Project: DEMO.PRJ
#	Created on 03-07-2025 at 09:05:02
#
INC=C:\TC\INCLUDE
LIB=C:\TC\LIB

demo.exe: main.obj util.obj io.obj $(LIB)\mylib.lib other.obj
	tlink  @makefile.rsp

main.obj: main.c defs.h main.h
	tcc -c -ms  main.c

util.obj: util.c util.h
	tcc -c -ms  util.c

io.obj: io.c
	tcc -c -ms  io.c



