// History lines of one image window: a contiguous malloc'd array of
// HistoryLine records and its count, owned by the window (freed with free()).
// A null array goes with a count of 0; a store of 0 lines leaves a non-null
// block of 0 lines.
#pragma once

#include "ImageIO.h"   // HistoryLine

// Puts n lines into a history: append 0 replaces what was there, any other
// value appends after the lines already present. lines may point into the
// history itself. 0, or -1 (history unchanged) when n is negative, lines is
// null with n above 0, the total does not fit an int, or the new block
// cannot be allocated.
int StoreHistory(const HistoryLine *lines, int n, HistoryLine **history, int *count, int append);

// Appends one line, the key cut to 15 characters and the value to 238. 0;
// -1 key or value null, -2 key empty, -3 value empty, -4 the history cannot
// grow; the history is unchanged on every failure. key and value may point
// into the history itself.
int addHistoryLine(HistoryLine **history, int *count, const char *key, const char *value);

// A line made of one line of free text: "key:value" when the first ':' is at
// most 13 characters in (nothing trimmed), else the key "Text" and the whole
// text as value; the value is cut to 238 characters.
HistoryLine convertTextToHistoryLine(const char *text);

// Frees the history and leaves a null pointer and a count of 0. Returns 0.
int ClearHistory(HistoryLine **history, int *count);

// Rewrites a date MM-DD-YYYY as DD-MM-YYYY in place and returns it. A null
// string or one shorter than 5 characters is returned unchanged.
char *getUKDateStr(char *date);
