// The spacing text parser: group sizes such as "2 2 3" or "10(2) 3(2 1)" into
// the grouping pattern of a side's thread-position record.
#pragma once

#include <string>

// Offset of the text being parsed within the whole field text, and the total
// of the absolute group sizes so far.
extern int spacingTextOffset;
extern int spacingThreadSum;
// The cursor link with the rulers: for side pendingSpacingSide, a text cursor
// gives the thread under it (pendingRulerCursor) or a thread gives the text
// position (spacingTextCursor). -1 when not set.
extern int pendingSpacingSide;
extern int spacingTextCursor;
extern int pendingRulerCursor;

// 1 when the text was accepted, 0 after an error (the side's pattern is then
// the single group 1). With start set, the count, offset and sum are reset.
int parseSpacingText(const std::string &text, int side, int start);
// Shows message 171 (170 for variant 1) with the side's name and puts the
// side's text cursor at `position`. Side 3 shows nothing.
void spacingTextError(int side, int variant, int position);

// Errors reported since the counter was last cleared and the text position of
// the first one (tools and tests read them).
extern int spacingErrorCount;
extern int firstSpacingErrorPosition;
extern int firstSpacingErrorSide;
// The services the error report uses: the message text, the error dialog and
// the cursor of a side's text field. Unset ones are skipped.
struct SpacingErrorServices {
    const char *(*message)(int n) = nullptr;
    void (*showError)(const char *text) = nullptr;
    void (*setTextCursor)(int side, int position) = nullptr;
};
extern SpacingErrorServices spacingErrorServices;
