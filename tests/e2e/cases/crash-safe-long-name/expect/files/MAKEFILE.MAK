#
#	    P R J G E N - Version 1.0
old makefile
