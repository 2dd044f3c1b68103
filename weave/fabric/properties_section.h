// The properties section of a fabric file.
#pragma once

// Reads the section from the current stream into the fabric state record, the
// yarns, the thread colours and the warp and weft patterns; `apply` 0 takes
// only the technical values. 1 read, 0 failed (message 165 and the file name
// on standard output).
int readFabricProperties(int apply);
// Shows the weft blanket check's message (set by the window; null: the text
// goes to standard output).
extern void (*blanketMessageSink)(const char *text);
// Shows a side's shade restart flag (restartToggles) in its toggle as soon
// as it is read, before the patterns decode with what the toggle holds (set
// by the window).
extern void (*showShadeRestart)(int side);
