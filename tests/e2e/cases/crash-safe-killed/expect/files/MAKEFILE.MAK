old makefile
