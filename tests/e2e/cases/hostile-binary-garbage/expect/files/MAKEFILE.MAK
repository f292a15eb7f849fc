#
#	    P R J G E N - Version @VERSION@
#	    Make/Project: DEMO.PRJ
#	Created on 03-07-2025 at 09:05:02
#
INC=C:\TC\INCLUDE
LIB=C:\TC\LIB

demo.exe: ÿþa.obj
	tlink  @makefile.rsp

ÿþa.obj: ÿþa.c €
	tcc -c -ms  ÿþa.c

