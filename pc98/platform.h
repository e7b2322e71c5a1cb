// The few calls that differ between the systems the programs run on; each has a POSIX form
// (platform_posix.cpp: Linux, and the browser's C library) and a Windows form beside it.
#pragma once
#include <cstdio>
#include <ctime>

enum class platform_stop { interrupt, terminate, hang_up };

void platform_catch_stops(void (*on_stop)(platform_stop why));     // SIGINT, SIGTERM, SIGHUP; may only set a flag
void platform_ignore_file_size_signal();                           // a file too big fails its write, not the process
int platform_rename_no_replace(const char* from, const char* to);  // 0, or -1 and errno: EEXIST, ENOENT, ENOSYS...
bool platform_sync(int fd);                                        // data on disk; true for what cannot be synced
void platform_discard_buffered(std::FILE* file);                   // what stdio holds unwritten is dropped
std::tm platform_local_time(std::time_t when);                     // broken down in the local zone
std::tm platform_utc_time(std::time_t when);                       // broken down as UTC
std::time_t platform_from_utc(std::tm when);                       // a UTC date and time as seconds
long platform_utc_offset(std::time_t when);                        // seconds east of UTC in the local zone then
