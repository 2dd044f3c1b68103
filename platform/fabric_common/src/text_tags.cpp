#include "fabric_common/text_tags.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char *const TextTagTable[kTextTagCount] = {
#include "text_tag_table.inc"
};

unsigned char textTagLengths[kTextTagCount];
void (*textTagBell)() = nullptr;
char *sharedLineBuffer = nullptr;

namespace {
char builder[76] = "#";
char emptyValue[1] = "";

bool validTag(int n) {
    if (n >= 0 && n < kTextTagCount) return true;
    printf("Wrong text tag number %d\n", n);
    if (textTagBell)
        textTagBell();
    else
        std::fputc('\a', stderr);
    return false;
}

const char *build(int n, const char *suffix) {
    if (!validTag(n)) n = 183;  // an empty entry: the builder holds "#" + suffix
    snprintf(builder + 1, sizeof builder - 1, "%s%s", TextTagTable[n], suffix);
    return builder;
}
}  // namespace

void initTextTagLengths() {
    if (!sharedLineBuffer) sharedLineBuffer = static_cast<char *>(calloc(kLineBufferSize, 1));
    for (int n = 0; n < kTextTagCount; ++n) textTagLengths[n] = static_cast<unsigned char>(strlen(TextTagTable[n]));
}

bool matchTextTag(const char *line, int n) {
    if (!validTag(n)) return false;
    if (!line || line[0] != '#') return false;
    size_t len = textTagLengths[n];
    if (len == 0 && TextTagTable[n][0] != 0) len = strlen(TextTagTable[n]);  // lengths not set up yet
    return strncmp(line + 1, TextTagTable[n], len) == 0;
}

const char *copyTextTag(int n) { return build(n, ""); }
const char *textTagEnd() { return "#END\n"; }
const char *textTagInt(int n) { return build(n, "%d\n"); }
const char *textTagInt2(int n) { return build(n, "%d %d\n"); }
const char *textTagInt3(int n) { return build(n, "%d %d %d\n"); }
const char *textTagFloat(int n) { return build(n, "%.2f\n"); }
const char *textTagString(int n) { return build(n, "%s\n"); }

int findTextTag(const char *text) {
    if (!text) return -1;
    for (int n = 0; n < kTextTagCount; ++n)
        if (strcmp(TextTagTable[n], text) == 0) return n;
    return -1;
}

int readTrimmedLine(FILE *stream, int keepReading, char *buffer, char **value) {
    if (!keepReading || !stream || !buffer) return 0;
    if (!fgets(buffer, static_cast<int>(kLineBufferSize - 1), stream)) return 0;
    char *eq = strchr(buffer, '=');
    if (!eq) {
        if (value) *value = emptyValue;
        return 1;
    }
    char *v = eq + 1;
    size_t len = strlen(v);
    // Mend: the last character is dropped only when it is the line end. A
    // last line without one (a setup file edited by hand) keeps its value
    // whole, as the drape program's setup reader keeps it: cutting it
    // changed the setting.
    if (len > 0 && v[len - 1] == '\n') v[len - 1] = 0;
    if (value) *value = v;
    return 1;
}
