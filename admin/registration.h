// The subject's four answers, the result file under its name rule, and the records written to it.
#pragma once
#include <cstdio>
#include <ctime>

extern std::FILE* result_file;
extern char result_file_name[10];
extern char record_line[81];

void reg_ask_subject(char* subject_name, char* attempt_text, char* age_text, char* sex_text);
void reg_read_field(int column, int row, int max_chars, char* buffer, int digits_only);
void reg_open_files(const char* subject_name, const char* attempt_text, const char* age_text, const char* sex_text);
const char* reg_kept_backup();       // the name an earlier file of result_file_name was kept under; null if none
void result_put(const char* text);    // written and flushed; made durable by the next result_sync
void result_sync();                   // the records put since the last sync made durable
void result_write(const char* text);  // put and synced
void result_close();

void reg_build_file_name(const char* subject_name, const char* attempt_text);  // fills result_file_name
void reg_date_text(const std::tm& when, char* out);                            // 24 characters and a terminator
