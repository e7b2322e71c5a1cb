// The three pages that teach the task on a first attempt, and the practice block with its closing page.
#pragma once

void explain_pages(const char* name);
void practice_block();
