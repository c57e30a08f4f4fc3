# Copies the text file INPUT to OUTPUT with CR LF line ends, as Windows
# programs such as Notepad expect them, and removes INPUT.
#   cmake -DINPUT=a.lf -DOUTPUT=a.txt -P cmake/CrLf.cmake
file(READ ${INPUT} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
file(REMOVE ${INPUT})
