// The process as digisum needs it before anything opens a file or writes a message.
#pragma once

void test_prepare_process();  // standard descriptors held, a dead pipe harmless; a double click runs beside the program
void test_console_aside();    // once the test's window is shown: a console of its own minimised until the end
