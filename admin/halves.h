// The two halves of the test and the five-minute rest between them.
#pragma once

void test_run_half();
void test_rest_break();
