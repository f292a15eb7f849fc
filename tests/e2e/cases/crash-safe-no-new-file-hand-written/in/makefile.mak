all: demo.exe
