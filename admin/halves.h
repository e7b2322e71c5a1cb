// The two halves of the test and the five-minute rest between them.
#pragma once

int test_run_half();
int test_rest_break();
