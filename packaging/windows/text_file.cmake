# cmake -P text_file.cmake IN OUT: IN's text with CR LF line ends, for Windows' editors.
file(READ "${CMAKE_ARGV3}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${CMAKE_ARGV4}" "${text}")
