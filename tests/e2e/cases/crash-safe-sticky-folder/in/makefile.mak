#
#	    P R J G E N - Version 1.0
old makefile, longer than the new one would be if it were not emptied first
old makefile, longer than the new one would be if it were not emptied first
old makefile, longer than the new one would be if it were not emptied first
old makefile, longer than the new one would be if it were not emptied first
old makefile, longer than the new one would be if it were not emptied first
old makefile, longer than the new one would be if it were not emptied first
old makefile, longer than the new one would be if it were not emptied first
old makefile, longer than the new one would be if it were not emptied first
old makefile, longer than the new one would be if it were not emptied first
old makefile, longer than the new one would be if it were not emptied first
old makefile, longer than the new one would be if it were not emptied first
old makefile, longer than the new one would be if it were not emptied first
old makefile, longer than the new one would be if it were not emptied first
old makefile, longer than the new one would be if it were not emptied first
old makefile, longer than the new one would be if it were not emptied first
old makefile, longer than the new one would be if it were not emptied first
old makefile, longer than the new one would be if it were not emptied first
old makefile, longer than the new one would be if it were not emptied first
old makefile, longer than the new one would be if it were not emptied first
old makefile, longer than the new one would be if it were not emptied first
