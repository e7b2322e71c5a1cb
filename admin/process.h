// The process as digisum needs it before anything opens a file or writes a message.
#pragma once

void test_prepare_process();  // descriptors 0 to 2 open (on /dev/null if closed); SIGPIPE ignored
