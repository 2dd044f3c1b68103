// Number lists with repeat groups: "1 2 3", "2(1 3)" (1 3 1 3), negatives
// when allowed, commas as blanks when allowed.
#pragma once

// Parses `text` into out[0..]: numbers whose magnitude lies in lo..hi, at
// most capacity - 1 of them. Returns the count, 0 on any refusal (a bell for
// an over-long number, a bad or empty group, or a full list; unbalanced
// parentheses show message 170 through rangeListError).
int parseRangeList(const char *text, int *out, int capacity, int lo, int hi, int allowNegative,
                   int commasAsBlanks, int top);
// How message 170 is shown; may stay null (headless).
extern void (*rangeListError)(int messageNumber);
