// The engine's setup tags: each tag number mantel reads names one keyword of
// the weaving program's keyword table, the one under which the weaving
// program's setup file stores the same setting, so one ".velmor" serves both.
#pragma once

struct DrapeSetupTag {
    int tag;
    const char *keyword;  // as in the keyword table, "=" included
};

// Tag 0 first, then the tags in the order mantel's setup reader tests them.
extern const DrapeSetupTag kDrapeSetupTags[];
extern const int kDrapeSetupTagCount;
constexpr int kDrapeMaxTag = 172;

// The keyword of a tag; null for a number the table does not hold.
const char *drapeTagKeyword(int tag);

// True when `line` begins with "#" and the keyword of `tag`.
bool matchTag(const char *line, int tag);
