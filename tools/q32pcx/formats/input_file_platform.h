// Each platform's half of opening an input (input_file_posix.cpp, input_file_win32.cpp;
// InputFile::OpenNamed is there too).
#pragma once

// Standard input read as bytes: on Windows its text mode would turn CR LF into LF.
void ReadStandardInputAsBinary();
