// The three pages that teach the task on a first attempt, and the practice block with its closing page.
#pragma once

int explain_pages(const char* name);
int practice_block();
